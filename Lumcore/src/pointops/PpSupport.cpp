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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace lw
{

// Provides the support layer under the processing chains: error reporting, a waitable pointer set,
// memory locking, buffered sector I/O, thread priority and a PCI listing. The pointer set changes
// its entries and its event under one mutex, so that waiters need not poll. The file class gathers
// data in an aligned buffer that it owns and keeps resident through a CVirtualLock; Open sets this
// up, Write and Read use it, and Close flushes and releases it. Both PCI entry points go through
// ScanPciFolder, which reads configuration bytes from a sysfs-style folder.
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

// Adding a pointer that is already listed changes nothing, so there is no count per entry: after
// two AddTail calls with the same p, one Remove takes it out.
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
    // The event is set under the same lock as the erase; otherwise an AddTail in between could
    // have its reset overwritten, leaving the event set for a list that is not empty.
    m_items.erase(it);
    if (m_items.empty())
        ::SetEvent(m_hEmpty);
}

// Releases the waiters at once; a later Remove of one of the dropped pointers finds nothing and
// returns.
void CUniquePtrList::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_items.clear();
    ::SetEvent(m_hEmpty);
}

BOOL CUniquePtrList::IsEmpty() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_items.empty();
}

// Waits without taking m_lock, since Remove needs that lock to set the event. The result describes
// the moment of waking only: another thread may add an entry right after it.
DWORD CUniquePtrList::WaitForEmpty(DWORD milliseconds) const
{
    return ::WaitForSingleObject(m_hEmpty, milliseconds);
}

INT_PTR CUniquePtrList::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<INT_PTR>(m_items.size());
}

// --- CVirtualLock ---

CVirtualLock::CVirtualLock(void* address, SIZE_T bytes, int lockNow)
{
    // A refused lock is not reported here; IsLocked tells. With lockNow 0 the range is not
    // remembered either.
    if (lockNow)
        Lock(address, bytes);
}

CVirtualLock::~CVirtualLock()
{
    Unlock();
}

int CVirtualLock::Lock(void* address, SIZE_T bytes)
{
    // The address test keeps a null range of 0 bytes from matching the unlocked state and being
    // reported as locked.
    if (address && address == m_pAddress && bytes == m_nBytes)
        return 1;
    // The old range goes first, so after a failed call nothing is locked and IsLocked returns
    // FALSE.
    Unlock();
    if (!address || bytes == 0)
        return 0;
    if (::mlock(address, bytes) != 0) {
        // Enlarge what the process may keep resident, as far as its hard limit allows.
        rlimit limit{};
        if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
            return 0;
        // The soft limit is raised for the whole process and stays raised after Unlock.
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
    // Stored before it is shown, so GetError already has the text while the message box is open.
    m_strError = text;
    lw::PpShowError(text);
}

int CRawDisk::Open(const char* name, DWORD bufferBytes, DWORD access)
{
    // A file still open is finished first, even if the new name is then refused.
    Close();
    m_strError.Empty();
    CString text;
    if (!name || !*name) {
        text.Format("CRawDisk error: no disk specified: %s", name ? name : "");
        Fail(text);
        ::SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    // Set only after Close, which uses the old value to decide whether pending bytes must be
    // written out.
    m_bWriting = (access & GENERIC_WRITE) != 0;
    // Only regular files: a block device, a pipe or a folder is never opened for writing (nor read).
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    // A missing file passes: writing creates it, and reading fails at the open below.
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        text.Format("CRawDisk error: not a regular file: %s", name);
        Fail(text);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    // There is no O_TRUNC: an existing file keeps its old bytes until they are overwritten or
    // Close cuts it to the new length.
    const int mode = m_bWriting ? O_WRONLY | O_CREAT : O_RDONLY;
    // Direct transfers past the page cache where the file system takes them; buffered otherwise.
    m_fd = ::open(name, mode | O_DIRECT | O_CLOEXEC, 0644);
    // Recorded before the buffered retry, so it is true only when the O_DIRECT open succeeded.
    // EINVAL is how open reports that the file system does not support that flag.
    m_bDirect = m_fd >= 0;
    if (m_fd < 0 && errno == EINVAL)
        m_fd = ::open(name, mode | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        const DWORD code = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        text.Format("CRawDisk error: cannot open %s:\n%s", name, std::strerror(errno));
        Fail(text);
        ::SetLastError(code);
        return 0;
    }
    // For example, 10000 bytes give 2 sectors and a buffer of 8192; anything below 4096 gives one
    // sector.
    m_nSectorsPerBuffer = std::max<DWORD>(1, bufferBytes / kSectorSize);
    m_nBufferSize = static_cast<size_t>(m_nSectorsPerBuffer) * kSectorSize;
    // One sector more than the buffer: the pending bytes of the last write plus a whole buffer.
    m_pBuffer = static_cast<BYTE*>(std::aligned_alloc(kSectorSize, m_nBufferSize + kSectorSize));
    if (!m_pBuffer) {
        text.Format("CRawDisk error: allocation error: %s", std::strerror(ENOMEM));
        Fail(text);
        ::close(m_fd);
        m_fd = -1;
        return 0;
    }
    // The result is not checked, because the transfers also work with a buffer that is not locked.
    m_bufferLock.Lock(m_pBuffer, m_nBufferSize + kSectorSize);
    m_strName = name;
    m_nPending = 0;
    m_nOffset = 0;
    m_nDataLength = 0;
    return 1;
}

BOOL CRawDisk::WriteSectors(size_t bytes)
{
    // pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. m_nOffset
    // moves only once all the bytes are out.
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n =
            ::pwrite(m_fd, m_pBuffer + done, bytes - done, static_cast<off_t>(m_nOffset + done));
        if (n <= 0) {
            // A return of 0 does not set errno, so it is treated as a full disk.
            const int error = n == 0 ? ENOSPC : errno;
            CString text;
            text.Format("CRawFile Write File error:\n%s", std::strerror(error));
            Fail(text);
            ::SetLastError(error == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            return FALSE;
        }
        done += static_cast<size_t>(n);
    }
    m_nOffset += bytes;
    return TRUE;
}

// With an 8192-byte buffer, a first write of 10000 bytes is copied whole, since 12288 fit; 8192 go
// to the file and 1808 stay pending. m_nDataLength is then 10000, the length Close cuts the file
// to.
int CRawDisk::Write(const void* data, DWORD bytes)
{
    if (m_fd < 0 || !m_bWriting || (!data && bytes)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const BYTE* p = static_cast<const BYTE*>(data);
    m_nDataLength += bytes;
    // The buffer takes at most its size; whole sectors go out, the rest waits at its start.
    while (bytes > 0) {
        const size_t n = std::min<size_t>(m_nBufferSize + kSectorSize - m_nPending, bytes);
        std::memcpy(m_pBuffer + m_nPending, p, n);
        m_nPending += n;
        p += n;
        bytes -= static_cast<DWORD>(n);
        const size_t whole = m_nPending / kSectorSize * kSectorSize;
        // Less than one sector is pending, so the copy had room for all the input, bytes is 0 and
        // the loop ends here.
        if (whole == 0)
            continue;
        if (!WriteSectors(whole))
            return 0;
        // Moving the rest to the start keeps the next transfer aligned in memory, as whole sectors
        // keep it aligned in the file.
        std::memmove(m_pBuffer, m_pBuffer + whole, m_nPending - whole);
        m_nPending -= whole;
    }
    return 1;
}

BOOL CRawDisk::Read(void* data, DWORD length, DWORD* got)
{
    // Cleared first, so the early returns also report 0 bytes.
    if (got)
        *got = 0;
    if (m_fd < 0 || m_bWriting)
        return FALSE;
    if (length > m_nBufferSize) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Asks for the whole buffer whatever the length, because direct transfers need aligned sizes;
    // at most length bytes of it are handed out.
    const ssize_t n = ::pread(m_fd, m_pBuffer, m_nBufferSize, static_cast<off_t>(m_nOffset));
    if (n < 0) {
        CString text;
        text.Format("CRawDisk read error:\n%s", std::strerror(errno));
        Fail(text);
        return FALSE;
    }
    const size_t read = std::min<size_t>(static_cast<size_t>(n), length);
    if (data)
        std::memcpy(data, m_pBuffer, read);
    // The next read starts where this one's data ended, on a whole sector.
    m_nOffset += (read + kSectorSize - 1) / kSectorSize * kSectorSize;
    if (got)
        *got = static_cast<DWORD>(read);
    // The end of the file gives FALSE without a new error text, whereas a failed pread goes
    // through Fail.
    return read > 0 || length == 0;
}

// Returns TRUE when nothing is open, so Open and the destructor can call it at any time.
BOOL CRawDisk::Close()
{
    if (m_fd < 0)
        return TRUE;
    BOOL ok = TRUE;
    if (m_bWriting) {
        if (m_nPending > 0) {
            // The last sector is completed with zeros, then the file is cut to the data's length.
            std::memset(m_pBuffer + m_nPending, 0, kSectorSize - m_nPending % kSectorSize);
            // With 1808 bytes pending, 2288 zeros are added and one sector of 4096 is written; the
            // cut below removes the zeros again.
            ok = WriteSectors((m_nPending + kSectorSize - 1) / kSectorSize * kSectorSize);
        }
        if (ok && ::ftruncate(m_fd, static_cast<off_t>(m_nDataLength)) != 0)
            ok = FALSE;
    }
    ::close(m_fd);
    m_fd = -1;
    // Must come before the free: a later buffer could get the same address and size, and Lock
    // would then take it for the range already locked.
    m_bufferLock.Unlock();
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nPending = 0;
    return ok;
}

// --- Thread priority ---

BOOL SetThreadAbsolutePriority(DWORD priority)
{
    // Linux allows 1 to 99 for SCHED_FIFO, so 0 becomes 1 and 200 becomes 99.
    const int low = ::sched_get_priority_min(SCHED_FIFO), high = ::sched_get_priority_max(SCHED_FIFO);
    sched_param param{};
    param.sched_priority = std::clamp(static_cast<int>(priority), low, high);
    // The pthread call returns its error code instead of setting errno, so the code is kept for
    // the message below.
    const int error = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    if (error == 0)
        return TRUE;
    // Not allowed: the highest normal priority the process may take.
    int nice = 0;
    // Goes from the strongest value, -20, towards 0 and keeps the first one the system accepts.
    for (int n = -20; n <= 0; ++n) {
        if (::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), n) == 0) {
            nice = n;
            break;
        }
    }
    CString text;
    text.Format("SetThreadAbsolutePriority: a real-time priority is not allowed (%s); the thread runs at the "
                "highest normal priority (nice %d)\n",
                std::strerror(error), nice);
    ::OutputDebugStringA(text);
    ::SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
}

// --- PCI slots ---

namespace
{

// "0000:00:1f.3": the bus and the slot (device * 8 + function); false for another name.
bool ParseSlotName(const std::string& name, ULONG& bus, ULONG& slot)
{
    unsigned domain = 0, b = 0, device = 0, function = 0;
    if (std::sscanf(name.c_str(), "%x:%x:%x.%x", &domain, &b, &device, &function) != 4)
        return false;
    bus = b;
    // In the example, device 1Fh and function 3 give 31 * 8 + 3 = 251. The domain is parsed but
    // not returned.
    slot = device * 8 + function;
    return true;
}

// Configuration space is little-endian: the bytes 34h 12h give 1234h.
unsigned Read16(const BYTE* c, int at)
{
    return static_cast<unsigned>(c[at] | (c[at + 1] << 8));
}

unsigned Read32(const BYTE* c, int at)
{
    return Read16(c, at) | (Read16(c, at + 2) << 16);
}

} // namespace

ULONG ScanPciFolder(const char* folder, _PCI_SLOT_INFO* records, ULONG count)
{
    std::error_code ec;
    std::vector<std::filesystem::path> slots;
    // With ec passed, a folder that cannot be opened gives an empty range instead of an exception,
    // and the result is 0.
    for (const auto& entry : std::filesystem::directory_iterator(folder ? folder : "", ec))
        slots.push_back(entry.path());
    // Directory order is unspecified; sorting makes the numbering repeatable.
    std::sort(slots.begin(), slots.end());
    ULONG filled = 0;
    for (const auto& path : slots) {
        if (filled >= count || !records)
            break;
        _PCI_SLOT_INFO info{};
        if (!ParseSlotName(path.filename().string(), info.BusNumber, info.SlotNumber))
            continue;
        // Without privileges the system shows the first 64 bytes; the rest stays 0.
        std::ifstream in(path / "config", std::ios::binary);
        in.read(reinterpret_cast<char*>(info.Config), sizeof info.Config);
        // Tests the byte count, not the stream state, because a read shorter than 256 bytes sets
        // the fail bit though its data is usable. A file that did not open counts 0 bytes and is
        // skipped.
        if (in.gcount() < 2 || Read16(info.Config, 0) == 0xFFFF)
            continue;
        records[filled++] = info;
    }
    return filled;
}

ULONG ScanPci(_PCI_SLOT_INFO* records, ULONG count)
{
    return ScanPciFolder("/sys/bus/pci/devices", records, count);
}

ULONG PrintScanPciBusses(const char* folder, FILE* out)
{
    // The table lists at most 256 slots.
    std::vector<_PCI_SLOT_INFO> slots(256);
    const ULONG n = ScanPciFolder(folder ? folder : "/sys/bus/pci/devices", slots.data(),
                                  static_cast<ULONG>(slots.size()));
    if (!out)
        out = stdout;
    std::fprintf(out, "****** PCI-Slot Information *******\n");
    std::fprintf(out, " BN BR SL  VNID  DVID  RVID  CMDR  BASEADDR  ROMADDR  IRQ L LAT\n");
    std::fprintf(out, " %s\n", std::string(62, '-').c_str());
    for (ULONG i = 0; i < n; ++i) {
        const BYTE* c = slots[i].Config;
        // CMDR: the command register at offset 4.
        std::fprintf(out, "%3u %02X %02X  %04X  %04X  %04X  %04X  %08X  %08X %3d %1x  %2X\n", i + 1,
                     static_cast<unsigned>(slots[i].BusNumber), static_cast<unsigned>(slots[i].SlotNumber),
                     Read16(c, 0), Read16(c, 2), static_cast<unsigned>(c[8]), Read16(c, 4), Read32(c, 16),
                     Read32(c, 48), c[60], c[61], c[13]);
        // The base address at offset 16 is in the row above; those at 20 to 36 follow, one per
        // line, up to the first that is 0.
        for (int bar = 20; bar <= 36; bar += 4) {
            if (Read32(c, bar) == 0)
                break;
            std::fprintf(out, "%35s%08X\n", "", Read32(c, bar));
        }
    }
    return n > 0 ? 1 : 0;
}
