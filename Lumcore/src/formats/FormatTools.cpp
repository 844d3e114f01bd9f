// The progress window of file operations, pixel-type bits, file messages, packed pictures and the
// colour set-up of three-channel documents.

#include "FormatTools.h"

#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "PixelWalk.h"
#include "ProgressWnd.h"
#include "SaveNaming.h"

#include "Tintset/Tintset.h"
#include "com/combstr.h"
#include "com/comptr.h"
#include "com/comvariant.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/tick.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

// --- CFileProgress ---

CFileProgress::CFileProgress(const char* text, IProgress* extra, bool repaint)
    : m_window(new CProgressWnd(text)), m_extra(extra), m_repaint(repaint)
{
    // The wait cursor begun here is ended in the destructor, so the object's lifetime bounds it.
    if (CWinApp* app = AfxGetApp())
        app->BeginWaitCursor();
    // Lets the new window paint before the first percentage arrives.
    Repaint();
}

void CFileProgress::Repaint()
{
    if (!m_repaint)
        return;
    const DWORD now = ::GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 20 is 36
    // ms, still too soon.
    if (m_lastRepaint && now - m_lastRepaint < 100)
        return;
    // Zero in m_lastRepaint means that no repaint has happened yet, so a tick count of 0 is stored
    // as 1.
    m_lastRepaint = now ? now : 1;
    lw::CollectInputGui();
}

CFileProgress::~CFileProgress()
{
    m_window->ExternalRelease();
    if (CWinApp* app = AfxGetApp())
        app->EndWaitCursor();
    // The constructor adds no reference, so this gives up the one the caller handed over; the
    // caller must not release it again.
    if (m_extra)
        m_extra->Release();
}

void CFileProgress::SetPercent(int percent)
{
    m_window->SetPercent(percent);
    // Work that reports only through Progress() does not pass here, so this call is what drives
    // the repaint for callers of SetPercent.
    Repaint();
}

IProgress* CFileProgress::Progress()
{
    return m_window->GetProgress();
}

int GetDataTypeBits(int pixelType)
{
    // The signed types of 8 and 16 bits give 7 and 15, since the sign bit is not counted.
    switch (pixelType) {
    case ptByte:
        return 8;
    case ptChar:
        return 7;
    case ptWord:
        return 16;
    case ptShort:
        return 15;
    case ptDoubleword:
        return 32;
    case ptLong:
        return 16;
    default:
        return INT_MAX;
    }
}

namespace lw
{

std::string FormatText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

CString FileErrorText(const char* format, const char* path, DWORD code)
{
    CString text;
    // The format must hold exactly two %s, the path first and the system's text second.
    text.Format(format, path ? path : "", SystemErrorText(code).c_str());
    return text;
}

void ShowFileError(const char* format, const char* path, DWORD code)
{
    ::MessageBoxA(nullptr, FileErrorText(format, path, code), "Error", MB_OK | MB_ICONEXCLAMATION);
}

DWORD ReadRegularFile(const char* path, std::vector<BYTE>& bytes, bool& openFailed)
{
    openFailed = false;
    bytes.clear();
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the type check below is
    // reached; O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(path ? path : "", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        openFailed = true;
        return Win32ErrorFromErrno(errno);
    }
    struct stat st;
    DWORD code = ERROR_SUCCESS;
    // Asking the descriptor, not the path, ensures that the type and size belong to the file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A refused file type counts as a failed open; errors from here on leave openFailed false.
        openFailed = true;
        code = ERROR_ACCESS_DENIED;
    } else {
        try {
            // The size is taken once: bytes added later are not read, and a file that shrinks
            // meanwhile ends in ERROR_HANDLE_EOF.
            bytes.resize(static_cast<size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            code = ERROR_NOT_ENOUGH_MEMORY;
        }
        size_t done = 0;
        while (code == ERROR_SUCCESS && done < bytes.size()) {
            // A read may return fewer bytes than asked, so the loop goes on from done until the
            // buffer is full.
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                code = Win32ErrorFromErrno(errno);
            else if (n == 0)
                code = ERROR_HANDLE_EOF;
            else
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    // Callers get the whole file or an empty buffer, never a partial one.
    if (code != ERROR_SUCCESS)
        bytes.clear();
    return code;
}

CRegularFile::~CRegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

DWORD CRegularFile::Open(const char* path, bool& openFailed)
{
    openFailed = false;
    // An object can be opened again; the earlier file is closed first, even if the new open then
    // fails.
    if (m_fd >= 0)
        ::close(m_fd);
    m_size = 0;
    m_fd = ::open(path ? path : "", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        openFailed = true;
        return Win32ErrorFromErrno(errno);
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        // Without this reset the destructor would close the same descriptor number again, which
        // might by then belong to another file.
        m_fd = -1;
        openFailed = true;
        return ERROR_ACCESS_DENIED;
    }
    m_size = static_cast<uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

DWORD CRegularFile::ReadAt(uint64_t offset, void* data, size_t n) const
{
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    auto* to = static_cast<BYTE*>(data);
    size_t done = 0;
    while (done < n) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads can come
        // in any order and the method can be const.
        const ssize_t got = ::pread(m_fd, to + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Win32ErrorFromErrno(errno);
        if (got == 0)
            return ERROR_HANDLE_EOF;
        done += static_cast<size_t>(got);
    }
    return ERROR_SUCCESS;
}

long long FileDateOf(const char* path)
{
    struct stat st;
    if (!path || ::stat(path, &st) != 0)
        return 0;
    // One second is 10000 units and one unit is 100000 ns: 1 s and 250000000 ns give 10000 + 2500
    // = 12500.
    return static_cast<long long>(st.st_mtim.tv_sec) * 10000 + st.st_mtim.tv_nsec / 100000;
}

bool StorePackedPlane(CLumwiseDoc* doc, const BYTE* rows, int z)
{
    // Axis 3 counts the picture's rows; a document without that axis has a single row.
    return doc && StorePackedRows(doc, rows, z, 0, doc->m_nDims > 3 ? doc->m_aSize[3] : 1);
}

bool StorePackedRows(CLumwiseDoc* doc, const BYTE* rows, int z, int first, int count)
{
    if (!doc || !doc->m_pDataHolder || !rows || count <= 0)
        return false;
    // Axis 1 is the channels and axis 2 is x: 3 channels by 100 pixels make rows of 300 bytes,
    // with no padding between rows in the source.
    const size_t rowBytes = static_cast<size_t>(doc->m_aSize[1]) * static_cast<size_t>(doc->m_aSize[2]);
    lw::StoreRange range;
    // Limiting axes 3 and 4 makes the walk visit only the wanted rows of plane z.
    range.first[3] = first;
    range.count[3] = count;
    range.first[4] = z;
    range.count[4] = 1;
    // A plane of channels by x is one row of the picture.
    const HRESULT hr = lw::WalkStorePlanes(
        doc->m_pDataHolder, range, LW_ACCESS_READ | LW_ACCESS_WRITE, 1, 2, [&](const lw::SamplePlane& s) {
            // The source begins at row first, not at row 0: with first 10 and rows of 300 bytes,
            // row 12 is read from byte 600.
            const BYTE* src = rows + static_cast<size_t>(s.pos[3] - first) * rowBytes;
            // When neither samples nor rows have gaps in the store, the block has the source's
            // layout and one copy does it.
            if (s.sampleStep == 1 && s.rowStep == s.width) {
                std::memcpy(s.data, src, rowBytes);
                return;
            }
            // Otherwise each byte is placed by the store's steps, with the channel running fastest
            // as in the source.
            for (int64_t x = 0; x < s.height; ++x)
                for (int64_t c = 0; c < s.width; ++c)
                    s.data[x * s.rowStep + c * s.sampleStep] = *src++;
        });
    return SUCCEEDED(hr);
}

namespace
{

template <class I> CComPtr<I> Make(REFCLSID clsid, REFIID iid)
{
    // The creation result is not passed on; callers test the pointer, which stays null on failure.
    CComPtr<I> made;
    ::CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(&made));
    return made;
}

} // namespace

CString PromptModeText()
{
    // The prompt mode is in the low three bits of the flags; without a naming object, 0 is looked
    // up.
    switch (SaveNaming() ? (SaveNaming()->m_nFileFlags & 7) : 0) {
    case CSaveNaming::kPromptNever:
        return "prompt never";
    case CSaveNaming::kPromptOnce:
        return "prompt once";
    case CSaveNaming::kPromptAlways:
        return "prompt always";
    default:
        return CString();
    }
}

void SetDisplayRangeFromData(CLumwiseDoc* doc)
{
    doc->GetChannelMaxMin();
    doc->m_dLimitMin = doc->GetMin();
    doc->m_dLimitMax = doc->GetMax();
    // Written as a negation so that a NaN limit is caught as well as an equal one. Data that is 5
    // throughout, with a type step of 1, gets the range 5 to 6.
    if (!(doc->m_dLimitMax > doc->m_dLimitMin))
        doc->m_dLimitMax = doc->m_dLimitMin + doc->m_dTypeStep;
}

void SetUpChannelColours(CLumwiseDoc* doc, const char* const names[3], const COLORREF colours[3],
                         const char* mapsName)
{
    if (doc->m_pMetaData) {
        // Channels count from 1 in the metadata but from 0 in the map collection below.
        for (LONG k = 0; k < 3; ++k)
            doc->m_pMetaData->put_ValueByID(6, 1, k + 1, CComVariant(names[k]));
    }
    auto library = Make<IColorSchemeLibrary>(CLSID_ColorSchemeLibrary, IID_IColorSchemeLibrary);
    CComPtr<IColorSchemeCollection> schemes;
    if (!library || FAILED(library->GetDefaultColorSchemeCollection(&schemes)) || !schemes)
        return;
    // The document has the default schemes from here on, even if the search for a multi-channel
    // scheme fails and the function returns early.
    doc->put_ColorSchemes(schemes);
    CComPtr<IUnknown> found;
    CComPtr<IMultiColorScheme> multi;
    CComPtr<IMultiChannelColorMapCollection> maps;
    if (FAILED(schemes->FindColorScheme(&IID_IMultiColorScheme, &found)) || !found ||
        FAILED(found->QueryInterface(IID_IMultiColorScheme, reinterpret_cast<void**>(&multi))) || !multi ||
        FAILED(multi->get_Maps(&maps)) || !maps)
        return;
    maps->put_Name(CComBSTR(mapsName));
    for (LONG k = 0; k < 3; ++k) {
        auto map = Make<IMultiChannelColorMap>(CLSID_MultiChannelColorMap, IID_IMultiChannelColorMap);
        if (!map)
            continue;
        map->put_Color(colours[k]);
        maps->put_Item(k, map);
    }
    // The maps must hold their colours before this call, which takes the document's channel
    // colours from the scheme.
    doc->GetPseudoColorsFromColorScheme();
    SetDisplayRangeFromData(doc);
}

// Palette files: one lookup-table scheme whose map holds the file's colours (the library's own map
// when it holds the same one).
void SetUpPaletteColours(CLumwiseDoc* doc, const PALETTEENTRY* palette)
{
    auto schemes = Make<IColorSchemeCollection>(CLSID_ColorSchemeCollection, IID_IColorSchemeCollection);
    auto single = Make<ISingleColorScheme>(CLSID_SingleColorScheme, IID_ISingleColorScheme);
    if (!schemes || !single)
        return;
    schemes->AddItem(single);
    doc->put_ColorSchemes(schemes);
    CComPtr<ISingleChannelColorMap> map;
    if (palette) {
        map = Make<ISingleChannelColorMap>(CLSID_SingleChannelColorMap, IID_ISingleChannelColorMap);
        if (map) {
            // The map takes 257 entries: the last repeats the top of the palette.
            RGBQUAD table[257] = {};
            for (int i = 0; i < 257; ++i) {
                const PALETTEENTRY& e = palette[std::min(i, 255)];
                // RGBQUAD starts with blue while PALETTEENTRY starts with red, so the members are
                // placed one by one.
                table[i] = {e.peBlue, e.peGreen, e.peRed, 0};
            }
            map->put_Name(CComBSTR("custom"));
            map->put_Lut(table);
        }
    }
    // Without a palette the document keeps the new scheme, and no map is assigned to it.
    if (!map)
        return;
    // Stays true unless the library already holds an equal map; only a map of our own has to be
    // added to the scheme's private library.
    bool ownMap = true;
    if (auto library = Make<ISingleChannelColorMapLibrary>(CLSID_SingleChannelColorMapLibrary,
                                                           IID_ISingleChannelColorMapLibrary)) {
        LONG index = -1;
        if (SUCCEEDED(library->FindItemByObject(map, &index)) && index >= 0) {
            CComPtr<ISingleChannelColorMap> known;
            if (FAILED(library->get_Item(index, &known)) || !known)
                return;
            map = known;
            ownMap = false;
        }
    }
    if (ownMap) {
        CComPtr<ISingleChannelColorMapCollection> own;
        if (SUCCEEDED(single->get_PrivateColorMapLibrary(&own)) && own)
            own->AddItem(map);
    }
    // If the count cannot be had, it stays 0 and the loop is skipped.
    LONG views = 0;
    single->get_ViewCount(&views);
    for (LONG j = 0; j < views; ++j) {
        CComPtr<IViewColorScheme> part;
        if (FAILED(single->GetViewColorScheme(j, -1, &part)) || !part)
            break;
        part->put_Map(map);
    }
}

std::string NormalUnit(std::string unit)
{
    // The cast matters because the bytes of a UTF-8 micro sign can be negative as char, which
    // isspace does not accept.
    while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back())))
        unit.pop_back();
    unit.erase(0, unit.find_first_not_of(" \t"));
    // The comparison is exact and minds case: " microns " becomes "um", "Microns" only loses its
    // blanks. Both the micro sign and the Greek mu are listed, since they look alike but differ in
    // bytes.
    for (const char* micro :
         {"micron", "microns", "micrometer", "micrometers", "micrometre", "micrometres", "\xC2\xB5m",
          "\xCE\xBCm", "\\u00B5m", "\\u00b5m", "&#181;m", "&#xB5;m", "&#xb5;m"}) {
        if (unit == micro)
            return "um";
    }
    if (unit == "sec")
        return "s";
    return unit;
}

double MicrometresPerUnit(const std::string& unit)
{
    const std::string u = NormalUnit(unit);
    if (u == "nm")
        return 1e-3;
    if (u == "um")
        return 1.0;
    if (u == "mm")
        return 1e3;
    if (u == "cm")
        return 1e4;
    if (u == "m")
        return 1e6;
    if (u == "inch" || u == "in")
        return 25400.0;
    // Zero marks a unit that is not a known length, so callers must test for it before they scale
    // or divide.
    return 0.0;
}

} // namespace lw
