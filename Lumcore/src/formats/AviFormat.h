#pragma once
// Films: saving renders what the document's view shows once per index of the axis to animate and
// writes the renderings as the uncompressed 24-bit frames of a RIFF AVI file with an index; opening
// reads the first video stream of an uncompressed 8-, 16-, 24- or 32-bit file into a five-axis byte
// document (bits, channels, x, y, frames). Files go through the platform's safe save.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

#include "LogScrollEdit.h"
#include "mfc/afxctrls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The page "AVI Options" (dialog 175): the axis to animate and the frame rate ("Avi"/"FrameRate",
// tenths of frames per second).
class LUMCORE_API CAviOptions : public CLwPropPage, public CSaveOptions
{
  public:
    CAviOptions(CSaveFormat* format, CLumwiseDoc* doc);
    BOOL OnSave(const char* path) override;
    CSaveOptions* Clone(CLumwiseDoc* doc) override;
    // "prompt once, animate axis 'z' with 10.0 frames/s".
    CString GetInfo() override;

    // The selected axis (-1: none) and its label.
    int GetAxis() const { return m_nAxis; }
    CString GetAxisLabel() const;
    // Selects the axis (none when it is not listed).
    void SetAxis(int axis);
    // Rounded to whole frames per second within 1 to 30, and stored in the profile.
    void SetFrameRate(double rate);
    double GetFrameRate() const { return m_dRate; }

    BOOL OnApply() override;
    void OnReset() override;

    CComboBox m_cbAxis;
    CLogScrollEdit m_edRate;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnAxis();
    afx_msg void OnRateChanged();
    DECLARE_MESSAGE_MAP()

  private:
    // Axis 2 to the last axis in use.
    std::vector<int> m_axes;
    int m_nAxis = -1;
    double m_dRate = 1.0;
    double m_dAppliedRate = 1.0;
};

class LUMCORE_API CSaveAviFormat : public CSaveFormat
{
  public:
    CSaveAviFormat();
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override;
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override;
};

namespace lw
{

class CSafeSave;

// A RIFF AVI file of one uncompressed video stream and its index, written frame by frame into a
// safe save. The frame count is given first, so every size is known before the first byte.
class LUMCORE_API CAviWriter
{
  public:
    // The bytes of a film of the frame size and count; the RIFF sizes hold at most kMaxFileBytes.
    static uint64_t FileBytes(uint32_t frameBytes, int frames);
    static constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFull;

    // frameBytes: the size of each frame's DIB (bottom-up rows of bits per pixel).
    CAviWriter(CSafeSave& file, const BITMAPINFOHEADER& format, int frames, int rate);
    // ERROR_SUCCESS or the file's first failure.
    DWORD WriteFrame(const void* data);
    // Writes the index (after the last frame).
    DWORD Finish();

  private:
    CSafeSave& m_file;
    uint32_t m_frameBytes;
    int m_frames;
    int m_written = 0;
};

// A film's first video stream, decoded: width x height pixels of channels bytes (blue, green, red
// and, for 32 bits, the fourth byte), the top row first, frame after frame.
struct AviFilm {
    int width = 0, height = 0, channels = 0, frames = 0, rate = 0;
    // The colour table of an 8-bit film (256 entries: blue, green, red, 0).
    std::vector<BYTE> palette;
    std::vector<BYTE> pixels;
};

// The bytes of a film: a file read piece by piece, or memory.
class LUMCORE_API AviSource
{
  public:
    virtual ~AviSource() = default;
    virtual uint64_t Size() const = 0;
    // n bytes at the offset; false when they are not all there.
    virtual bool Read(uint64_t at, void* to, size_t n) const = 0;
};

// A film's first video stream as OpenAvi found it: the picture, the depth, and where each frame's
// bytes lie.
struct AviLayout {
    int width = 0, height = 0, channels = 0, frames = 0, rate = 0, bits = 0;
    bool bottomUp = true;
    int64_t stride = 0;        // bytes of one row in the file
    std::vector<BYTE> palette; // 256 entries of blue, green, red, 0 (8-bit films)
    std::vector<uint64_t> frameOffsets;
};

// Reads the film's headers and the places of its frames, every chunk, count and size checked
// against the source's length (and the RIFF size against the file) before a frame is read. Empty
// on success, else the message.
LUMCORE_API std::string OpenAvi(const AviSource& source, AviLayout& out);
// Frame f decoded into picture (width x height x channels bytes, the top row first); scratch holds
// the frame's file bytes. False when they cannot be read.
LUMCORE_API bool ReadAviFrame(const AviSource& source, const AviLayout& layout, int frame, BYTE* picture,
                              std::vector<BYTE>& scratch);

// Decodes an AVI file's bytes (OpenAvi and every frame). Empty on success, else the message.
LUMCORE_API std::string DecodeAvi(const BYTE* data, size_t size, AviFilm& out);

} // namespace lw
