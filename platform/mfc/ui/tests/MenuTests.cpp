// Menus and accelerators: built and read back, loaded from a resource script, shown by the menu bar
// with WM_INITMENUPOPUP and CCmdUI updates first, commands from menus and accelerators; a disabled
// window's bar opens nothing.

#include "FrameTestUtil.h"
#include "UiTestUtil.h"

#include "mfc/CFrameWnd.h"
#include "mfc/afxwin.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using lw::test::PumpUntil;
using namespace lw::test::frames;

namespace
{

std::string Text(HMENU menu, UINT item, UINT flags)
{
    char buffer[64];
    int n = GetMenuStringA(menu, item, buffer, sizeof buffer, flags);
    return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// A shown frame of the test resources with its menu bar; null when it cannot be made.
CTestFrame* ShownFrame()
{
    TestResources();
    auto* frame = new CTestFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW))
        return nullptr;
    frame->ShowWindow(SW_SHOW);
    return frame;
}

} // namespace

TEST(Menus, BuiltWithTheFunctionsReadBack)
{
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 10, "&Open"));
    ASSERT_TRUE(AppendMenuA(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING | MF_GRAYED, 12, "E&xit"));
    ASSERT_TRUE(InsertMenuA(file, 12, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 11, "&Save"));
    ASSERT_TRUE(AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File"));

    EXPECT_EQ(GetMenuItemCount(bar), 1);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), MF_POPUP | (4u << 8));
    EXPECT_EQ(GetMenuItemCount(file), 4);
    std::vector<UINT> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(GetMenuItemID(file, i));
    EXPECT_EQ(ids, (std::vector<UINT>{10, 0, 11, 12}));
    EXPECT_EQ(Text(file, 2, MF_BYPOSITION), "&Save");
    // Commands are found inside popups too.
    EXPECT_EQ(Text(bar, 12, MF_BYCOMMAND), "E&xit");
    EXPECT_EQ(GetMenuState(bar, 11, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(file, 12, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(file, 99, MF_BYCOMMAND), static_cast<UINT>(-1));

    EXPECT_EQ(CheckMenuItem(bar, 11, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(file, 12, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(file, 12, MF_BYCOMMAND), 0u);
    ASSERT_TRUE(ModifyMenuA(file, 0, MF_BYPOSITION | MF_STRING | MF_DISABLED, 20, "&Open..."));
    EXPECT_EQ(GetMenuItemID(file, 0), 20u);
    EXPECT_EQ(Text(file, 20, MF_BYCOMMAND), "&Open...");
    EXPECT_EQ(GetMenuState(file, 20, MF_BYCOMMAND), MF_DISABLED);

    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA;
    char buffer[4];
    info.dwTypeData = buffer;
    info.cch = sizeof buffer;
    ASSERT_TRUE(GetMenuItemInfoA(file, 11, FALSE, &info));
    EXPECT_STREQ(buffer, "&Sa"); // cut to the buffer
    EXPECT_EQ(info.wID, 11u);
    info.fMask = MIIM_DATA | MIIM_STATE;
    info.dwItemData = 77;
    info.fState = MFS_DEFAULT | MFS_CHECKED;
    ASSERT_TRUE(SetMenuItemInfoA(file, 11, FALSE, &info));
    EXPECT_EQ(GetMenuDefaultItem(file, FALSE, 0), 11u);
    info.fMask = MIIM_DATA;
    info.dwItemData = 0;
    ASSERT_TRUE(GetMenuItemInfoA(file, 2, TRUE, &info));
    EXPECT_EQ(info.dwItemData, 77u);

    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 30, "One"));
    ASSERT_TRUE(AppendMenuA(file, MF_STRING, 31, "Two"));
    ASSERT_TRUE(CheckMenuRadioItem(file, 30, 31, 31, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(file, 31, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK),
              MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_EQ(GetMenuState(file, 30, MF_BYCOMMAND) & MF_CHECKED, 0u);

    ASSERT_TRUE(RemoveMenu(file, 30, MF_BYCOMMAND));
    ASSERT_TRUE(DeleteMenu(file, 1, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_FALSE(RemoveMenu(file, 30, MF_BYCOMMAND));
    EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);

    // Destroying the bar destroys its popups; stale handles are refused.
    ASSERT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_EQ(GetMenuItemCount(file), -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(AppendMenuA(file, MF_STRING, 1, "x"));
}

TEST(Menus, LoadedFromTheResourceScriptAndFromATemplateInMemory)
{
    TestResources();
    HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    EXPECT_EQ(Text(bar, 0, MF_BYPOSITION), "&File");
    HMENU view = GetSubMenu(bar, 1);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(GetMenuItemID(view, 0), ID_VIEW_TOOLBAR);
    EXPECT_EQ(GetMenuState(view, ID_VIEW_TOOLBAR, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(view, ID_VIEW_GRID, MF_BYCOMMAND), MF_GRAYED);
    HMENU zoom = GetSubMenu(view, 3);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(Text(zoom, ID_VIEW_ZOOM_IN, MF_BYCOMMAND), "Zoom &In\tCtrl++");
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 2), 0u);
    DestroyMenu(bar);
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCE(999)), nullptr);

    // A popup "&Edit" with "&Undo" (id 5) and a separator, the last entry marked MF_END (0x80).
    std::vector<uint16_t> words = {
        0, 0, MF_POPUP | 0x80, '&', 'E', 'd', 'i', 't', 0, 0, 5, '&', 'U', 'n', 'd', 'o', 0, 0x80, 0, 0};
    HMENU indirect = LoadMenuIndirectA(words.data());
    ASSERT_NE(indirect, nullptr);
    HMENU edit = GetSubMenu(indirect, 0);
    EXPECT_EQ(Text(indirect, 0, MF_BYPOSITION), "&Edit");
    EXPECT_EQ(GetMenuItemCount(edit), 2);
    EXPECT_EQ(GetMenuItemID(edit, 0), 5u);
    EXPECT_EQ(GetMenuState(edit, 1, MF_BYPOSITION), MF_SEPARATOR);
    DestroyMenu(indirect);
    std::vector<uint16_t> extended = {1, 4, 0, 0, 0, 0};
    EXPECT_EQ(LoadMenuIndirectA(extended.data()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST(Menus, AnAreaOfTheMenuRowIsDrawnByItsOwner)
{
    CTestFrame* frame = ShownFrame();
    ASSERT_NE(frame, nullptr);
    QMenuBar* qbar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(qbar, nullptr);
    struct Drawn {
        int calls = 0;
        RECT area{};
    } drawn;
    const auto paint = [](HDC dc, const RECT& area, void* context) {
        auto* d = static_cast<Drawn*>(context);
        ++d->calls;
        d->area = area;
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &area, red);
        DeleteObject(red);
    };
    const RECT area{100, 4, 160, GetSystemMetrics(SM_CYMENU) - 4};
    ASSERT_TRUE(lw::ui::SetMenuRowArea(frame->m_hWnd, &area, paint, &drawn));
    lw::ui::RedrawMenuRowArea(frame->m_hWnd);
    const QImage row = qbar->grab().toImage();
    EXPECT_GE(drawn.calls, 1);
    EXPECT_EQ(drawn.area.right, 60);
    EXPECT_EQ(drawn.area.bottom, area.bottom - area.top);
    EXPECT_EQ(row.pixel(130, (area.top + area.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(row.pixel(170, (area.top + area.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
    // Taken away: drawn no more.
    ASSERT_TRUE(lw::ui::SetMenuRowArea(frame->m_hWnd, nullptr, nullptr, nullptr));
    const int calls = drawn.calls;
    lw::ui::RedrawMenuRowArea(frame->m_hWnd);
    EXPECT_NE(qbar->grab().toImage().pixel(130, (area.top + area.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(drawn.calls, calls);
    // A window without a menu bar has no menu row.
    ASSERT_TRUE(SetMenu(frame->m_hWnd, nullptr));
    EXPECT_FALSE(lw::ui::SetMenuRowArea(frame->m_hWnd, &area, paint, &drawn));
    frame->DestroyWindow();
}

namespace
{

// A child whose WM_PAINT reports progress in its frame's menu row, as a long render does.
class CReportingChild : public CWnd
{
  public:
    int paints = 0;

  protected:
    afx_msg void OnPaint()
    {
        ++paints;
        CPaintDC dc(this);
        CBrush blue(RGB(0, 0, 255));
        dc.FillRect(CRect(0, 0, 40, 40), &blue);
        lw::ui::RedrawMenuRowArea(GetParent()->m_hWnd);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CReportingChild, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

} // namespace

TEST(Menus, AWindowThatRedrawsTheMenuRowWhilePaintingIsPaintedAndTheRowFollows)
{
    CTestFrame* frame = ShownFrame();
    ASSERT_NE(frame, nullptr);
    QMenuBar* qbar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(qbar, nullptr);
    int rowPaints = 0;
    const auto paint = [](HDC dc, const RECT& area, void* context) {
        ++*static_cast<int*>(context);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(dc, &area, red);
        DeleteObject(red);
    };
    const RECT area{100, 4, 160, GetSystemMetrics(SM_CYMENU) - 4};
    ASSERT_TRUE(lw::ui::SetMenuRowArea(frame->m_hWnd, &area, paint, &rowPaints));
    CReportingChild child;
    ASSERT_TRUE(child.Create(nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 90), frame, 1));
    // Qt's own paint of the window runs the child's WM_PAINT, which asks for the row at once.
    for (int round = 0; round < 3; ++round) {
        child.Invalidate();
        const int before = child.paints;
        const int rowsBefore = rowPaints;
        ASSERT_TRUE(lw::test::PumpUntil([&] { return child.paints > before; }));
        ASSERT_TRUE(lw::test::PumpUntil([&] { return rowPaints > rowsBefore; }));
    }
    EXPECT_GE(rowPaints, 3) << "every request drew the row";
    const QImage picture = lw::WidgetOfWindow(child.m_hWnd)->grab().toImage();
    EXPECT_EQ(picture.pixel(20, 20) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(qbar->grab().toImage().pixel(130, (area.top + area.bottom) / 2) & 0xFFFFFF, 0xFF0000u);
    child.DestroyWindow();
    frame->DestroyWindow();
}

TEST(Menus, APopupOpensWithTheUpdateHandlersStatesAndItsChoiceReachesTheFrame)
{
    TestResources();
    auto* frame = new CTestFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    frame->ShowWindow(SW_SHOW);
    HMENU bar = GetMenu(frame->m_hWnd);
    ASSERT_EQ(bar, frame->m_hMenuDefault);
    // The bar takes its height from the client area.
    CRect withBar, without;
    frame->GetClientRect(&withBar);
    ASSERT_TRUE(SetMenu(frame->m_hWnd, nullptr));
    EXPECT_EQ(lw::MenuBarOfWindow(frame->m_hWnd), nullptr);
    frame->GetClientRect(&without);
    EXPECT_EQ(without.Height() - withBar.Height(), GetSystemMetrics(SM_CYMENU));
    ASSERT_TRUE(SetMenu(frame->m_hWnd, bar));

    QMenuBar* qbar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(qbar, nullptr);
    ASSERT_EQ(qbar->actions().size(), 4);
    EXPECT_EQ(qbar->actions()[1]->text(), "&View");
    QMenu* view = qbar->actions()[1]->menu();
    ASSERT_NE(view, nullptr);

    frame->toolbarShown = false;
    frame->gridEnabled = true;
    frame->log.clear();
    view->popup(QPoint(10, 10));
    // WM_INITMENU, then WM_INITMENUPOPUP, then the update handlers, before the entries are shown.
    ASSERT_GE(frame->log.size(), 3u);
    EXPECT_EQ(frame->log[0], "initmenu");
    EXPECT_EQ(frame->log[1], "initmenupopup 1");
    EXPECT_EQ(GetMenuState(bar, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(bar, ID_VIEW_GRID, MF_BYCOMMAND) & MF_GRAYED, 0u);
    QList<QAction*> actions = view->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "&Toolbar");
    EXPECT_FALSE(actions[0]->isChecked());
    EXPECT_TRUE(actions[1]->isEnabled());
    // Without a handler the command is disabled.
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_TRUE(actions[3]->menu() != nullptr);

    actions[1]->trigger();
    view->hide();
    ASSERT_TRUE(PumpUntil([&] { return frame->gridCommands == 1; }));

    frame->toolbarShown = true;
    view->popup(QPoint(10, 10));
    EXPECT_TRUE(view->actions()[0]->isChecked());
    view->hide();
    frame->DestroyWindow();
    EXPECT_FALSE(IsMenu(bar));
}

TEST(Menus, AcceleratorsTranslateKeysIntoCommandsOfTheFrame)
{
    TestResources();
    HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCE(IDR_MAINFRAME));
    ASSERT_NE(table, nullptr);
    ACCEL entries[8];
    int n = CopyAcceleratorTableA(table, nullptr, 0);
    ASSERT_EQ(n, 3);
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 8), 3);
    EXPECT_EQ(entries[0].key, 'N');
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(entries[0].cmd, ID_FILE_NEW);
    ASSERT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_EQ(CopyAcceleratorTableA(table, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ACCEL_HANDLE);
    EXPECT_EQ(CreateAcceleratorTableA(entries, 0), nullptr);

    auto* frame = new CTestFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | WS_VISIBLE));
    lw::test::Probe probe;
    HWND pane = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame->m_hWnd, 1);
    QWidget* widget = lw::WidgetOfWindow(pane);
    ASSERT_NE(widget, nullptr);
    SetFocus(pane);
    auto key = [&](QEvent::Type type, int k, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, k, mods);
        QCoreApplication::sendEvent(widget, &e);
    };
    // F5 alone, Ctrl+N, and N without Ctrl (no command).
    key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    key(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    key(QEvent::KeyRelease, Qt::Key_N, Qt::ControlModifier);
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    key(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_N, Qt::NoModifier);
    EXPECT_EQ(frame->refreshCommands, 1);
    EXPECT_EQ(frame->newCommands, 1);
    // The keys that became commands never reached the pane.
    std::vector<WPARAM> downs;
    for (const auto& r : probe.Only({WM_KEYDOWN}))
        downs.push_back(r.wParam);
    EXPECT_EQ(downs, (std::vector<WPARAM>{VK_CONTROL, 'N'}));
    // A disabled menu entry keeps its accelerator from sending the command.
    EnableMenuItem(GetMenu(frame->m_hWnd), ID_VIEW_REFRESH, MF_GRAYED);
    key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
    EXPECT_EQ(frame->refreshCommands, 1);
    frame->DestroyWindow();
}

TEST(Menus, AltWithAMnemonicAndF10OpenTheMenuBarFromTheKeyboard)
{
    auto* frame = ShownFrame();
    ASSERT_NE(frame, nullptr);
    lw::test::Probe probe;
    HWND pane = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame->m_hWnd, 1);
    QWidget* widget = lw::WidgetOfWindow(pane);
    ASSERT_NE(widget, nullptr);
    SetFocus(pane);
    QMenuBar* qbar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(qbar, nullptr);
    auto key = [&](QEvent::Type type, int k, Qt::KeyboardModifiers mods) {
        QKeyEvent e(type, k, mods);
        QCoreApplication::sendEvent(widget, &e);
    };
    // Alt+V: the menu of the mnemonic opens, whatever window has the focus.
    key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    key(QEvent::KeyPress, Qt::Key_V, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_V, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    ASSERT_NE(qbar->activeAction(), nullptr);
    EXPECT_EQ(qbar->activeAction()->text(), "&View");
    QMenu* view = qbar->activeAction()->menu();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return view->isVisible(); }));
    view->hide();
    qbar->setActiveAction(nullptr);
    // A letter that is no menu's mnemonic opens nothing.
    key(QEvent::KeyPress, Qt::Key_Q, Qt::AltModifier);
    key(QEvent::KeyRelease, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(qbar->activeAction(), nullptr);
    // F10 goes to the first menu.
    key(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
    key(QEvent::KeyRelease, Qt::Key_F10, Qt::NoModifier);
    ASSERT_NE(qbar->activeAction(), nullptr);
    EXPECT_EQ(qbar->activeAction(), qbar->actions()[0]);
    if (QMenu* first = qbar->activeAction()->menu())
        first->hide();
    frame->DestroyWindow();
}

// A frame that takes the command of the View menu's submenu.
class CZoomFrame : public CTestFrame
{
  public:
    afx_msg void OnZoomIn() { ++zoomCommands; }
    int zoomCommands = 0;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CZoomFrame, CTestFrame)
ON_COMMAND(ID_VIEW_ZOOM_IN, &CZoomFrame::OnZoomIn)
END_MESSAGE_MAP()

// The keyboard's road into a submenu: Alt+V opens View, Up goes round to its last entry (the Zoom
// submenu), Right opens it, Return runs its entry; the command arrives as a click's would.
TEST(Menus, AnEntryOfASubmenuReachedWithTheArrowKeysRunsOnReturn)
{
    TestResources();
    auto* frame = new CZoomFrame;
    ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW));
    frame->ShowWindow(SW_SHOW);
    lw::test::Probe probe;
    HWND pane = lw::test::CreateProbe(&probe, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, frame->m_hWnd, 1);
    SetFocus(pane);
    auto key = [&](int k, Qt::KeyboardModifiers mods) {
        QWidget* to = QApplication::activePopupWidget();
        if (!to)
            to = lw::WidgetOfWindow(pane);
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, k, mods);
        QCoreApplication::sendEvent(to, &release);
    };
    key(Qt::Key_Alt, Qt::AltModifier);
    key(Qt::Key_V, Qt::AltModifier);
    ASSERT_TRUE(PumpUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    key(Qt::Key_Up, Qt::NoModifier);
    key(Qt::Key_Right, Qt::NoModifier);
    auto* zoom = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(zoom, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return zoom->activeAction() != nullptr; }));
    EXPECT_EQ(zoom->activeAction()->text().toStdString(), "Zoom &In\tCtrl++");
    key(Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(PumpUntil([&] { return frame->zoomCommands == 1; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(GetFocus(), pane) << "the keys go back where they went before the menu";
    frame->DestroyWindow();
}

TEST(Menus, TrackPopupMenuReturnsTheChosenCommand)
{
    lw::test::Probe probe;
    HWND owner = lw::test::CreateProbe(&probe, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200);
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 41, "&Copy");
    AppendMenuA(popup, MF_STRING, 42, "&Paste");
    // Chooses "&Paste" once the popup shows.
    std::function<void()> choose = [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (menu && menu->isVisible() && menu->actions().size() == 2) {
                menu->setActiveAction(menu->actions()[1]);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(menu, &enter);
                return;
            }
        }
        QTimer::singleShot(10, choose);
    };
    QTimer::singleShot(0, choose);
    BOOL chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, 20, 20, 0, owner, nullptr);
    EXPECT_EQ(chosen, 42);
    EXPECT_EQ(probe.Count(WM_INITMENUPOPUP), 1u);
    EXPECT_EQ(probe.Count(WM_COMMAND), 0u);
    DestroyMenu(popup);
    DestroyWindow(owner);
}

TEST(Menus, TheMenuBarOfADisabledWindowOpensNoMenu)
{
    CTestFrame* frame = ShownFrame();
    ASSERT_NE(frame, nullptr);
    QMenuBar* qbar = lw::MenuBarOfWindow(frame->m_hWnd);
    ASSERT_NE(qbar, nullptr);
    ASSERT_FALSE(qbar->actions().isEmpty());
    const QPoint at = qbar->actionGeometry(qbar->actions()[0]).center();
    // Disabled, as a modal dialog on the window leaves it, then enabled again.
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        frame->EnableWindow(enabled);
        frame->log.clear();
        QMouseEvent press(QEvent::MouseButtonPress, at, qbar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(qbar, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, qbar->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(qbar, &release);
        const bool opened = QApplication::activePopupWidget() != nullptr;
        EXPECT_EQ(opened, enabled);
        EXPECT_EQ(!frame->log.empty() && frame->log[0] == "initmenu", enabled);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
    frame->DestroyWindow();
}
