#pragma once
// Small tools of the acquisition and processing chains: a pointer list without duplicates (the
// busy poll of processing chains), a range of memory kept resident, and a sequential writer of
// regular files.

#include "LumcoreExport.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

// A pointer list without duplicates under its own lock; its event is set when the last entry goes.
class LUMCORE_API CUniquePtrList
{
  public:
    CUniquePtrList();
    ~CUniquePtrList();
    CUniquePtrList(const CUniquePtrList&) = delete;
    CUniquePtrList& operator=(const CUniquePtrList&) = delete;

    void AddTail(void* p);
    void Remove(void* p);
    INT_PTR GetCount() const;
    // Manual reset: set while the list is empty.
    HANDLE GetEvent() const { return m_hEmpty; }

  private:
    mutable std::mutex m_lock;
    std::vector<void*> m_items;
    HANDLE m_hEmpty;
};

// Keeps one memory range locked in physical memory.
class LUMCORE_API CVirtualLock
{
  public:
    CVirtualLock() = default;
    CVirtualLock(void* address, SIZE_T bytes, int lockNow);
    ~CVirtualLock();
    CVirtualLock(const CVirtualLock&) = delete;
    CVirtualLock& operator=(const CVirtualLock&) = delete;

    // 0 when the range cannot be locked, also after raising the process's limit of locked memory
    // as far as it may go. Unlocks a range locked before.
    int Lock(void* address, SIZE_T bytes);
    void Unlock();
    BOOL IsLocked() const { return m_pAddress != nullptr; }

  private:
    void* m_pAddress = nullptr;
    SIZE_T m_nBytes = 0;
};

// A sequential writer of a regular file through a buffer. Devices and other special files are
// refused. Failures are shown on the GUI thread; elsewhere they go to the debug output. The last
// failure's text stays in GetError.
class LUMCORE_API CRawDisk
{
  public:
    CRawDisk() = default;
    ~CRawDisk();
    CRawDisk(const CRawDisk&) = delete;
    CRawDisk& operator=(const CRawDisk&) = delete;

    // Opens the file for writing from its start (made when missing); 0 on failure.
    int Open(const char* name, DWORD bufferBytes, DWORD access);
    // 0 on failure.
    int Write(const void* data, DWORD bytes);
    // Writes out what is buffered and closes; FALSE when the last write failed.
    BOOL Close();
    const CString& GetError() const { return m_strError; }

  private:
    BOOL Flush();
    void Fail(const CString& text);

    HANDLE m_hFile = nullptr;
    std::vector<BYTE> m_buffer;
    size_t m_nUsed = 0;
    CString m_strName;
    CString m_strError;
};

namespace lw
{

// The system's text for an error code.
LUMCORE_API CString PpErrorText(DWORD code);
// Shows the text in a message box when called on the GUI thread; elsewhere only to the debug
// output (workers never show boxes).
LUMCORE_API void PpShowError(const CString& text);

} // namespace lw
