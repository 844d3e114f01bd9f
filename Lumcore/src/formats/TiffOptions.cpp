// The TIFF options: the settings of the profile's "Tiff" section, the "Tiff Options" page that edits
// them, the accessors of scripts and window paths, the scripted-save settings and the target check.

#include "LumcoreModule.h"
#include "TiffFormat.h"

#include "LumwiseDoc.h"
#include "PixelType.h"
#include "SaveNaming.h"
#include "ViewColors.h"
#include "VkPath.h"

#include "../../res/resource.h"

#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{

// Keeps one set of export choices in three places: the members, which the save uses, the profile,
// which carries them to the next session, and an applied copy, which OnReset restores. The
// constructor loads the members from the profile, and the page handlers, the scripted request and
// the accessors then change members and write profile keys. The page gathers its channel combos
// and buttons in OnApply, while byte order, compression and format are written as soon as they are
// picked. Each conversion but the bitmap one has its own series flag, so buttons must be stored
// before m_nConversion changes and shown again after it. IsSeries combines that flag with the
// document's axes, and the page, the target check and the written path all rely on its answer.
constexpr const char* kSection = "Tiff";

int ProfileInt(const char* key, int def)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, key, def));
}

void WriteSetting(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(kSection, key, value);
}

// Axis 5 of m_aSize holds the time points and axis 4 the planes. The axis count is tested first,
// so a size beyond the document's axes is not consulted. A null document has neither.
bool HasTimePoints(const CLumwiseDoc* doc)
{
    return doc && doc->m_nDims > 5 && doc->m_aSize[5] > 1;
}

bool HasPlanes(const CLumwiseDoc* doc)
{
    return doc && doc->m_nDims > 4 && doc->m_aSize[4] > 1;
}

// The series keys by conversion (none for the bitmap conversion).
const char* const kSeriesKeys[] = {"RawSeries", "RgbSeries",  "LutSeries",
                                   nullptr,     "GraySeries", "GraySeries16Bit"};

// Indexed by m_nConversion, so the order must follow the conversion values and not the order of
// kFormats, which leaves out the LUT format.
const char* const kDescriptions[] = {
    "The Raw format stores all data without color information or conversion.\r\n\r\nUse this format to "
    "export the image data for analysis purposes.",
    "The RGB format stores up to 3 channels (red, green, blue). The image data is converted to 8-bits by "
    "matching the brightness to the 8-bits range. The relative intensity is preserved, but the absolute "
    "intensity is lost.\r\n\r\nUse this format to export data to applications that do not support the Raw "
    "format.",
    "The LUT format stores 1 channel of data. The image data is converted to 8-bits by changing the "
    "brightness. The color look-up-table of the channel is also saved.",
    "The Bitmap format stores a copy of the currently active window.\r\n\r\nUse this format for presentation "
    "purposes.",
    "The 8 Bit Gray format stores the selected channel. The image data is converted to 8-bits by matching "
    "the "
    "brightness to the 8-bits range. The relative intensity is preserved, but the absolute intensity is "
    "lost.",
    "The 16 Bit Gray format stores the selected channel. The image data is converted to 16-bits by matching "
    "the brightness to the 16-bits range. The relative intensity is preserved, but the absolute intensity is "
    "lost."};

struct Entry {
    const char* name;
    int value;
};
// The values are those of TIFF's Compression tag. They are stored in the profile and as the
// combo's item data, so the order of the entries can change freely.
const Entry kCompressions[] = {{"None", 1}, {"Packbits Macintosh RLE", 32773}};

} // namespace

// --- Tables ---

namespace
{

// A position in this table is what scripts pass, while the value is what m_nConversion holds. The
// two differ from the bitmap entry on, because kLut has no entry here.
const Entry kFormats[] = {{"Raw format", CTiffOptions::kRaw},
                          {"RGB format", CTiffOptions::kRgb},
                          {"Bitmap format", CTiffOptions::kBitmap},
                          {"1-Channel 8-Bit format", CTiffOptions::kGray8},
                          {"1-Channel 16-Bit format", CTiffOptions::kGray16}};
const Entry kByteOrders[] = {{"Intel (PC)", CTiffOptions::kIntel},
                             {"Motorola (Mac)", CTiffOptions::kMotorola}};

// Compares whole names without regard to case. A null name ends the loop before its first
// comparison and gives -1, as an unknown name does.
template <size_t N> int FindByName(const Entry (&table)[N], const char* name)
{
    for (size_t i = 0; name && i < N; ++i)
        if (strcasecmp(table[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

// Gives -1 for a value without an entry, as kLut has none in kFormats.
template <size_t N> int FindByValue(const Entry (&table)[N], int value)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].value == value)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// --- Construction and copies ---

CTiffOptions::CTiffOptions(CSaveFormat* format, CLumwiseDoc* doc, PALETTEENTRY* palette)
    : CLwPropPage(IDD_TIFF_OPTIONS, lw::LumcoreModule(), FALSE), CSaveOptions(format, doc),
      m_pCustomPal(palette)
{
    m_aPages.push_back(this);
    auto* view = doc ? dynamic_cast<lw::IViewColors*>(doc->GetFirstView()) : nullptr;
    if (view) {
        // With colour schemes the three channels come from the profile. Otherwise the view
        // decides: at a depth of 24 the channels keep their initial values, at other depths the
        // view's current channel goes into the red slot, which the LUT format uses as its one
        // channel.
        if (doc->m_pColorSchemes) {
            m_nRedChannel = ProfileInt("RedChannel", 0);
            m_nGreenChannel = ProfileInt("GreenChannel", 1);
            m_nBlueChannel = ProfileInt("BlueChannel", 2);
        } else {
            m_nViewDepth = view->ColorDepth();
            if (m_nViewDepth != 24)
                m_nRedChannel = view->CurrentChannel();
        }
    }
    m_nCompression = ProfileInt("Compression", 1);
    m_nByteOrder = ProfileInt("ByteOrder", kIntel);
    m_nConversion = ProfileInt("Conversion", kRgb);
    m_nPredictor = ProfileInt("Predictor", 0);
    m_nRawSeries = ProfileInt("RawSeries", 0);
    m_nRgbSeries = ProfileInt("RgbSeries", 0);
    m_nLutSeries = ProfileInt("LutSeries", 0);
    m_nGraySeries = ProfileInt("GraySeries", 0);
    m_nGraySeries16Bit = ProfileInt("GraySeries16Bit", 0);
    m_nGrayChannel = ProfileInt("GrayChannel", 1);
    m_nDataConversionMode = ProfileInt("DataConversionMode", 0);
    // A profile value outside the known conversions would index past the description and key
    // tables, so it falls back to RGB.
    if (m_nConversion < kRaw || m_nConversion > kGray16)
        m_nConversion = kRgb;
    // Has to follow the loading of the conversion and the series flags, since IsSeries reads both.
    m_bSave3DSeparate = IsSeries();
    if (m_nConversion != kBitmap && doc)
        TiffSizeOk(doc, m_bSave3DSeparate);
}

CTiffOptions::~CTiffOptions()
{
    // The palette comes from the C allocator (the reader makes it with calloc), hence free and not
    // delete. Both pointers may be null here.
    std::free(m_pCustomPal);
    delete m_pAppliedCopy;
}

// The copy is built without the palette, which stays with this object: two owners would free it
// twice. Its series flags come from the profile through the constructor, the other settings from
// CopySettings.
CSaveOptions* CTiffOptions::Clone(CLumwiseDoc* doc)
{
    auto* copy = new CTiffOptions(m_pFormat, doc);
    copy->CopySettings(*this);
    return copy;
}

// Leaves out the palette, the applied copy and the five series flags. Only their outcome,
// m_bSave3DSeparate, is taken over.
void CTiffOptions::CopySettings(const CTiffOptions& other)
{
    m_nRedChannel = other.m_nRedChannel;
    m_nBlueChannel = other.m_nBlueChannel;
    m_nGreenChannel = other.m_nGreenChannel;
    m_nViewDepth = other.m_nViewDepth;
    m_nCompression = other.m_nCompression;
    m_nByteOrder = other.m_nByteOrder;
    m_nConversion = other.m_nConversion;
    m_nPredictor = other.m_nPredictor;
    m_bSave3DSeparate = other.m_bSave3DSeparate;
    m_nGrayChannel = other.m_nGrayChannel;
    m_nDataConversionMode = other.m_nDataConversionMode;
}

// Hands the palette to the first view that asks and gives it up. Clearing the pointer makes later
// calls return at once and keeps the destructor from freeing it again.
void CTiffOptions::OnInitialUpdate(lw::IViewColors* view)
{
    if (!m_pCustomPal || !view)
        return;
    view->SetCustomPal(m_pCustomPal);
    std::free(m_pCustomPal);
    m_pCustomPal = nullptr;
}

// Returns the address of the current conversion's flag so that callers can read or write it. The
// bitmap conversion has none and gives null, which each caller must test.
int* CTiffOptions::SeriesSetting()
{
    switch (m_nConversion) {
    case kRaw:
        return &m_nRawSeries;
    case kRgb:
        return &m_nRgbSeries;
    case kLut:
        return &m_nLutSeries;
    case kGray8:
        return &m_nGraySeries;
    case kGray16:
        return &m_nGraySeries16Bit;
    default:
        return nullptr;
    }
}

// More than one time point makes a series whatever the flag says; a stack becomes one only when
// its flag is set. With 20 planes and 1 time point the flag decides, with 20 planes and 3 time
// points the answer is TRUE. The bitmap conversion is never a series.
BOOL CTiffOptions::IsSeries() const
{
    if (!m_pDoc || m_nConversion == kBitmap)
        return FALSE;
    if (HasTimePoints(m_pDoc))
        return TRUE;
    // The const_cast only reaches the shared lookup; the flag is read here and not changed.
    const int* setting = const_cast<CTiffOptions*>(this)->SeriesSetting();
    return setting && *setting && HasPlanes(m_pDoc);
}

// --- The page ---

BEGIN_MESSAGE_MAP(CTiffOptions, CLwPropPage)
ON_CBN_SELENDOK(IDC_TIFF_BYTEORDER, &CTiffOptions::OnByteOrder)
ON_CBN_SELENDOK(IDC_TIFF_COMPRESSION, &CTiffOptions::OnCompression)
ON_CBN_SELENDOK(IDC_TIFF_FORMAT, &CTiffOptions::OnFormat)
ON_CBN_SELENDOK(IDC_TIFF_RED, &CTiffOptions::OnRed)
ON_CBN_SELENDOK(IDC_TIFF_GREEN, &CTiffOptions::OnGreen)
ON_CBN_SELENDOK(IDC_TIFF_BLUE, &CTiffOptions::OnBlue)
END_MESSAGE_MAP()

void CTiffOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIFF_RED, m_cbRed);
    DDX_Control(pDX, IDC_TIFF_BLUE, m_cbBlue);
    DDX_Control(pDX, IDC_TIFF_GREEN, m_cbGreen);
    DDX_Control(pDX, IDC_TIFF_SINGLE, m_cbSingle);
    DDX_Control(pDX, IDC_TIFF_CONVERSION_MODE, m_cbConversionMode);
    if (!pDX->m_bSaveAndValidate) {
        // Makes this page the sheet's start page. GetPageIndex gives -1 for a page it does not
        // find, which max turns into the first page.
        if (auto* sheet = dynamic_cast<CPropertySheet*>(GetParent()))
            sheet->m_psh.nStartPage = static_cast<UINT>(std::max(sheet->GetPageIndex(this), 0));
        CheckDlgButton(IDC_TIFF_SHOWDIALOG, ProfileInt("ShowDialog", 1) ? BST_CHECKED : BST_UNCHECKED);
    }
}

namespace
{

template <size_t N> void FillCombo(CWnd* page, int id, const Entry (&table)[N], int value)
{
    if (!page->GetDlgItem(id))
        return;
    page->SendDlgItemMessage(id, CB_RESETCONTENT);
    for (const Entry& e : table) {
        // CB_ADDSTRING answers the index where the string landed, which in a sorted combo need not
        // be the end. The value travels as item data, so SelectedValue does not depend on the
        // position.
        const LRESULT item = page->SendDlgItemMessage(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name));
        page->SendDlgItemMessage(id, CB_SETITEMDATA, static_cast<WPARAM>(item), e.value);
        if (e.value == value)
            page->SendDlgItemMessage(id, CB_SETCURSEL, static_cast<WPARAM>(item));
    }
}

// Without the control or without a selection the caller's present value is kept. A conversion of
// kLut, which selects no entry in the format combo, therefore survives a read of that combo.
int SelectedValue(CWnd* page, int id, int fallback)
{
    if (!page->GetDlgItem(id))
        return fallback;
    const LRESULT item = page->SendDlgItemMessage(id, CB_GETCURSEL);
    return item == CB_ERR
               ? fallback
               : static_cast<int>(page->SendDlgItemMessage(id, CB_GETITEMDATA, static_cast<WPARAM>(item)));
}

void ShowItem(CWnd* page, int id, bool show)
{
    if (CWnd* item = page->GetDlgItem(id))
        item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void EnableItem(CWnd* page, int id, bool enable)
{
    if (CWnd* item = page->GetDlgItem(id))
        item->EnableWindow(enable ? TRUE : FALSE);
}

} // namespace

BOOL CTiffOptions::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    FillCombo(this, IDC_TIFF_COMPRESSION, kCompressions, m_nCompression);
    FillCombo(this, IDC_TIFF_BYTEORDER, kByteOrders, m_nByteOrder);
    FillCombo(this, IDC_TIFF_FORMAT, kFormats, m_nConversion);
    ShowSeriesButtons();

    const int n = GetChannelCount();
    // Entry 0 means no channel, so in the colour combos entry k stands for channel k - 1 of the
    // members. The single-channel combo has no such entry.
    for (CComboBox* combo : {&m_cbRed, &m_cbGreen, &m_cbBlue}) {
        combo->ResetContent();
        combo->AddString("none");
    }
    m_cbSingle.ResetContent();
    for (int c = 1; c <= n; ++c) {
        CString number;
        number.Format("%d", c);
        for (CComboBox* combo : {&m_cbRed, &m_cbGreen, &m_cbBlue, &m_cbSingle})
            combo->AddString(number);
    }
    // With 2 channels, a green channel of 1 selects entry 2, while a blue channel of 2 does not
    // exist and selects "none". A stored -1 gives entry 0 as well.
    m_cbRed.SetCurSel(m_nRedChannel < n ? m_nRedChannel + 1 : 0);
    m_cbGreen.SetCurSel(m_nGreenChannel < n ? m_nGreenChannel + 1 : 0);
    m_cbBlue.SetCurSel(m_nBlueChannel < n ? m_nBlueChannel + 1 : 0);
    // m_nGrayChannel counts from 1: channel 2 is entry 1. A number above the channel count falls
    // back to the first channel.
    m_cbSingle.SetCurSel(m_nGrayChannel > n ? 0 : m_nGrayChannel - 1);

    // The single channel takes the red combo's place.
    CRect red;
    m_cbRed.GetWindowRect(&red);
    // MoveWindow takes the parent's client coordinates, but GetWindowRect gives screen
    // coordinates.
    ScreenToClient(&red);
    CRect single;
    m_cbSingle.GetWindowRect(&single);
    m_cbSingle.MoveWindow(red.left, red.top, single.Width(), single.Height());

    if (m_cbConversionMode.GetCount() == 0) {
        m_cbConversionMode.AddString("Scale Brightest Data Value");
        m_cbConversionMode.AddString("Scale Full Range");
    }
    m_cbConversionMode.SetCurSel(m_nDataConversionMode);
    UpdateConversionControls();
    // Must come last, because it reads the controls back into the members and the profile. The
    // applied copy then starts with channels that fit this document.
    OnApply();
    return TRUE;
}

// Does nothing before the window exists or during a scripted save, where the request decides
// instead of the buttons.
void CTiffOptions::ShowSeriesButtons()
{
    if (!m_hWnd || (m_pDoc && m_pDoc->m_bScriptedSave))
        return;
    const int* setting = SeriesSetting();
    const bool series = HasTimePoints(m_pDoc) || (setting && *setting);
    CheckRadioButton(IDC_TIFF_ONE_FILE, IDC_TIFF_SERIES, series ? IDC_TIFF_SERIES : IDC_TIFF_ONE_FILE);
    // The choice is locked for a document with a time axis, even one of a single time point, and
    // for the bitmap conversion, which has no series flag.
    const bool enable = !(m_pDoc && m_pDoc->m_nDims > 5) && m_nConversion != kBitmap;
    EnableItem(this, IDC_TIFF_ONE_FILE, enable);
    EnableItem(this, IDC_TIFF_SERIES, enable);
}

void CTiffOptions::StoreSeriesButtons()
{
    // With time points the series button is checked by force. Storing it would overwrite the
    // user's own choice for plain stacks.
    if (m_pDoc && m_pDoc->m_nDims >= 6 && HasTimePoints(m_pDoc))
        return;
    int* setting = SeriesSetting();
    if (!setting)
        return;
    // A scripted save takes the flag from the request's D3. Without a script and without a window
    // the flag stays as it is.
    if (m_pDoc && m_pDoc->m_bScriptedSave)
        *setting = m_pDoc->m_saveRequest.D3 != 0 ? 1 : 0;
    else if (m_hWnd)
        *setting = IsDlgButtonChecked(IDC_TIFF_SERIES) ? 1 : 0;
}

void CTiffOptions::WriteSeriesSettings()
{
    WriteSetting("RawSeries", m_nRawSeries);
    WriteSetting("RgbSeries", m_nRgbSeries);
    WriteSetting("LutSeries", m_nLutSeries);
    WriteSetting("GraySeries", m_nGraySeries);
    WriteSetting("GraySeries16Bit", m_nGraySeries16Bit);
}

void CTiffOptions::UpdateConversionControls()
{
    // Keeps the index into kDescriptions in range.
    m_nConversion = std::clamp(m_nConversion, int(kRaw), int(kGray16));
    SetDlgItemText(IDC_TIFF_DESCRIPTION, kDescriptions[m_nConversion]);
    const bool single = m_nConversion == kGray8 || m_nConversion == kGray16;
    for (int id : {IDC_TIFF_LABEL_CHANNELS, IDC_TIFF_LABEL_RED, IDC_TIFF_LABEL_GREEN, IDC_TIFF_LABEL_BLUE,
                   IDC_TIFF_RED, IDC_TIFF_GREEN, IDC_TIFF_BLUE})
        ShowItem(this, id, !single);
    ShowItem(this, IDC_TIFF_LABEL_CHANNEL, single);
    ShowItem(this, IDC_TIFF_SINGLE, single);
    SetDlgItemText(IDC_TIFF_LABEL_RED, m_nConversion == kLut ? "channel" : "Red");

    // Without a document the data counts as bytes, which leaves only the first scaling mode.
    const int type = m_pDoc ? m_pDoc->m_nDataType : ptByte;
    // Byte data and types whose smallest value is below 0 have no full range to scale to.
    const bool fullRange = type != ptByte && !lw::IsSignedPixelType(type);
    switch (m_nConversion) {
    case kRaw:
    case kBitmap:
    case kLut:
        // The LUT format borrows the red combo for its one channel, which is why its label was
        // changed to "channel" above.
        EnableItem(this, IDC_TIFF_RED, m_nConversion == kLut);
        EnableItem(this, IDC_TIFF_GREEN, false);
        EnableItem(this, IDC_TIFF_BLUE, false);
        m_cbConversionMode.SetCurSel(0);
        m_cbConversionMode.EnableWindow(FALSE);
        return;
    case kRgb:
        EnableItem(this, IDC_TIFF_RED, true);
        EnableItem(this, IDC_TIFF_GREEN, true);
        EnableItem(this, IDC_TIFF_BLUE, true);
        break;
    default:
        break;
    }
    // Read from the profile again, since byte or signed data sets the member to 0 here. Word data
    // with a stored 1 selects "Scale Full Range".
    if (fullRange)
        m_nDataConversionMode = ProfileInt("DataConversionMode", 0);
    else
        m_nDataConversionMode = 0;
    m_cbConversionMode.SetCurSel(m_nDataConversionMode);
    m_cbConversionMode.EnableWindow(fullRange ? TRUE : FALSE);
}

void CTiffOptions::OnByteOrder()
{
    m_nByteOrder = SelectedValue(this, IDC_TIFF_BYTEORDER, m_nByteOrder);
    WriteSetting("ByteOrder", m_nByteOrder);
}

void CTiffOptions::OnCompression()
{
    m_nCompression = SelectedValue(this, IDC_TIFF_COMPRESSION, m_nCompression);
    WriteSetting("Compression", m_nCompression);
}

void CTiffOptions::OnFormat()
{
    // The buttons still show the old conversion's flag, so it must be stored before m_nConversion
    // changes. Going from RGB with series checked to Raw sets m_nRgbSeries to 1, then shows
    // m_nRawSeries. The flags reach the profile in OnApply.
    StoreSeriesButtons();
    m_nConversion = SelectedValue(this, IDC_TIFF_FORMAT, m_nConversion);
    WriteSetting("Conversion", m_nConversion);
    ShowSeriesButtons();
    UpdateConversionControls();
}

// A channel may serve one colour only: the other combo that shows it goes back to "none". "None"
// itself may be shared, so it returns early. SetCurSel sends no selection message, so the handlers
// do not call each other.
void CTiffOptions::OnColorChannel(CComboBox& chosen)
{
    const int entry = chosen.GetCurSel();
    if (entry <= 0)
        return;
    for (CComboBox* other : {&m_cbRed, &m_cbGreen, &m_cbBlue})
        if (other != &chosen && other->GetCurSel() == entry)
            other->SetCurSel(0);
}

void CTiffOptions::OnRed()
{
    OnColorChannel(m_cbRed);
}

void CTiffOptions::OnGreen()
{
    OnColorChannel(m_cbGreen);
}

void CTiffOptions::OnBlue()
{
    OnColorChannel(m_cbBlue);
}

// Keeps a stored channel that this document is too small to offer. With a stored blue channel of 2
// and a 2-channel document, "none" is not written and the 2 stays for larger documents; with 3
// channels the -1 is written. A real channel is always written.
void CTiffOptions::WriteColorChannel(const char* key, int channel)
{
    if (channel >= 0 || ProfileInt(key, 0) < GetChannelCount())
        WriteSetting(key, channel);
}

// The copy is made at first use. Making it in the constructor would construct copies without end.
void CTiffOptions::UpdateAppliedCopy()
{
    if (!m_pAppliedCopy)
        m_pAppliedCopy = new CTiffOptions(m_pFormat, m_pDoc);
    m_pAppliedCopy->CopySettings(*this);
}

BOOL CTiffOptions::OnApply()
{
    StoreSeriesButtons();
    WriteSeriesSettings();
    // Comes after StoreSeriesButtons, whose flag IsSeries reads.
    m_bSave3DSeparate = IsSeries();
    if (m_hWnd) {
        WriteSetting("ShowDialog", IsDlgButtonChecked(IDC_TIFF_SHOWDIALOG) ? 1 : 0);
        // Entry 0, "none", becomes -1 and entry 3 becomes channel 2.
        m_nRedChannel = m_cbRed.GetCurSel() - 1;
        m_nGreenChannel = m_cbGreen.GetCurSel() - 1;
        m_nBlueChannel = m_cbBlue.GetCurSel() - 1;
        WriteColorChannel("RedChannel", m_nRedChannel);
        WriteColorChannel("GreenChannel", m_nGreenChannel);
        WriteColorChannel("BlueChannel", m_nBlueChannel);
        m_nGrayChannel = m_cbSingle.GetCurSel() + 1;
        WriteSetting("GrayChannel", m_nGrayChannel);
        m_nDataConversionMode = std::max(m_cbConversionMode.GetCurSel(), 0);
        WriteSetting("DataConversionMode", m_nDataConversionMode);
    }
    // Taken after the members are complete, since this is the state OnReset goes back to.
    UpdateAppliedCopy();
    if (m_nConversion != kBitmap)
        TiffSizeOk(m_pDoc, m_bSave3DSeparate);
    return TRUE;
}

// Restores members only; the profile and the controls are not touched. Before the first OnApply or
// scripted save there is no copy and nothing changes.
void CTiffOptions::OnReset()
{
    if (m_pAppliedCopy)
        CopySettings(*m_pAppliedCopy);
}

// --- A scripted save's settings ---

void CTiffOptions::ApplyScriptedSettings()
{
    if (!m_pDoc)
        return;
    const lw::SaveRequest& r = m_pDoc->m_saveRequest;
    // Other values leave the byte order as it was.
    if (r.ByteOrder == kIntel || r.ByteOrder == kMotorola) {
        m_nByteOrder = r.ByteOrder;
        WriteSetting("ByteOrder", m_nByteOrder);
    }
    const int f = r.TiffFormat;
    // The low byte of TiffFormat is the conversion and bit 8 the scaling mode: 0x104 gives
    // conversion 4 and mode 1. A negative value changes neither.
    if (f >= 0 && (f & 0xFF) <= kGray16) {
        StoreSeriesButtons();
        m_nConversion = f & 0xFF;
        WriteSetting("Conversion", m_nConversion);
        ShowSeriesButtons();
    }
    // Runs again because the conversion may have changed: the request's D3 must reach the new
    // conversion's flag before the flags are written and IsSeries is asked.
    StoreSeriesButtons();
    WriteSeriesSettings();
    m_bSave3DSeparate = IsSeries();
    const int n = GetChannelCount();
    int* colours[] = {&m_nRedChannel, &m_nGreenChannel, &m_nBlueChannel};
    const int requested[] = {r.Red, r.Green, r.Blue};
    const char* const keys[] = {"RedChannel", "GreenChannel", "BlueChannel"};
    for (int i = 0; i < 3; ++i) {
        // Requested channels count from 1, and 0 means none: a request of 2 becomes channel 1, 0
        // becomes -1. Numbers outside 0 to n keep the present channel.
        if (requested[i] < 0 || requested[i] > n)
            continue;
        *colours[i] = requested[i] - 1;
        WriteColorChannel(keys[i], *colours[i]);
    }
    // Counts from 1 both in the request and in the member, so nothing is subtracted. A request of
    // 0 keeps the present channel.
    if (r.SingleChannel > 0 && r.SingleChannel <= n)
        m_nGrayChannel = r.SingleChannel;
    WriteSetting("GrayChannel", m_nGrayChannel);
    if (f >= 0) {
        m_nDataConversionMode = (f >> 8) & 1;
        WriteSetting("DataConversionMode", m_nDataConversionMode);
    }
    UpdateAppliedCopy();
    if (m_nConversion != kBitmap)
        TiffSizeOk(m_pDoc, m_bSave3DSeparate);
}

// --- The summary and the target check ---

CString CTiffOptions::GetInfo()
{
    // The LUT format has no position, so its name is left empty in the text.
    const int position = GetFormatIndex();
    CString text = position >= 0 ? GetFormatName(position) : "";
    text += ", ";
    text += IsSeries() ? "3D as series" : "3D as one file";
    switch (lw::SaveNaming() ? (lw::SaveNaming()->m_nFileFlags & 7) : 0) {
    case CSaveNaming::kPromptNever:
        text += ", prompt never";
        break;
    case CSaveNaming::kPromptOnce:
        text += ", prompt once";
        break;
    case CSaveNaming::kPromptAlways:
        text += ", prompt always";
        break;
    default:
        break;
    }
    return text;
}

int CTiffOptions::CheckName(const char* path, BOOL replace)
{
    // Works on a copy, so the caller's path is not changed, unlike with the other overload. The
    // zeroed buffer and the limit of MAX_PATH - 1 keep a cut path terminated.
    char buffer[MAX_PATH] = {};
    std::strncpy(buffer, path ? path : "", MAX_PATH - 1);
    return CheckName(buffer, MAX_PATH, replace);
}

// Writes the name that will really be used back into path: the .tif name for a single file, the
// .tsr list for a series. Any answer but IDYES stops the check and is passed on.
int CTiffOptions::CheckName(char* path, int bufferSize, BOOL replace)
{
    if (!path || bufferSize <= 0)
        return IDNO;
    CString name(path);
    CheckExtension(name);
    std::strncpy(path, name, static_cast<size_t>(bufferSize) - 1);
    // strncpy adds no terminator when the text fills the space it is given.
    path[bufferSize - 1] = '\0';
    if (!IsSeries())
        return CSaveOptions::CheckName(path, replace);

    const int zSize = HasPlanes(m_pDoc) ? m_pDoc->m_aSize[4] : 1;
    const int tSize = HasTimePoints(m_pDoc) ? m_pDoc->m_aSize[5] : 1;
    // One file per plane and time point: 20 planes at 3 time points make 60 files, which also set
    // the width of the number in their names.
    const int files = zSize * tSize;
    const int digits = lw::TiffSeriesDigits(files);
    const CString base = name.Left(PathGetExt(name));
    const CString list = base + ".tsr";
    std::strncpy(path, list, static_cast<size_t>(std::min(bufferSize, 256)) - 1);
    path[std::min(bufferSize, 256) - 1] = '\0';
    // Shared by the list and all its files, so what one check leaves in it is seen by the next.
    bool all = false;
    if (int answer = lw::CheckTargetFile(list, &all); answer != IDYES)
        return answer;
    // The files the writer makes.
    for (int i = 0; i < files; ++i) {
        if (int answer = lw::CheckTargetFile(lw::TiffSeriesName(base, digits, i), &all); answer != IDYES)
            return answer;
    }
    return IDYES;
}

// --- Scripted accessors ---

short CTiffOptions::SetFormatIndex(int position)
{
    if (position < 0 || position >= static_cast<int>(std::size(kFormats)))
        return -1;
    m_nConversion = kFormats[position].value;
    WriteSetting("Conversion", m_nConversion);
    return static_cast<short>(m_nConversion);
}

short CTiffOptions::SetFormatName(const char* name)
{
    const int position = FindByName(kFormats, name);
    return position < 0 ? short(-1) : SetFormatIndex(position);
}

const char* CTiffOptions::GetFormatName(int position)
{
    return position >= 0 && position < static_cast<int>(std::size(kFormats)) ? kFormats[position].name
                                                                             : nullptr;
}

int CTiffOptions::GetFormatIndex() const
{
    return FindByValue(kFormats, m_nConversion);
}

short CTiffOptions::SetByteOrderIndex(int position)
{
    if (position < 0 || position >= TiffByteOrderCount())
        return -1;
    m_nByteOrder = kByteOrders[position].value;
    WriteSetting("ByteOrder", m_nByteOrder);
    return static_cast<short>(m_nByteOrder);
}

short CTiffOptions::SetByteOrderName(const char* name)
{
    const int position = FindByName(kByteOrders, name);
    return position < 0 ? short(-1) : SetByteOrderIndex(position);
}

const char* CTiffOptions::GetByteOrderName(int position)
{
    return position >= 0 && position < TiffByteOrderCount() ? kByteOrders[position].name : nullptr;
}

int CTiffOptions::GetByteOrderIndex() const
{
    return FindByValue(kByteOrders, m_nByteOrder);
}

// Sets the flag of the current conversion only. The bitmap conversion returns early, so its null
// entry in kSeriesKeys is never used as a key.
void CTiffOptions::SetSave3DAs(BOOL series)
{
    int* setting = SeriesSetting();
    if (!setting)
        return;
    *setting = series ? 1 : 0;
    WriteSetting(kSeriesKeys[m_nConversion], *setting);
    // Asked anew, since time points make a series even when the flag was just cleared.
    m_bSave3DSeparate = IsSeries();
}

BOOL CTiffOptions::GetSave3DAs()
{
    const int* setting = SeriesSetting();
    return setting && *setting ? TRUE : FALSE;
}

// Axis 1 of m_aSize holds the channels. Without a document the count is 0, and the channel setters
// then accept only 0.
int CTiffOptions::GetChannelCount() const
{
    return m_pDoc ? m_pDoc->m_aSize[1] : 0;
}

// Channels count from 1 here and 0 means none, which matches the combo's entries, so the same
// number serves SetCurSel while the member gets one less. Out-of-range numbers are ignored. The
// profile is written directly, without WriteColorChannel's exception for "none".
void CTiffOptions::SetRedChannel(int channel)
{
    if (channel < 0 || channel > GetChannelCount())
        return;
    m_nRedChannel = channel - 1;
    WriteSetting("RedChannel", m_nRedChannel);
    if (m_cbRed.m_hWnd)
        m_cbRed.SetCurSel(channel);
}

void CTiffOptions::SetGreenChannel(int channel)
{
    if (channel < 0 || channel > GetChannelCount())
        return;
    m_nGreenChannel = channel - 1;
    WriteSetting("GreenChannel", m_nGreenChannel);
    if (m_cbGreen.m_hWnd)
        m_cbGreen.SetCurSel(channel);
}

void CTiffOptions::SetBlueChannel(int channel)
{
    if (channel < 0 || channel > GetChannelCount())
        return;
    m_nBlueChannel = channel - 1;
    WriteSetting("BlueChannel", m_nBlueChannel);
    if (m_cbBlue.m_hWnd)
        m_cbBlue.SetCurSel(channel);
}

void CTiffOptions::SetShowDialog(BOOL show)
{
    WriteSetting("ShowDialog", show ? 1 : 0);
}

BOOL CTiffOptions::GetShowDialog()
{
    return ProfileInt("ShowDialog", 0) ? TRUE : FALSE;
}

// Accepts an extension that begins with .tif in either case, so .TIF and .tiff stay. Others are
// replaced: "scan.png" becomes "scan.tif".
void CTiffOptions::CheckExtension(CString& path)
{
    const int dot = PathGetExt(path);
    const CString ext = path.Mid(dot);
    if (ext.GetLength() >= 4 && strncasecmp(ext, ".tif", 4) == 0)
        return;
    path = path.Left(dot) + ".tif";
}

// Follows CheckName's naming without asking or touching files: "scan.png" gives "scan.tsr" for a
// series and "scan.tif" otherwise. The bitmap conversion keeps the name as it is.
CString CTiffOptions::WrittenPath(const char* path) const
{
    CString name(path ? path : "");
    if (m_nConversion == kBitmap)
        return name;
    if (IsSeries())
        return name.Left(PathGetExt(name)) + ".tsr";
    CheckExtension(name);
    return name;
}

bool CTiffOptions::IsExport() const
{
    return m_nConversion == kBitmap || CSaveOptions::IsExport();
}

int TiffByteOrderCount()
{
    return static_cast<int>(std::size(kByteOrders));
}
