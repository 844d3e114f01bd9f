#pragma once
// For test programs with windows (linked with qz_testmain_qt and Qt Widgets), so that the tests of
// libraries that may not include Qt themselves can pump the GUI thread, drive modal windows and
// save pictures of windows.

#include "PumpUntil.h"
#include "mfc/qt_bridge.h"
#include "mfc/winuser.h"
#include "win32/module.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace lw::uitest
{

// Runs f on the top-level window of the caption once a modal loop shows it.
inline void WhenShown(const char* caption, std::function<void(HWND)> f)
{
    const std::string title = caption;
    QTimer::singleShot(0, [title, f] {
        HWND window = nullptr;
        // The shown window of the caption: a hidden one that an earlier test left is not it.
        auto shown = [&] {
            for (HWND w = ::FindWindowExA(nullptr, nullptr, nullptr, title.c_str()); w;
                 w = ::FindWindowExA(nullptr, w, nullptr, title.c_str())) {
                if (::IsWindowVisible(w))
                    return w;
            }
            return HWND(nullptr);
        };
        PumpUntil([&] { return (window = shown()) != nullptr; }, 10000);
        if (window)
            f(window);
    });
}

// Answers the next colour dialog that shows (from a timer of the GUI thread): its initial colour
// goes to *initial when given; with ok the colour (0x00BBGGRR) is chosen and OK pressed, else the
// dialog is cancelled. A dialog that does not show within 10 s is not waited for any longer.
inline void AnswerColorDialog(unsigned long colour, bool ok, unsigned long* initial = nullptr)
{
    QTimer::singleShot(0, [colour, ok, initial] {
        QColorDialog* dialog = nullptr;
        PumpUntil(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* d = qobject_cast<QColorDialog*>(top);
                    if (d && d->isVisible())
                        dialog = d;
                }
                return dialog != nullptr;
            },
            10000);
        if (!dialog)
            return;
        const QColor now = dialog->currentColor();
        if (initial)
            *initial = static_cast<unsigned long>(now.red() | (now.green() << 8) | (now.blue() << 16));
        if (!ok) {
            dialog->reject();
            return;
        }
        dialog->setCurrentColor(QColor(static_cast<int>(colour & 0xFF),
                                       static_cast<int>((colour >> 8) & 0xFF),
                                       static_cast<int>((colour >> 16) & 0xFF)));
        dialog->accept();
    });
}

// Answers the next file dialog or folder chooser that shows, from a timer of the GUI thread that
// looks for it every 10 ms without blocking anything: the text is typed into its name box and the
// dialog accepted, or with an empty text cancelled. The timer ends after 10 s without a dialog.
inline void AnswerFileDialog(const std::string& text)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, text] {
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = top->isVisible() ? top->findChild<QFileDialog*>() : nullptr;
            if (d && d->isVisible())
                dialog = d;
        }
        if (!dialog && clock->elapsed() < 10000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!dialog)
            return;
        if (text.empty()) {
            dialog->reject();
            return;
        }
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QString::fromStdString(text));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
}

// Where a test saves the picture name: <$QZ_UI_DUMP, else the build folder's "pictures">/<name>.png,
// the folder made.
inline std::string PicturePath(const char* name)
{
    const char* dump = std::getenv("QZ_UI_DUMP");
    const std::filesystem::path folder = dump && *dump
                                             ? std::filesystem::path(dump)
                                             : std::filesystem::path(lw::GetProgramFolder()) / "../pictures";
    std::filesystem::create_directories(folder);
    return (folder / (std::string(name) + ".png")).string();
}

// Saves what the window shows as a PNG file; false when it cannot.
inline bool SaveWindowPicture(HWND window, const std::string& path)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    return widget && widget->grab().toImage().save(QString::fromStdString(path), "PNG");
}

// Saves what the window shows with 32-bit pixel rows (top-down, 0x00RRGGBB) to its right, 10 white
// pixels between, as one PNG file; false when it cannot.
inline bool SaveWindowBesidePixels(HWND window, const uint32_t* pixels, int width, int height,
                                   const std::string& path)
{
    QWidget* widget = lw::WidgetOfWindow(window);
    if (!widget || !pixels)
        return false;
    const QImage left = widget->grab().toImage();
    const QImage right(reinterpret_cast<const uchar*>(pixels), width, height, width * 4,
                       QImage::Format_RGB32);
    QImage both(left.width() + 10 + width, std::max(left.height(), height), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, left);
        painter.drawImage(left.width() + 10, 0, right);
    }
    return both.save(QString::fromStdString(path), "PNG");
}

} // namespace lw::uitest
