// Worksheets: the BIFF2 records of a document's first plane.

#include "XlsFormat.h"
#include "BufferHold.h"
#include "FileFormats.h"

#include "FormatTools.h"
#include "LumcoreModule.h"

#include "LumwiseDoc.h"
#include "PixelTypes.h"
#include "PixelWalk.h"

#include "../../res/resource.h"

#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/safesave.h"

#include <algorithm>
#include <cstring>

namespace
{

// Turns the first plane of a document into a worksheet and offers the sheet's layout as a save
// option. CXlsOptions::OnSave settles the layout and checks the cell count, then BuildWorksheet
// copies the samples into one array and appends records to a CSheet; the finished bytes go to disk
// through CSafeSave. Two header lines and one label position frame the values, and the vertical
// layout swaps rows with columns. The applied layout is remembered in the application profile
// under this section.
constexpr const char* kSection = "Xls";
// 255 x 255 x 3 values.
constexpr long long kMaxCells = 195075;
// The worksheet's limits: 256 columns and 16,384 rows (a BIFF2 worksheet's; outside readers refuse
// rows beyond it although the record fields would hold more).
constexpr long long kMaxColumns = 256;
constexpr long long kMaxRows = 16384;

// Grows one byte buffer, with records in the order of the calls. Each record is a 16-bit type, a
// 16-bit data length and the data, low byte first: type 0x000A without data adds 0A 00 00 00.
class CSheet
{
  public:
    // The data must stay below 65,536 bytes because its length is cut to 16 bits. The longest
    // label gives 7 + 1 + 254 = 262 bytes.
    void Record(uint16_t type, const std::vector<BYTE>& data)
    {
        Put16(type);
        Put16(static_cast<uint16_t>(data.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    }
    // Takes ints so that computed bytes can stand beside constants without a narrowing error; the
    // low 8 bits of each are kept.
    void Fixed(uint16_t type, std::initializer_list<int> data)
    {
        std::vector<BYTE> d;
        for (int b : data)
            d.push_back(static_cast<BYTE>(b));
        Record(type, d);
    }
    void Double(uint16_t type, double v)
    {
        std::vector<BYTE> d(8);
        std::memcpy(d.data(), &v, 8);
        Record(type, d);
    }
    // The data is the cell head, one length byte and the text without its terminator. Longer text
    // is cut to 254 characters so that the length fits its byte.
    void Label(int row, int column, const char* text)
    {
        const size_t n = std::min<size_t>(std::strlen(text), 254);
        std::vector<BYTE> d = Cell(row, column);
        d.push_back(static_cast<BYTE>(n));
        d.insert(d.end(), text, text + n);
        Record(0x0004, d);
    }
    void Number(int row, int column, double v)
    {
        std::vector<BYTE> d = Cell(row, column);
        d.resize(d.size() + 8);
        std::memcpy(&d[d.size() - 8], &v, 8);
        Record(0x0003, d);
    }
    std::vector<BYTE>& Bytes() { return m_bytes; }

  private:
    // The 7-byte head shared by labels and numbers: row and column, low byte first, then three
    // constant bytes. Row 300 starts with 2C 01.
    static std::vector<BYTE> Cell(int row, int column)
    {
        return {BYTE(row), BYTE(row >> 8), BYTE(column), BYTE(column >> 8), 0x40, 0x00, 0x00};
    }
    void Put16(uint16_t v)
    {
        m_bytes.push_back(static_cast<BYTE>(v));
        m_bytes.push_back(static_cast<BYTE>(v >> 8));
    }
    std::vector<BYTE> m_bytes;
};

template <class... A> CString Fmt(const char* format, A... args)
{
    return lw::FormatText(format, args...).c_str();
}

} // namespace

namespace lw
{

// Returns an empty vector on failure. A text in error is meant for the user, while an empty error
// means a failure without a message; OnSave relies on this difference.
std::vector<BYTE> BuildWorksheet(CLumwiseDoc* doc, bool vertical, std::string& error)
{
    const long long W = doc->m_aSize[2] > 0 ? doc->m_aSize[2] : 1;
    const long long H = doc->m_nDims > 3 ? doc->m_aSize[3] : 1;
    const long long C = doc->m_aSize[1] > 0 ? doc->m_aSize[1] : 1;
    // Lines are the two header lines plus one per y and channel; positions are the label plus one
    // per x. With W = 3, H = 2 and C = 2 there are 6 lines of 4 positions, so 4 columns by 6 rows
    // horizontally and 6 by 4 vertically.
    const long long lines = H * C + 2, positions = W + 1;
    const long long columns = vertical ? lines : positions, rows = vertical ? positions : lines;
    // The label position counts too: in the horizontal layout W = 255 needs 256 columns and
    // passes, while W = 256 needs 257 and is refused.
    if (columns > kMaxColumns) {
        error = "Excel supports only 255 columns\nPlease select a smaller region.";
        return {};
    }
    if (rows > kMaxRows) {
        error = "Excel supports only 16384 rows\nPlease select a smaller region.";
        return {};
    }
    // The first plane's values, (y * C + c) * W + x.
    std::vector<double> values(static_cast<size_t>(W * H * C), 0.0);
    if (!doc->m_pDataHolder) {
        error.clear();
        return {};
    }
    // One entry on axes 4 and 5 keeps the walk within a single plane; otherwise later planes would
    // land on the same indices of values.
    lw::StoreRange range;
    for (int a = 4; a < 6; ++a)
        range.count[a] = 1;
    lw::CBufferHold hold(doc);
    // Stays a failure if the walk throws, since the assignment below is then never reached.
    HRESULT hr = E_FAIL;
    try {
        hr = lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
            return lw::WalkStorePlanes(
                doc->m_pDataHolder, range, LW_ACCESS_READ, 2, 3, [&](const lw::SamplePlane& s) {
                    const int64_t c = s.pos[1];
                    for (int64_t y = 0; y < s.height; ++y)
                        for (int64_t x = 0; x < s.width; ++x) {
                            T v;
                            // Copied by bytes, since the sample's address need not be aligned for
                            // T.
                            std::memcpy(&v, s.data + y * s.rowStep + x * s.sampleStep, sizeof v);
                            // A block may cover just part of the plane, so its own start in s.pos
                            // is added. With W = 3 and C = 2, the sample x = 2, y = 1, c = 1 goes
                            // to (1 * 2 + 1) * 3 + 2 = 11.
                            values[static_cast<size_t>(((s.pos[3] + y) * C + c) * W + s.pos[2] + x)] =
                                static_cast<double>(v);
                        }
                });
        });
    } catch (CException* e) {
        e->Delete();
    }
    // From here on the samples come from the copy in values, so the hold is not needed while the
    // sheet is built.
    hold.Release();
    if (FAILED(hr)) {
        error.clear();
        return {};
    }

    CSheet sheet;
    sheet.Fixed(0x0009, {0x07, 0x00, 0x10, 0x00});
    sheet.Fixed(0x020B, {0x65, 0x02, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x85, 0x02, 0x00, 0x00});
    sheet.Fixed(0x0042, {0x01, 0x80});
    sheet.Fixed(0x000D, {0x01, 0x00});
    sheet.Fixed(0x000C, {0x64, 0x00});
    sheet.Fixed(0x000F, {0x00, 0x00});
    sheet.Fixed(0x0011, {0x00, 0x00});
    sheet.Fixed(0x0010, {0xfc, 0xa9, 0xf1, 0xd2, 0x4d, 0x62, 0x50, 0x3f});
    sheet.Fixed(0x000E, {0x01, 0x00});
    sheet.Fixed(0x0022, {0x00, 0x00});
    sheet.Fixed(0x002A, {0x00, 0x00});
    sheet.Fixed(0x002B, {0x00, 0x00});
    sheet.Fixed(0x0025, {0xff, 0x80});
    for (int i = 0; i < 4; ++i) {
        sheet.Fixed(0x0031, {0xc8, 0x00, 0x00, 0x00, 0x05, 'A', 'r', 'i', 'a', 'l'});
        sheet.Fixed(0x0045, {0xff, 0x7f});
    }
    sheet.Fixed(0x0014, {});
    sheet.Fixed(0x0015, {});
    sheet.Double(0x0026, 0.75);
    sheet.Double(0x0027, 0.75);
    sheet.Double(0x0028, 1.0);
    sheet.Double(0x0029, 1.0);
    sheet.Fixed(0x0040, {0x00, 0x00});
    sheet.Fixed(0x001F, {0x15, 0x00});
    sheet.Fixed(0x0019, {0x00, 0x00});
    sheet.Fixed(0x0043, {0x00, 0x00, 0x40, 0x00});
    sheet.Fixed(0x0055, {0x08, 0x00});
    const int rowLimit = static_cast<int>(rows), columnLimit = static_cast<int>(columns);
    // Fixed keeps one byte of each int, so the 16-bit limits are split by hand: 767 rows become FF
    // 02. Both are counts, one more than the last index.
    sheet.Fixed(0x0000, {0, 0, rowLimit & 0xFF, rowLimit >> 8, 0, 0, columnLimit & 0xFF, columnLimit >> 8});
    // One record for each row, header rows included, written before any cell.
    for (int r = 0; r < rowLimit; ++r)
        sheet.Fixed(0x0008, {r & 0xFF, r >> 8, 0, 0, 1, 0, 0xFF, 0x80, 0, 0, 0, 13, 0});

    // Cell (line, position): a worksheet row and column in the horizontal layout, swapped in the
    // vertical one.
    auto label = [&](int line, int position, const char* text) {
        vertical ? sheet.Label(position, line, text) : sheet.Label(line, position, text);
    };
    auto number = [&](int line, int position, double v) {
        vertical ? sheet.Number(position, line, v) : sheet.Number(line, position, v);
    };
    const CString xLabel = doc->m_strLabel[2];
    // No scale and too few stored positions: the x values below are then plain indices from 0, and
    // the label says so instead of giving a unit.
    const bool xIrregular = doc->m_dScale[2] == 0 && doc->m_aPosition[2].GetSize() < W;
    label(0, 0, "x label:");
    label(0, 1,
          xIrregular ? Fmt("%s (index)", static_cast<LPCTSTR>(xLabel))
                     : Fmt("%s (%s)", static_cast<LPCTSTR>(xLabel), static_cast<LPCTSTR>(doc->m_strUnit[2])));
    label(0, 3, "y label:");
    // The "y label:" entry is filled from index 0, whose unit falls back to "au"; axis 3 appears
    // in the line labels instead.
    const CString unit0 = doc->m_strUnit[0].IsEmpty() ? CString("au") : doc->m_strUnit[0];
    label(0, 4, Fmt("%s (%s)", static_cast<LPCTSTR>(doc->m_strLabel[0]), static_cast<LPCTSTR>(unit0)));
    label(1, 0, xLabel);
    for (long long i = 0; i < W; ++i) {
        double v = static_cast<double>(i);
        // The scale spans the whole axis, so one step is scale / W: with origin 10, scale 50 and W
        // = 100, sample 20 lies at 20. Without a scale the stored positions are used if there are
        // enough of them.
        if (doc->m_dScale[2] != 0)
            v = doc->m_dOrigin[2] + i * doc->m_dScale[2] / W;
        else if (doc->m_aPosition[2].GetSize() >= W)
            v = doc->m_aPosition[2][static_cast<int>(i)];
        number(1, static_cast<int>(i + 1), v);
    }
    CString yLabel = doc->m_strLabel[3];
    if (yLabel == "spots")
        yLabel = "spot";
    CString cLabel = doc->m_strLabel[1];
    if (cLabel == "channels")
        cLabel = "channel";
    for (long long y = 0; y < H; ++y) {
        CString yText;
        // A single y gets no text. With a scale the text gives the position, computed as for x,
        // otherwise a number counted from 1, such as "spot 2".
        if (H > 1)
            yText =
                doc->m_dScale[3] != 0
                    ? Fmt("%s %g", static_cast<LPCTSTR>(yLabel), doc->m_dOrigin[3] + y * doc->m_dScale[3] / H)
                    : Fmt("%s %d", static_cast<LPCTSTR>(yLabel), static_cast<int>(y + 1));
        for (long long c = 0; c < C; ++c) {
            const CString cText =
                C > 1 ? Fmt("%s %d", static_cast<LPCTSTR>(cLabel), static_cast<int>(c + 1)) : CString();
            const int line = static_cast<int>(2 + y * C + c);
            label(line, 0, Fmt("%s, %s", static_cast<LPCTSTR>(yText), static_cast<LPCTSTR>(cText)));
            for (long long x = 0; x < W; ++x)
                number(line, static_cast<int>(x + 1), values[static_cast<size_t>((y * C + c) * W + x)]);
        }
    }
    sheet.Fixed(0x003D, {0x78, 0x00, 0x78, 0x00, 0x0c, 0x5d, 0x68, 0x3d, 0x00, 0x00});
    sheet.Fixed(0x003E, {0x00, 0x01, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00});
    sheet.Fixed(0x001D,
                {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    sheet.Fixed(0x000A, {});
    // Bytes returns a reference, so without the move the whole sheet would be copied.
    return std::move(sheet.Bytes());
}

} // namespace lw

// --- CXlsOptions ---

BEGIN_MESSAGE_MAP(CXlsOptions, CLwPropPage)
ON_BN_CLICKED(IDC_XLS_VERTICAL, &CXlsOptions::OnVertical)
END_MESSAGE_MAP()

CXlsOptions::CXlsOptions(CSaveFormat* format, CLumwiseDoc* doc, int layout)
    : CLwPropPage(IDD_XLS_OPTIONS, lw::LumcoreModule(), FALSE), CSaveOptions(format, doc)
{
    // The object is both the options and their only page here.
    m_aPages.push_back(this);
    // A negative layout means the one last applied, read from the profile. Clone passes 0 or 1, so
    // a copy keeps the current choice even if it was not applied.
    if (layout < 0)
        layout = static_cast<int>(lw::TheAppProfile().GetProfileInt(kSection, "Vertical", 0));
    m_bVertical = layout ? TRUE : FALSE;
    m_bAppliedVertical = m_bVertical;
}

BOOL CXlsOptions::GetVertical() const
{
    return m_bVertical;
}

void CXlsOptions::SetVertical(BOOL vertical)
{
    m_bVertical = vertical ? TRUE : FALSE;
    // May be called before the page has a window; OnInitDialog calls it again to bring the button
    // into line.
    if (m_btnVertical.m_hWnd)
        m_btnVertical.SetCheck(m_bVertical ? BST_CHECKED : BST_UNCHECKED);
}

CString CXlsOptions::GetInfo()
{
    return m_bVertical ? "vertical layout" : "horizontal layout";
}

CSaveOptions* CXlsOptions::Clone(CLumwiseDoc* doc)
{
    return new CXlsOptions(m_pFormat, doc, m_bVertical);
}

void CXlsOptions::DoDataExchange(CDataExchange* pDX)
{
    CLwPropPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_XLS_VERTICAL, m_btnVertical);
}

BOOL CXlsOptions::OnInitDialog()
{
    CLwPropPage::OnInitDialog();
    SetVertical(m_bVertical);
    // Makes the initial layout the one OnReset returns to, and also writes it to the profile.
    OnApply();
    return TRUE;
}

void CXlsOptions::OnVertical()
{
    // Changes the current choice alone; OnApply has yet to confirm it, and OnReset can still undo
    // it.
    m_bVertical = m_btnVertical.GetCheck() == BST_CHECKED;
}

BOOL CXlsOptions::OnApply()
{
    m_bAppliedVertical = m_bVertical;
    lw::TheAppProfile().WriteProfileInt(kSection, "Vertical", m_bVertical);
    return TRUE;
}

void CXlsOptions::OnReset()
{
    SetVertical(m_bAppliedVertical);
}

BOOL CXlsOptions::OnSave(const char* path)
{
    if (!m_pDoc || !path)
        return FALSE;
    // A scripted save brings its own layout. It goes through SetVertical and not OnApply, so the
    // remembered layout stays as it was.
    if (m_pDoc->m_bScriptedSave)
        SetVertical(m_pDoc->m_saveRequest.DataRowsInColumns);
    m_pDoc->m_strSaveAsArgs += m_bVertical ? ", DataRowsInColumns:= TRUE" : ", DataRowsInColumns:= FALSE";
    const long long W = std::max(m_pDoc->m_aSize[2], 1);
    const long long H = m_pDoc->m_nDims > 3 ? std::max(m_pDoc->m_aSize[3], 1) : 1;
    const long long C = std::max(m_pDoc->m_aSize[1], 1);
    // Checked before BuildWorksheet allocates an array of this many doubles. 255 x 255 with 3
    // channels just passes.
    if (W * H * C > kMaxCells) {
        ::MessageBoxA(nullptr,
                      "Excel support only 200.000 cells\nPlease select a smaller region or less channels.",
                      "Excel", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    CString title;
    title.Format("saving file %s", path);
    CFileProgress progress(title);
    const long long lines = H * C + 2, positions = W + 1;
    const long long columns = m_bVertical ? lines : positions;
    const long long otherColumns = m_bVertical ? positions : lines;
    // The swap is offered only if it helps. W = 512 with 100 lines of data needs 513 columns
    // horizontally but 102 vertically; if both layouts are too wide, BuildWorksheet reports the
    // error.
    if (columns > kMaxColumns && otherColumns <= kMaxColumns) {
        CString question;
        question.Format("Excel supports only 255 columns\nOK to store the data %s in columns ?",
                        m_bVertical ? "columns" : "rows");
        if (::MessageBoxA(nullptr, question, "Excel", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return FALSE;
        SetVertical(!m_bVertical);
    }
    std::string error;
    const std::vector<BYTE> sheet = lw::BuildWorksheet(m_pDoc, m_bVertical, error);
    if (sheet.empty()) {
        if (!error.empty())
            ::MessageBoxA(nullptr, error.c_str(), "Excel", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // Opened only once the sheet is complete in memory, so a refused or failed build never gets as
    // far as the file.
    lw::CSafeSave file;
    if (DWORD code = file.Open(path); code != ERROR_SUCCESS) {
        lw::ShowFileError("Error opening file %s:%s", path, code);
        return FALSE;
    }
    file.Write(sheet.data(), sheet.size());
    if (DWORD code = file.Commit(); code != ERROR_SUCCESS) {
        lw::ShowFileError("Error writing file %s: %s", path, code);
        return FALSE;
    }
    return TRUE;
}

// --- CSaveXlsFormat ---

CSaveXlsFormat::CSaveXlsFormat() : CSaveFormat(lw::kFileFormats[lw::kFormatXls])
{
}

CSaveOptions* CSaveXlsFormat::CreateOptions(CLumwiseDoc* doc)
{
    return new CXlsOptions(this, doc);
}

// This format is for saving only, so reading reports failure.
BOOL CSaveXlsFormat::ReadDocument(CLumwiseDoc*, const char*)
{
    return FALSE;
}
