// CLumwiseDoc: pixel storage, resizing and the temporary folder.

#include "LumwiseDoc.h"

#include "BufferHold.h"
#include "mfc/CWinApp.h"
#include "mfc/debug.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/errortext.h"
#include "win32/file.h"
#include "win32/module.h"
#include "win32/registry.h"
#include "win32/thread.h"
#include "win32/tick.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// Shared by the documents of the process. put_TmpDir sets it, without a trailing slash unless it
// is the root itself. While it is empty, GetTempPathName runs InitTmpDir before it builds a name.
CString CLumwiseDoc::g_szTmpDir;
CString g_RegKeyPath = "Software\\Varnok\\Qz2000";

namespace
{

// Carries the arguments of Resize through one LPARAM to the thread of the hidden window. Resize
// fills it by position, so the order of the fields must match the braces there.
struct ResizeArgs {
    int type;
    int dims;
    int* sizes;
    char** labels;
    int clear;
    void* data;
    LONG mode;
};

// Resize derives it from the mode. It decides what the layout's data pointer means (memory, a path
// or the owner's store), which interface allows the present store to be reused, and which factory
// runs otherwise.
enum class StoreKind { Memory, File, Multi, Reference };

bool FileExists(const char* path)
{
    return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Last resort for temporary names. A path that fills the whole buffer was cut off and counts as
// none; without a slash after the first character the result is the current directory.
CString ProgramFolder()
{
    char path[4096] = "";
    DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    CString folder(path, static_cast<int>(n < sizeof path ? n : 0));
    int slash = folder.ReverseFind('/');
    return slash > 0 ? folder.Left(slash) : CString(".");
}

// The length test keeps the root intact: "/tmp//" becomes "/tmp", while "/" stays "/".
CString WithoutTrailingSlash(CString folder)
{
    while (folder.GetLength() > 1 && folder.Right(1) == "/")
        folder = folder.Left(folder.GetLength() - 1);
    return folder;
}

CString RegistryTmpDirKey()
{
    return g_RegKeyPath + "\\TmpDir";
}

// Takes no lock itself: callers hold ProgressLock() while they read or replace the pointer.
IProgress*& ProgressObject()
{
    static IProgress* progress = nullptr;
    return progress;
}

std::mutex& ProgressLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// --- Progress ---

HRESULT GetProgress(IProgress** out)
{
    if (!out)
        return E_POINTER;
    // The reference is added under the lock, so that SetProgress on another thread can't release
    // the last one between the read and the AddRef. The caller releases what it gets, which may be
    // null even with S_OK.
    std::lock_guard<std::mutex> g(ProgressLock());
    *out = ProgressObject();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT SetProgress(IProgress* progress)
{
    // The new object gains its reference before the old one loses its own, so setting the same
    // object again never drops it to zero in between.
    if (progress)
        progress->AddRef();
    IProgress* old;
    {
        std::lock_guard<std::mutex> g(ProgressLock());
        old = ProgressObject();
        ProgressObject() = progress;
    }
    // Released outside the lock: a final Release may run a destructor, and one that came back to
    // GetProgress or SetProgress would block on the mutex.
    if (old)
        old->Release();
    return S_OK;
}

// --- Temporary folder ---

BOOL EnsureDirectory(const char* folder)
{
    if (!folder || !*folder)
        return FALSE;
    DWORD attributes = ::GetFileAttributesA(folder);
    // Something that exists but is no directory gives FALSE without a message.
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
    CString path = WithoutTrailingSlash(folder);
    int slash = path.ReverseFind('/');
    // Parents come first: for "/a/b/c" the slash is at 4, so "/a/b" is ensured before "c" is made.
    // The recursion ends at a folder that exists, at the root or at a relative name without a
    // slash. A parent that fails has shown its message already.
    if (slash > 0 && !EnsureDirectory(path.Left(slash)))
        return FALSE;
    // Another process may have made the folder since the attributes were read; that counts as
    // success.
    if (!::CreateDirectoryA(path, nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        CString text;
        text.Format("Failed to create directory %s.\n%s", folder,
                    lw::SystemErrorText(::GetLastError()).c_str());
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

bool CheckTmpDirWritable(const char* folder)
{
    if (!folder || !*folder)
        return false;
    DWORD attributes = ::GetFileAttributesA(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // The probe is a new file of this process; whatever stands under its name already stays.
    CString base = WithoutTrailingSlash(folder);
    // Tries "~qztmp.ids", then "~qztmp1.ids" up to "~qztmp3f.ids". Only a name that is already
    // taken leads to the next one; another error means that the folder can't be written, and the
    // loop stops at once.
    for (DWORD n = 0; n < 64; ++n) {
        CString probe;
        if (n == 0)
            probe = base + "/~qztmp.ids";
        else
            probe.Format("%s/~qztmp%x.ids", static_cast<LPCTSTR>(base), n);
        HRESULT hr = lw::CreateTemporaryDataFile(probe);
        if (SUCCEEDED(hr)) {
            lw::DeleteTemporaryDataFile(probe);
            return true;
        }
        if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
            return false;
    }
    return false;
}

// With a name this only composes the path and creates no data file. Without one it creates the
// file too, so the returned name is already taken on disk and no other caller can get it. An empty
// result means that no file could be made.
CString GetTempPathName(const char* ext, const char* name)
{
    if (CLumwiseDoc::g_szTmpDir.IsEmpty())
        CLumwiseDoc::InitTmpDir();
    CString folder = CLumwiseDoc::g_szTmpDir;
    if (folder.IsEmpty() || !EnsureDirectory(folder))
        folder = ProgramFolder();
    if (!ext)
        ext = "";
    if (name)
        return folder + "/" + name + ext;
    // The process id keeps processes apart and the atomic counter keeps threads apart. Names look
    // like "~qz1234_5f3a.ids", the form that TemporaryStoreOwner reads back, so both have to
    // change together.
    static std::atomic<DWORD> counter{::GetTickCount()};
    for (int attempt = 0; attempt < 100000; ++attempt) {
        CString path;
        path.Format("%s/~qz%u_%x%s", static_cast<LPCTSTR>(folder), ::GetCurrentProcessId(),
                    counter.fetch_add(1), ext);
        HRESULT hr = lw::CreateTemporaryDataFile(path);
        if (SUCCEEDED(hr))
            return path;
        if (hr != HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) && hr != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))
            break;
    }
    return CString();
}

namespace
{

// The process id in a temporary name "~qz<pid>_<hex><ext>", 0 for any other name.
DWORD TemporaryStoreOwner(const char* name)
{
    if (std::strncmp(name, "~qz", 3) != 0)
        return 0;
    const char* p = name + 3;
    const char* digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // Ten digits are enough for a 32-bit process id, and eight hex digits below for the 32-bit
    // counter. Longer runs can't come from GetTempPathName.
    if (p == digits || p - digits > 10 || *p != '_')
        return 0;
    const char* hex = ++p;
    while (std::isxdigit(static_cast<unsigned char>(*p)))
        ++p;
    if (p == hex || p - hex > 8 || (*p != '\0' && *p != '.'))
        return 0;
    // Ten digits can still exceed the range, as in 9999999999; such a name is treated as having no
    // owner.
    const unsigned long pid = std::strtoul(digits, nullptr, 10);
    return pid <= 0x7FFFFFFFul ? static_cast<DWORD>(pid) : 0;
}

} // namespace

// Looks only at the folder's own entries, not below them, and returns the number of files it
// removed. An error while listing ends the walk early with the count so far.
int RemoveLeftTemporaryStores(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    int removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const DWORD owner = TemporaryStoreOwner(name.c_str());
        // Stores of this process and of others still running are in use. Names without an owner,
        // such as the probe "~qztmp.ids", stay as well.
        if (owner == 0 || owner == ::GetCurrentProcessId() || lw::ProcessIsRunning(owner))
            continue;
        // A separate error code: a file that can't be examined or removed is passed over, whereas
        // an error in ec would end the loop.
        std::error_code statError;
        // is_regular_file follows links, so the symlink test is needed to leave links alone.
        if (it->is_regular_file(statError) && !it->is_symlink(statError) &&
            std::filesystem::remove(it->path(), statError))
            ++removed;
    }
    return removed;
}

// Tries the folder from the registry, then the system's temporary path, then TEMP, and asks the
// user only when none of them can be written. The result goes through put_TmpDir, which checks it
// once more.
HRESULT CLumwiseDoc::InitTmpDir()
{
    CString folder;
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, RegistryTmpDirKey(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        char value[4096];
        DWORD size = sizeof value;
        DWORD type = 0;
        if (::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ && size > 0 && size <= sizeof value) {
            // A registry string need not be stored with its terminator, so the last byte read is
            // forced to zero before the buffer is used as text.
            value[size - 1] = '\0';
            folder = value;
        }
        ::RegCloseKey(key);
    }
    if (!CheckTmpDirWritable(folder)) {
        char tmp[4096];
        DWORD n = ::GetTempPathA(sizeof tmp, tmp);
        CString candidate = n > 0 && n < sizeof tmp ? WithoutTrailingSlash(tmp) : CString();
        if (CheckTmpDirWritable(candidate))
            folder = candidate;
        else if (const char* env = std::getenv("TEMP"); env && CheckTmpDirWritable(env))
            folder = WithoutTrailingSlash(env);
    }
    auto chooseFolder = CheckTmpDirWritable(folder) ? nullptr
                                                    : lw::CheckedHook(lw::GetLumwiseDocHooks().chooseFolder,
                                                                      "LumwiseDocHooks::chooseFolder");
    if (chooseFolder) {
        // The user may cancel: the folder then stays as it is, and start-up goes on.
        CString prompt = "Specify the folder for temporary files (on a local drive).";
        CString chosen = folder;
        // Goes on until a usable folder is chosen or the dialog is cancelled. After a refusal the
        // prompt names the folder that failed.
        while (chooseFolder(prompt, chosen)) {
            if (CheckTmpDirWritable(chosen)) {
                folder = WithoutTrailingSlash(chosen);
                break;
            }
            prompt.Format("The folder %s can not be used as temporary folder.", static_cast<LPCTSTR>(chosen));
        }
    }
    return put_TmpDir(folder);
}

HRESULT CLumwiseDoc::put_TmpDir(const char* folder)
{
    // Has to run while g_szTmpDir still names the old folder, because RemoveTmpFiles takes the
    // folder from there.
    if (!g_szTmpDir.IsEmpty())
        RemoveTmpFiles();
    // An unusable folder, null and empty included, leaves the current one in place. The result is
    // still S_OK, so callers must look at g_szTmpDir to learn whether it was taken.
    if (!CheckTmpDirWritable(folder))
        return S_OK;
    g_szTmpDir = WithoutTrailingSlash(folder);
    RemoveTmpFiles();
    HKEY key = nullptr;
    if (::RegCreateKeyA(HKEY_CURRENT_USER, RegistryTmpDirKey(), &key) == ERROR_SUCCESS) {
        ::RegSetValueExA(key, nullptr, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(static_cast<LPCTSTR>(g_szTmpDir)),
                         static_cast<DWORD>(g_szTmpDir.GetLength() + 1));
        ::RegCloseKey(key);
    }
    return S_OK;
}

HRESULT CLumwiseDoc::get_TmpDir(char* out)
{
    if (out) {
        // The caller's buffer must hold MAX_PATH characters: at most MAX_PATH - 1 are copied, then
        // the terminator. A longer folder is cut.
        size_t n = std::min(static_cast<size_t>(g_szTmpDir.GetLength()), static_cast<size_t>(MAX_PATH - 1));
        std::memcpy(out, static_cast<LPCTSTR>(g_szTmpDir), n);
        out[n] = '\0';
    }
    return S_OK;
}

HRESULT CLumwiseDoc::RemoveTmpFiles()
{
    if (!g_szTmpDir.IsEmpty())
        lw::RemoveTemporaryDataFiles(g_szTmpDir);
    return S_OK;
}

// --- State ---

BOOL CLumwiseDoc::IsMappedFile()
{
    // A document counts as mapped only over a file of its own; one that merely lives in a
    // temporary data file does not.
    return !m_strDataFile.IsEmpty() && m_pDataHolder && !lw::IsTemporaryDataFile(m_strDataFile);
}

BOOL CLumwiseDoc::IsReadOnly()
{
    // Without a store, or when its layout can't be read, the answer is FALSE, so callers that need
    // a store must test for it themselves.
    SDataLayout* layout = nullptr;
    return m_pDataHolder && SUCCEEDED(m_pDataHolder->GetLayout(&layout)) && layout &&
           !(layout->dwAccess & LW_ACCESS_WRITE);
}

BOOL CLumwiseDoc::MakeWritable()
{
    if (!m_pDataHolder)
        return FALSE;
    if (!IsReadOnly())
        return TRUE;
    // The query only tests whether the store is file based, the one kind that can be mapped again;
    // the reference goes back at once.
    IUnknown* file = nullptr;
    if (FAILED(m_pDataHolder->QueryInterface(IID_ISimpleFileDataHolder, reinterpret_cast<void**>(&file))))
        return FALSE;
    file->Release();
    // The same geometry over the same file: the samples, and everything derived from them, stay.
    lw::CBufferHold hold(this, lw::CBufferHold::kExclusive);
    SDataLayout* current = nullptr;
    if (FAILED(m_pDataHolder->GetLayout(&current)) || !current || !current->pData)
        return FALSE;
    SDataLayout layout = *current;
    // The layout's path belongs to the store, which the new mapping replaces.
    std::string path(static_cast<const char*>(current->pData));
    layout.pData = path.data();
    layout.dwAccess |= LW_ACCESS_WRITE | LW_ACCESS_PRIVATE;
    return SUCCEEDED(m_pDataHolder->Init(&layout, nullptr));
}

// The byte step from one element to the next along an axis. With 2-byte samples and sizes 16, 1,
// 512, 512, 1, 1 the steps are 2, 2, 1024, 524288, 524288, 524288. Must follow a change of
// m_aSize.
void CLumwiseDoc::RecomputeIncrements()
{
    m_aIncr[0] = GetSampleBytes();
    for (int k = 1; k < 6; ++k)
        m_aIncr[k] = m_aIncr[k - 1] * m_aSize[k];
}

// --- Resize ---

LRESULT CLumwiseDoc::OnHiddenCommand(WPARAM wParam, LPARAM lParam)
{
    // Resize sends its request with wParam 0 and a pointer in lParam; other commands are left
    // alone.
    if (wParam != 0 || !lParam)
        return 0;
    auto* a = reinterpret_cast<ResizeArgs*>(lParam);
    return Resize(a->type, a->dims, a->sizes, a->labels, a->clear, a->data, a->mode);
}

// Work moves to the thread that owns the hidden window; a document without such a window is
// resized on the calling thread.
BOOL CLumwiseDoc::Resize(int type, int dims, int* sizes, char** labels, int clear, void* data, LONG mode)
{
    if (m_hHiddenWnd && ::GetWindowThreadProcessId(m_hHiddenWnd, nullptr) != ::GetCurrentThreadId()) {
        // May live on this stack, because SendMessage returns only after the other thread has
        // handled the request. A posted message would leave it with a dangling pointer.
        ResizeArgs args{type, dims, sizes, labels, clear, data, mode};
        return static_cast<BOOL>(
            ::SendMessageA(m_hHiddenWnd, WM_COMMAND, 0, reinterpret_cast<LPARAM>(&args)));
    }
    try {
        return ResizeOnThisThread(type, dims, sizes, labels, data, mode);
    }
    LUMDOC_CATCH_BOX("lumwisedoc")
    return FALSE;
}

// First checks the request, then builds or reinitialises the store, and only with a working store
// takes over the members for type, sizes and file name. A type, dims or size of -1 keeps the
// present value.
BOOL CLumwiseDoc::ResizeOnThisThread(int type, int dims, int* sizes, char** labels, void* data, LONG mode)
{
    const int newType = type == -1 ? m_nDataType : type;
    int newDims = dims == -1 ? m_nDims : dims;
    if (newDims > 6)
        newDims = 6;
    if (newDims < 1 || newType < ptBoolean || newType > ptComplex) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller's array holds one size per axis of the new geometry, no more.
    int newSize[6];
    // With dims 3 and sizes -1, 3, 512 the bits per sample stay, axis 1 gets 3, axis 2 gets 512,
    // and axes 3 to 5 become 1. sizes is not read beyond newDims.
    for (int i = 0; i < 6; ++i)
        newSize[i] = i >= newDims ? 1 : sizes && sizes[i] != -1 ? sizes[i] : m_aSize[i];
    newSize[0] = lw::ClampPixelTypeBits(newType, newSize[0]);

    // Sizes the store could not address fail here, before anything changed.
    uint64_t bytes = static_cast<uint64_t>((newSize[0] - 1) / 8 + 1);
    for (int i = 1; i < newDims; ++i) {
        if (newSize[i] < 1) {
            ::SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Dividing back reveals a product that wrapped around 64 bits; the second test keeps the
        // total within a signed 64-bit size. The size is at least 1 here, so the division is
        // defined.
        uint64_t product = bytes * static_cast<uint64_t>(newSize[i]);
        if (product / static_cast<uint64_t>(newSize[i]) != bytes || product > uint64_t(INT64_MAX)) {
            ::SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        bytes = product;
    }

    // Listeners are told before the exclusive hold is taken, and FireSizeChanged below comes after
    // its release, so neither event runs under the hold taken here.
    m_dataEvents.FireSizeChanging();
    lw::CBufferHold unlock(this, lw::CBufferHold::kExclusive);
    DeleteCachedViewData();

    StoreKind kind = StoreKind::File;
    CString dataFile = m_strDataFile;
    DWORD access = LW_ACCESS_READ | LW_ACCESS_WRITE;
    int mapped = m_bMappedFile;
    void* external = nullptr;
    LONG externalTag = 0;
    const int* firstElements = nullptr;
    CString pathToSet;
    BOOL pathToRecent = FALSE;
    SDataLayout* currentLayout = nullptr;
    if (m_pDataHolder)
        m_pDataHolder->GetLayout(&currentLayout);

    // Keeps a temporary file the document already has; otherwise GetTempPathName makes a new one,
    // which moves the data away from the user's file.
    auto temporaryName = [&] {
        if (!dataFile.IsEmpty() && lw::IsTemporaryDataFile(dataFile))
            return;
        dataFile = GetTempPathName(".ids", nullptr);
    };
    // The error is set after the release, so that nothing the release does can overwrite it.
    auto refuse = [&](DWORD error) {
        unlock.Release();
        ::SetLastError(error);
        return FALSE;
    };

    // Modes from 0 up are plain resizes: onto the caller's memory when data is given, with the
    // mode kept as its tag, else onto memory or a file depending on where the data are now.
    if (mode >= 0) {
        if (data) {
            kind = StoreKind::Memory;
            external = data;
            externalTag = mode;
            access = LW_ACCESS_WRITE;
        } else if (m_pExternalData) {
            kind = StoreKind::Memory;
            access = LW_ACCESS_READ;
            dataFile.Empty();
        } else {
            if (dataFile.IsEmpty())
                dataFile = GetTempPathName(".ids", nullptr);
            // The flag is carried over from the current layout too, so a store opened as temporary
            // stays so even when its file name isn't recognised as such.
            if (lw::IsTemporaryDataFile(dataFile) ||
                (currentLayout && (currentLayout->dwAccess & LW_ACCESS_TEMPORARY)))
                access |= LW_ACCESS_TEMPORARY;
        }
    } else {
        switch (mode) {
        case -1:
        case -10:
        case -12:
        case -4:
            // -10 and -12 use a multi-file store, -1 and -4 a single file. All four work on a
            // temporary file, and -4 asks for read access only.
            kind = mode == -10 || mode == -12 ? StoreKind::Multi : StoreKind::File;
            temporaryName();
            access = mode == -4 ? LW_ACCESS_READ : LW_ACCESS_READ | LW_ACCESS_WRITE;
            access |= LW_ACCESS_TEMPORARY;
            mapped = 0;
            external = data;
            break;
        case -3:
            access = LW_ACCESS_READ;
            mapped = 0;
            external = data;
            break;
        case -2: {
            // The Save As dialog that picks this file comes with the save formats.
            auto choose =
                lw::CheckedHook(lw::GetLumwiseDocHooks().chooseDataFile, "LumwiseDocHooks::chooseDataFile");
            if (!choose)
                return refuse(ERROR_CALL_NOT_IMPLEMENTED);
            CString chosen;
            if (!choose(this, chosen) || chosen.IsEmpty())
                return refuse(ERROR_CANCELLED);
            dataFile = chosen;
            pathToSet = chosen;
            pathToRecent = TRUE;
            mapped = 1;
            external = data;
            break;
        }
        case -6:
            if (!data)
                return refuse(ERROR_INVALID_PARAMETER);
            // Here data is the name of the temporary file, without folder or extension: "abc"
            // gives the path "<folder>/abc.ids".
            dataFile = GetTempPathName(".ids", static_cast<const char*>(data));
            access = LW_ACCESS_READ | LW_ACCESS_WRITE | LW_ACCESS_TEMPORARY;
            mapped = 0;
            break;
        case -7:
            // A reference store sits on the store of another document, so that document and its
            // store must exist before layoutData is taken from them below.
            if (!m_pBufferOwner || !m_pBufferOwner->m_pDataHolder)
                return refuse(ERROR_INVALID_PARAMETER);
            kind = StoreKind::Reference;
            firstElements = static_cast<const int*>(data);
            dataFile.Empty();
            mapped = 0;
            break;
        case -8:
            // -8 makes a new file and refuses a path that exists, so nothing is overwritten; -9
            // below is the counterpart and demands that the file exists.
            if (!data || !*static_cast<const char*>(data) || FileExists(static_cast<const char*>(data)))
                return refuse(ERROR_FILE_EXISTS);
            dataFile = static_cast<const char*>(data);
            pathToSet = dataFile;
            pathToRecent = TRUE;
            mapped = 1;
            break;
        case -9:
            if (!data || !FileExists(static_cast<const char*>(data)))
                return refuse(ERROR_FILE_NOT_FOUND);
            dataFile = static_cast<const char*>(data);
            pathToSet = dataFile;
            mapped = 1;
            break;
        default:
            return refuse(ERROR_INVALID_PARAMETER);
        }
    }
    if (kind == StoreKind::File && m_bStreamFile)
        access |= LW_ACCESS_STREAM;
    // GetTempPathName returns an empty string when it can't create a file, and -3 may meet a
    // document without a data file.
    if ((kind == StoreKind::File || kind == StoreKind::Multi) && dataFile.IsEmpty())
        return refuse(ERROR_PATH_NOT_FOUND);

    SDataLayout layout{};
    void* layoutData = nullptr;
    switch (kind) {
    case StoreKind::Memory:
        layoutData = external;
        break;
    case StoreKind::File:
    case StoreKind::Multi:
        // The layout points into dataFile's own buffer, so dataFile must not change before Init
        // has run.
        layoutData = const_cast<char*>(static_cast<LPCTSTR>(dataFile));
        break;
    case StoreKind::Reference:
        layoutData = m_pBufferOwner->m_pDataHolder;
        break;
    }
    layout.Init(newSize, newDims, layoutData, access);
    // The list holds five entries for axes 1 to 5: entry a - 1 belongs to axis a, and axis 0, the
    // sample itself, has no offset.
    if (firstElements) {
        for (int a = 1; a < 6; ++a)
            layout.axes[a].nFirst = firstElements[a - 1];
    }

    IProgress* progress = nullptr;
    GetProgress(&progress);
    const IID& iid = kind == StoreKind::Memory      ? IID_ISimpleMemDataHolder
                     : kind == StoreKind::Reference ? IID_ISimpleRefDataHolder
                                                    : IID_ISimpleFileDataHolder;
    IDataHolder* store = nullptr;
    HRESULT hr = E_FAIL;
    IUnknown* reused = nullptr;
    // A multi-file store answers the file store's interface too: only reuse what is the same kind.
    if (m_pDataHolder && kind != StoreKind::Multi &&
        SUCCEEDED(m_pDataHolder->QueryInterface(iid, reinterpret_cast<void**>(&reused)))) {
        reused->Release();
        hr = m_pDataHolder->Init(&layout, progress);
        if (SUCCEEDED(hr)) {
            store = m_pDataHolder;
            // The document's reference is released further down whichever way the store was
            // obtained. The extra one makes up for that when the store is reused: from 1 up to 2
            // and back to 1.
            store->AddRef();
        }
    } else {
        IDataHolder* made = nullptr;
        switch (kind) {
        case StoreKind::Memory:
            hr = CreateSimpleMemDataHolder(reinterpret_cast<ISimpleMemDataHolder**>(&made), nullptr, nullptr);
            break;
        case StoreKind::File:
            hr = CreateSimpleFileDataHolder(reinterpret_cast<ISimpleFileDataHolder**>(&made), nullptr,
                                            nullptr);
            break;
        case StoreKind::Multi:
            hr =
                CreateFakeMultiDataHolder(reinterpret_cast<ISimpleFileDataHolder**>(&made), nullptr, nullptr);
            break;
        case StoreKind::Reference:
            hr = CreateSimpleRefDataHolder(reinterpret_cast<ISimpleRefDataHolder**>(&made), nullptr, nullptr);
            break;
        }
        if (SUCCEEDED(hr) && made) {
            hr = made->Init(&layout, progress);
            if (SUCCEEDED(hr))
                store = made;
            else
                made->Release();
        }
    }
    if (progress)
        progress->Release();

    // The members for type, sizes and file name haven't been touched yet, so after a failure they
    // still describe the state before the call.
    if (!store) {
        if (kind == StoreKind::File || kind == StoreKind::Multi) {
            int64_t sizes64[6];
            for (int i = 0; i < 6; ++i)
                sizes64[i] = newSize[i];
            DiagnoseStoreFailure(dataFile, sizes64, access);
        }
        // A temporary name made for this attempt goes again.
        if (dataFile != m_strDataFile && !dataFile.IsEmpty() && lw::IsTemporaryDataFile(dataFile) &&
            mode != -8 && mode != -9)
            lw::DeleteTemporaryDataFile(dataFile);
        unlock.Release();
        m_dataEvents.FireSizeChanged();
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    // The old temporary data file goes when the store moved to another one.
    const CString oldFile = m_strDataFile;
    if (!oldFile.IsEmpty() && oldFile != dataFile && lw::IsTemporaryDataFile(oldFile)) {
        lw::DeleteTemporaryDataFile(oldFile);
        // The header file shares the base name: "~qz1234_5f3a.ids" drops its last four characters
        // and becomes "~qz1234_5f3a.ics".
        CString ics = oldFile.Left(oldFile.GetLength() - 4) + ".ics";
        if (oldFile.GetLength() > 4 && lw::IsTemporaryDataFile(ics))
            lw::DeleteTemporaryDataFile(ics);
    }
    if (m_pDataHolder)
        m_pDataHolder->Release();
    m_pDataHolder = store;
    m_strDataFile = kind == StoreKind::File || kind == StoreKind::Multi ? dataFile : CString();
    m_bMappedFile = mapped;

    // Must be worked out before the members are overwritten below. A change of bits alone counts
    // too, for instance from 12 to 16 within one type.
    const bool typeChanged = newType != m_nDataType || newSize[0] != m_aSize[0];
    m_nDataType = newType;
    m_nDims = newDims;
    m_pExternalData = external;
    m_nExternalTag = externalTag;
    m_pData = nullptr;
    m_hFileMapping = nullptr;
    store->GetDataSize(&m_nDataSize);
    for (int i = 0; i < 6; ++i) {
        m_aSize[i] = newSize[i];
        m_aSigSize[i] = newSize[i];
    }
    RecomputeIncrements();
    if (typeChanged) {
        GetLimits(this, m_dLimitMin, m_dLimitMax);
        m_dTypeStep = lw::GetPixelTypeRange(m_nDataType).dResolution;
    }
    m_nSigDataSize = GetSampleBytes();
    for (int i = 1; i < m_nDims; ++i)
        m_nSigDataSize *= m_aSigSize[i];
    if (labels) {
        for (int i = 0; i < 6; ++i) {
            CString label = i < m_nDims && labels[i] ? labels[i] : "";
            // Labels such as "channel 1" are shortened to "ch". Axes beyond the dimensions get an
            // empty label here and their default below; without labels the present ones stay.
            if (label.Left(7) == "channel")
                label = "ch";
            m_strLabel[i] = label;
        }
    }
    for (int i = 0; i < 6; ++i) {
        if (m_strLabel[i].IsEmpty())
            m_strLabel[i] = lw::DefaultAxisLabel(i);
    }
    SizeColorCollections(true, true);
    GetPseudoColorsFromColorScheme();
    ForEachImageView([](lw::IImageView* view) { view->RepaintViewBar(); });
    InitializeMetaDataFromDefault();
    // The range belonged to the old samples. The next GetMax or GetMin measures it anew.
    m_bMaxMinValid = FALSE;
    ForEachImageView([](lw::IImageView* view) { view->OnResizeDoc(); });
    m_bufRefList.OnResizeBuf();
    m_aColumnData.SetSize(m_aSize[2]);
    for (INT_PTR i = 0; i < m_aColumnData.GetSize(); ++i)
        m_aColumnData[i] = 0;
    m_nFluoLines = m_nTdLines = m_nZStackReference = 0;
    // Released before SetPathName and the header are dealt with, and before the listeners hear of
    // the new size.
    unlock.Release();

    // Only -2, -8 and -9 set a path. The first two also ask for an entry in the list of recent
    // files.
    if (!pathToSet.IsEmpty())
        SetPathName(pathToSet, pathToRecent);
    SDataLayout* storeLayout = nullptr;
    // The header is written only for a mapped file whose store really was opened for writing, as
    // its own layout reports, not as it was requested.
    if (m_bMappedFile && SUCCEEDED(m_pDataHolder->GetLayout(&storeLayout)) && storeLayout &&
        (storeLayout->dwAccess & LW_ACCESS_WRITE))
        RewriteIcsHeader();
    m_dataEvents.FireSizeChanged();
    return TRUE;
}

// Repeats the steps a store needs, creating, opening and finding space, and shows one message for
// the first that fails. It changes no member, and a file it creates as a test is deleted again.
void CLumwiseDoc::DiagnoseStoreFailure(const CString& path, const int64_t* sizes, DWORD access)
{
    CString text;
    bool probe = false;
    if (!FileExists(path)) {
        HANDLE h = ::CreateFileA(path, 0, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            text.Format("Error creating file '%s'\n%s.", static_cast<LPCTSTR>(path),
                        lw::SystemErrorText(::GetLastError()).c_str());
            AfxMessageBox(text, MB_ICONEXCLAMATION);
            return;
        }
        ::CloseHandle(h);
        probe = true;
    }
    DWORD rights = 0;
    if (access & LW_ACCESS_READ)
        rights |= GENERIC_READ;
    if (access & LW_ACCESS_WRITE)
        rights |= GENERIC_WRITE;
    HANDLE h = ::CreateFileA(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only the outcome matters, so the handle is closed at once. The test file must go before the
    // early return below, otherwise it would stay behind.
    const bool accessible = h != INVALID_HANDLE_VALUE;
    if (accessible)
        ::CloseHandle(h);
    if (probe)
        ::DeleteFileA(path);
    if (!accessible) {
        text.Format("Error opening %s for %s.\nNo permission to open the file.", static_cast<LPCTSTR>(path),
                    (access & LW_ACCESS_WRITE) ? "writing" : "reading");
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        return;
    }
    // Takes six positive sizes: 16 bits and 1, 512, 512, 10, 1 need 2 * 512 * 512 * 10 = 5242880
    // bytes.
    uint64_t needed = static_cast<uint64_t>((sizes[0] - 1) / 8 + 1);
    for (int i = 1; i < 6; ++i)
        needed *= static_cast<uint64_t>(sizes[i]);
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(static_cast<LPCTSTR>(path)).parent_path();
    // The overload with an error code doesn't throw for a failed query; the vaguer message is
    // shown then. A bare file name has no parent folder, so the current directory is asked.
    auto space = std::filesystem::space(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (!ec && needed >= space.available)
        text.Format("Allocating disk space failed for %s.\nThe hard disk has insufficient free space.",
                    static_cast<LPCTSTR>(path));
    else
        text.Format("Allocating disk space failed for %s.\nThe hard disk may be full.",
                    static_cast<LPCTSTR>(path));
    AfxMessageBox(text, MB_ICONEXCLAMATION);
}
