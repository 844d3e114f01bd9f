// Fuzz target of the tool-bar layouts: the input is the application's ini profile, whose
// "<name>-Summary" and "<name>-Bar<n>" sections a frame with two docking bars (a docked one and
// one of the ids a saved layout names) reads as its layout; the layout is saved and read again.

#include "mfc/afxext.h"
#include "mfc/afxwin.h"
#include "win32/appprofile.h"

#include "FuzzFolder.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Longer profiles only make the runs slower.
constexpr size_t kMaxInput = 1 << 16;
constexpr UINT kBarIds[] = {59392, 59393};
constexpr UINT kButtons[] = {100, 0, 101, 102};

std::string g_folder;
CFrameWnd* g_frame = nullptr;

// A frame for each input, ended with it: no window outlives the run (a window ended at exit would
// meet the thread's state already gone).
void Close()
{
    if (g_frame && ::IsWindow(g_frame->m_hWnd))
        g_frame->DestroyWindow();
    g_frame = nullptr;
    QCoreApplication::processEvents();
}

void Open()
{
    g_frame = new CFrameWnd;
    if (!g_frame->Create(nullptr, "Layout", WS_OVERLAPPEDWINDOW, CRect(40, 40, 560, 420)))
        std::abort();
    g_frame->EnableDocking(CBRS_ALIGN_ANY);
    for (UINT id : kBarIds) {
        auto* bar = new CToolBar;
        bar->m_bAutoDelete = TRUE;
        if (!bar->CreateEx(g_frame, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER, CRect(),
                           id))
            std::abort();
        bar->SetButtons(kButtons, 4);
        bar->EnableDocking(CBRS_ALIGN_ANY);
        g_frame->DockControlBar(bar);
    }
    g_frame->ShowWindow(SW_SHOW);
    g_frame->RecalcLayout();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    g_folder = lw::test::FuzzFolder("barstatefuzz");
    lw::test::KeepSettingsIn(g_folder);
    static int qtArgc = 1;
    static QApplication app(qtArgc, *argv);
    lw::TheAppProfile().SetAppName("BarStateFuzz");
    lw::TheAppProfile().SetProfileName((g_folder + "/layout.ini").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    lw::test::WriteInput(g_folder + "/layout.ini", data, size);
    Open();
    g_frame->LoadBarState("Fuzz");
    g_frame->RecalcLayout();
    g_frame->SaveBarState("Again");
    g_frame->LoadBarState("Again");
    Close();
    return 0;
}
