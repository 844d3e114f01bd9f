// The pointer list of the busy poll, resident memory ranges and the raw file writer.

#include "PpSupport.h"

#include "mfc/winuser.h"
#include "win32/debug.h"
#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/file.h"
#include "win32/kernel.h"
#include "win32/thread.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/mman.h>
#include <sys/resource.h>
#include <system_error>

namespace lw
{

CString PpErrorText(DWORD code)
{
    return CString(lw::SystemErrorText(code).c_str());
}

void PpShowError(const CString& text)
{
    ::OutputDebugStringA(text + "\n");
    if (::GetCurrentThreadId() == GuiThreadId())
        ::MessageBoxA(nullptr, text, "Acquisition Control Error", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace lw

// --- CUniquePtrList ---

CUniquePtrList::CUniquePtrList() : m_hEmpty(::CreateEventA(nullptr, TRUE, TRUE, nullptr))
{
}

CUniquePtrList::~CUniquePtrList()
{
    ::CloseHandle(m_hEmpty);
}

void CUniquePtrList::AddTail(void* p)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (std::find(m_items.begin(), m_items.end(), p) != m_items.end())
        return;
    m_items.push_back(p);
    ::ResetEvent(m_hEmpty);
}

void CUniquePtrList::Remove(void* p)
{
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = std::find(m_items.begin(), m_items.end(), p);
    if (it == m_items.end())
        return;
    m_items.erase(it);
    if (m_items.empty())
        ::SetEvent(m_hEmpty);
}

INT_PTR CUniquePtrList::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<INT_PTR>(m_items.size());
}

// --- CVirtualLock ---

CVirtualLock::CVirtualLock(void* address, SIZE_T bytes, int lockNow)
{
    if (lockNow)
        Lock(address, bytes);
}

CVirtualLock::~CVirtualLock()
{
    Unlock();
}

int CVirtualLock::Lock(void* address, SIZE_T bytes)
{
    Unlock();
    if (!address || bytes == 0)
        return 0;
    if (::mlock(address, bytes) != 0) {
        // Enlarge what the process may keep resident, as far as its hard limit allows.
        rlimit limit{};
        if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
            return 0;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_MEMLOCK, &limit) != 0 || ::mlock(address, bytes) != 0)
            return 0;
    }
    m_pAddress = address;
    m_nBytes = bytes;
    return 1;
}

void CVirtualLock::Unlock()
{
    if (m_pAddress)
        ::munlock(m_pAddress, m_nBytes);
    m_pAddress = nullptr;
    m_nBytes = 0;
}

// --- CRawDisk ---

CRawDisk::~CRawDisk()
{
    Close();
}

void CRawDisk::Fail(const CString& text)
{
    m_strError = text;
    lw::PpShowError(text);
}

int CRawDisk::Open(const char* name, DWORD bufferBytes, DWORD access)
{
    (void)access;
    Close();
    m_strError.Empty();
    CString text;
    if (!name || !*name) {
        text.Format("CRawDisk error: no disk specified: %s", name ? name : "");
        Fail(text);
        ::SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Only regular files: a path that names a device, a pipe or a folder is refused.
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        text.Format("CRawDisk error: not a regular file: %s", name);
        Fail(text);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    m_hFile = ::CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_hFile == INVALID_HANDLE_VALUE || !m_hFile) {
        m_hFile = nullptr;
        const DWORD code = ::GetLastError();
        text.Format("CRawDisk error: cannot open %s:\n%s", name, static_cast<LPCTSTR>(lw::PpErrorText(code)));
        Fail(text);
        ::SetLastError(code);
        return 0;
    }
    m_strName = name;
    m_buffer.assign(std::max<DWORD>(bufferBytes, 4096), 0);
    m_nUsed = 0;
    return 1;
}

BOOL CRawDisk::Flush()
{
    if (!m_hFile || m_nUsed == 0)
        return TRUE;
    size_t done = 0;
    while (done < m_nUsed) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(m_nUsed - done, 0x40000000u));
        if (!::WriteFile(m_hFile, m_buffer.data() + done, chunk, &written, nullptr) || written == 0) {
            const DWORD code =
                written == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : ::GetLastError();
            m_nUsed = 0;
            CString text;
            text.Format("CRawFile Write File error:\n%s", static_cast<LPCTSTR>(lw::PpErrorText(code)));
            Fail(text);
            ::SetLastError(code);
            return FALSE;
        }
        done += written;
    }
    m_nUsed = 0;
    return TRUE;
}

int CRawDisk::Write(const void* data, DWORD bytes)
{
    if (!m_hFile) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const BYTE* p = static_cast<const BYTE*>(data);
    while (bytes > 0) {
        const size_t room = m_buffer.size() - m_nUsed;
        const size_t n = std::min<size_t>(room, bytes);
        std::memcpy(m_buffer.data() + m_nUsed, p, n);
        m_nUsed += n;
        p += n;
        bytes -= static_cast<DWORD>(n);
        if (m_nUsed == m_buffer.size() && !Flush())
            return 0;
    }
    return 1;
}

BOOL CRawDisk::Close()
{
    if (!m_hFile)
        return TRUE;
    const BOOL ok = Flush();
    ::CloseHandle(m_hFile);
    m_hFile = nullptr;
    m_buffer.clear();
    return ok;
}
