// CDlgFileNew: the File New dialog's proposals, its exchange and the unique-name check.

#include "FileNewDlg.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"

#include "../../res/resource.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/afxcmn.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"

namespace
{

// Lets the user set up a new document by proposing its name, pixel type, sizes, labels and units.
// The constructor fills the members from the document ProposalDocument finds, or from the defaults
// below, and DoDataExchange carries them to the controls and back. Choosing a type goes through
// ApplyBitsRule, which keeps the bits field in step with it. List positions and type codes are
// tied together: a code is its position in this table plus one, so the order of these texts must
// not change.
const char* const kTypeTexts[] = {
    "boolean (1-bits integer)",       "byte (unsigned 8-bits integer)",
    "char (signed 8-bits integer)",   "word (unsigned 16-bits integer)",
    "short (signed 16-bits integer)", "doubleword (unsigned 32-bits integer)",
    "long (signed 32-bits integer)",  "float (4-byte real)",
    "double (8-byte real)",           "complex (2 x 8-byte real)",
};
constexpr int kTypeCount = static_cast<int>(sizeof(kTypeTexts) / sizeof(kTypeTexts[0]));

const char* const kDefaultLabels[6] = {"intensity", "ch", "x", "y", "z", "t"};
const char* const kDefaultUnits[6] = {"ADC-units", "channels", "pixels", "lines", "frames", "volumes"};
// Eight bits, three channels and 256 by 256; the last two axes start at 0, which their spin ranges
// allow.
const int kDefaultSizes[6] = {8, 3, 256, 256, 0, 0};

// The controls of the four axes: size, its spin, label and unit.
struct AxisControls {
    int size, spin, label, unit;
};
const AxisControls kAxes[4] = {
    {IDC_FNEW_SIZE2, IDC_FNEW_SIZE2_SPIN, IDC_FNEW_LABEL2, IDC_FNEW_UNIT2},
    {IDC_FNEW_SIZE3, IDC_FNEW_SIZE3_SPIN, IDC_FNEW_LABEL3, IDC_FNEW_UNIT3},
    {IDC_FNEW_SIZE4, IDC_FNEW_SIZE4_SPIN, IDC_FNEW_LABEL4, IDC_FNEW_UNIT4},
    {IDC_FNEW_SIZE5, IDC_FNEW_SIZE5_SPIN, IDC_FNEW_LABEL5, IDC_FNEW_UNIT5},
};

// The document ProposeFrom names while it lives.
CLumwiseDoc* g_pProposal = nullptr;

// Without a document template there is nothing to search, so every name counts as free.
CLumwiseDoc* FindOpenDoc(const CString& title)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    return tmpl ? tmpl->FindDoc(title) : nullptr;
}

void SetSpinRange(CWnd* dialog, int id, int low, int high)
{
    if (HWND spin = ::GetDlgItem(dialog->m_hWnd, id))
        ::SendMessageA(spin, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
}

} // namespace

BEGIN_MESSAGE_MAP(CDlgFileNew, CSizedDialog)
ON_CBN_SELENDOK(IDC_FNEW_TYPE, &CDlgFileNew::OnSelEndOkDataType)
END_MESSAGE_MAP()

const char* CDlgFileNew::TypeText(int code)
{
    return code >= 1 && code <= kTypeCount ? kTypeTexts[code - 1] : nullptr;
}

// Full width of one sample in bits. ApplyBitsRule also takes the spin range from it, so a changed
// value here moves both.
int CDlgFileNew::ProposedBits(int code)
{
    switch (code) {
    case ptBoolean:
        return 1;
    case ptByte:
    case ptChar:
        return 8;
    case ptWord:
    case ptShort:
        return 16;
    case ptDoubleword:
    case ptLong:
    case ptFloat:
        return 32;
    case ptDouble:
        return 64;
    case ptComplex:
        return 128;
    // Also reached with code 0, which GetCurSel's -1 for no selection turns into.
    default:
        return 8;
    }
}

// Relies on the integer type codes lying together from ptByte to ptLong; boolean, the real types
// and complex have a fixed width.
bool CDlgFileNew::BitsEditable(int code)
{
    return code >= ptByte && code <= ptLong;
}

CString CDlgFileNew::ProposeName()
{
    CString word;
    if (CIdsDocTemplate* tmpl = IdsDocGetTemplate())
        tmpl->GetDocString(word, CDocTemplate::docName);
    if (word.IsEmpty())
        word = "DataDocument";
    CString name;
    // Starts at 1 each time, so a closed document's number is used again: with 1 and 3 open the
    // answer is 2.
    for (int n = 1;; ++n) {
        name.Format("%s %d", static_cast<const char*>(word), n);
        if (!FindOpenDoc(name))
            return name;
    }
}

// The old value is saved even for a null document, so the destructor can restore it
// unconditionally. Nested objects must end in reverse order of their making.
CDlgFileNew::ProposeFrom::ProposeFrom(CLumwiseDoc* doc) : m_pOld(g_pProposal)
{
    if (doc)
        g_pProposal = doc;
}

CDlgFileNew::ProposeFrom::~ProposeFrom()
{
    g_pProposal = m_pOld;
}

CLumwiseDoc* CDlgFileNew::ProposalDocument()
{
    if (g_pProposal)
        return g_pProposal;
    // Accepts null too, since dynamic_cast passes it through, so the callers need no check of
    // their own.
    auto withData = [](CDocument* doc) {
        auto* image = dynamic_cast<CLumwiseDoc*>(doc);
        return image && image->m_nDims > 0 ? image : nullptr;
    };
    // While File New makes its document, that document's view is the newest one, but its frame is
    // not active yet: the active frame shows the image the user looks at.
    auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CMDIChildWnd* child = main && main->m_hWnd ? main->MDIGetActive() : nullptr;
    if (CView* view = child ? child->GetActiveView() : nullptr)
        if (CLumwiseDoc* doc = withData(view->GetDocument()))
            return doc;
    return withData(IdsDocGetActiveDoc());
}

CDlgFileNew::CDlgFileNew(CWnd* parent) : CSizedDialog(lw::LumcoreModule(), IDD_FILE_NEW, parent)
{
    m_strName = ProposeName();
    if (CLumwiseDoc* active = ProposalDocument()) {
        for (int i = 0; i < 6; ++i) {
            m_strLabel[i] = active->m_strLabel[i];
            m_strUnit[i] = active->m_strUnit[i];
            // Entries past the document's dimension count become 0: with four dimensions, entries
            // 0 to 3 are copied and 4 and 5 are cleared.
            m_aSize[i] = i < active->m_nDims ? active->m_aSize[i] : 0;
        }
        m_nPixelType = active->m_nDataType;
        return;
    }
    for (int i = 0; i < 6; ++i) {
        m_strLabel[i] = kDefaultLabels[i];
        m_strUnit[i] = kDefaultUnits[i];
        m_aSize[i] = kDefaultSizes[i];
    }
    m_nPixelType = ptByte;
}

void CDlgFileNew::DoDataExchange(CDataExchange* pDX)
{
    CSizedDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_FNEW_TYPE, m_typeList);
    // The exchange towards the controls can run more than once, and a second filling would double
    // the list.
    if (!pDX->m_bSaveAndValidate && m_typeList.GetCount() == 0) {
        for (const char* text : kTypeTexts)
            m_typeList.AddString(text);
    }
    DDX_Text(pDX, IDC_FNEW_NAME, m_strName);
    for (int a = 0; a < 4; ++a) {
        DDX_Text(pDX, kAxes[a].label, m_strLabel[a + 2]);
        DDX_Text(pDX, kAxes[a].unit, m_strUnit[a + 2]);
    }
    DDX_Text(pDX, IDC_FNEW_BITS, m_aSize[0]);
    DDX_Text(pDX, IDC_FNEW_CHANNELS, m_aSize[1]);
    for (int a = 0; a < 4; ++a)
        DDX_Text(pDX, kAxes[a].size, m_aSize[a + 2]);
    if (!pDX->m_bSaveAndValidate) {
        m_typeList.SetCurSel(m_nPixelType - 1);
        SetSpinRange(this, IDC_FNEW_BITS_SPIN, 2, 8);
        SetSpinRange(this, IDC_FNEW_CHANNELS_SPIN, 1, 1024);
        SetSpinRange(this, IDC_FNEW_SIZE2_SPIN, 1, 1024);
        // The first axis needs at least one element, while these three may go down to 0.
        for (int a = 1; a < 4; ++a)
            SetSpinRange(this, kAxes[a].spin, 0, 1024);
        // A proposal of other samples than bytes (the active document's) keeps its bits within
        // their type's range, and the field may be edited as the type allows, as after a choice.
        if (ProposedBits(m_nPixelType) != 8)
            ApplyBitsRule(false);
        return;
    }
    m_nPixelType = m_typeList.GetCurSel() + 1;
    // Checked last, when the members already hold the user's entries. PrepareEditCtrl comes before
    // Fail because Fail throws and ends the exchange; it marks the name as the field to return to,
    // and the dialog stays open.
    if (FindOpenDoc(m_strName)) {
        pDX->PrepareEditCtrl(IDC_FNEW_NAME);
        CString text = "Document " + m_strName + " already exists";
        AfxMessageBox(text, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void CDlgFileNew::OnSelEndOkDataType()
{
    m_nPixelType = m_typeList.GetCurSel() + 1;
    ApplyBitsRule(true);
}

void CDlgFileNew::ApplyBitsRule(bool showProposal)
{
    const int proposal = ProposedBits(m_nPixelType);
    // Without showProposal the bits taken from the source document stay in the field; only the
    // range and the editable state follow the type.
    if (showProposal)
        SetDlgItemInt(IDC_FNEW_BITS, static_cast<UINT>(proposal), FALSE);
    if (CWnd* bits = GetDlgItem(IDC_FNEW_BITS))
        bits->EnableWindow(BitsEditable(m_nPixelType));
    // The lower end is one more than half the width, so 16 bits give 9 to 16 and 32 give 17 to 32.
    // For boolean, 1 / 2 + 1 leaves only 1.
    SetSpinRange(this, IDC_FNEW_BITS_SPIN, proposal / 2 + 1, proposal);
}
