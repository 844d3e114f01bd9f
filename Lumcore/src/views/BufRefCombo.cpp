/*
 * Lets a combo box stand for either an open image document or a typed number, held in m_pDoc and
 * m_dNumber. Dropping the list down fills it from the application's document templates, with each
 * document's pointer kept as item data. A finished pick, a lost focus and an Enter in the edit
 * lead to Commit, which compares the choice with the stored state and, on a change, renews the
 * display through Refresh and sends the parent WM_COMMAND. SetDoc changes the state without that
 * message. DDX_BufRefCombo has to bind the control first, because it finds the inner edit that the
 * Enter handling works on.
 */
#include "BufRefCombo.h"

#include "LumwiseDoc.h"

#include "mfc/CDocTemplate.h"
#include "mfc/CWinApp.h"
#include "mfc/afxdd_.h"
#include "mfc/winuser.h"
#include "win32/format.h"

#include <cmath>

namespace
{

constexpr UINT kEditChildId = 1001;
// ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN: Enter reaches the text, where the edit update sees it.
constexpr LONG kEditEnterStyles = 0x1044;

// Documents are reached through their templates, so one that belongs to no template is not
// visited. Documents of other classes fail the cast and are skipped.
template <class F> void ForEachImageDoc(F&& f)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
        for (POSITION dp = tmpl ? tmpl->GetFirstDocPosition() : nullptr; dp;) {
            if (auto* doc = dynamic_cast<CLumwiseDoc*>(tmpl->GetNextDoc(dp)))
                f(doc);
        }
    }
}

CString WindowText(HWND hwnd)
{
    CString text;
    const int length = ::GetWindowTextLengthA(hwnd);
    if (length > 0) {
        ::GetWindowTextA(hwnd, text.GetBuffer(length + 1), length + 1);
        text.ReleaseBuffer();
    }
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CBufRefCombo, CComboBox)
ON_CONTROL_REFLECT(CBN_DROPDOWN, &CBufRefCombo::OnDropDown)
ON_CONTROL_REFLECT(CBN_KILLFOCUS, &CBufRefCombo::OnKillFocus)
ON_CONTROL_REFLECT(CBN_SELENDOK, &CBufRefCombo::OnSelEndOk)
ON_CONTROL_REFLECT(CBN_EDITUPDATE, &CBufRefCombo::OnEditUpdate)
END_MESSAGE_MAP()

CBufRefCombo::CBufRefCombo() : m_dNumber(0.0), m_bDecimalPoint(FALSE), m_pDoc(nullptr), m_hEdit(nullptr)
{
}

void CBufRefCombo::SetDoc(CLumwiseDoc* doc)
{
    m_pDoc = doc;
    if (m_hWnd)
        Refresh();
}

void CBufRefCombo::Refresh()
{
    // The items carry raw document pointers, so the old ones are dropped before anything new is
    // shown.
    ResetContent();
    if (m_pDoc) {
        int index = FindStringExact(-1, m_pDoc->GetTitle());
        if (index < 0) {
            index = AddString(m_pDoc->GetTitle());
            SetItemDataPtr(index, m_pDoc);
        }
        SetCurSel(index);
    } else {
        CString text;
        text.Format("%lg", m_dNumber);
        SetWindowText(text);
    }
}

void CBufRefCombo::OnDropDown()
{
    ResetContent();
    int current = -1;
    ForEachImageDoc([&](CLumwiseDoc* doc) {
        const int index = AddString(doc->GetTitle());
        SetItemDataPtr(index, doc);
        if (doc == m_pDoc)
            current = index;
    });
    if (current >= 0)
        SetCurSel(current);
}

void CBufRefCombo::OnKillFocus()
{
    // After Enter the edit holds text such as "12" followed by a line break; the break is taken
    // out so that Commit compares and scans plain "12".
    if (m_hEdit) {
        CString text = WindowText(m_hEdit);
        if (text.Remove('\r') + text.Remove('\n') > 0)
            ::SetWindowTextA(m_hEdit, text);
    }
    Commit();
}

void CBufRefCombo::OnSelEndOk()
{
    Commit();
}

void CBufRefCombo::OnEditUpdate()
{
    if (!m_hEdit)
        return;
    CString text = WindowText(m_hEdit);
    if (text.FindOneOf("\r\n") >= 0)
        OnKillFocus();
}

void CBufRefCombo::Commit()
{
    bool changed = false;
    int selection = GetCurSel();
    // Text typed over a chosen entry is the user's, not the entry.
    if (selection >= 0 && m_hEdit) {
        CString entry;
        GetLBText(selection, entry);
        if (entry != WindowText(m_hEdit))
            selection = -1;
    }
    if (selection >= 0) {
        // Picking a document leaves m_dNumber as it was; m_pDoc being set is what makes the
        // document count.
        auto* doc = static_cast<CLumwiseDoc*>(GetItemDataPtr(selection));
        if (doc && doc != m_pDoc) {
            m_pDoc = doc;
            changed = true;
        }
    } else {
        const CString text = WindowText(m_hEdit ? m_hEdit : m_hWnd);
        double value = 0.0;
        // A number that is not finite is no operand: unreadable, like any other non-number.
        if (lw::Scan(text, "%lf", &value) == 1 && std::isfinite(value)) {
            if (m_pDoc) {
                m_pDoc = nullptr;
                changed = true;
            }
            if (value != m_dNumber) {
                m_dNumber = value;
                changed = true;
            }
            // The flag follows the typed text, not the value: "3" clears it and "3.0" sets it.
            m_bDecimalPoint = text.Find('.') >= 0;
        }
    }
    if (!changed)
        return;
    // The display is settled before the parent hears of the change, so its handler can already
    // read the new state.
    Refresh();
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), 0), reinterpret_cast<LPARAM>(m_hWnd));
}

void DDX_BufRefCombo(CDataExchange* pDX, int nIDC, CBufRefCombo& combo)
{
    // DDX_Control attaches the window, so this has to be read before it; later exchanges then skip
    // the set-up of the edit.
    const bool first = combo.m_hWnd == nullptr;
    DDX_Control(pDX, nIDC, combo);
    if (first && combo.m_hWnd) {
        combo.m_hEdit = ::GetDlgItem(combo.m_hWnd, kEditChildId);
        if (combo.m_hEdit)
            ::SetWindowLongA(combo.m_hEdit, GWL_STYLE,
                             ::GetWindowLongA(combo.m_hEdit, GWL_STYLE) | kEditEnterStyles);
    }
    if (!pDX->m_bSaveAndValidate)
        combo.Refresh();
}
