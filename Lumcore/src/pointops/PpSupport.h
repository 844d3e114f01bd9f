#pragma once
// Small tools of the acquisition and processing chains: a pointer list without duplicates (the
// busy poll of processing chains), a range of memory kept resident, and a sequential writer of
// regular files.

#include "LumcoreExport.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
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
    // Empties the list; its event is set.
    void RemoveAll();
    BOOL IsEmpty() const;
    // WAIT_OBJECT_0 once the list is empty, WAIT_TIMEOUT after the time.
    DWORD WaitForEmpty(DWORD milliseconds) const;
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

    // 0 when the pages are not locked (mlock refused, also after raising the process's limit of
    // locked memory as far as it may go). The same range again changes nothing; another range
    // unlocks the one locked before.
    int Lock(void* address, SIZE_T bytes);
    void Unlock();
    BOOL IsLocked() const { return m_pAddress != nullptr; }

  private:
    void* m_pAddress = nullptr;
    SIZE_T m_nBytes = 0;
};

// A sequential writer (or reader) of a regular file through a sector-aligned buffer, with direct
// transfers past the page cache where the file system takes them. Whole sectors are written; the
// rest of a write waits for the next one, and Close completes the last sector with zeros and cuts
// the file to the length of the data written. Block devices, pipes and folders are refused: no raw
// disk is opened. Failures are shown on the GUI thread; elsewhere they go to the debug output. The
// last failure's text stays in GetError.
class LUMCORE_API CRawDisk
{
  public:
    static constexpr size_t kSectorSize = 4096;

    CRawDisk() = default;
    ~CRawDisk();
    CRawDisk(const CRawDisk&) = delete;
    CRawDisk& operator=(const CRawDisk&) = delete;

    // Opens the file from its start: GENERIC_WRITE writes (made when missing), else reads. The
    // buffer holds bufferBytes rounded down to whole sectors, at least one. 0 on failure.
    int Open(const char* name, DWORD bufferBytes, DWORD access);
    // 0 on failure.
    int Write(const void* data, DWORD bytes);
    // Reads up to length bytes (at most the buffer's size) from where the last read ended; *got
    // the bytes read. FALSE at the end, on failure or for a length beyond the buffer.
    BOOL Read(void* data, DWORD length, DWORD* got = nullptr);
    // Writes out what is pending and closes; FALSE when the last write failed.
    BOOL Close();
    BOOL IsOpen() const { return m_fd >= 0; }
    // Whether the transfers bypass the page cache (the file system took direct I/O).
    BOOL IsDirect() const { return m_bDirect; }
    BYTE* GetBuffer() const { return m_pBuffer; }
    size_t GetBufSize() const { return m_nBufferSize; }
    const CString& GetError() const { return m_strError; }

  private:
    BOOL WriteSectors(size_t bytes);
    void Fail(const CString& text);

    int m_fd = -1;
    bool m_bWriting = false;
    BOOL m_bDirect = FALSE;
    BYTE* m_pBuffer = nullptr;
    size_t m_nBufferSize = 0;
    DWORD m_nSectorsPerBuffer = 0;
    size_t m_nPending = 0;
    unsigned long long m_nOffset = 0;
    unsigned long long m_nDataLength = 0;
    CVirtualLock m_bufferLock;
    CString m_strName;
    CString m_strError;
};

// Gives the calling thread a real-time (FIFO) priority where the process may set one (TRUE); else
// the highest normal priority it may take, reported to the debug output (FALSE, last error
// ERROR_PRIVILEGE_NOT_HELD).
LUMCORE_API BOOL SetThreadAbsolutePriority(DWORD priority);

// One PCI slot: its configuration space (as far as the system shows it; the rest 0), bus and slot
// (device * 8 + function).
struct _PCI_SLOT_INFO {
    BYTE Config[256];
    ULONG BusNumber;
    ULONG SlotNumber;
};
// The slots of /sys/bus/pci/devices (or of a folder of the same form), in name order, whose vendor
// id is not FFFFh; at most count. No kernel driver is installed or started.
LUMCORE_API ULONG ScanPci(_PCI_SLOT_INFO* records, ULONG count);
LUMCORE_API ULONG ScanPciFolder(const char* folder, _PCI_SLOT_INFO* records, ULONG count);
// The slot table to out (null: the standard output, the start-up log while it is on); 1 when a
// slot was found.
LUMCORE_API ULONG PrintScanPciBusses(const char* folder, FILE* out);

namespace lw
{

// The system's text for an error code.
LUMCORE_API CString PpErrorText(DWORD code);
// Shows the text in a message box when called on the GUI thread; elsewhere only to the debug
// output (workers never show boxes).
LUMCORE_API void PpShowError(const CString& text);

} // namespace lw
