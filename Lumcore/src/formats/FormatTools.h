#pragma once
// Small tools the format readers and writers share: the progress window held while a file is read
// or written, the significant bits of a pixel type, the messages with the system's text, and moving
// packed byte pictures into and out of a document's store.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "LwDataHolder.h"
#include "gdi/types.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CLumwiseDoc;
class CProgressWnd;
struct IColorSchemeLibrary;

// The progress window with the operation's text and the wait cursor, from construction to
// destruction; an optional progress reference is released with it. With repaint the screen
// repaints while the work goes on (the window system's waiting events run at each percentage, at
// most ten times a second; input waits in the queue): for work on the GUI thread that holds no
// lock that a paint takes, such as a read into a new document.
class LUMCORE_API CFileProgress
{
  public:
    explicit CFileProgress(const char* text, IProgress* extra = nullptr, bool repaint = false);
    ~CFileProgress();
    CFileProgress(const CFileProgress&) = delete;
    CFileProgress& operator=(const CFileProgress&) = delete;
    void SetPercent(int percent);
    IProgress* Progress();

  private:
    void Repaint();
    CProgressWnd* m_window;
    IProgress* m_extra;
    bool m_repaint;
    DWORD m_lastRepaint = 0;
};

// The significant bits of an integer pixel type (8, 7, 16, 15, 32, and 16 for long); 2147483647
// for the others.
LUMCORE_API int GetDataTypeBits(int pixelType);

namespace lw
{

// printf-style text (at most 1023 bytes).
LUMCORE_API std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The format text with the path and the system's text of code ("Error opening file %s:%s").
LUMCORE_API CString FileErrorText(const char* format, const char* path, DWORD code);
// The same in an OK box.
LUMCORE_API void ShowFileError(const char* format, const char* path, DWORD code);

// The whole of a regular file (FIFOs and devices are refused with ERROR_ACCESS_DENIED); a failed
// open gives openFailed true. ERROR_SUCCESS or the failure.
LUMCORE_API DWORD ReadRegularFile(const char* path, std::vector<BYTE>& bytes, bool& openFailed);
// A regular file read piece by piece (FIFOs and devices are refused when it is opened).
class LUMCORE_API CRegularFile
{
  public:
    CRegularFile() = default;
    ~CRegularFile();
    CRegularFile(const CRegularFile&) = delete;
    CRegularFile& operator=(const CRegularFile&) = delete;
    // ERROR_SUCCESS or the failure; openFailed as for ReadRegularFile.
    DWORD Open(const char* path, bool& openFailed);
    uint64_t Size() const { return m_size; }
    // n bytes at the offset; ERROR_HANDLE_EOF when the file ends before them.
    DWORD ReadAt(uint64_t offset, void* data, size_t n) const;

  private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// The file's last-write time in the document's date units (100 microseconds since 1970), 0 when
// it cannot be had.
LUMCORE_API long long FileDateOf(const char* path);

// Writes a byte document's planes from a picture held top row first, each row channels x width
// bytes (channel fastest), plane z of axis 4; false when the store gives no block.
LUMCORE_API bool StorePackedPlane(CLumwiseDoc* doc, const BYTE* rows, int z);
// The same for count rows from row first of plane z; the other rows are not touched.
LUMCORE_API bool StorePackedRows(CLumwiseDoc* doc, const BYTE* rows, int z, int first, int count);

// Three-channel colour documents (bitmaps, films): the channels named, the library's default
// colour schemes with a multi-channel scheme whose maps (named mapsName) show the channels in the
// colours given, and the document's channel colours taken from it. A missing object ends quietly.
LUMCORE_API void SetUpChannelColours(CLumwiseDoc* doc, const char* const names[3], const COLORREF colours[3],
                                     const char* mapsName);

// "prompt never", "prompt once" or "prompt always" for the template's prompt mode; empty for others.
LUMCORE_API CString PromptModeText();

// Palette files and films: one lookup-table scheme whose map ("custom") holds the 256 colours (the
// library's own map when it holds the same one).
LUMCORE_API void SetUpPaletteColours(CLumwiseDoc* doc, const PALETTEENTRY* palette);

// A unit as the documents write it: the spellings of micrometres ("micron", "µm", "μm", ImageJ's
// "\u00B5m", OME's "&#181;m") become "um", "sec" becomes "s"; others stay as they are.
LUMCORE_API std::string NormalUnit(std::string unit);
// Micrometres in one unit of length ("nm", "um", "mm", "cm", "m", "inch"); 0 for any other unit.
LUMCORE_API double MicrometresPerUnit(const std::string& unit);

// The display range: the data's smallest to largest value, never empty.
LUMCORE_API void SetDisplayRangeFromData(CLumwiseDoc* doc);

} // namespace lw
