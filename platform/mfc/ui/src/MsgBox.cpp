// Message boxes on QMessageBox: MessageBoxA's handler, installed when the library loads.

#include "WindowTable.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace
{

struct ButtonKind {
    QMessageBox::StandardButton button;
    int id;
};

std::vector<ButtonKind> ButtonsOf(UINT type)
{
    using B = QMessageBox;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO:
        return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL:
        return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default:
        return {{B::Ok, IDOK}};
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// Without a display nobody can answer: the box is written out and answered with its default button.
bool Headless()
{
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

int QtHandler(HWND owner, const char* text, const char* caption, UINT type, void*)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !lw::ui::OnGuiThread() || Headless()) {
        std::fprintf(stderr, "[%s] %s\n", caption, text);
        return lw::DefaultMessageBoxAnswer(type);
    }
    return lw::MessageBoxQt(owner, text, caption, type);
}

const bool g_installed = [] {
    lw::SetMessageBoxHandler(&QtHandler, nullptr);
    return true;
}();

} // namespace

BOOL lw::HasDisplay()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && !Headless();
}

int lw::MessageBoxQt(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!lw::ui::OnGuiThread())
        return lw::DefaultMessageBoxAnswer(type);
    // The box stays above its owner's top window, and that window and the window owning it (the
    // main window under a floating sheet) take no input while it is open, so nothing can ask a
    // second question under it. Without a usable owner, the thread's main window owns it.
    HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (!top || !IsWindowVisible(top)) {
        CWnd* main = AfxGetMainWnd();
        if (main && IsWindow(main->m_hWnd) && IsWindowVisible(main->m_hWnd))
            top = main->m_hWnd;
    }
    HWND rootOwner = top ? GetAncestor(top, GA_ROOTOWNER) : nullptr;
    if (rootOwner == top)
        rootOwner = nullptr;
    QMessageBox box(IconOf(type), QString::fromUtf8(caption ? caption : ""),
                    QString::fromUtf8(text ? text : ""), QMessageBox::NoButton,
                    top ? lw::WidgetOfWindow(top) : nullptr);
    box.setTextFormat(Qt::PlainText);
    std::vector<ButtonKind> kinds = ButtonsOf(type);
    std::vector<QAbstractButton*> buttons;
    for (const ButtonKind& k : kinds)
        buttons.push_back(box.addButton(k.button));
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def >= buttons.size())
        def = 0;
    box.setDefaultButton(static_cast<QPushButton*>(buttons[def]));
    // Escape answers Cancel where there is one, OK in a box of OK alone, and nothing otherwise.
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i].id == IDCANCEL || kinds.size() == 1)
            box.setEscapeButton(buttons[i]);
    }
    if (type & (MB_TOPMOST | MB_SYSTEMMODAL))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    const bool disabled = top && IsWindowEnabled(top);
    const bool ownerDisabled = rootOwner && IsWindowEnabled(rootOwner);
    if (ownerDisabled)
        EnableWindow(rootOwner, FALSE);
    if (disabled)
        EnableWindow(top, FALSE);
    box.exec();
    if (disabled && IsWindow(top))
        EnableWindow(top, TRUE);
    if (ownerDisabled && IsWindow(rootOwner))
        EnableWindow(rootOwner, TRUE);
    lw::ui::TakeQtMouseButtons();
    QAbstractButton* clicked = box.clickedButton();
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (buttons[i] == clicked)
            return kinds[i].id;
    }
    // Closed without a button: as Escape would answer.
    for (const ButtonKind& k : kinds) {
        if (k.id == IDCANCEL)
            return IDCANCEL;
    }
    return kinds.size() == 1 ? IDOK : lw::DefaultMessageBoxAnswer(type);
}
