/*
 * Ties dialog controls to device parameters: a control here is both a window and a parameter
 * reference, and keeps the two in step. A parameter's notice arrives in CallBack, which refreshes
 * the control, in several classes through WM_APP so that the work happens on the window's thread.
 * User input takes the other way, from the control's notification handlers into the parameter's
 * SetValue or to the parent window. Both directions generally compare old and new first, so that a
 * change does not echo back and forth. Attach binds the parameter and then calls CallBack itself,
 * because the control must show the present state without waiting for a change.
 */
#include "ParRefControls.h"

#include "BString.h"
#include "VkRecording.h"
#include "VkWndUtils.h"
#include "mfc/CArray.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/format.h"
#include "win32/thread.h"

#include <cmath>
#include <cstring>

namespace
{

// Notices can come from a thread other than the window's; this test decides between working at
// once and handing the work over.
bool OnThreadOf(HWND window)
{
    return ::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId();
}

// The handle alone is not enough: IsWindow also rules out one whose window has been destroyed
// meanwhile.
bool HasWindow(const CWnd& wnd)
{
    return wnd.m_hWnd && ::IsWindow(wnd.m_hWnd);
}

// The work of reason on the window's thread: at once there, posted from any other.
template <class W> void Deliver(W& wnd, WPARAM reason)
{
    // A notice that comes before the window exists is dropped. Several controls therefore fetch
    // the state again when they get their window, in DDX_Control or PreSubclassWindow.
    if (!HasWindow(wnd))
        return;
    // Sent on the window's own thread, so the control is up to date when the call returns. From
    // another thread it is posted, so the notifying thread does not wait for the GUI. The lParam
    // stays 0, which CIpCtrlParRef::OnApp reads as "keep the selection".
    if (OnThreadOf(wnd.m_hWnd))
        wnd.SendMessage(WM_APP, reason, 0);
    else
        ::PostMessageA(wnd.m_hWnd, WM_APP, reason, 0);
}

} // namespace

// ---- CBtnParRef ----

BEGIN_MESSAGE_MAP(CBtnParRef, CxShadeButton)
ON_MESSAGE(WM_APP, &CBtnParRef::OnApp)
ON_CONTROL_REFLECT_EX(BN_CLICKED, &CBtnParRef::OnClicked)
END_MESSAGE_MAP()

CBtnParRef::CBtnParRef() = default;

CBtnParRef::CBtnParRef(CWnd* owner, CallBackMember member) : CBoolParamRef(owner, member)
{
}

CBtnParRef::~CBtnParRef()
{
    // Detached here, before the members and the window base that CallBack works on are destroyed.
    CBoolParamRef::Detach();
}

BOOL CBtnParRef::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CBoolParamRef::Attach(deviceIndex, paramId);
    // The refresh after it always redraws.
    m_nLastValue = !CBoolParamRef::GetValue();
    CallBack(DevCallbackCode::ParamInfoChanged);
    // The exchange in CallBack finds a difference whatever the value is, since 0 was stored as 1,
    // 1 as 0 and -1 as 0. It has to follow the info notice, whose refresh still sees that inverted
    // value.
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CBtnParRef::CallBack(UINT code)
{
    // A changed description only affects the enabled state and the icons, which Show takes from it
    // only when m_nFollowFlags is set.
    if (code == DevCallbackCode::ParamInfoChanged && m_nFollowFlags)
        Deliver(*this, code);
    if (code == DevCallbackCode::ParamValueChanged) {
        int value = CBoolParamRef::GetValue();
        // The exchange stores the new value and yields the old one in a single step, so two
        // notices with the same value cause one refresh.
        if (value != m_nLastValue.exchange(value))
            Deliver(*this, code);
    }
    // The base gets each notice, also those that needed no redraw.
    CBoolParamRef::CallBack(code);
}

LRESULT CBtnParRef::OnApp(WPARAM wParam, LPARAM)
{
    Show(static_cast<UINT>(wParam));
    return 0;
}

// Brings the window in line with m_nLastValue; a negative value means there is none to show. The
// code matters only with m_nFollowFlags set: then the enabled state and icons change on an info
// notice alone, otherwise the value by itself decides whether the button is enabled.
void CBtnParRef::Show(UINT code)
{
    const int last = m_nLastValue;
    if (!m_nFollowFlags) {
        EnableWindow(last >= 0);
    } else if (code == DevCallbackCode::ParamInfoChanged) {
        DEV_INFO* info = CBoolParamRef::GetInfo();
        EnableWindow(info && !(info->dwFlags & DevFlagDisabled) && last >= 0);
        if (info && info->nKind == DevKindEnum) {
            auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
            // Two icons are handed over, entries 0 and 1, so the enumeration must have at least
            // two values.
            if (e->phIcons && e->nCount > 1)
                SetIconHandle(e->phIcons[0], 0x300, FALSE, e->phIcons[1]);
        }
    }
    // The complement turns a negative value into a valid check state: -1 becomes 0 and -2 becomes
    // 1.
    CxShadeButton::SetCheck(last >= 0 ? last : ~last);
    Invalidate();
}

// Works out the value the click asks for, writes it, shows what the parameter then holds and
// records the action.
BOOL CBtnParRef::OnClicked()
{
    const DWORD style = GetStyle();
    // With both low style bits set, as in BS_AUTOCHECKBOX, the button has already toggled itself
    // and its check is the new value. Otherwise the new value is the opposite of the last one, and
    // a negative last value gives 0.
    int value = (style & 0x3) == 0x3 ? CxShadeButton::GetCheck() : !m_nLastValue;
    CBoolParamRef::SetValue(value);
    // Read back rather than assumed, so the button shows the parameter's value even if it did not
    // take the requested one.
    m_nLastValue = CBoolParamRef::GetValue();
    Show(DevCallbackCode::ParamValueChanged);
    WriteScript();
    // FALSE from a reflected handler lets the parent window receive the click as well.
    return FALSE;
}

// Records the click in one of three ways, in this order: the control's own script template, the
// parameter's record if its description has a sink, or a macro line that selects the button by its
// window path. Returns FALSE when nothing was recorded.
BOOL CBtnParRef::WriteScript()
{
    if (!lw::IsRecording())
        return FALSE;
    const int value = m_nLastValue;
    if (m_pszScript) {
        // The value's text goes into the template if there is one. With the texts "Off" and "On",
        // value 1 gives "On"; a value outside the list is written as its number.
        CString text;
        if (m_pValueTexts && value >= 0 && value < m_pValueTexts->GetSize())
            text = m_pValueTexts->GetAt(value);
        else
            text.Format("%d", value);
        CBString statement =
            lw::StatementFromTemplate(CBString(m_pszScript), CBString(static_cast<const char*>(text)));
        return lw::RecordStatement(CBString(u"%ms\r", statement));
    }
    DEV_INFO* info = CBoolParamRef::GetInfo();
    if (info && info->pSink)
        return Record() == 0;
    CString path;
    if (!RecorderWndToPath(this, path))
        return FALSE;
    return lw::RecordStatement(CBString(lw::Format("\tMacro.Run \"Window.%s\",\"Select\",\"\"\r",
                                                   static_cast<const char*>(lw::MacroQuote(path)))
                                            .c_str()));
}

void DDX_Control(CDataExchange* pDX, int id, CBtnParRef& button)
{
    // DDX_Control runs on every data exchange, but the window is attached only the first time, so
    // the refresh is needed only then.
    const bool first = !button.m_hWnd;
    ::DDX_Control(pDX, id, static_cast<CWnd&>(button));
    // Makes up for notices dropped while there was no window. The info code is used because it
    // makes Show set the enabled state and icons too.
    if (first && button.m_hWnd)
        button.SendMessage(WM_APP, DevCallbackCode::ParamInfoChanged, 0);
}

// ---- CComboParRefLong ----

BEGIN_MESSAGE_MAP(CComboParRefLong, CLwComboBox)
ON_MESSAGE(WM_APP, &CComboParRefLong::OnApp)
ON_CONTROL_REFLECT(CBN_SELENDOK, &CComboParRefLong::OnSelEndOk)
END_MESSAGE_MAP()

CComboParRefLong::CComboParRefLong() = default;

CComboParRefLong::CComboParRefLong(CWnd* owner, CallBackMember member) : CLongParamRef(owner, member)
{
}

CComboParRefLong::~CComboParRefLong()
{
    CLongParamRef::Detach();
}

BOOL CComboParRefLong::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CLongParamRef::Attach(deviceIndex, paramId);
    // The description comes first because it builds the list in which the value notice then looks
    // for its entry.
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

// Rebuilds m_texts and m_values from the description, then fills the box from them. The two run in
// parallel, and OnSelEndOk relies on the box's index being the index into m_values. A parameter
// that is neither a range nor an enumeration leaves both empty.
void CComboParRefLong::Init()
{
    m_texts.clear();
    m_values.clear();
    DEV_INFO* info = CLongParamRef::GetInfo();
    if (info && info->nKind == DevKindRange) {
        auto* r = reinterpret_cast<DEV_INFO_LONG_RANGE*>(info);
        // An increment of 0 counts as 1, which avoids a division by zero.
        const int64_t step = r->lIncrement ? r->lIncrement : 1;
        // Computed in 64 bits, as the span of two LONG values can exceed a LONG. Limits 0 and 10
        // with step 4 give 10 / 4 + 1 = 3 entries: 0, 4 and 8.
        const int64_t count = (static_cast<int64_t>(r->lHigher) - r->lLower) / step + 1;
        // The cap of 10000 entries keeps a very wide range from flooding the box; values beyond it
        // are not in the list.
        for (int64_t i = 0; i < count && i < 10000; ++i) {
            const LONG value = static_cast<LONG>(r->lLower + i * step);
            CString text;
            // With a format the entry shows the converted number: value 5 with offset 1 and gain
            // 0.5 appears as (5 + 1) * 0.5 = 3. m_values still holds the raw 5, which is what gets
            // written.
            if (info->pwszFormat)
                text = lw::Format(
                           std::string(info->pwszFormat, info->pwszFormat + wcslen(info->pwszFormat)).c_str(),
                           (value + info->dOffset) * info->dGain)
                           .c_str();
            else
                text.Format("%d", static_cast<int>(value));
            m_texts.push_back(text);
            m_values.push_back(value);
        }
    } else if (info && info->nKind == DevKindEnum) {
        auto* e = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info);
        for (int i = 0; i < e->nCount; ++i) {
            // A missing text table gives empty entries, while the value table must be present.
            m_texts.push_back(CString(e->ppszTexts ? e->ppszTexts[i] : ""));
            m_values.push_back(e->plValues[i]);
        }
    }
    if (HasWindow(*this)) {
        // These pointers refer to the strings in m_texts, which must not change until the box has
        // been filled.
        std::vector<const char*> texts;
        std::vector<int> data;
        for (size_t i = 0; i < m_texts.size(); ++i) {
            texts.push_back(m_texts[i]);
            data.push_back(static_cast<int>(m_values[i]));
        }
        CLwComboBox::Init(texts.data(), static_cast<int>(texts.size()), data.data(), 0);
        SelectDeviceValue();
        if (m_bFollowFlags)
            EnableWindow(!(info && (info->dwFlags & DevFlagDisabled)));
    }
}

// Selects the first entry with the parameter's value. When no entry has it, the index stays -1,
// which stands for no selection in a combo box.
void CComboParRefLong::SelectDeviceValue()
{
    const LONG value = CLongParamRef::GetValue();
    int found = -1;
    for (size_t i = 0; i < m_values.size() && found < 0; ++i)
        if (m_values[i] == value)
            found = static_cast<int>(i);
    CLwComboBox::SetCurSel(found);
}

void CComboParRefLong::CallBack(UINT code)
{
    if (code == DevCallbackCode::ParamInfoChanged) {
        // On the window's thread the list is rebuilt at once. Elsewhere the request goes through
        // WM_APP, where 1 asks OnApp for a rebuild and 0 for a new selection only; these are not
        // the notice codes that CBtnParRef sends.
        if (HasWindow(*this) && OnThreadOf(m_hWnd))
            Init();
        else
            Deliver(*this, 1);
    } else if (code == DevCallbackCode::ParamValueChanged && HasWindow(*this)) {
        const LONG value = CLongParamRef::GetValue();
        // With nothing selected, the item data says nothing about the value shown, so the missing
        // selection is tested separately.
        if (static_cast<LONG>(GetCurData()) != value || CLwComboBox::GetCurSel() < 0)
            Deliver(*this, 0);
    }
    CLongParamRef::CallBack(code);
}

LRESULT CComboParRefLong::OnApp(WPARAM wParam, LPARAM)
{
    if (wParam)
        Init();
    else
        SelectDeviceValue();
    return 0;
}

// Writes the chosen value first and informs the owner afterwards, so the owner's handler already
// reads the new value.
void CComboParRefLong::OnSelEndOk()
{
    // Remembers how much was recorded before the owner is told; -1 means that no recording is
    // running.
    const LONG before = lw::IsRecording() ? lw::RecorderLineCount() : -1;
    const int index = CComboBox::GetCurSel();
    CLwComboBox::SetCurSel(index);
    if (index >= 0 && static_cast<size_t>(index) < m_values.size())
        CLongParamRef::SetValue(m_values[index]);
    CWnd* owner = GetOwner() ? GetOwner() : GetParent();
    if (owner)
        owner->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()), 0);
    // If the owner's handler recorded a statement of its own, the count has moved and the box adds
    // none, so one choice is not recorded twice.
    if (before != -1 && lw::RecorderLineCount() == before)
        WriteScript();
}

bool CComboParRefLong::WriteScript()
{
    DEV_INFO* info = CLongParamRef::GetInfo();
    // A script set on the control takes precedence over the parameter's own record.
    if (!m_pScript && info && info->pSink) {
        Record();
        return true;
    }
    return CLwComboBox::WriteScript();
}

// Applies the disabled flag of a parameter that was attached before the window existed; the list
// itself is filled by DDX_Control.
void CComboParRefLong::PreSubclassWindow()
{
    CLwComboBox::PreSubclassWindow();
    DEV_INFO* info = CLongParamRef::GetInfo();
    if (m_bFollowFlags && info)
        EnableWindow(!(info->dwFlags & DevFlagDisabled));
}

void DDX_Control(CDataExchange* pDX, int id, CComboParRefLong& combo)
{
    const bool first = !combo.m_hWnd;
    ::DDX_Control(pDX, id, static_cast<CLwComboBox&>(combo));
    if (first)
        combo.Init();
}

// ---- Numeric edits ----

namespace
{
// Keeps ASCII characters and replaces each other one by "?", so a unit with a micro sign loses it.
// A null pointer gives an empty string.
CString Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text < 0x80 ? *text : '?');
    return CString(out.c_str());
}

// Range, and with flag 0x100 unit, conversion and format, from the description.
void TakeDescription(CLogScrollEdit& edit, DEV_INFO* info, double lower, double higher, double step)
{
    // A step of 0 is replaced by 1, so the edit does not get a step that changes nothing.
    edit.SetRange_(lower, higher, step != 0 ? step : 1.0);
    if (edit.GetFlags() & 0x100) {
        if (info->pwszUnit)
            edit.SetUnit(Narrow(info->pwszUnit));
        edit.SetConversion(info->dGain, info->dOffset);
        if (info->pwszFormat)
            edit.SetFormat(Narrow(info->pwszFormat), 1, 1);
    }
    if (edit.m_hWnd && ::IsWindow(edit.m_hWnd))
        edit.Invalidate();
}
} // namespace

CEditParRefLong::CEditParRefLong() = default;
CEditParRefLong::CEditParRefLong(CWnd* owner, CallBackMember member) : CLongRangeParamRef(owner, member)
{
}
CEditParRefLong::~CEditParRefLong()
{
    CLongRangeParamRef::Detach();
}

void CEditParRefLong::CallBack(UINT code)
{
    // The range is set before the value below, so the value meets the limits it belongs to.
    if (code == DevCallbackCode::ParamInfoChanged)
        if (DEV_INFO_LONG_RANGE* info = CLongRangeParamRef::GetInfo())
            TakeDescription(*this, info, info->lLower, info->lHigher, info->lIncrement);
    if (code == DevCallbackCode::ParamInfoChanged || code == DevCallbackCode::ParamValueChanged) {
        const double value = CLongRangeParamRef::GetValue();
        // An equal value is left alone, so the notice that follows the user's own input does not
        // rewrite the edit.
        if (value != CLogScrollEdit::GetValue())
            CLogScrollEdit::SetValue(value, TRUE);
    }
    CLongRangeParamRef::CallBack(code);
}

// Takes the edit's value to the parameter. An unchanged value ends here, without a notice to the
// parent.
void CEditParRefLong::NotifyParent()
{
    // The edit works in doubles, the parameter in whole numbers: 2.6 becomes 3, and halves go away
    // from zero, so -2.5 becomes -3.
    const LONG typed = static_cast<LONG>(std::lround(CLogScrollEdit::GetValue()));
    if (typed == CLongRangeParamRef::GetValue())
        return;
    // With flag 0x200 the parameter is left untouched and only the parent hears of the input;
    // writing it is then the parent's task.
    if (GetFlags() & 0x200) {
        CLogScrollEdit::NotifyParent();
        return;
    }
    // Flag 0x8 goes straight to the plain long reference and so leaves out what the range class
    // does when setting.
    if (GetFlags() & 0x8)
        CLongParamRef::SetValue(typed);
    else
        CLongRangeParamRef::SetValue(typed);
    // The parent is notified only when no callback member is set.
    if (!m_pfnCallBack)
        CLogScrollEdit::NotifyParent();
}

bool CEditParRefLong::WriteScript()
{
    DEV_INFO* info = CLongRangeParamRef::GetInfo();
    if (!m_pScript && info && info->pSink) {
        Record();
        return true;
    }
    return CLogScrollEdit::WriteScript();
}

CEditParRefDouble::CEditParRefDouble() = default;
CEditParRefDouble::CEditParRefDouble(CWnd* owner, CallBackMember member) : CDoubleRangeParamRef(owner, member)
{
}
CEditParRefDouble::~CEditParRefDouble()
{
    CDoubleRangeParamRef::Detach();
}

BOOL CEditParRefDouble::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CDoubleRangeParamRef::Attach(deviceIndex, paramId);
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CEditParRefDouble::CallBack(UINT code)
{
    if (code == DevCallbackCode::ParamInfoChanged)
        if (DEV_INFO_DOUBLE_RANGE* info = CDoubleRangeParamRef::GetInfo())
            TakeDescription(*this, info, info->dLower, info->dHigher, info->dIncrement);
    if (code == DevCallbackCode::ParamInfoChanged || code == DevCallbackCode::ParamValueChanged) {
        const double value = CDoubleRangeParamRef::GetValue();
        if (value != CLogScrollEdit::GetValue())
            CLogScrollEdit::SetValue(value, TRUE);
    }
    CDoubleRangeParamRef::CallBack(code);
}

void CEditParRefDouble::NotifyParent()
{
    const double typed = CLogScrollEdit::GetValue();
    // Compared without rounding, so even the smallest change reaches the parameter.
    if (typed == CDoubleRangeParamRef::GetValue())
        return;
    if (GetFlags() & 0x200) {
        CLogScrollEdit::NotifyParent();
        return;
    }
    CDoubleRangeParamRef::SetValue(typed);
    if (!m_pfnCallBack)
        CLogScrollEdit::NotifyParent();
}

bool CEditParRefDouble::WriteScript()
{
    DEV_INFO* info = CDoubleRangeParamRef::GetInfo();
    if (!m_pScript && info && info->pSink) {
        Record();
        return true;
    }
    return CLogScrollEdit::WriteScript();
}

// ---- CEditParRefSzString ----

BEGIN_MESSAGE_MAP(CEditParRefSzString, CEdit)
ON_MESSAGE(WM_APP, &CEditParRefSzString::OnApp)
ON_CONTROL_REFLECT(EN_UPDATE, &CEditParRefSzString::OnUpdate)
ON_CONTROL_REFLECT(EN_KILLFOCUS, &CEditParRefSzString::OnKillFocus)
END_MESSAGE_MAP()

CEditParRefSzString::CEditParRefSzString(CWnd* owner, CallBackMember member)
    : CSzStringParamRef(owner, member)
{
}

CEditParRefSzString::~CEditParRefSzString()
{
    CSzStringParamRef::Detach();
}

BOOL CEditParRefSzString::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CSzStringParamRef::Attach(deviceIndex, paramId);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CEditParRefSzString::CallBack(UINT code)
{
    // Refreshes on any code; whether the text really differs is tested in OnApp, on the window's
    // thread.
    Deliver(*this, 0);
    CSzStringParamRef::CallBack(code);
}

LRESULT CEditParRefSzString::OnApp(WPARAM, LPARAM)
{
    CString text = CSzStringParamRef::GetValue();
    CString shown;
    GetWindowText(shown);
    // Equal text is not set again, since that would reset the caret while the user types.
    if (shown != text) {
        // Setting the text can raise EN_UPDATE. The flag keeps OnUpdate from taking a line break
        // in the parameter's own text for the user's Enter.
        m_bRefreshing = true;
        SetWindowText(text);
        m_bRefreshing = false;
    }
    return 0;
}

void CEditParRefSzString::PreSubclassWindow()
{
    CEdit::PreSubclassWindow();
    // Posted, not sent: MFC calls this before its own window procedure is in place, so a message
    // sent now would not reach OnApp.
    if (m_hWnd)
        PostMessage(WM_APP, 0, 0);
}

// Writes the text to the parameter, but never from a read-only or disabled edit. Both Enter and
// loss of focus lead here; the comparison at the end keeps the second from writing the same text
// again.
void CEditParRefSzString::Commit()
{
    const DWORD style = GetStyle();
    if ((style & ES_READONLY) || !IsWindowEnabled())
        return;
    CString text;
    GetWindowText(text);
    // A single-line edit drops the line break that triggered the commit, so "abc\r\n" is written
    // as "abc"; a multi-line edit keeps its breaks.
    if (!(style & ES_MULTILINE)) {
        text.Remove('\r');
        text.Remove('\n');
    }
    if (text != CSzStringParamRef::GetValue())
        CSzStringParamRef::SetValue(text);
}

void CEditParRefSzString::OnUpdate()
{
    if (m_bRefreshing || (GetStyle() & ES_READONLY) || !IsWindowEnabled())
        return;
    CString text;
    GetWindowText(text);
    // A carriage return in the text is the sign to commit. In a multi-line edit that already
    // contains one, every update commits.
    if (text.Find('\r') >= 0)
        Commit();
}

void CEditParRefSzString::OnKillFocus()
{
    Commit();
}

// ---- CEditParRefScaled ----

CEditParRefScaled::CEditParRefScaled(double fixedScale) : CScaledParamRef(fixedScale, 0.0)
{
}

CEditParRefScaled::CEditParRefScaled(CWnd* owner, CallBackMember member, double fixedScale)
    : CScaledParamRef(owner, member, fixedScale, 0.0)
{
}

CEditParRefScaled::~CEditParRefScaled()
{
    CScaledParamRef::Detach();
}

BOOL CEditParRefScaled::Attach(int deviceIndex, UINT valueId, UINT scaleId, UINT offsetId)
{
    BOOL ok = CScaledParamRef::Attach(deviceIndex, valueId, scaleId, offsetId);
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CEditParRefScaled::SetFixedScale(double v)
{
    CScaledParamRef::SetFixedScale(v);
    // The parameter itself has not changed, so no notice will come; the conversion has to be
    // renewed here.
    Convert();
}

void CEditParRefScaled::SetFixedOffset(double v)
{
    CScaledParamRef::SetFixedOffset(v);
    Convert();
}

// Derives the edit's conversion from the scale and offset parameters and the fixed ones; a scale
// of 0 counts as 1. With scale 0.5, fixed scale 0.001, offset 2 and fixed offset 1, the gain is
// 500 and the offset (2 + 1) * 500 = 1500.
void CEditParRefScaled::Convert()
{
    const double fixed = m_dFixedScale != 0 ? m_dFixedScale : 1.0;
    const double s = Scale();
    const double gain = s != 0 ? s / fixed : 1.0 / fixed;
    const double offset = (Offset() + m_dFixedOffset) * gain;
    if (gain != GetCGain() || offset != GetCOffset())
        SetConversion(gain, offset);
}

void CEditParRefScaled::CallBack(UINT code)
{
    if (code == DevCallbackCode::ParamInfoChanged)
        if (DEV_INFO_LONG_RANGE* info = CLongRangeParamRef::GetInfo())
            TakeDescription(*this, info, info->lLower, info->lHigher, info->lIncrement);
    if (code == DevCallbackCode::ParamInfoChanged || code == DevCallbackCode::ParamValueChanged) {
        // Must follow TakeDescription, which with flag 0x100 sets the description's own
        // conversion; this one replaces it. It also runs on value notices, as the scale or offset
        // may have moved.
        Convert();
        const double value = CLongRangeParamRef::GetValue();
        if (value != CLogScrollEdit::GetValue())
            CLogScrollEdit::SetValue(value, TRUE);
    }
    CLongRangeParamRef::CallBack(code);
}

void CEditParRefScaled::NotifyParent()
{
    const LONG typed = static_cast<LONG>(std::lround(CLogScrollEdit::GetValue()));
    const LONG device = CLongRangeParamRef::GetValue();
    if (typed == device)
        return;
    if (GetFlags() & 0x200) {
        CLogScrollEdit::NotifyParent();
        return;
    }
    if (GetFlags() & 0x8)
        static_cast<CLongRangeParamRef&>(*this).CLongParamRef::SetValue(typed);
    else
        CLongRangeParamRef::SetValue(typed);
    // The parameter may hold something other than what was typed; the edit then shows the value
    // actually in force.
    const LONG now = CLongRangeParamRef::GetValue();
    if (now != typed)
        CLogScrollEdit::SetValue(now, TRUE);
}

// ---- CEditParRefLongEnum ----

BEGIN_MESSAGE_MAP(CEditParRefLongEnum, CEdit)
ON_MESSAGE(WM_APP, &CEditParRefLongEnum::OnApp)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CEditParRefLongEnum::CEditParRefLongEnum() : m_hBrush(static_cast<HBRUSH>(::GetStockObject(LTGRAY_BRUSH)))
{
}

CEditParRefLongEnum::~CEditParRefLongEnum()
{
    // Only a brush taken over by UseBrush is deleted below; the stock brush from the constructor
    // is not owned.
    CLongEnumParamRef::Detach();
    if (m_bOwnBrush && m_hBrush)
        ::DeleteObject(m_hBrush);
}

BOOL CEditParRefLongEnum::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CLongEnumParamRef::Attach(deviceIndex, paramId);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

// Takes ownership of the brush and deletes the one owned before. Callers must pass a newly made
// brush: the current one passed again would be deleted and then kept. Null leaves the present
// brush in place.
void CEditParRefLongEnum::UseBrush(HBRUSH brush)
{
    if (!brush)
        return;
    if (m_bOwnBrush && m_hBrush)
        ::DeleteObject(m_hBrush);
    m_hBrush = brush;
    m_bOwnBrush = true;
    if (HasWindow(*this))
        Invalidate();
}

void CEditParRefLongEnum::SetBkBrush(CBrush& brush)
{
    LOGBRUSH logBrush{};
    // A copy is made from the description, so the caller's CBrush stays the caller's to delete.
    if (brush.GetLogBrush(&logBrush))
        UseBrush(::CreateBrushIndirect(&logBrush));
}

void CEditParRefLongEnum::SetBkColor(COLORREF color)
{
    UseBrush(::CreateSolidBrush(color));
}

void CEditParRefLongEnum::CallBack(UINT code)
{
    if (code == DevCallbackCode::ParamValueChanged)
        Deliver(*this, code);
    CLongEnumParamRef::CallBack(code);
}

LRESULT CEditParRefLongEnum::OnApp(WPARAM, LPARAM)
{
    const LONG value = CLongEnumParamRef::GetValue();
    // A value that is not in the enumeration leaves the previous text standing, but OnValueShown
    // is called in either case.
    if (CLongEnumParamRef::ValueToIndex(value) >= 0)
        SetWindowText(GetString());
    OnValueShown();
    return 0;
}

HBRUSH CEditParRefLongEnum::CtlColor(CDC* dc, UINT)
{
    // Transparent text lets the brush returned here show behind the characters.
    if (dc)
        dc->SetBkMode(TRANSPARENT);
    return m_hBrush;
}

void DDX_Control(CDataExchange* pDX, int id, CEditParRefLongEnum& edit)
{
    ::DDX_Control(pDX, id, static_cast<CWnd&>(edit));
    // Refreshes on every pass that loads the dialog, not just the first, and leaves the text alone
    // when the dialog is being saved.
    if (!pDX->m_bSaveAndValidate && edit.m_hWnd)
        edit.SendMessage(WM_APP, DevCallbackCode::ParamValueChanged, 0);
}

// ---- CComboParRefSzString ----

BEGIN_MESSAGE_MAP(CComboParRefSzString, CComboBox)
ON_MESSAGE(WM_APP, &CComboParRefSzString::OnApp)
ON_CONTROL_REFLECT(CBN_SELENDOK, &CComboParRefSzString::OnSelEndOk)
ON_CONTROL_REFLECT(CBN_EDITUPDATE, &CComboParRefSzString::OnEditUpdate)
ON_CONTROL_REFLECT(CBN_KILLFOCUS, &CComboParRefSzString::OnKillFocus)
END_MESSAGE_MAP()

CComboParRefSzString::CComboParRefSzString(CWnd* owner, CallBackMember member)
    : CSzStringParamRef(owner, member)
{
}

CComboParRefSzString::~CComboParRefSzString()
{
    CSzStringParamRef::Detach();
}

BOOL CComboParRefSzString::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CSzStringParamRef::Attach(deviceIndex, paramId);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CComboParRefSzString::CallBack(UINT code)
{
    Deliver(*this, 0);
    CSzStringParamRef::CallBack(code);
}

LRESULT CComboParRefSzString::OnApp(WPARAM, LPARAM)
{
    Refresh();
    return 0;
}

// Selects the parameter's text in the list. A text not yet there is added, so the list grows with
// each new value.
void CComboParRefSzString::Refresh()
{
    const CString text = CSzStringParamRef::GetValue();
    int index = FindStringExact(-1, text);
    if (index < 0)
        index = AddString(text);
    SetCurSel(index);
    // A start of -1 removes the highlight that selecting an entry puts on the edit field.
    SetEditSel(-1, 0);
    // The field now shows the parameter's text, so leaving the box must not commit it as typed
    // input.
    m_bEdited = FALSE;
}

// Writes and records only a real change; choosing the current value again does neither.
void CComboParRefSzString::Commit(const CString& text)
{
    if (text == CSzStringParamRef::GetValue())
        return;
    CSzStringParamRef::SetValue(text);
    WriteScript();
}

void CComboParRefSzString::OnSelEndOk()
{
    const int index = GetCurSel();
    CString text;
    // The text comes from the list because the edit field may still hold the old one when this
    // notification arrives.
    if (index >= 0)
        GetLBText(index, text);
    else
        GetWindowText(text);
    Commit(text);
}

void CComboParRefSzString::OnEditUpdate()
{
    m_bEdited = TRUE;
    CString text;
    GetWindowText(text);
    // Either line-break character counts as Enter; both are removed before the text is written.
    if (text.Find('\r') >= 0 || text.Find('\n') >= 0) {
        text.Remove('\r');
        text.Remove('\n');
        Commit(text);
        m_bEdited = FALSE;
    }
}

void CComboParRefSzString::OnKillFocus()
{
    // Only typed text is committed on leaving; a choice from the list was already written in
    // OnSelEndOk.
    if (!m_bEdited)
        return;
    CString text;
    GetWindowText(text);
    Commit(text);
    m_bEdited = FALSE;
}

bool CComboParRefSzString::WriteScript()
{
    DEV_INFO* info = CSzStringParamRef::GetInfo();
    if (!info || !info->pSink || !lw::IsRecording())
        return false;
    Record();
    return true;
}

// ---- CEditParRefVarScaled ----

CEditParRefVarScaled::CEditParRefVarScaled(double fixedScale, double fixedOffset)
    : CScaledVarParamRef(fixedScale, fixedOffset)
{
}

CEditParRefVarScaled::CEditParRefVarScaled(CWnd* owner, CallBackMember member, double fixedScale,
                                           double fixedOffset)
    : CScaledVarParamRef(owner, member, fixedScale, fixedOffset)
{
}

CEditParRefVarScaled::~CEditParRefVarScaled()
{
    CScaledVarParamRef::Detach();
}

BOOL CEditParRefVarScaled::Attach(int deviceIndex, UINT valueId, UINT scaleId)
{
    BOOL ok = CScaledVarParamRef::Attach(deviceIndex, valueId, scaleId);
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CEditParRefVarScaled::SetFixedScale(double v)
{
    CScaledVarParamRef::SetFixedScale(v);
    Convert();
}

void CEditParRefVarScaled::SetFixedOffset(double v)
{
    CScaledVarParamRef::SetFixedOffset(v);
    Convert();
}

bool CEditParRefVarScaled::IsEnum()
{
    DEV_INFO* info = CVarValueParamRef::GetInfo();
    return info && info->nKind == DevKindEnum;
}

// The gain is the scale over the fixed scale, with 0 counting as 1 for each: scale 2 and fixed
// scale 4 give 0.5. The fixed offset goes in as it is, not multiplied by the gain as in
// CEditParRefScaled.
void CEditParRefVarScaled::Convert()
{
    const double fixed = m_dFixedScale != 0 ? m_dFixedScale : 1.0;
    const double k = Scale();
    const double gain = k != 0 ? k / fixed : 1.0 / fixed;
    if (gain != GetCGain() || m_dFixedOffset != GetCOffset())
        SetConversion(gain, m_dFixedOffset);
}

// For an enumeration the edit holds the index of the value, not the value; CValue2Value and
// Value2CValue translate between that index and the number on display. For a range it holds the
// value itself.
void CEditParRefVarScaled::CallBack(UINT code)
{
    DEV_INFO* info = CVarValueParamRef::GetInfo();
    if (code == DevCallbackCode::ParamInfoChanged && info) {
        if (info->nKind == DevKindEnum) {
            const int count = reinterpret_cast<DEV_INFO_LONG_ENUM*>(info)->nCount;
            // Four values give the range 0 to 3 in steps of 1; an empty enumeration gives 0 to 0.
            SetRange_(0, count > 0 ? count - 1 : 0, 1);
        } else if (info->nKind == DevKindRange && info->nType == DevTypeDouble) {
            // Kind and type must both match before the cast, as the long and double descriptions
            // are different structures.
            auto* r = reinterpret_cast<DEV_INFO_DOUBLE_RANGE*>(info);
            SetRange_(r->dLower, r->dHigher, r->dIncrement != 0 ? r->dIncrement : 1.0);
        } else if (info->nKind == DevKindRange) {
            auto* r = reinterpret_cast<DEV_INFO_LONG_RANGE*>(info);
            SetRange_(r->lLower, r->lHigher, r->lIncrement ? r->lIncrement : 1);
        }
    }
    if (code == DevCallbackCode::ParamInfoChanged || code == DevCallbackCode::ParamValueChanged) {
        Convert();
        int index = -1;
        const double value = CScaledVarParamRef::GetValue();
        // CheckValue delivers the index through its second argument; the comma expression then
        // takes that index as the number to show.
        const double shown = IsEnum() ? (CVarValueParamRef::CheckValue(value, &index), index) : value;
        if (shown != CLogScrollEdit::GetValue())
            CLogScrollEdit::SetValue(shown, TRUE);
    }
    CVarValueParamRef::CallBack(code);
}

double CEditParRefVarScaled::CValue2Value(double shown)
{
    DEV_INFO* info = CVarValueParamRef::GetInfo();
    if (!info)
        return 0.0;
    if (info->nKind == DevKindRange)
        return CLogScrollEdit::CValue2Value(shown);
    if (info->nKind != DevKindEnum)
        return 0.0;
    // The index of the value nearest to shown / gain.
    const double gain = GetCGain() != 0 ? GetCGain() : 1.0;
    int index = 0;
    // With the values 10, 20 and 50 and gain 0.5, an input of 9 becomes 18, the nearest value is
    // 20, and the result is index 1.
    CVarValueParamRef::CheckValue(shown / gain, &index);
    return index;
}

double CEditParRefVarScaled::Value2CValue(double value)
{
    DEV_INFO* info = CVarValueParamRef::GetInfo();
    if (!info)
        return 0.0;
    if (info->nKind == DevKindRange)
        return CLogScrollEdit::Value2CValue(value);
    if (info->nKind != DevKindEnum)
        return 0.0;
    // The way back: index 1 of the values 10, 20 and 50 with gain 0.5 is shown as 20 * 0.5 = 10.
    return CVarValueParamRef::GetValueFromIndex(static_cast<int>(std::lround(value))) * GetCGain();
}

void CEditParRefVarScaled::NotifyParent()
{
    double typed = CLogScrollEdit::GetValue();
    // The index is turned into its value first, since the comparison and SetValue below work with
    // values.
    if (IsEnum())
        typed = CVarValueParamRef::GetValueFromIndex(static_cast<int>(std::lround(typed)));
    if (typed == CScaledVarParamRef::GetValue())
        return;
    if (GetFlags() & 0x200) {
        CLogScrollEdit::NotifyParent();
        return;
    }
    CScaledVarParamRef::SetValue(typed);
}

// ---- CRadioParRefLong ----

CRadioParRefLong::CRadioParRefLong() = default;

CRadioParRefLong::CRadioParRefLong(CWnd* owner, CallBackMember member) : CLongEnumParamRef(owner, member)
{
}

CRadioParRefLong::~CRadioParRefLong()
{
    CLongEnumParamRef::Detach();
}

BOOL CRadioParRefLong::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CLongEnumParamRef::Attach(deviceIndex, paramId);
    CallBack(DevCallbackCode::ParamInfoChanged);
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CRadioParRefLong::FollowFlags()
{
    DEV_INFO_LONG_ENUM* info = CLongEnumParamRef::GetInfo();
    if (!info || !HasWindow(*this))
        return;
    const bool enabled = !(info->dwFlags & DevFlagDisabled);
    for (int i = 0; i < CRadioButton::GetCount(); ++i) {
        HWND button = ButtonWindow(i);
        // A button is usable only if the enumeration has an entry for it: with two entries in a
        // group of four, buttons 0 and 1 are enabled and 2 and 3 are not.
        const bool on = enabled && (i == 0 ? info->nCount > 0 : i < info->nCount);
        if (button && (::IsWindowEnabled(button) != FALSE) != on)
            ::EnableWindow(button, on);
    }
}

void CRadioParRefLong::CallBack(UINT code)
{
    // EnableWindow goes to the window's thread by itself.
    if (code == DevCallbackCode::ParamInfoChanged && m_bFollowFlags && HasWindow(*this))
        FollowFlags();
    if (code == DevCallbackCode::ParamValueChanged) {
        const int index = ValueToIndex(CLongEnumParamRef::GetValue());
        // Sync writes the user's choice to the parameter; a notice that follows finds the indexes
        // equal and goes no further.
        if (index != GetCurIndex())
            SetCurIndex(index);
    }
    CLongEnumParamRef::CallBack(code);
}

void CRadioParRefLong::Sync()
{
    CRadioButton::Sync();
    const int index = GetCurIndex();
    // Without a selection or an attached parameter there is nothing to write.
    if (index < 0 || !CLongEnumParamRef::IsAttached())
        return;
    const LONG value = IndexToValue(index);
    if (value != CLongEnumParamRef::GetValue())
        CLongEnumParamRef::SetValue(value);
}

bool CRadioParRefLong::WriteScript()
{
    DEV_INFO* info = CLongEnumParamRef::CParamRef::GetInfo();
    if (!m_pScript && info && info->pSink) {
        Record();
        return true;
    }
    return CRadioButton::WriteScript();
}

void DDX_Control(CDataExchange* pDX, int id, CRadioParRefLong& group)
{
    const bool first = !group.m_hWnd;
    group.CRadioButton::DDX_Control(pDX, id);
    if (first && group.m_hWnd) {
        const int index = group.ValueToIndex(group.CLongEnumParamRef::GetValue());
        // A value outside the enumeration leaves the group's selection as it stands.
        if (index >= 0)
            group.SetCurIndex(index);
        group.SendMessage(WM_APP, 0, 0);
    }
}

// ---- CIpCtrlParRef ----

BEGIN_MESSAGE_MAP(CIpCtrlParRef, CEdit)
ON_MESSAGE(WM_APP, &CIpCtrlParRef::OnApp)
ON_WM_CHAR()
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CIpCtrlParRef::CIpCtrlParRef() = default;

CIpCtrlParRef::~CIpCtrlParRef()
{
    CLongRangeParamRef::Detach();
}

BOOL CIpCtrlParRef::Attach(int deviceIndex, UINT paramId)
{
    BOOL ok = CParamRef::Attach(deviceIndex, paramId);
    CParamRef::GetInfo();
    CallBack(DevCallbackCode::ParamValueChanged);
    return ok;
}

void CIpCtrlParRef::SetAddress(BYTE a, BYTE b, BYTE c, BYTE d)
{
    // The first octet takes the highest byte: 192, 168, 0, 1 gives 0xC0A80001.
    SetAddress(static_cast<DWORD>(a) << 24 | static_cast<DWORD>(b) << 16 | static_cast<DWORD>(c) << 8 | d);
}

// Changes what the control holds and shows, but does not write the parameter. Typing does not
// write it either: the parent is notified and can fetch the address with GetAddress.
void CIpCtrlParRef::SetAddress(DWORD address)
{
    m_dwAddress = address;
    Sync();
}

BOOL CIpCtrlParRef::GetAddress(BYTE& a, BYTE& b, BYTE& c, BYTE& d) const
{
    const DWORD address = m_dwAddress;
    a = static_cast<BYTE>(address >> 24);
    b = static_cast<BYTE>(address >> 16);
    c = static_cast<BYTE>(address >> 8);
    d = static_cast<BYTE>(address);
    return address != 0;
}

BOOL CIpCtrlParRef::GetAddress(DWORD& address) const
{
    address = m_dwAddress;
    return address != 0;
}

void CIpCtrlParRef::Sync()
{
    Deliver(*this, 0);
}

void CIpCtrlParRef::CallBack(UINT code)
{
    if (code == DevCallbackCode::ParamValueChanged) {
        const DWORD value = static_cast<DWORD>(CLongParamRef::GetValue());
        if (value != m_dwAddress.exchange(value))
            Sync();
    }
    CLongRangeParamRef::CallBack(code);
}

void CIpCtrlParRef::NotifyParent()
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID()),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

CString CIpCtrlParRef::Text(DWORD address, int starts[4], int ends[4])
{
    std::string text;
    for (int k = 0; k < 4; ++k) {
        text += k ? "\t.\t" : "\t";
        starts[k] = static_cast<int>(text.size());
        text += std::to_string((address >> (24 - 8 * k)) & 0xFF);
        ends[k] = static_cast<int>(text.size());
    }
    return CString(text.c_str());
}

void CIpCtrlParRef::Show(int selStart, int selEnd)
{
    int starts[4], ends[4];
    const DWORD address = m_dwAddress;
    // Each octet stands at its own stop (8, 32, 56, 80 dialog units) less half its digit count, so
    // the columns stay put whatever the numbers; the dots stand at 20, 44, 68.
    int half[4];
    for (int k = 0; k < 4; ++k) {
        const DWORD octet = (address >> (24 - 8 * k)) & 0xFF;
        // Whole-number halves: one digit gives 0, two or three digits give 1.
        half[k] = (octet < 10 ? 1 : octet < 100 ? 2 : 3) / 2;
    }
    int stops[7] = {8 - half[0], 20, 32 - half[1], 44, 56 - half[2], 68, 80 - half[3]};
    // Set before the text, because new stops do not redraw text that is already there.
    SetTabStops(7, stops);
    SetWindowText(Text(address, starts, ends));
    // Setting the text loses the selection, so it is restored last.
    SetSel(selStart, selEnd);
}

LRESULT CIpCtrlParRef::OnApp(WPARAM, LPARAM lParam)
{
    int start = 0, end = 0;
    // A non-zero lParam carries a selection, start in the low word and end in the high word; 0
    // keeps the current one.
    if (lParam) {
        start = LOWORD(lParam);
        end = HIWORD(lParam);
    } else {
        GetSel(start, end);
    }
    Show(start, end);
    return 0;
}

// Handles each character itself and never passes it to CEdit. The key is applied to a copy of the
// text, the octet around the caret is read from the result, and Show rebuilds the window from the
// address, so the tabs and dots cannot be edited away.
void CIpCtrlParRef::OnChar(UINT nChar, UINT, UINT)
{
    CString shown;
    GetWindowText(shown);
    std::string text = static_cast<const char*>(shown);
    int start = 0, end = 0;
    GetSel(start, end);
    start = std::clamp(start, 0, static_cast<int>(text.size()));
    end = std::clamp(end, start, static_cast<int>(text.size()));
    int starts[4], ends[4];
    Text(m_dwAddress, starts, ends);
    // A dot is not inserted but selects the next octet. The dots left of the selection give the
    // current octet's number; in the last one the key does nothing.
    if (nChar == '.') {
        int k = 0;
        for (int i = 0; i < start; ++i)
            k += text[i] == '.';
        if (k < 3)
            SetSel(starts[k + 1], ends[k + 1]);
        return;
    }
    const bool digit = nChar >= '0' && nChar <= '9';
    if (!digit && nChar != VK_BACK)
        return;
    int caret;
    if (digit) {
        text.replace(start, end - start, 1, static_cast<char>(nChar));
        caret = start + 1;
    } else if (end > start) {
        text.erase(start, end - start);
        // Without a selection, backspace removes only a digit; in front of a tab or dot it has no
        // effect.
        caret = start;
    } else if (start > 0 && isdigit(static_cast<unsigned char>(text[start - 1]))) {
        text.erase(start - 1, 1);
        caret = start - 1;
    } else {
        return;
    }
    // The digits around the caret are the octet's new number.
    int left = caret, right = caret;
    while (left > 0 && isdigit(static_cast<unsigned char>(text[left - 1])))
        --left;
    while (right < static_cast<int>(text.size()) && isdigit(static_cast<unsigned char>(text[right])))
        ++right;
    const std::string digits = text.substr(left, right - left);
    // An octet whose last digit was deleted counts as 0.
    const long number = digits.empty() ? 0 : std::stol(digits);
    // A number that does not fit a byte is refused: typing 6 after 25 would give 256, so the old
    // address is shown again with the old selection.
    if (number >= 256) {
        Show(start, end);
        return;
    }
    int k = 0;
    for (int i = 0; i < left; ++i)
        k += text[i] == '.';
    // Only octets 0 to 3 exist; a larger index would make the shift below negative.
    if (k > 3)
        return;
    DWORD address = m_dwAddress;
    const int shift = 24 - 8 * k;
    // Clears the octet's byte and puts the new number there. For the second octet the shift is 16,
    // so 168 replaces the byte under 0x00FF0000 with 0x00A80000.
    address = (address & ~(0xFFu << shift)) | (static_cast<DWORD>(number) << shift);
    m_dwAddress = address;
    Text(address, starts, ends);
    // Three digits complete an octet and select the next, so an address can be typed without dots.
    // The digits typed count, not the number: "007" moves on as well.
    if (digits.size() >= 3 && k < 3)
        Show(starts[k + 1], ends[k + 1]);
    else {
        // The rebuilt text drops leading zeros, so the caret is limited to the octet's end: 5
        // typed after 0 gives "05", shown as "5", with the caret behind it.
        const int at = std::min(starts[k] + (caret - left), ends[k]);
        Show(at, at);
    }
    // Comes after the new address is stored and shown, so a parent that calls GetAddress in
    // response gets the new one.
    NotifyParent();
}

void CIpCtrlParRef::OnSetFocus(CWnd* pOldWnd)
{
    CEdit::OnSetFocus(pOldWnd);
    int start = 0, end = 0;
    GetSel(start, end);
    CString shown;
    GetWindowText(shown);
    // Only a selection of the whole text, as a dialog makes on tabbing in, or of a single
    // character is widened to an octet; another selection or a plain caret stays as it is.
    if (!((start == 0 && end == shown.GetLength()) || end - start == 1))
        return;
    int starts[4], ends[4];
    Text(m_dwAddress, starts, ends);
    int k = 0;
    // With the whole text selected the first octet is taken, otherwise the one given by the dots
    // before the selection.
    if (!(start == 0 && end == shown.GetLength()))
        for (int i = 0; i < start && i < shown.GetLength(); ++i)
            k += shown[i] == '.';
    SetSel(starts[k], ends[k]);
}

void DDX_Control(CDataExchange* pDX, int id, CIpCtrlParRef& control)
{
    const bool first = !control.m_hWnd;
    ::DDX_Control(pDX, id, static_cast<CWnd&>(control));
    // Puts the first text into the window, since a refresh requested before it existed was
    // dropped.
    if (first && control.m_hWnd)
        control.SendMessage(WM_APP, 0, 0);
}
