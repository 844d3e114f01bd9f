// Menus on screen: a window's menu bar as a QMenuBar above its client area, popups as QMenus built
// from the menu's entries when they open, and TrackPopupMenu's run.

#include "Gate.h"
#include "MenuInternal.h"
#include "NonClient.h"

#include "gdi/dc.h"
#include "gdi/qt_bridge.h"
#include "gdi/uidraw.h"
#include "mfc/appservices.h"
#include "mfc/qt_bridge.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QWidgetAction>

using namespace lw::ui;

namespace
{

// The bar's holder carries this object name as a direct child of the window's widget. Each entry
// point below finds it by that name, so no separate table of bars has to be kept in step with the
// windows.
constexpr char kHolderName[] = "qz-menubar";

QString TextOf(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// State and type bits in the form WM_MENUSELECT carries; the hover senders add MF_HILITE
// themselves. A checked, greyed entry gives 0x8 | 0x1 = 0x9, and hovering it sends 0x89.
UINT SelectFlags(const MenuItem& it)
{
    UINT f = (it.state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE)) |
             (it.type & (MF_BITMAP | MF_OWNERDRAW));
    if (it.sub)
        f |= MF_POPUP;
    return f;
}

// An owner-drawn entry: its owner measures it once and draws it at each paint.
class OwnerDrawnItem final : public QWidget
{
  public:
    OwnerDrawnItem(HWND owner, HMENU menu, const MenuItem& item, QAction* action)
        : m_owner(owner), m_menu(menu), m_item(item), m_action(action)
    {
        setMouseTracking(true);
        // Width and height start at zero and the owner's WM_MEASUREITEM handler fills them in. The
        // message is sent, not posted, so the answer is there when the size is set below.
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
        // The menu being measured is published for the length of the message only. The outer value
        // is put back afterwards, so a measurement nested inside another does not lose the first
        // one's menu.
        HMENU outer = MenuBeingMeasured();
        MenuBeingMeasured() = menu;
        SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        MenuBeingMeasured() = outer;
        // An owner that leaves the sizes at zero still gets a 16 by 8 entry that can be seen and
        // hit.
        setFixedSize(static_cast<int>(std::max<UINT>(mis.itemWidth, 16)),
                     static_cast<int>(std::max<UINT>(mis.itemHeight, 8)));
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        // The owner paints with GDI into an image, which is then copied to the widget. Without a
        // DC the entry shows just the menu's background colour.
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(palette().color(QPalette::Window));
        HDC dc = lw::CreateDCOnImage(&image, m_owner);
        if (dc) {
            UINT state = 0;
            if (m_hot)
                state |= ODS_SELECTED;
            if (m_item.state & MF_GRAYED)
                state |= ODS_GRAYED;
            if (m_item.state & MF_DISABLED)
                state |= ODS_DISABLED;
            if (m_item.state & MF_CHECKED)
                state |= ODS_CHECKED;
            // For a menu entry the hwndItem field carries the menu handle, hence the cast. Every
            // paint asks for the entire entry, so the owner gets no separate selection or focus
            // drawing actions.
            DRAWITEMSTRUCT dis{ODT_MENU,   0,
                               m_item.id,  ODA_DRAWENTIRE,
                               state,      reinterpret_cast<HWND>(m_menu),
                               dc,         RECT{0, 0, width(), height()},
                               m_item.data};
            SendMessageA(m_owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
            DeleteDC(dc);
        }
        QPainter p(this);
        p.drawImage(0, 0, image);
    }
    void enterEvent(QEnterEvent*) override
    {
        m_hot = true;
        update();
        SendMessageA(
            m_owner, WM_MENUSELECT,
            MAKEWPARAM(static_cast<int>(m_item.id), static_cast<int>(SelectFlags(m_item) | MF_HILITE)),
            reinterpret_cast<LPARAM>(m_menu));
    }
    void leaveEvent(QEvent*) override
    {
        m_hot = false;
        update();
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        // The menu may be refilled while this widget lives, which deletes the action; the QPointer
        // then reads null and nothing is triggered.
        if (m_action && m_action->isEnabled())
            m_action->trigger();
        // The release lands on this widget and not on the menu, so the menus are closed by hand. A
        // submenu is a child of the menu it hangs from, so the walk up closes the whole chain.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (auto* menu = qobject_cast<QMenu*>(w))
                menu->close();
        }
    }

  private:
    HWND m_owner;
    HMENU m_menu;
    MenuItem m_item;
    QPointer<QAction> m_action;
    bool m_hot = false;
};

// Fills a QMenu from the menu's entries. posting: choosing an entry posts WM_COMMAND to the owner
// (the menu bar); else the caller takes the chosen action (TrackPopupMenu).
void Fill(QMenu* qmenu, HMENU hMenu, HWND owner, bool posting, bool notify);

// Runs each time a popup is about to show. The owner gets WM_INITMENUPOPUP first, since it may
// enable, check or add entries in its handler, and only then are the entries read into the QMenu.
void OpenPopup(QMenu* qmenu, HMENU hMenu, HWND owner, int position, bool posting, bool notify)
{
    if (notify && IsWindow(owner))
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(position, FALSE));
    Fill(qmenu, hMenu, owner, posting, notify);
}

// Rebuilds the QMenu from nothing, so it can be called again at each opening. If the menu handle
// can no longer be read, the QMenu stays empty.
void Fill(QMenu* qmenu, HMENU hMenu, HWND owner, bool posting, bool notify)
{
    qmenu->clear();
    for (QObject* child : qmenu->children()) {
        if (qobject_cast<QActionGroup*>(child))
            child->deleteLater();
    }
    // The loop works on a copy, so its entries stay put even when measuring an owner-drawn entry
    // below runs the owner's code.
    Menu snapshot;
    if (!SnapshotMenu(hMenu, snapshot))
        return;
    // Neighbouring radio entries share one exclusive group; a separator, a submenu or an entry
    // without MFT_RADIOCHECK ends the run. Entries radio, radio, plain, radio make two groups: the
    // first two, and the last alone.
    QActionGroup* radios = nullptr;
    int position = 0;
    for (const MenuItem& it : snapshot.items) {
        // Separators count too, so the position matches the entry's index in the menu. In New,
        // separator, Recent, the Recent submenu is reported to WM_INITMENUPOPUP as 2.
        int pos = position++;
        if (it.type & MFT_SEPARATOR) {
            qmenu->addSeparator();
            radios = nullptr;
            continue;
        }
        bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
        if (it.sub) {
            QMenu* sub = qmenu->addMenu(TextOf(it.text));
            sub->setEnabled(enabled);
            HMENU hSub = it.sub;
            // A submenu stays empty until it is about to show, then fills itself through
            // OpenPopup. Nested levels are therefore read only when the user reaches them, after
            // the owner has had its say.
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hSub, owner, pos, posting, notify] {
                OpenPopup(sub, hSub, owner, pos, posting, notify);
            });
            radios = nullptr;
            continue;
        }
        QAction* action;
        if (it.type & MFT_OWNERDRAW) {
            auto* wa = new QWidgetAction(qmenu);
            // The widget action takes ownership of its default widget, so the drawn entry goes
            // away with the action.
            wa->setDefaultWidget(new OwnerDrawnItem(owner, hMenu, it, wa));
            qmenu->addAction(wa);
            action = wa;
        } else {
            action = qmenu->addAction(TextOf(it.text));
            if (it.type & MFT_BITMAP) {
                QImage image = lw::ImageCopyOfBitmap(it.bitmap);
                if (!image.isNull())
                    action->setIcon(QIcon(QPixmap::fromImage(image)));
            }
        }
        // RunPopupMenu reads the command id back from here once the user has chosen.
        action->setData(QVariant::fromValue(static_cast<uint>(it.id)));
        action->setEnabled(enabled);
        if (it.type & MFT_RADIOCHECK) {
            if (!radios)
                radios = new QActionGroup(qmenu);
            radios->addAction(action);
        } else {
            radios = nullptr;
        }
        // An unchecked radio entry is made checkable as well, so it takes part in its group; other
        // unchecked entries stay plain.
        if ((it.state & MF_CHECKED) || (it.type & MFT_RADIOCHECK)) {
            action->setCheckable(true);
            action->setChecked((it.state & MF_CHECKED) != 0);
        }
        if (it.state & MFS_DEFAULT) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
        }
        // Copied out because the entry belongs to the local snapshot, which is gone by the time
        // the handlers below run.
        UINT id = it.id;
        UINT flags = SelectFlags(it);
        QObject::connect(action, &QAction::hovered, qmenu, [owner, id, flags, hMenu, notify] {
            if (notify && IsWindow(owner))
                SendMessageA(owner, WM_MENUSELECT,
                             MAKEWPARAM(static_cast<int>(id), static_cast<int>(flags | MF_HILITE)),
                             reinterpret_cast<LPARAM>(hMenu));
        });
        // In a tracked popup nothing is connected here: the id is RunPopupMenu's return value, and
        // posting it too would report the choice twice.
        if (posting) {
            QObject::connect(action, &QAction::triggered, qmenu,
                             [owner, id] { lw::ui::PostMenuCommand(owner, id); });
        }
    }
}

// A maximised MDI child's parts in its frame's menu bar: its system-menu icon at the left end, or its
// minimise, restore and close buttons at the right end. They act on the child that is maximised now.
class MdiChildParts final : public QWidget
{
  public:
    MdiChildParts(HWND frame, bool icon, QWidget* parent) : QWidget(parent), m_frame(frame), m_icon(icon)
    {
        setObjectName(icon ? "qz-mdi-icon" : "qz-mdi-buttons");
        // The icon takes one menu-button cell, the buttons three side by side, which is what Box
        // divides by again.
        const int cell = GetSystemMetrics(SM_CXMENUSIZE);
        setFixedSize(icon ? cell : 3 * cell, GetSystemMetrics(SM_CYMENU));
    }

    // The size is fixed, so the minimum is the real size; the bar asks for this hint when it lays
    // out its corners.
    QSize sizeHint() const override { return minimumSize(); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        // The child is looked up at every event and not stored, since another child may have been
        // maximised, or none, since the last one.
        HWND child = MaximizedMdiChild(m_frame);
        if (!child)
            return;
        if (m_icon) {
            // The class's small icon is preferred, then its large one, then the system's
            // application icon. Whatever is found is scaled to small-icon size and centred: in a
            // 20-pixel cell a 16-pixel icon starts at 2.
            HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(child, GCLP_HICONSM));
            if (!icon)
                icon = reinterpret_cast<HICON>(GetClassLongPtrA(child, GCLP_HICON));
            if (!icon)
                icon = LoadIconA(nullptr, IDI_APPLICATION);
            QImage image = icon ? lw::ImageOfIcon(icon) : QImage();
            const int s = GetSystemMetrics(SM_CXSMICON);
            if (!image.isNull())
                p.drawImage(QPoint((width() - s) / 2, (height() - s) / 2),
                            image.scaled(s, s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            return;
        }
        // Index 0 is minimise, 1 restore, 2 close, in both arrays here and in the press and
        // release handlers; they must keep the same order. Restore is tested as HTMAXBUTTON
        // because it stands in the maximise button's place.
        const UINT glyphs[3] = {DFCS_CAPTIONMIN, DFCS_CAPTIONRESTORE, DFCS_CAPTIONCLOSE};
        const LRESULT hits[3] = {HTMINBUTTON, HTMAXBUTTON, HTCLOSE};
        for (int i = 0; i < 3; ++i) {
            UINT state = glyphs[i];
            if (i == m_pressed && m_down)
                state |= DFCS_PUSHED;
            if (!CaptionButtonEnabled(child, hits[i]))
                state |= DFCS_INACTIVE;
            PaintCaptionButton(child, p, Box(i), state);
        }
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        HWND child = MaximizedMdiChild(m_frame);
        if (!child || e->button() != Qt::LeftButton)
            return;
        if (m_icon) {
            // The system menu opens on the press, with its corner at the icon's lower left.
            QPoint at = mapToGlobal(QPoint(0, height()));
            ShowSystemMenu(child, POINT{at.x(), at.y()});
            return;
        }
        m_pressed = ButtonAt(e->position().toPoint());
        const LRESULT hits[3] = {HTMINBUTTON, HTMAXBUTTON, HTCLOSE};
        // A press on a disabled button is forgotten, so neither dragging nor releasing has any
        // effect.
        if (m_pressed >= 0 && !CaptionButtonEnabled(child, hits[m_pressed]))
            m_pressed = -1;
        m_down = m_pressed >= 0;
        update();
    }
    // Qt delivers the second press of a fast pair as a double click. On the icon that closes the
    // child; on the buttons it must count as an ordinary press, or every second quick click would
    // be lost.
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        HWND child = MaximizedMdiChild(m_frame);
        if (m_icon && child && e->button() == Qt::LeftButton)
            PostMessageA(child, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_pressed < 0)
            return;
        // While the button is held, the pressed look follows the pointer: it comes up when dragged
        // off and goes down again on return.
        bool down = ButtonAt(e->position().toPoint()) == m_pressed;
        if (down != m_down) {
            m_down = down;
            update();
        }
    }
    // A command goes out only if the release is on the button that was pressed. The press state is
    // cleared before the message is sent, because the child's handler can run any code, including
    // a change to this bar.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        int pressed = m_pressed;
        bool send = pressed >= 0 && ButtonAt(e->position().toPoint()) == pressed;
        m_pressed = -1;
        m_down = false;
        update();
        HWND child = MaximizedMdiChild(m_frame);
        if (!send || !child)
            return;
        const UINT commands[3] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};
        QPoint at = e->globalPosition().toPoint();
        SendMessageA(child, WM_SYSCOMMAND, commands[pressed], MAKELPARAM(at.x(), at.y()));
    }

  private:
    // The button's box inside its cell, as the classic menu bar draws it.
    QRect Box(int i) const
    {
        // With a width of 60 a cell is 20 wide and Box(1) starts at x 21 and is 18 wide. The gaps
        // between boxes belong to no button, so ButtonAt gives -1 there.
        const int cell = width() / 3;
        return QRect(i * cell + 1, 2, cell - 2, height() - 4);
    }
    int ButtonAt(QPoint p) const
    {
        for (int i = 0; i < 3; ++i) {
            if (Box(i).contains(p))
                return i;
        }
        return -1;
    }

    HWND m_frame;
    bool m_icon;
    int m_pressed = -1;
    bool m_down = false;
};

// The owner-drawn area of a menu row: a widget above the bar's entries.
class MenuRowArea final : public QWidget
{
  public:
    MenuRowArea(HWND owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName("qz-menu-row-area");
        // Clicks pass through to the bar's entries beneath the drawn area.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The context pointer is kept as given and handed back at each paint, so what it points to
    // must stay valid until the area is set again or removed. The caller asks for the repaint.
    void Set(MenuRowPainter paint, void* context)
    {
        m_paint = paint;
        m_context = context;
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        // An empty size would give a null image with nothing to draw on.
        if (!m_paint || width() <= 0 || height() <= 0)
            return;
        QImage image(size(), QImage::Format_RGB32);
        image.fill(palette().color(QPalette::Button));
        if (HDC dc = lw::CreateDCOnImage(&image, m_owner)) {
            m_paint(dc, RECT{0, 0, width(), height()}, m_context);
            DeleteDC(dc);
        }
        QPainter(this).drawImage(0, 0, image);
    }

  private:
    HWND m_owner;
    MenuRowPainter m_paint = nullptr;
    void* m_context = nullptr;
};

// The bar of one window; follows the widget's width.
class MenuBarHolder final : public QObject
{
  public:
    MenuBarHolder(HWND hwnd, QWidget* widget) : QObject(widget), m_hwnd(hwnd), m_widget(widget)
    {
        setObjectName(kHolderName);
        m_bar = new QMenuBar(widget);
        // Keeps the bar inside the window, even on platforms where Qt would move it to a
        // desktop-wide menu bar.
        m_bar->setNativeMenuBar(false);
        m_bar->setAutoFillBackground(true);
        // The row in the system's menu-bar colour, as the areas its owner draws there.
        const COLORREF menu = GetSysColor(COLOR_MENUBAR);
        QPalette palette = m_bar->palette();
        const QColor colour(GetRValue(menu), GetGValue(menu), GetBValue(menu));
        palette.setColor(QPalette::Window, colour);
        palette.setColor(QPalette::Button, colour);
        m_bar->setPalette(palette);
        widget->installEventFilter(this);
        m_bar->installEventFilter(this);
    }
    // The bar is a child of the widget, not of the holder, so deleting the holder alone would
    // leave it on screen.
    ~MenuBarHolder() override { delete m_bar; }

    // Makes the bar's top-level entries afresh from the menu; the popups under them stay empty
    // until opened. Must run again when top-level entries change, since those are read only here.
    void Rebuild(HMENU hMenu)
    {
        m_menu = hMenu;
        m_bar->clear();
        Menu snapshot;
        if (SnapshotMenu(hMenu, snapshot)) {
            int position = 0;
            for (const MenuItem& it : snapshot.items) {
                // Separators are not shown in the bar but still count, so the reported position
                // remains the menu's own index.
                int pos = position++;
                if (it.type & MFT_SEPARATOR)
                    continue;
                bool enabled = !(it.state & (MF_GRAYED | MF_DISABLED));
                HWND owner = m_hwnd;
                if (it.sub) {
                    QMenu* popup = m_bar->addMenu(TextOf(it.text));
                    popup->setEnabled(enabled);
                    HMENU hSub = it.sub;
                    QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, hSub, hMenu, owner, pos] {
                        if (!IsWindow(owner))
                            return;
                        // The owner hears WM_INITMENU for the whole menu before WM_INITMENUPOPUP
                        // for this popup, the order Windows uses. Both come before the entries are
                        // read.
                        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
                        OpenPopup(popup, hSub, owner, pos, true, true);
                    });
                    QObject::connect(popup, &QMenu::aboutToHide, popup, [owner] {
                        // Flags of 0xFFFF with a null menu are the Windows sign that the menu has
                        // closed; owners use it to clear their status-bar help.
                        if (IsWindow(owner))
                            SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
                    });
                } else {
                    QAction* action = m_bar->addAction(TextOf(it.text));
                    action->setEnabled(enabled);
                    action->setData(QVariant::fromValue(static_cast<uint>(it.id)));
                    UINT id = it.id;
                    // An entry of the bar without a popup acts as a command: the owner is told a
                    // menu starts, then the id is posted.
                    QObject::connect(action, &QAction::triggered, m_bar, [owner, id, hMenu] {
                        if (!IsWindow(owner))
                            return;
                        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
                        lw::ui::PostMenuCommand(owner, id);
                    });
                }
            }
        }
        ShowMdiChildParts();
        Place();
        m_bar->show();
        m_bar->raise();
        // The drawn area must stay above corner widgets that may just have been added.
        if (m_area)
            m_area->raise();
    }

    // The owner-drawn area at a rectangle of window coordinates (the bar's widget coordinates are
    // the window's), or none.
    void SetArea(const RECT* area, MenuRowPainter paint, void* context)
    {
        // The QPointer also clears itself when the bar, the area's parent, is deleted.
        if (!area || !paint) {
            delete m_area;
            m_area = nullptr;
            return;
        }
        if (!m_area)
            m_area = new MenuRowArea(m_hwnd, m_bar);
        m_area->Set(paint, context);
        const QPoint origin = m_bar->mapFrom(m_widget, QPoint(area->left, area->top));
        // A reversed rectangle is clamped to nothing: left 80 and right 50 give width 0, and the
        // area's paint then returns early.
        m_area->setGeometry(origin.x(), origin.y(), std::max<int>(0, area->right - area->left),
                            std::max<int>(0, area->bottom - area->top));
        m_area->show();
        m_area->raise();
        m_area->update();
    }
    // At once, unless a window procedure of this thread is painting: a paint inside a paint of
    // the same window would end the outer one's painter.
    void RedrawArea()
    {
        if (!m_area)
            return;
        if (CurrentPaint())
            m_area->update();
        else
            m_area->repaint();
    }

    // A maximised MDI child of the window puts its icon and buttons into the bar.
    void ShowMdiChildParts()
    {
        bool show = MaximizedMdiChild(m_hwnd) != nullptr;
        // The two parts are made together when a child is first seen maximised, then kept and only
        // hidden, so testing one of them for null is enough for both.
        if (show && !m_icon) {
            m_icon = new MdiChildParts(m_hwnd, true, m_bar);
            m_buttons = new MdiChildParts(m_hwnd, false, m_bar);
        }
        if (!m_icon)
            return;
        // Shown before they are set: the bar makes room only for visible corner widgets.
        m_icon->setVisible(show);
        m_buttons->setVisible(show);
        m_bar->setCornerWidget(show ? m_icon : nullptr, Qt::TopLeftCorner);
        m_bar->setCornerWidget(show ? m_buttons : nullptr, Qt::TopRightCorner);
        // The bar arranges its corners when it is resized, but its size has not changed here. A
        // resize event with equal old and new sizes makes it do so anyway.
        QResizeEvent relayout(m_bar->size(), m_bar->size());
        QCoreApplication::sendEvent(m_bar, &relayout);
        m_icon->update();
        m_buttons->update();
    }

    void Place() { m_bar->setGeometry(0, 0, m_widget->width(), MenuBarHeight(m_hwnd)); }

    QMenuBar* Bar() const { return m_bar; }
    // The window whose keys the bar took from the keyboard: it has them again when the bar lets go.
    void KeysTakenFrom(HWND focus) { m_focusBefore = focus; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_widget && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            Place();
        // The bar is the window's: while the window is disabled (a modal dialog runs on it) its menus
        // do not open, by mouse, keys or mnemonics. The bar keeps its look, as on Windows.
        if (watched == m_bar && TakesInput(e->type()) && !IsWindowEnabled(m_hwnd))
            return true;
        // The bar's keyboard use ended (a command chosen, Escape): the window that had the keys
        // gets them back, as on Windows, unless another took them meanwhile.
        if (watched == m_bar && e->type() == QEvent::FocusOut && m_focusBefore) {
            // Taken and cleared before SetFocus, which can set off further focus events that come
            // back through this filter.
            const HWND before = m_focusBefore;
            m_focusBefore = nullptr;
            if (IsWindow(before) && IsWindowVisible(before) && IsWindowEnabled(before) && !GetFocus())
                SetFocus(before);
        }
        return false;
    }

    static bool TakesInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
        }
    }

  private:
    HWND m_hwnd;
    QWidget* m_widget;
    QMenuBar* m_bar;
    HMENU m_menu = nullptr;
    MdiChildParts* m_icon = nullptr;
    MdiChildParts* m_buttons = nullptr;
    QPointer<MenuRowArea> m_area;
    HWND m_focusBefore = nullptr;
};

} // namespace

namespace lw::ui
{

// Creates, refreshes or removes the window's bar. A null or destroyed menu handle removes it, and
// deleting a null holder does nothing, so it may be called for a window that has no bar.
void ShowMenuBar(HWND hwnd, HMENU hMenu)
{
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    if (!widget)
        return;
    // Only direct children are searched, so a bar belonging to a child window nested inside this
    // one is not mistaken for its own.
    auto* holder = widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly);
    if (!hMenu || !IsMenu(hMenu)) {
        delete holder;
        return;
    }
    if (!holder)
        holder = new MenuBarHolder(hwnd, widget);
    holder->Rebuild(hMenu);
}

// Fails only when the window has no bar to draw in. A null area or painter removes the drawn area
// and still returns TRUE.
BOOL SetMenuRowArea(HWND hWnd, const RECT* area, MenuRowPainter paint, void* context)
{
    QWidget* widget = lw::WidgetOfWindow(hWnd);
    auto* holder =
        widget ? widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly) : nullptr;
    if (!holder)
        return FALSE;
    holder->SetArea(area, paint, context);
    return TRUE;
}

void RedrawMenuRowArea(HWND hWnd)
{
    QWidget* widget = lw::WidgetOfWindow(hWnd);
    if (auto* holder =
            widget ? widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly) : nullptr)
        holder->RedrawArea();
}

UINT RunPopupMenu(HMENU hMenu, HWND owner, int x, int y, UINT flags)
{
    QMenu menu(lw::WidgetOfWindow(owner));
    bool notify = !(flags & TPM_NONOTIFY);
    // Filled before it is measured, since the alignment below needs the size of the finished menu.
    OpenPopup(&menu, hMenu, owner, 0, false, notify);
    QSize size = menu.sizeHint();
    QPoint at(x, y);
    // The point is moved so the asked-for edge or centre lies on it: for x 300 and a width of 120,
    // right alignment opens at 180 and centring at 240.
    if (flags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;
    QAction* chosen = menu.exec(at);
    // exec returned only once the menu had closed, and the owner may have been destroyed
    // meanwhile, so it is checked again.
    if (notify && IsWindow(owner))
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    // Zero means nothing was chosen, so an entry whose own id is 0 cannot be told from a cancelled
    // menu.
    if (!chosen || !chosen->isEnabled())
        return 0;
    return chosen->data().toUInt();
}

// Opens the first usable entry whose letter after the ampersand is the key, in either case:
// "E&xit" answers to x and X. A key of 0 takes the first usable entry. False means nothing was
// opened.
bool OpenMenuBarFromKeyboard(HWND hwnd, char key)
{
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    auto* holder =
        widget ? widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly) : nullptr;
    QMenuBar* bar = holder ? holder->Bar() : nullptr;
    if (!bar || !bar->isVisible() || !IsWindowEnabled(hwnd))
        return false;
    const QChar wanted = QChar::fromLatin1(key).toLower();
    for (QAction* action : bar->actions()) {
        if (action->isSeparator() || !action->isEnabled() || !action->isVisible())
            continue;
        if (key != 0) {
            const QString text = action->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            if (amp < 0 || amp + 1 >= text.size() || text.at(amp + 1).toLower() != wanted)
                continue;
        }
        // The focus must be noted before the bar takes it; afterwards the window that had the keys
        // could no longer be found out.
        holder->KeysTakenFrom(GetFocus());
        bar->setFocus(Qt::ShortcutFocusReason);
        bar->setActiveAction(action); // a popup opens with its first item ready for the arrows
        return true;
    }
    return false;
}

} // namespace lw::ui

namespace lw
{

// The QMenuBar that shows a window's menu, or null: for the window layer's tests.
QZMFCUI_API QMenuBar* MenuBarOfWindow(HWND hwnd)
{
    // The holder owns the bar, so the pointer is good only until the window's menu is removed or
    // its widget is destroyed.
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    if (!widget)
        return nullptr;
    auto* holder = widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly);
    return holder ? holder->Bar() : nullptr;
}

} // namespace lw
