#pragma once
// The TIFF format: its options (the settings of section "Tiff" of the application profile) and the
// writer, which turns a document into one TIFF file, a 3-D tiled file, a mosaic of its planes or a
// series of files with a ".tsr" list. Files are written through libtiff into the platform's safe
// save, so a failed write leaves the old file.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

#include "mfc/afxctrls.h"

#include <cstdarg>
#include <string>

// The options object is also the "Tiff Options" page that edits it (dialog 212). Its document owns
// it, so no sheet deletes it.
class LUMCORE_API CTiffOptions : public CLwPropPage, public CSaveOptions
{
  public:
    // Conversions.
    static constexpr int kRaw = 0, kRgb = 1, kLut = 2, kBitmap = 3, kGray8 = 4, kGray16 = 5;
    // Byte orders: the file's byte order (FillOrder stays 1).
    static constexpr int kIntel = 1, kMotorola = 2;

    // Settings from the profile. palette: 256 entries from the C allocator (a TIFF file's colour
    // map), handed to the document's first view or freed with the options.
    CTiffOptions(CSaveFormat* format, CLumwiseDoc* doc, PALETTEENTRY* palette = nullptr);
    ~CTiffOptions() override;

    BOOL OnSave(const char* path) override;
    // The bitmap conversion: what the document's view shows as a 24-bit RGB file with the
    // document's description; FALSE without a message when it has no view.
    BOOL WriteWindowSnapshot(const char* path);
    // The Save operation page's save: the settings as they are, without the options sheet.
    int DoSave(lw::ISaveTarget* target) override;
    BOOL IsTiffOptions() const override { return TRUE; }
    CSaveOptions* Clone(CLumwiseDoc* doc) override;
    // "RGB format, 3D as one file, prompt once".
    CString GetInfo() override;
    // The ".tif" extension, then the base check; a series checks its ".tsr" list (whose name goes
    // into the path) and every file it will write.
    int CheckName(const char* path, BOOL replace) override;
    int CheckName(char* path, int bufferSize, BOOL replace);
    // The first view gets the file's colour map.
    void OnInitialUpdate(lw::IViewColors* view) override;

    // Everything but the series settings and the palette.
    void CopySettings(const CTiffOptions& other);
    // The document's scripted-save record into the settings (and the profile).
    void ApplyScriptedSettings();
    // The TIFF arguments of the recorded SaveAs statement (", Red:= 1, ..., TiffFormat:= vkTiffDataRgb").
    CString SaveAsArguments() const;

    // The document goes into several files: it has time points, or the conversion's series setting
    // is on and it has several z planes; never for the bitmap conversion.
    BOOL IsSeries() const;
    // The series setting of the current conversion (null for the bitmap conversion).
    int* SeriesSetting();

    // Scripted accessors: each change is written to the profile at once. Positions index the
    // tables of the page (formats: raw, RGB, bitmap, grey 8, grey 16; byte orders: Intel,
    // Motorola); a position or name outside them answers -1 and changes nothing.
    short SetFormatIndex(int position);
    short SetFormatName(const char* name);
    static const char* GetFormatName(int position);
    int GetFormatIndex() const;
    short SetByteOrderIndex(int position);
    short SetByteOrderName(const char* name);
    static const char* GetByteOrderName(int position);
    int GetByteOrderIndex() const;
    void SetSave3DAs(BOOL series);
    BOOL GetSave3DAs();
    // 1-based channel numbers, 0 for none; numbers outside 0 to the channel count are ignored.
    void SetRedChannel(int channel);
    void SetGreenChannel(int channel);
    void SetBlueChannel(int channel);
    int GetChannelCount() const;
    static void SetShowDialog(BOOL show);
    static BOOL GetShowDialog();

    // Gives the path the extension ".tif" unless it has one beginning so (".tiff" stays).
    static void CheckExtension(CString& path);
    // The ".tif" file (".tiff" kept), the ".tsr" list of a series, the path itself for a window
    // snapshot.
    CString WrittenPath(const char* path) const override;
    // A window snapshot is the view's rendering, as a bitmap file is.
    bool IsExport() const override;

    CComboBox m_cbRed, m_cbBlue, m_cbGreen, m_cbSingle, m_cbConversionMode;
    CTiffOptions* m_pAppliedCopy = nullptr;
    int m_nConversion = kRgb;
    int m_nCompression = 1;
    int m_nPredictor = 0;
    int m_nByteOrder = kIntel;
    int m_nRedChannel = 0, m_nGreenChannel = 1, m_nBlueChannel = 2;
    int m_nGrayChannel = 1; // 1-based
    int m_nViewDepth = 8;
    int m_nDataConversionMode = 0;
    int m_nRawSeries = 0, m_nRgbSeries = 0, m_nLutSeries = 0, m_nGraySeries = 0, m_nGraySeries16Bit = 0;
    PALETTEENTRY* m_pCustomPal = nullptr;
    // Set while the Save operation page saves.
    BOOL m_bFromPage = FALSE;

    // Stores what the page shows (also when it is closed: the series and colour settings).
    BOOL OnApply() override;
    // Takes back the settings of the last apply.
    void OnReset() override;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnByteOrder();
    afx_msg void OnCompression();
    afx_msg void OnFormat();
    afx_msg void OnRed();
    afx_msg void OnGreen();
    afx_msg void OnBlue();
    DECLARE_MESSAGE_MAP()

  private:
    // The series radio buttons from the settings, and back into the current conversion's setting.
    void ShowSeriesButtons();
    void StoreSeriesButtons();
    void WriteSeriesSettings();
    // The description, the channel controls and the data conversion mode of the conversion.
    void UpdateConversionControls();
    // A channel chosen in one colour combo is taken from the other two.
    void OnColorChannel(CComboBox& chosen);
    // Writes a colour channel unless that would overwrite with none a channel this document lacks.
    void WriteColorChannel(const char* key, int channel);
    void UpdateAppliedCopy();
};

class LUMCORE_API CSaveTiffFormat : public CSaveFormat
{
  public:
    // Installs TiffErrorHandler as libtiff's error handler.
    CSaveTiffFormat();
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override { return new CTiffOptions(this, doc); }
    // A TIFF file or a ".tsr" series list; refuses malformed files with a message, before the
    // document changes.
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override;
};

LUMCORE_API int TiffByteOrderCount();

// The SampleFormat of the raw conversion for a pixel type: 1 unsigned, 2 signed, 3 floating point.
LUMCORE_API int TiffSampleFormat(int pixelType);
// The document's TIFF files stay below 2 GB; otherwise the box "... is too large to be saved as
// tiff" is shown and the answer is false. With series, one plane counts.
LUMCORE_API bool TiffSizeOk(CLumwiseDoc* doc, BOOL series);
// libtiff's error handler: the module, the message and the system's text of the last error in a box.
LUMCORE_API void TiffErrorHandler(const char* module, const char* format, va_list args);

namespace lw
{

// While it exists, libtiff's errors and warnings on this thread are kept as text instead of shown:
// the reader's refusal and the writer's failure each say them once, with the file's name.
class TiffMessageScope
{
  public:
    TiffMessageScope();
    ~TiffMessageScope();
    TiffMessageScope(const TiffMessageScope&) = delete;
    TiffMessageScope& operator=(const TiffMessageScope&) = delete;
    std::string errors;

  private:
    TiffMessageScope* m_outer;
    void* m_oldError;
    void* m_oldWarning;
};

// The reader decodes strips and tiles straight into the document's planes. On: each plane goes
// row by row (or tile by tile) through a buffer of its own first, as the reader did before; for
// the tests that compare the two.
LUMCORE_API void SetTiffPlaneBufferRead(bool on);

// The file names of a series: "<base>_<i>.tif" with the digits for count files; and the digits.
LUMCORE_API int TiffSeriesDigits(int count);
LUMCORE_API CString TiffSeriesName(const char* base, int digits, int index);

// Fills sfList: IDS 0, TIFF 1, AVI 2, BMP 3, XLS 4 (the value for SaveFormatHooks::registerSaveFormats).
LUMCORE_API void RegisterFileFormats();
// "The <name> format is not yet available." in a box.
LUMCORE_API void ShowFormatNotAvailable(const char* name);

} // namespace lw
