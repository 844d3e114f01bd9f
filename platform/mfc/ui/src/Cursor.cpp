// Cursors and icons from the resources of modules, on Qt's ICO/CUR reader.

#include "CursorInternal.h"

#include "gdi/qt_bridge.h"
#include "res/resources.h"

#include <QBuffer>
#include <QCursor>
#include <QImageReader>

#include <cstring>
#include <map>
#include <mutex>

namespace
{

// Turns the cursor and icon resources of a module into handles, and keeps each cursor's decoded
// picture and hot spot for later use. A load first looks in the table keyed by module and name;
// only a successful load is entered there, so a failed one is tried afresh on the next call.
// CustomCursorOf later builds the Qt cursor from the stored picture. Both tables are shared under
// g_lock, which each of the three public functions takes for its whole run.
struct CustomCursor {
    QImage image;
    int hotX = 0;
    int hotY = 0;
    QCursor* cursor = nullptr; // made on the GUI thread at first use
};

std::mutex g_lock;
// The map is allocated once and not destroyed at exit, so it outlives static destructors. Hold
// g_lock while using the reference.
std::map<HCURSOR, CustomCursor>& Cursors()
{
    static auto* m = new std::map<HCURSOR, CustomCursor>;
    return *m;
}
// Loading a resource twice gives the same handle, as on Windows.
std::map<std::pair<HINSTANCE, std::string>, HANDLE>& Loaded()
{
    static auto* m = new std::map<std::pair<HINSTANCE, std::string>, HANDLE>;
    return *m;
}

// Makes names compare without regard to case: "Hand" and "HAND" both give "HAND", while the
// integer id 5 gives "#5".
std::string KeyOf(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    std::string s = name ? name : "";
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

QImage ReadImage(const std::string& bytes, const char* format)
{
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage image = reader.read();
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

namespace lw::ui
{

HCURSOR LoadModuleCursor(HINSTANCE instance, LPCSTR name)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The prefix keeps the two kinds apart in one table: id 5 is "C#5" as a cursor and "I#5" as an
    // icon.
    auto key = std::make_pair(instance, "C" + KeyOf(name));
    auto found = Loaded().find(key);
    if (found != Loaded().end())
        return static_cast<HCURSOR>(found->second);
    const std::string* bytes = lw::FindResourceBytes(instance, name, RT_GROUP_CURSOR);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The first directory entry holds the hot spot where an icon keeps planes and bit count.
    CustomCursor c;
    // A 6-byte header comes before the first 16-byte entry, so the hot spot words lie at bytes 10
    // and 12. Shorter data leaves the hot spot at 0,0.
    if (bytes->size() >= 6 + 16) {
        WORD x, y;
        std::memcpy(&x, bytes->data() + 6 + 4, 2);
        std::memcpy(&y, bytes->data() + 6 + 6, 2);
        c.hotX = x;
        c.hotY = y;
    }
    c.image = ReadImage(*bytes, "cur");
    if (c.image.isNull())
        c.image = ReadImage(*bytes, "ico");
    if (c.image.isNull()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HCURSOR h = lw::IconFromImage(c.image);
    if (!h)
        return nullptr;
    // The image is moved away here, so the handle must be made from it beforehand.
    Cursors().emplace(h, std::move(c));
    Loaded().emplace(key, h);
    return h;
}

HICON LoadModuleIcon(HINSTANCE instance, LPCSTR name)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto key = std::make_pair(instance, "I" + KeyOf(name));
    auto found = Loaded().find(key);
    if (found != Loaded().end())
        return static_cast<HICON>(found->second);
    const std::string* bytes = lw::FindResourceBytes(instance, name, RT_GROUP_ICON);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    QImage image = ReadImage(*bytes, "ico");
    if (image.isNull()) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HICON h = lw::IconFromImage(image);
    if (h)
        Loaded().emplace(key, h);
    return h;
}

const QCursor* CustomCursorOf(HCURSOR cursor)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = Cursors().find(cursor);
    if (it == Cursors().end())
        return nullptr;
    // Later calls return this same object; it belongs to the table, so callers must not delete it.
    if (!it->second.cursor)
        it->second.cursor =
            new QCursor(QPixmap::fromImage(it->second.image), it->second.hotX, it->second.hotY);
    return it->second.cursor;
}

} // namespace lw::ui
