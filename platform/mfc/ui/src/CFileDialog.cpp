// CFileDialog: the framework's file dialog over the common file dialogs.

#include "mfc/CFileDialog.h"

#include "FileDlgInternal.h"
#include "mfc/CWinApp.h"

#include <cstring>

// The constructor fills an OPENFILENAME structure whose pointers lead into the object's own
// buffers, and DoModal runs the common dialog on it. While that dialog is open, m_hWnd is a child
// of it, so the getters ask the parent window with CDM messages; afterwards GetPathName reads the
// result from the buffer. File name, extension and title are all cut from that path. Notifications
// arrive in OnNotify, which turns them into calls of the overridable On functions.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog)
{
    std::memset(&m_ofn, 0, sizeof m_ofn);
    m_szFileName[0] = '\0';
    m_szFileTitle[0] = '\0';
    m_pParentWnd = pParentWnd;
    m_ofn.lStructSize = sizeof m_ofn;
    // From here on m_ofn points into this object, so a bytewise copy of it would still use the
    // original's buffers.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = MAX_PATH;
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof m_szFileTitle;
    // The Explorer style is added whatever the caller asks for, because the CDN notifications and
    // CDM messages used below belong to it.
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
    m_ofn.hInstance = AfxGetResourceHandle();
    if (lpszDefExt) {
        // Kept in a member because the structure stores only the pointer, which must stay valid
        // until the dialog has run.
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    if (lpszFileName) {
        std::strncpy(m_szFileName, lpszFileName, MAX_PATH - 1);
        // strncpy writes no terminator when the name fills the whole count; a longer name is cut
        // off.
        m_szFileName[MAX_PATH - 1] = '\0';
    }
    if (lpszFilter) {
        // "|" separates in the framework's form; the common dialog wants NULs.
        m_strFilter = lpszFilter;
        // The length is taken before the bars are replaced and given back to ReleaseBuffer, which
        // would otherwise stop at the first NUL. "Text|*.txt||" keeps its 12 characters, and its
        // last two bars become the double NUL that ends the list.
        int n = m_strFilter.GetLength();
        LPTSTR p = m_strFilter.GetBuffer(n);
        for (int i = 0; i < n; ++i) {
            if (p[i] == '|')
                p[i] = '\0';
        }
        m_strFilter.ReleaseBuffer(n);
        m_ofn.lpstrFilter = m_strFilter;
    }
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    m_ofn.hwndOwner = PreModal();
    BOOL ok = lw::ui::RunFileDialog(&m_ofn, !m_bOpenFileDialog, &CDialog::HookCreate, this);
    PostModal();
    // Cancelling and a failure to run the dialog both come back as IDCANCEL.
    return ok ? IDOK : IDCANCEL;
}

namespace
{

// A text of the file dialog (CDM_GET*) while it runs.
CString AskText(HWND fileDialog, UINT message)
{
    // The first call, with no buffer, only asks for the size needed, including the terminator;
    // zero or a negative answer gives an empty string.
    LRESULT need = ::SendMessageA(fileDialog, message, 0, 0);
    if (need <= 0)
        return CString();
    CString s;
    LPTSTR p = s.GetBuffer(static_cast<int>(need));
    ::SendMessageA(fileDialog, message, static_cast<WPARAM>(need), reinterpret_cast<LPARAM>(p));
    s.ReleaseBuffer();
    return s;
}

} // namespace

CString CFileDialog::GetPathName() const
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        return AskText(::GetParent(m_hWnd), CDM_GETFILEPATH);
    // The text is used as a C string only if a NUL lies within nMaxFile. After a multiple
    // selection this returns just the folder, which comes first in the buffer.
    if (!m_ofn.lpstrFile || !m_ofn.nMaxFile || !std::memchr(m_ofn.lpstrFile, 0, m_ofn.nMaxFile))
        return CString();
    return CString(m_ofn.lpstrFile);
}

CString CFileDialog::GetFileName() const
{
    CString path = GetPathName();
    // Only "/" separates folders: "/a/b.txt" gives "b.txt", and a path without a slash is returned
    // whole.
    int slash = path.ReverseFind('/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

CString CFileDialog::GetFileExt() const
{
    CString name = GetFileName();
    // The last dot counts, here and in GetFileTitle: "a.tar.gz" has extension "gz" and title
    // "a.tar", and ".rc" has extension "rc" and an empty title.
    int dot = name.ReverseFind('.');
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

POSITION CFileDialog::GetStartPosition() const
{
    if (!m_ofn.lpstrFile || !m_ofn.nMaxFile || !m_ofn.lpstrFile[0])
        return nullptr;
    // A position is a plain pointer into the file buffer, so it is good only as long as that
    // buffer is unchanged.
    return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

// Steps through a buffer of folder, names and a closing empty string. With "/d", "a" and "b", each
// ended by a NUL, the first call skips the folder and returns "/d/a" with pos at "b"; the second
// returns "/d/b" and sets pos to null.
CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const char* begin = m_ofn.lpstrFile;
    const char* end = begin + m_ofn.nMaxFile; // nothing past the buffer is read
    const char* p = reinterpret_cast<const char*>(pos);
    // Cleared at once, so that each early return also ends the caller's loop.
    pos = nullptr;
    if (!begin || !p || p < begin || p >= end)
        return CString();
    auto length = [end](const char* s) -> size_t {
        const void* nul = std::memchr(s, 0, static_cast<size_t>(end - s));
        // Without a NUL the text is taken to run to the end of the buffer.
        return nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : static_cast<size_t>(end - s);
    };
    size_t folderLength = length(begin);
    CString folder(begin, static_cast<int>(folderLength));
    if (p == begin) {
        const char* first = begin + folderLength + 1;
        // One file: the buffer holds its full path alone.
        if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) || first >= end || *first == '\0')
            return folder;
        p = first;
    }
    size_t n = length(p);
    CString name(p, static_cast<int>(n));
    const char* next = p + n + 1;
    if (next < end && *next != '\0')
        pos = reinterpret_cast<POSITION>(const_cast<char*>(next));
    // A name that is already absolute is returned without the folder, and a folder ending in "/"
    // gets no second slash.
    if (!name.IsEmpty() && name[0] == '/')
        return name;
    if (!folder.IsEmpty() && folder[folder.GetLength() - 1] == '/')
        return folder + name;
    return folder + "/" + name;
}

CString CFileDialog::GetFolderPath() const
{
    // Unlike GetPathName, this has nothing to fall back on once the dialog is closed and returns
    // an empty string.
    if (!m_hWnd || !::IsWindow(m_hWnd))
        return CString();
    return AskText(::GetParent(m_hWnd), CDM_GETFOLDERPATH);
}

void CFileDialog::SetControlText(int nID, LPCSTR lpsz)
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::SendMessageA(::GetParent(m_hWnd), CDM_SETCONTROLTEXT, static_cast<WPARAM>(nID),
                       reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::SetDefExt(LPCSTR lpsz)
{
    // Acts only on an open dialog; a call before DoModal changes neither m_strDefExt nor m_ofn.
    if (m_hWnd && ::IsWindow(m_hWnd))
        ::SendMessageA(::GetParent(m_hWnd), CDM_SETDEFEXT, 0, reinterpret_cast<LPARAM>(lpsz));
}

BOOL CFileDialog::OnFileNameOK()
{
    // FALSE accepts the name. OnNotify passes the value on as the answer to CDN_FILEOK, where
    // nonzero keeps the dialog open.
    return FALSE;
}

void CFileDialog::OnInitDone()
{
}

void CFileDialog::OnFileNameChange()
{
}

void CFileDialog::OnFolderChange()
{
}

void CFileDialog::OnTypeChange()
{
}

BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The base class goes first, and a notification it handles does not reach the functions below.
    if (CDialog::OnNotify(wParam, lParam, pResult))
        return TRUE;
    auto* notify = reinterpret_cast<OFNOTIFYA*>(lParam);
    switch (notify->hdr.code) {
    case CDN_INITDONE:
        OnInitDone();
        return TRUE;
    case CDN_SELCHANGE:
        OnFileNameChange();
        return TRUE;
    case CDN_FOLDERCHANGE:
        OnFolderChange();
        return TRUE;
    case CDN_TYPECHANGE:
        OnTypeChange();
        return TRUE;
    case CDN_FILEOK:
        *pResult = OnFileNameOK();
        return TRUE;
    default:
        return FALSE;
    }
}

void CFileDialog::OnOK()
{
    // The common dialog does the closing itself, so the button press is posted to it instead of
    // ending this child window; OnCancel works the same way.
    if (m_hWnd)
        ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, IDOK, 0);
}

void CFileDialog::OnCancel()
{
    if (m_hWnd)
        ::PostMessageA(::GetParent(m_hWnd), WM_COMMAND, IDCANCEL, 0);
}
