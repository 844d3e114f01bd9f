// The function-key bar of a key list: a button for each defined F1 to F12, labelled with its key's
// label, that runs the key's definition.

#include "KeyList.h"
#include "MainWindowMessages.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"

#include "mfc/CFrameWnd.h"
#include "mfc/CPaintDC.h"
#include "mfc/CWinApp.h"
#include "mfc/commctrl.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// Shows the function keys of a key list as toolbar buttons and runs a key when its button is
// pressed. SyncWithKeyList fills m_aEntry with the list position for each of the twelve keys and
// builds the buttons from it; OnCommand and OnDrawLabels go back from a button's command through
// m_aEntry to the list. Those positions go stale when the list changes, so SyncWithKeyList must be
// called again then.
constexpr int kImageWidth = 40;
constexpr int kImageHeight = 17;
constexpr UINT kLastCommand = CFKeyBar::kFirstCommand + 11;

} // namespace

BEGIN_MESSAGE_MAP(CFKeyBar, CLwToolBar)
ON_UPDATE_COMMAND_UI_RANGE(CFKeyBar::kFirstCommand, kLastCommand, &CFKeyBar::OnUpdateKey)
ON_MESSAGE(WM_APP, &CFKeyBar::OnButtonSize)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CFKeyBar::OnDrawLabels)
END_MESSAGE_MAP()

CFKeyBar::CFKeyBar(CKeyList& list) : m_list(list)
{
    m_aEntry.fill(-1);
}

int CFKeyBar::Create()
{
    // The bar takes its id from the "Bars" section: the fixed id 4095.
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt("Bars", "Function Keys", 4095);
    HINSTANCE module = AfxGetResourceHandle();
    const BOOL made = CLwToolBar::Create("Function Keys", lw::LumcoreModule(), IDR_FKEY_BAR,
                                         WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM |
                                             CBRS_FLYBY | CBRS_TOOLTIPS | CBRS_SIZE_DYNAMIC);
    AfxSetResourceHandle(module);
    if (!made)
        return FALSE;
    SyncWithKeyList();
    // The bar owns itself, so its buttons' commands come to its own OnCommand.
    SetOwner(this);
    return TRUE;
}

void CFKeyBar::SyncWithKeyList()
{
    if (!GetSafeHwnd())
        return;
    m_aEntry.fill(-1);
    CClientDC dc(this);
    CFont* old = dc.SelectObject(CWnd::GetFont());
    CSize largest(0, 0);
    for (int i = 0; i < m_list.GetSize(); ++i) {
        const UINT code = m_list[i].VirtualKey();
        // Codes 0x70 to 0x7B are F1 to F12, so F5 (0x74) fills slot 4. The first entry for a key
        // wins.
        if (code < 0x70 || code > 0x7B || m_aEntry[code - 0x70] >= 0)
            continue;
        m_aEntry[code - 0x70] = i;
        const CSize size = dc.GetTextExtent(m_list[i].m_strLabel);
        largest.cx = std::max(largest.cx, size.cx);
        largest.cy = std::max(largest.cy, size.cy);
    }
    if (old)
        dc.SelectObject(old);
    std::vector<UINT> ids;
    for (int key = 0; key < 12; ++key) {
        if (m_aEntry[static_cast<size_t>(key)] >= 0)
            ids.push_back(kFirstCommand + static_cast<UINT>(key));
    }
    // Without any key one button stays; its slot is -1, so it has no label and does nothing.
    if (ids.empty())
        ids.push_back(kFirstCommand);
    SetButtons(ids.data(), static_cast<int>(ids.size()));
    for (size_t k = 0; k < ids.size(); ++k) {
        const int key = static_cast<int>(ids[k] - kFirstCommand);
        // The image goes by key, not position: with only F2 and F5 defined, buttons 0 and 1 show
        // images 1 and 4.
        SetButtonInfo(static_cast<int>(k), ids[k], TBBS_BUTTON, key);
    }
    // A widest label of 60 by 13 gives buttons of 79 by 42.
    SetSizes(CSize(std::max<int>(largest.cx, kImageWidth) + 19, kImageHeight + largest.cy + 12),
             CSize(kImageWidth, kImageHeight));
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
}

LRESULT CFKeyBar::SetState(int command, UINT state)
{
    return SendMessage(TB_SETSTATE, static_cast<WPARAM>(command), MAKELPARAM(LOWORD(state), 0));
}

BOOL CFKeyBar::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT command = LOWORD(wParam);
    if (command < kFirstCommand || command > kLastCommand)
        return TRUE;
    const int entry = m_aEntry[command - kFirstCommand];
    if (entry < 0 || entry >= m_list.GetSize())
        return TRUE;
    // A copy, so the text outlives a change of the list while it runs.
    const CString definition = m_list[entry].m_strDef;
    if (definition.IsEmpty())
        return TRUE;
    if (std::strncmp(definition, "Window.", 7) == 0) {
        m_list.KeyExecute(static_cast<UINT>(entry));
    } else if (CWnd* main = AfxGetMainWnd()) {
        // Sent, not posted, as the pointer is good only until this method returns.
        main->SendMessage(lw::mainwnd::kKeyDefinition,
                          reinterpret_cast<WPARAM>(static_cast<const char*>(definition)), 0);
    }
    return TRUE;
}

// Empty but needed: with a handler in the bar the update ends here, and the frame does not grey
// the buttons for commands it does not handle.
void CFKeyBar::OnUpdateKey(CCmdUI*)
{
}

// Each button's label under its image, centred.
void CFKeyBar::OnDrawLabels(NMHDR* header, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // Drawing takes three calls: this answer asks for a call for each button, the next for one
    // after the button is painted, and the label is drawn then, over the finished button.
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        *result = CDRF_NOTIFYPOSTPAINT;
        return;
    }
    if (cd->nmcd.dwDrawStage != CDDS_ITEMPOSTPAINT)
        return;
    const UINT command = static_cast<UINT>(cd->nmcd.dwItemSpec);
    if (command < kFirstCommand || command > kLastCommand)
        return;
    const int entry = m_aEntry[command - kFirstCommand];
    if (entry < 0 || entry >= m_list.GetSize())
        return;
    const CString& label = m_list[entry].m_strLabel;
    CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
    const RECT& r = cd->nmcd.rc;
    const CSize size = dc->GetTextExtent(label);
    const int oldMode = dc->SetBkMode(cd->nStringBkMode);
    // The bar centres the image in the button: the label goes below it, at the bottom.
    dc->TextOut(r.left + (r.right - r.left - size.cx) / 2, r.bottom - size.cy - 3, label);
    dc->SetBkMode(oldMode);
}

LRESULT CFKeyBar::OnButtonSize(WPARAM, LPARAM)
{
    return 1;
}
