// Menus on screen: a window's menu bar as a QMenuBar above its client area, popups as QMenus built
// from the menu's entries when they open, and TrackPopupMenu's run.

#include "Gate.h"
#include "MenuInternal.h"

#include "gdi/dc.h"
#include "gdi/qt_bridge.h"
#include "mfc/qt_bridge.h"

#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidgetAction>

using namespace lw::ui;

namespace
{

constexpr char kHolderName[] = "qz-menubar";

QString TextOf(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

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
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, item.id, 0, 0, item.data};
        HMENU outer = MenuBeingMeasured();
        MenuBeingMeasured() = menu;
        SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        MenuBeingMeasured() = outer;
        setFixedSize(static_cast<int>(std::max<UINT>(mis.itemWidth, 16)),
                     static_cast<int>(std::max<UINT>(mis.itemHeight, 8)));
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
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
        if (m_action && m_action->isEnabled())
            m_action->trigger();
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

void OpenPopup(QMenu* qmenu, HMENU hMenu, HWND owner, int position, bool posting, bool notify)
{
    if (notify && IsWindow(owner))
        SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(position, FALSE));
    Fill(qmenu, hMenu, owner, posting, notify);
}

void Fill(QMenu* qmenu, HMENU hMenu, HWND owner, bool posting, bool notify)
{
    qmenu->clear();
    for (QObject* child : qmenu->children()) {
        if (qobject_cast<QActionGroup*>(child))
            child->deleteLater();
    }
    Menu snapshot;
    if (!SnapshotMenu(hMenu, snapshot))
        return;
    QActionGroup* radios = nullptr;
    int position = 0;
    for (const MenuItem& it : snapshot.items) {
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
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, hSub, owner, pos, posting, notify] {
                OpenPopup(sub, hSub, owner, pos, posting, notify);
            });
            radios = nullptr;
            continue;
        }
        QAction* action;
        if (it.type & MFT_OWNERDRAW) {
            auto* wa = new QWidgetAction(qmenu);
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
        action->setData(QVariant::fromValue(static_cast<uint>(it.id)));
        action->setEnabled(enabled);
        if (it.type & MFT_RADIOCHECK) {
            if (!radios)
                radios = new QActionGroup(qmenu);
            radios->addAction(action);
        } else {
            radios = nullptr;
        }
        if ((it.state & MF_CHECKED) || (it.type & MFT_RADIOCHECK)) {
            action->setCheckable(true);
            action->setChecked((it.state & MF_CHECKED) != 0);
        }
        if (it.state & MFS_DEFAULT) {
            QFont f = action->font();
            f.setBold(true);
            action->setFont(f);
        }
        UINT id = it.id;
        UINT flags = SelectFlags(it);
        QObject::connect(action, &QAction::hovered, qmenu, [owner, id, flags, hMenu, notify] {
            if (notify && IsWindow(owner))
                SendMessageA(owner, WM_MENUSELECT,
                             MAKEWPARAM(static_cast<int>(id), static_cast<int>(flags | MF_HILITE)),
                             reinterpret_cast<LPARAM>(hMenu));
        });
        if (posting) {
            QObject::connect(action, &QAction::triggered, qmenu, [owner, id] {
                PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
            });
        }
    }
}

// The bar of one window; follows the widget's width.
class MenuBarHolder final : public QObject
{
  public:
    MenuBarHolder(HWND hwnd, QWidget* widget) : QObject(widget), m_hwnd(hwnd), m_widget(widget)
    {
        setObjectName(kHolderName);
        m_bar = new QMenuBar(widget);
        m_bar->setNativeMenuBar(false);
        m_bar->setAutoFillBackground(true);
        widget->installEventFilter(this);
    }
    ~MenuBarHolder() override { delete m_bar; }

    void Rebuild(HMENU hMenu)
    {
        m_menu = hMenu;
        m_bar->clear();
        Menu snapshot;
        if (SnapshotMenu(hMenu, snapshot)) {
            int position = 0;
            for (const MenuItem& it : snapshot.items) {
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
                        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
                        OpenPopup(popup, hSub, owner, pos, true, true);
                    });
                    QObject::connect(popup, &QMenu::aboutToHide, popup, [owner] {
                        if (IsWindow(owner))
                            SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
                    });
                } else {
                    QAction* action = m_bar->addAction(TextOf(it.text));
                    action->setEnabled(enabled);
                    action->setData(QVariant::fromValue(static_cast<uint>(it.id)));
                    UINT id = it.id;
                    QObject::connect(action, &QAction::triggered, m_bar, [owner, id, hMenu] {
                        if (!IsWindow(owner))
                            return;
                        SendMessageA(owner, WM_INITMENU, reinterpret_cast<WPARAM>(hMenu), 0);
                        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
                    });
                }
            }
        }
        Place();
        m_bar->show();
        m_bar->raise();
    }

    void Place() { m_bar->setGeometry(0, 0, m_widget->width(), MenuBarHeight(m_hwnd)); }

    QMenuBar* Bar() const { return m_bar; }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == m_widget && (e->type() == QEvent::Resize || e->type() == QEvent::Show))
            Place();
        return false;
    }

  private:
    HWND m_hwnd;
    QWidget* m_widget;
    QMenuBar* m_bar;
    HMENU m_menu = nullptr;
};

} // namespace

namespace lw::ui
{

void ShowMenuBar(HWND hwnd, HMENU hMenu)
{
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    if (!widget)
        return;
    auto* holder = widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly);
    if (!hMenu || !IsMenu(hMenu)) {
        delete holder;
        return;
    }
    if (!holder)
        holder = new MenuBarHolder(hwnd, widget);
    holder->Rebuild(hMenu);
}

UINT RunPopupMenu(HMENU hMenu, HWND owner, int x, int y, UINT flags)
{
    QMenu menu(lw::WidgetOfWindow(owner));
    bool notify = !(flags & TPM_NONOTIFY);
    OpenPopup(&menu, hMenu, owner, 0, false, notify);
    QSize size = menu.sizeHint();
    QPoint at(x, y);
    if (flags & TPM_RIGHTALIGN)
        at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN)
        at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN)
        at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN)
        at.ry() -= size.height() / 2;
    QAction* chosen = menu.exec(at);
    if (notify && IsWindow(owner))
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (!chosen || !chosen->isEnabled())
        return 0;
    return chosen->data().toUInt();
}

} // namespace lw::ui

namespace lw
{

// The QMenuBar that shows a window's menu, or null: for the window layer's tests.
QZMFCUI_API QMenuBar* MenuBarOfWindow(HWND hwnd)
{
    QWidget* widget = lw::WidgetOfWindow(hwnd);
    if (!widget)
        return nullptr;
    auto* holder = widget->findChild<MenuBarHolder*>(kHolderName, Qt::FindDirectChildrenOnly);
    return holder ? holder->Bar() : nullptr;
}

} // namespace lw
