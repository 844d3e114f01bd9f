// The clipboard: text on QClipboard, other formats kept in the process.

#include "WindowTable.h"

#include "win32/format.h"
#include "win32/globalmem.h"
#include "win32/thread.h"

#include <QClipboard>
#include <QGuiApplication>

#include <cstring>
#include <map>
#include <mutex>

using namespace lw::ui;

namespace
{

// One instance is shared by all threads, and lock guards its fields. Functions whose names end in
// Locked expect the caller to hold it already; std::mutex is not recursive, so they must not take
// it again.
struct Clipboard {
    std::mutex lock;
    // Zero means closed. The clipboard is held by a thread, not a window, so it can be open while
    // openWindow is null.
    DWORD openThread = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    // The map owns these handles: they are freed when dropped or emptied, including those handed
    // out by GetClipboardData.
    std::map<UINT, HGLOBAL> blocks;
    QString published; // the text as we last put it on or read it from QClipboard
};

Clipboard& Board()
{
    // Never deleted, so the clipboard stays usable while other static objects are being destroyed
    // at exit.
    static auto* c = new Clipboard;
    return *c;
}

bool IsText(UINT format)
{
    return format == CF_TEXT || format == CF_UNICODETEXT || format == CF_OEMTEXT;
}

QClipboard* DesktopClipboard()
{
    // QClipboard may be used only from the GUI thread and needs an application object. Elsewhere
    // callers get null and work from blocks and published alone.
    return OnGuiThread() && QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

bool OpenHereLocked(Clipboard& c)
{
    if (c.openThread != GetCurrentThreadId()) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return false;
    }
    return true;
}

void DropLocked(Clipboard& c, UINT format)
{
    auto it = c.blocks.find(format);
    if (it != c.blocks.end()) {
        GlobalFree(it->second);
        c.blocks.erase(it);
    }
}

void DropTextLocked(Clipboard& c)
{
    DropLocked(c, CF_TEXT);
    DropLocked(c, CF_OEMTEXT);
    DropLocked(c, CF_UNICODETEXT);
}

// The text of a block, read only within its size.
QString TextOfBlock(HGLOBAL block, UINT format)
{
    SIZE_T size = GlobalSize(block);
    auto* p = static_cast<const char*>(GlobalLock(block));
    if (!p)
        return QString();
    QString text;
    if (format == CF_UNICODETEXT) {
        std::u16string s;
        // Testing i + 1 keeps the two-byte read inside the block: with size 5, units at 0 and 2
        // are read and the odd last byte is ignored.
        for (SIZE_T i = 0; i + 1 < size; i += 2) {
            char16_t c;
            std::memcpy(&c, p + i, 2);
            if (!c)
                break;
            s.push_back(c);
        }
        text = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
    } else {
        SIZE_T n = 0;
        while (n < size && p[n])
            ++n;
        // CF_TEXT and CF_OEMTEXT are both taken as UTF-8, with no code page conversion.
        text = QString::fromUtf8(p, static_cast<qsizetype>(n));
    }
    GlobalUnlock(block);
    return text;
}

HGLOBAL BlockOfText(const QString& text, UINT format)
{
    HGLOBAL block;
    if (format == CF_UNICODETEXT) {
        // Room for a terminator: "Hi" takes (2 + 1) * 2 = 6 bytes, of which 4 are copied and the
        // last 2 stay zero through GMEM_ZEROINIT.
        size_t bytes = (static_cast<size_t>(text.size()) + 1) * 2;
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (block) {
            std::memcpy(GlobalLock(block), text.utf16(), static_cast<size_t>(text.size()) * 2);
            GlobalUnlock(block);
        }
    } else {
        QByteArray utf8 = text.toUtf8();
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<size_t>(utf8.size()) + 1);
        if (block) {
            std::memcpy(GlobalLock(block), utf8.constData(), static_cast<size_t>(utf8.size()));
            GlobalUnlock(block);
        }
    }
    return block;
}

// Our text blocks stand only while the desktop's clipboard still holds what we know.
void FollowDesktopLocked(Clipboard& c)
{
    QClipboard* desktop = DesktopClipboard();
    if (!desktop)
        return;
    QString now = desktop->text();
    // A difference means the desktop's text changed since we last looked, so the text blocks are
    // stale. Blocks in other formats are kept.
    if (now != c.published) {
        DropTextLocked(c);
        c.published = now;
    }
}

} // namespace

BOOL OpenClipboard(HWND hwndNewOwner)
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    DWORD me = GetCurrentThreadId();
    // The thread that already has it open may open it again; that replaces openWindow, and a
    // single CloseClipboard still closes it.
    if (c.openThread && c.openThread != me) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.openThread = me;
    c.openWindow = hwndNewOwner;
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHereLocked(c))
        return FALSE;
    c.openThread = 0;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHereLocked(c))
        return FALSE;
    for (auto& [format, block] : c.blocks)
        GlobalFree(block);
    c.blocks.clear();
    // Ownership changes only here, so opening without emptying leaves the former owner in place.
    c.owner = c.openWindow;
    if (QClipboard* desktop = DesktopClipboard())
        desktop->clear();
    c.published.clear();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE hMem)
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHereLocked(c))
        return nullptr;
    if (!hMem) {
        // Rendering on request (WM_RENDERFORMAT) is not offered.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    // Checked before anything is dropped, so a bad handle leaves the present contents untouched.
    if (GlobalFlags(hMem) & GMEM_INVALID_HANDLE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (IsText(format)) {
        QString text = TextOfBlock(hMem, format);
        // All three text formats go, since the others may be conversions of the older text.
        DropTextLocked(c);
        if (QClipboard* desktop = DesktopClipboard())
            desktop->setText(text);
        c.published = text;
    } else {
        DropLocked(c, format);
    }
    // From here the map owns hMem, and the caller must not free it.
    c.blocks[format] = hMem;
    return hMem;
}

HANDLE GetClipboardData(UINT format)
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    if (!OpenHereLocked(c))
        return nullptr;
    // Must run before the lookup, which could otherwise return a block of outdated text.
    if (IsText(format))
        FollowDesktopLocked(c);
    auto it = c.blocks.find(format);
    if (it != c.blocks.end())
        return it->second;
    if (!IsText(format))
        return nullptr;
    QString text;
    bool have = false;
    // The requested text format has no block, so it is converted from another one, trying Unicode
    // first.
    for (UINT other : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
        auto o = c.blocks.find(other);
        if (o != c.blocks.end()) {
            text = TextOfBlock(o->second, other);
            have = true;
            break;
        }
    }
    // Text copied in another program has no block here, only the string that FollowDesktopLocked
    // recorded.
    if (!have && DesktopClipboard() && !c.published.isEmpty()) {
        text = c.published;
        have = true;
    }
    if (!have)
        return nullptr;
    HGLOBAL block = BlockOfText(text, format);
    // Stored so that a repeated request returns the same handle and the block is freed with the
    // others.
    if (block)
        c.blocks[format] = block;
    return block;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    if (IsText(format)) {
        FollowDesktopLocked(c);
        if (!c.published.isEmpty())
            return TRUE;
        for (UINT other : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT}) {
            if (c.blocks.count(other))
                return TRUE;
        }
        return FALSE;
    }
    return c.blocks.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormatA(LPCSTR lpszFormat)
{
    // Clipboard formats and window messages share one name table, as on Windows.
    return RegisterWindowMessageA(lpszFormat);
}

HWND GetClipboardOwner()
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    // The owner may have been destroyed since it emptied the clipboard; its stale handle is then
    // reported as null.
    return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}

HWND GetOpenClipboardWindow()
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    return c.openThread ? c.openWindow : nullptr;
}

int CountClipboardFormats()
{
    Clipboard& c = Board();
    std::lock_guard<std::mutex> g(c.lock);
    FollowDesktopLocked(c);
    int n = static_cast<int>(c.blocks.size());
    bool text = !c.published.isEmpty() || c.blocks.count(CF_TEXT) || c.blocks.count(CF_UNICODETEXT);
    // Either of these two formats can be made from the other, so both count once there is text.
    // With only a CF_UNICODETEXT block, n goes from 1 to 2; with desktop text and no blocks, from
    // 0 to 2.
    if (text)
        n += (c.blocks.count(CF_TEXT) ? 0 : 1) + (c.blocks.count(CF_UNICODETEXT) ? 0 : 1);
    return n;
}
