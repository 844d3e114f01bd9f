// Icons from the modules' ICON resources and the system's own icons.

#include "WindowTable.h"

#include "gdi/icon.h"
#include "gdi/qt_bridge.h"
#include "mfc/windlg.h"
#include "res/resources.h"

#include <QApplication>
#include <QBuffer>
#include <QIcon>
#include <QImageReader>
#include <QStyle>

#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace
{

// Loads icons either from a module's ICON resources or, when no instance is given, from the
// standard icons of the current Qt style, and wraps the image in an HICON. LoadIconA goes through
// LoadImageA, which looks up the shared icons, finds and decodes an image, converts it and, for
// shared requests, stores the handle. This lock guards the map of shared icons and is not held
// while an image is decoded.
std::mutex g_lock;
using SharedKey = std::tuple<HINSTANCE, std::string, int, int>;
std::map<SharedKey, HICON>& Shared()
{
    // Allocated once and not destroyed, so the map stays usable while static objects are torn down
    // at exit.
    static auto* shared = new std::map<SharedKey, HICON>;
    return *shared;
}

// A numeric name becomes its number with a # before it, so the pointer value is never read as a
// string. A null name counts as numeric and gives "#0".
std::string NameKey(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return name ? name : "";
}

QImage SystemIcon(LPCSTR name, int size)
{
    // The style's icons need a QApplication; a plain QCoreApplication or QGuiApplication fails the
    // cast and gives an empty image.
    if (!IS_INTRESOURCE(name) || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    QStyle::StandardPixmap which;
    switch (reinterpret_cast<ULONG_PTR>(name)) {
    case 32513:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case 32514:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case 32515:
        which = QStyle::SP_MessageBoxWarning;
        break;
    case 32516:
        which = QStyle::SP_MessageBoxInformation;
        break;
    case 32512:
    case 32517:
        which = QStyle::SP_DesktopIcon;
        break;
    default:
        return {};
    }
    QIcon icon = QApplication::style()->standardIcon(which);
    // A pixmap may come back in another size than asked, so scaling brings it to exactly size by
    // size.
    return icon.pixmap(size, size)
        .toImage()
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The image of the size from an icon file, else the file's first image (scaled when a size is asked).
QImage ResourceIcon(HINSTANCE instance, LPCSTR name, int cx, int cy)
{
    const std::string* bytes = lw::FindResourceBytes(instance, name, RT_GROUP_ICON);
    if (!bytes)
        return {};
    QByteArray data(bytes->data(), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage first, match;
    // The first pass runs even if jumpToImage refuses index 0, so a reader that cannot jump still
    // gives its one image.
    for (int i = 0; reader.jumpToImage(i) || i == 0; ++i) {
        QImage image = reader.read();
        if (image.isNull())
            break;
        if (first.isNull())
            first = image;
        // Width and height both have to match; a 32 by 32 image does not serve a request for 32 by
        // 16.
        if (cx > 0 && image.width() == cx && image.height() == cy) {
            match = image;
            break;
        }
        if (reader.imageCount() <= i + 1)
            break;
    }
    if (!match.isNull())
        return match;
    // Without a positive width and height there is nothing to scale to, and the first image is
    // given in its own size.
    if (first.isNull() || cx <= 0 || cy <= 0)
        return first;
    return first.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (type != 1) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    // Icons of the Qt style are limited to the GUI thread, while a module's own resources can be
    // decoded on others.
    if (!lw::ui::OnGuiThread() && !instance) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if ((flags & LR_DEFAULTSIZE) && cx == 0 && cy == 0)
        cx = cy = 32;
    // Built after the default size is filled in, so a default-size request and one for 32 by 32
    // share an entry.
    SharedKey key{instance, NameKey(name), cx, cy};
    if (flags & LR_SHARED) {
        std::lock_guard<std::mutex> g(g_lock);
        auto it = Shared().find(key);
        if (it != Shared().end())
            return it->second;
    }
    // System icons are square: cx sets both sides, and 32 stands in when no width is given.
    QImage image = instance ? ResourceIcon(instance, name, cx, cy) : SystemIcon(name, cx > 0 ? cx : 32);
    if (image.isNull() && !instance) {
        // A module's icon may also live in the program.
        image = ResourceIcon(nullptr, name, cx, cy);
    }
    // Failures are not remembered, so a later call searches again.
    if (image.isNull()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HICON icon = lw::IconFromImage(image.convertToFormat(QImage::Format_ARGB32));
    if (icon && (flags & LR_SHARED)) {
        std::lock_guard<std::mutex> g(g_lock);
        Shared().emplace(key, icon);
    }
    return icon;
}

// Asks for a shared icon of fixed size, so repeated calls with the same name get the same handle.
HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return static_cast<HICON>(LoadImageA(instance, name, 1, 32, 32, LR_SHARED));
}
