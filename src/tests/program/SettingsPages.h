#pragma once
// The "View Settings" bar as a person shows it, and the pages it holds, as a test waits for a
// tool's page to arrive there.

#include "Program.h"

#include "LumwiseView.h"
#include "ViewBars.h"
#include "ViewProps.h"

namespace qz::prog
{

// The bar shown through its Tools item (its window; null without the bar).
inline HWND ShownViewSettings()
{
    if (!pB || !pB->m_hWnd)
        return nullptr;
    if (!pB->IsWindowVisible()) {
        MenuEntry entry;
        if (!FindMenuEntry("Tools|View Settings", &entry))
            return nullptr;
        Choose(entry.id);
        PumpUntil([] { return pB->IsWindowVisible() != 0; });
    }
    Settle();
    return pB->m_hWnd;
}

// The bar shown, with the view page of the view in front (its window; null without the bar or the
// page).
inline HWND ShownViewPage(CLumwiseView* view)
{
    if (!ShownViewSettings())
        return nullptr;
    CViewProps* sheet = CLumwiseView::m_pSheet;
    if (!sheet || sheet->GetPageIndex(&view->m_viewPage) < 0)
        return nullptr;
    sheet->SetActivePage(&view->m_viewPage);
    Settle();
    return pB->m_hWnd;
}

// Puts the bar back as it was found when it goes: shown, the bar narrows the windows' room for the
// tests after.
class ViewSettingsAsFound
{
  public:
    ViewSettingsAsFound() : m_bShown(pB && pB->m_hWnd && pB->IsWindowVisible()) {}
    ViewSettingsAsFound(const ViewSettingsAsFound&) = delete;
    ViewSettingsAsFound& operator=(const ViewSettingsAsFound&) = delete;
    ~ViewSettingsAsFound()
    {
        if (m_bShown || !pB || !pB->m_hWnd || !pB->IsWindowVisible())
            return;
        MenuEntry entry;
        if (FindMenuEntry("Tools|View Settings", &entry))
            Choose(entry.id);
        PumpUntil([] { return !pB->IsWindowVisible(); });
    }

  private:
    bool m_bShown;
};

// Waits until the view settings hold a page of type Page for which ready(page) answers true, and
// gives it; null when none came.
template <class Page, class Ready> Page* SettingsPage(Ready ready)
{
    Page* found = nullptr;
    PumpUntil([&] {
        CViewProps* sheet = CLumwiseView::m_pSheet;
        for (int i = 0; sheet && i < sheet->GetPageCount(); ++i)
            if (auto* page = dynamic_cast<Page*>(sheet->GetPage(i)); page && ready(page)) {
                found = page;
                return true;
            }
        return false;
    });
    return found;
}

template <class Page> Page* SettingsPage()
{
    return SettingsPage<Page>([](Page*) { return true; });
}

} // namespace qz::prog
