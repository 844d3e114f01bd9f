#pragma once
// CDumpContext: the text sink that CObject::Dump writes to; into a CFile, else the debug output.

#include "mfc/export.h"
#include "win32/types.h"

class CFile;
class CObject;
class CString;

class QZMFC_API CDumpContext
{
  public:
    explicit CDumpContext(CFile* pFile = nullptr);
    CDumpContext(const CDumpContext&) = delete;
    CDumpContext& operator=(const CDumpContext&) = delete;

    // Depth > 0 asks containers to dump their elements too.
    int GetDepth() const { return m_nDepth; }
    void SetDepth(int nNewDepth) { m_nDepth = nNewDepth; }

    CDumpContext& operator<<(LPCSTR lpsz);
    CDumpContext& operator<<(LPCWSTR lpsz);
    CDumpContext& operator<<(const CString& str);
    CDumpContext& operator<<(const void* lp);
    CDumpContext& operator<<(const CObject* pOb);
    CDumpContext& operator<<(const CObject& ob);
    CDumpContext& operator<<(char ch);
    CDumpContext& operator<<(BYTE by);
    CDumpContext& operator<<(WORD w);
    CDumpContext& operator<<(short n);
    CDumpContext& operator<<(int n);
    CDumpContext& operator<<(UINT u);
    CDumpContext& operator<<(LONGLONG n);
    CDumpContext& operator<<(ULONGLONG n);
    CDumpContext& operator<<(float f);
    CDumpContext& operator<<(double d);
    CDumpContext& DumpAsHex(DWORD dw);

    // Writes nBytes of pby as hex lines of nWidth bytes, each line starting with lpszLine.
    void HexDump(LPCSTR lpszLine, const BYTE* pby, int nBytes, int nWidth);
    void Flush();

  private:
    void OutputString(LPCSTR lpsz);

    int m_nDepth = 0;
    CFile* m_pFile;
};

// The debug output's dump context.
QZMFC_API extern CDumpContext afxDump;
