// The handle table, stock objects and the calls that work on any GDI object.

#include "private.h"

#include <cstring>
#include <string>

namespace lw::gdi
{

namespace
{

// Guards g_table and g_next, and also the selections and deletePending members of the objects, so
// that DeleteObject and Sel agree on whether an object is in use. It is not recursive: nothing
// that calls Find, Insert or Drop may run while it is held.
std::mutex g_lock;
std::unordered_map<uintptr_t, std::shared_ptr<Object>> g_table;
// Handles start at 0x10000 and go up in steps of 4, so the first two are 0x10000 and 0x10004. An
// erased handle's value is not put back into use, so a stale handle fails the lookup instead of
// reaching a newer object.
uintptr_t g_next = 0x10000;
std::atomic<HandleGoneHook> g_goneHook{nullptr};

// Runs the hook, if one is set, after an entry has left the table. Callers must have released
// g_lock first, because a hook that looks up a handle would otherwise deadlock. The hook is loaded
// once, so the pointer tested is the pointer called.
void Gone(uintptr_t handle)
{
    if (HandleGoneHook hook = g_goneHook.load())
        hook(handle);
}

} // namespace

void NotImplemented(const char* what)
{
    std::string text = std::string("QzGdi: ") + what + " is not available\n";
    OutputDebugStringA(text.c_str());
    // Set last, so that nothing the debug output does to the thread's error code can replace this
    // value.
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
}

uintptr_t Insert(std::shared_ptr<Object> object, bool stock)
{
    std::lock_guard<std::mutex> guard(g_lock);
    uintptr_t h = g_next;
    g_next += 4;
    // The handle and stock flag are written before the entry becomes visible to other threads. The
    // handle has to match the table key, because Drop uses it later to find the entry again.
    object->handle = h;
    object->stock = stock;
    g_table.emplace(h, std::move(object));
    return h;
}

// The returned shared_ptr keeps the object alive even if another thread deletes the handle
// straight afterwards. An unknown or null handle gives null, and no error code is set here, so
// callers set their own.
std::shared_ptr<Object> Find(const void* handle)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
    if (it == g_table.end())
        return nullptr;
    return it->second;
}

// Takes the entry out whatever its kind, stock flag or selection count; those checks belong to
// DeleteObject. It returns false, without calling the hook, when the handle is not in the table.
bool Remove(const void* handle)
{
    // Declared outside the locked block so that the table's reference is released after the lock.
    // Destroying an object that owns Sel members would lock g_lock again through Drop.
    std::shared_ptr<Object> gone;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_table.find(reinterpret_cast<uintptr_t>(handle));
        if (it == g_table.end())
            return false;
        gone = std::move(it->second);
        g_table.erase(it);
    }
    Gone(reinterpret_cast<uintptr_t>(handle));
    return true;
}

void SetHandleGoneHook(HandleGoneHook hook)
{
    g_goneHook.store(hook);
}

// A Sel counts as one selection of its object. While the count is above zero, DeleteObject only
// marks the object, and the entry stays in the table until the last Sel lets go.
Sel::Sel(std::shared_ptr<Object> o) : m_object(std::move(o))
{
    if (m_object) {
        std::lock_guard<std::mutex> guard(g_lock);
        ++m_object->selections;
    }
}

Sel::Sel(const Sel& other) : Sel(other.m_object)
{
}

Sel& Sel::operator=(const Sel& other)
{
    if (this != &other) {
        // The copy holds an extra selection on the new object while the old one is dropped.
        // Without it, dropping the old object could release other, or bring the new object's count
        // to zero and trigger a pending delete. The copy's own selection ends with this block,
        // after the count has been raised for this Sel.
        Sel copy(other);
        Drop();
        m_object = copy.m_object;
        if (m_object) {
            std::lock_guard<std::mutex> guard(g_lock);
            ++m_object->selections;
        }
    }
    return *this;
}

Sel::~Sel()
{
    Drop();
}

// Ends this selection and carries out a delete that was postponed by DeleteObject. Calling it on
// an empty Sel does nothing, so the destructor may follow an earlier Drop.
void Sel::Drop()
{
    if (!m_object)
        return;
    std::shared_ptr<Object> gone;
    uintptr_t goneHandle = 0;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // The decrement and the test happen under one lock, so just one of several Sels dropped at
        // the same time sees zero. For two selections and a pending delete, the first Drop leaves
        // 1 and the second reaches 0 and erases the entry.
        if (--m_object->selections == 0 && m_object->deletePending) {
            auto it = g_table.find(m_object->handle);
            // The entry may already have been taken out by Remove, so the handle must still lead
            // to this very object before it is erased.
            if (it != g_table.end() && it->second == m_object) {
                gone = std::move(it->second);
                g_table.erase(it);
                goneHandle = m_object->handle;
            }
        }
    }
    // Both references go before the hook is called and outside the lock, since the object's
    // destructor may itself drop Sels.
    m_object.reset();
    gone.reset();
    if (goneHandle)
        Gone(goneHandle);
}

// Makes a zero-filled bitmap that owns its pixels. It is not in the handle table yet; the caller
// passes it to Insert if it needs a handle. On failure it sets the last error and returns null.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, int bpp, bool topDown)
{
    auto bm = std::make_shared<Bitmap>();
    bm->width = width;
    bm->height = height;
    bm->bpp = bpp;
    bm->topDown = topDown;
    // Rows are padded to 4 bytes: 3 pixels at 24 bpp are 72 bits, and (72 + 31) / 32 * 4 gives 12
    // bytes. The arithmetic is 64-bit so that a large size reaches the limit test below instead of
    // wrapping at 32 bits.
    const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
    const uint64_t bytes = stride * static_cast<uint64_t>(height);
    // Zero or negative sizes are caught here, after the unsigned arithmetic but before its result
    // is used for anything. The limit keeps the byte count within a signed 32-bit integer.
    if (width <= 0 || height <= 0 || bytes > 0x7FFFFFFFull) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bm->stride = static_cast<ptrdiff_t>(stride);
    bm->storage.reset(new (std::nothrow) uint8_t[bytes]());
    if (!bm->storage) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bm->bits = bm->storage.get();
    // A monochrome bitmap needs a colour table to be readable: bit 0 is black and bit 1 is white.
    if (bpp == 1)
        bm->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    return bm;
}

namespace
{

// Holds one reference to each stock object besides the one in the table. The objects array is
// indexed by the Windows stock constants, which leave index 9 unused, so that slot stays null.
struct Stock {
    std::shared_ptr<Object> objects[20];
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Brush> sysBrushes[31];
};

std::shared_ptr<Brush> SolidBrush(COLORREF c, UINT style = BS_SOLID)
{
    auto b = std::make_shared<Brush>();
    b->style = style;
    b->color = c;
    return b;
}

std::shared_ptr<Pen> StockPen(COLORREF c, UINT style)
{
    auto p = std::make_shared<Pen>();
    p->style = style;
    p->color = c;
    return p;
}

std::shared_ptr<Font> StockFont(LONG height, LONG weight, BYTE pitchFamily, const char* face)
{
    auto f = std::make_shared<Font>();
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfCharSet = ANSI_CHARSET;
    f->lf.lfPitchAndFamily = pitchFamily;
    // Copies at most LF_FACESIZE - 1 characters, which leaves the last byte of the field as the
    // Font constructor set it.
    std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

// Builds the stock objects on first use; the static initializer makes this happen once even with
// several threads. The set is never freed, so raw pointers and handles taken from it stay good. It
// calls Insert, so it must not be entered with g_lock held, and nothing inside the initializer may
// call back into it.
Stock& Stocks()
{
    static Stock* stock = [] {
        auto* s = new Stock;
        s->objects[WHITE_BRUSH] = SolidBrush(RGB(255, 255, 255));
        s->objects[LTGRAY_BRUSH] = SolidBrush(RGB(192, 192, 192));
        s->objects[GRAY_BRUSH] = SolidBrush(RGB(128, 128, 128));
        s->objects[DKGRAY_BRUSH] = SolidBrush(RGB(64, 64, 64));
        s->objects[BLACK_BRUSH] = SolidBrush(RGB(0, 0, 0));
        s->objects[NULL_BRUSH] = SolidBrush(0, BS_NULL);
        s->objects[WHITE_PEN] = StockPen(RGB(255, 255, 255), PS_SOLID);
        s->objects[BLACK_PEN] = StockPen(RGB(0, 0, 0), PS_SOLID);
        s->objects[NULL_PEN] = StockPen(0, PS_NULL);
        s->objects[OEM_FIXED_FONT] = StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal");
        s->objects[ANSI_FIXED_FONT] = StockFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
        s->objects[ANSI_VAR_FONT] = StockFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        s->objects[SYSTEM_FONT] = StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        s->objects[DEVICE_DEFAULT_FONT] = StockFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        s->objects[SYSTEM_FIXED_FONT] = StockFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
        // A negative height asks for a character height, while the positive heights above ask for
        // a cell height that includes internal leading.
        s->objects[DEFAULT_GUI_FONT] = StockFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        {
            auto pal = std::make_shared<Palette>();
            PALETTEENTRY e[20];
            GetSystemPaletteEntries(nullptr, 0, 20, e);
            pal->entries.assign(e, e + 20);
            s->objects[DEFAULT_PALETTE] = pal;
        }
        {
            auto b = SolidBrush(RGB(255, 255, 255));
            // The dcBrush and dcPen flags tell these two apart from the ordinary white brush and
            // black pen, which have the same style and colour.
            b->dcBrush = true;
            s->objects[DC_BRUSH] = b;
            auto p = StockPen(RGB(0, 0, 0), PS_SOLID);
            p->dcPen = true;
            s->objects[DC_PEN] = p;
        }
        // Insertion comes after the slots are filled and skips the empty one. The stock flag set
        // here is what makes DeleteObject leave these objects alone.
        for (auto& o : s->objects)
            if (o)
                Insert(o, true);
        s->bitmap = NewBitmap(1, 1, 1, true);
        s->bitmap->monoDDB = true;
        Insert(s->bitmap, true);
        for (int i = 0; i < 31; ++i) {
            s->sysBrushes[i] = SolidBrush(ColorRef(SysRgb(i)));
            Insert(s->sysBrushes[i], true);
        }
        return s;
    }();
    return *stock;
}

} // namespace

std::shared_ptr<Object> StockObject(int index)
{
    if (index < 0 || index >= 20)
        return nullptr;
    return Stocks().objects[index];
}

// The raw pointer needs no owner on the caller's side, because the stock set holds a reference for
// the life of the process.
Bitmap* StockBitmap()
{
    return Stocks().bitmap.get();
}

HBRUSH SysColorBrushHandle(int index)
{
    // Index 25 gets null like an index out of range, although the array does hold a brush for it.
    if (index < 0 || index >= 31 || index == 25)
        return nullptr;
    return HandleOf<HBRUSH>(*Stocks().sysBrushes[index]);
}

std::shared_ptr<DC> FindDC(HDC hdc)
{
    return FindAs<DC>(hdc);
}

} // namespace lw::gdi

using namespace lw::gdi;

HGDIOBJ GetStockObject(int index)
{
    std::shared_ptr<Object> o = StockObject(index);
    // Null covers both an index outside 0 to 19 and the unused slot 9.
    if (!o) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return reinterpret_cast<HGDIOBJ>(o->handle);
}

// Deletes at once, postpones or refuses, depending on the object's state. DCs and icons are
// refused, stock objects report success and stay, and a selected object is only marked, so its
// handle keeps working until Sel::Drop removes it.
BOOL DeleteObject(HGDIOBJ object)
{
    std::shared_ptr<Object> gone;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_table.find(reinterpret_cast<uintptr_t>(object));
        if (it == g_table.end() || it->second->kind == Kind::DC || it->second->kind == Kind::Icon) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (it->second->stock)
            return TRUE;
        if (it->second->selections > 0) {
            it->second->deletePending = true;
            return TRUE;
        }
        gone = std::move(it->second);
        g_table.erase(it);
    }
    // The table's reference goes first, then the hook hears of the handle, both outside the lock
    // for the same reasons as in Drop.
    gone.reset();
    Gone(reinterpret_cast<uintptr_t>(object));
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    std::shared_ptr<Object> o = Find(object);
    if (!o) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::DC:
        return static_cast<DC&>(*o).type == DCType::Memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Pen:
        return static_cast<Pen&>(*o).extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Region:
        return OBJ_REGION;
    case Kind::Palette:
        return OBJ_PAL;
    // Icons live in the same table but have no GDI object type, so they end in the error below
    // like an unknown handle.
    case Kind::Icon:
        break;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

namespace
{

// Applies the size rules shared by the GetObjectA cases. Without a buffer it returns the size
// needed; otherwise it copies what fits, so a 10-byte buffer for a 16-byte record gets the first
// 10 bytes and the result is 10. A zero or negative size copies nothing.
int CopyOut(const void* record, int recordSize, int size, LPVOID buffer)
{
    if (!buffer)
        return recordSize;
    int n = size < recordSize ? size : recordSize;
    if (n <= 0)
        return 0;
    std::memcpy(buffer, record, static_cast<size_t>(n));
    return n;
}

void FillBITMAP(const Bitmap& bm, BITMAP& out)
{
    out = BITMAP{};
    out.bmType = 0;
    out.bmWidth = bm.width;
    out.bmHeight = bm.height;
    out.bmPlanes = 1;
    out.bmBitsPixel = static_cast<WORD>(bm.bpp);
    if (bm.dibSection) {
        out.bmWidthBytes = static_cast<LONG>(bm.stride);
        out.bmBits = bm.bits;
    } else {
        // Without a DIB section the row size is reported with 2-byte padding, not the stored
        // 4-byte one: 3 pixels at 24 bpp give (72 + 15) / 16 * 2 = 10, while the storage uses 12.
        // The bits pointer stays null.
        out.bmWidthBytes = ((bm.width * bm.bpp + 15) / 16) * 2;
    }
}

} // namespace

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    std::shared_ptr<Object> o = Find(object);
    if (!o || o->kind == Kind::DC || o->kind == Kind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (o->kind) {
    case Kind::Pen: {
        const Pen& p = static_cast<Pen&>(*o);
        if (!p.extended) {
            LOGPEN lp{p.style, POINT{p.width, 0}, p.color};
            return CopyOut(&lp, sizeof(lp), size, buffer);
        }
        const size_t entries = p.userStyle.size();
        // EXTLOGPEN already contains room for one style entry, so only the entries beyond the
        // first add to the size. With none, the buffer still covers the whole struct and the
        // writes below stay inside it.
        std::vector<uint8_t> rec(sizeof(EXTLOGPEN) + (entries > 0 ? entries - 1 : 0) * sizeof(DWORD));
        auto* ep = reinterpret_cast<EXTLOGPEN*>(rec.data());
        ep->elpPenStyle = p.style;
        ep->elpWidth = static_cast<DWORD>(p.width);
        ep->elpBrushStyle = p.brushStyle;
        ep->elpColor = p.color;
        ep->elpHatch = p.hatch;
        ep->elpNumEntries = static_cast<DWORD>(entries);
        for (size_t i = 0; i < entries; ++i)
            ep->elpStyleEntry[i] = p.userStyle[i];
        // The reported size counts the real entries from the start of the array, so a pen without
        // user styles does not report the struct's built-in entry.
        const int recSize = static_cast<int>(offsetof(EXTLOGPEN, elpStyleEntry) + entries * sizeof(DWORD));
        return CopyOut(rec.data(), recSize, size, buffer);
    }
    case Kind::Brush: {
        const Brush& b = static_cast<Brush&>(*o);
        LOGBRUSH lb{b.style, b.color, b.hatch};
        return CopyOut(&lb, sizeof(lb), size, buffer);
    }
    case Kind::Font: {
        const Font& f = static_cast<Font&>(*o);
        return CopyOut(&f.lf, sizeof(f.lf), size, buffer);
    }
    case Kind::Bitmap: {
        const Bitmap& bm = static_cast<Bitmap&>(*o);
        // The longer record is given only if the buffer can take all of it or the caller is asking
        // for the size. A DIB section queried with a buffer of just sizeof(BITMAP) falls through
        // to the plain record.
        if (bm.dibSection && (size >= static_cast<int>(sizeof(DIBSECTION)) || !buffer)) {
            DIBSECTION ds{};
            FillBITMAP(bm, ds.dsBm);
            ds.dsBmih = bm.header;
            ds.dsBmih.biSizeImage = static_cast<DWORD>(bm.Bytes());
            for (int i = 0; i < 3; ++i)
                ds.dsBitfields[i] = bm.masks[i];
            return CopyOut(&ds, sizeof(ds), size, buffer);
        }
        BITMAP b;
        FillBITMAP(bm, b);
        return CopyOut(&b, sizeof(b), size, buffer);
    }
    case Kind::Palette: {
        Palette& p = static_cast<Palette&>(*o);
        // The palette has its own lock, since Find has already released the table's lock. The
        // result is the number of entries, not the entries themselves.
        std::lock_guard<std::mutex> guard(p.lock);
        WORD count = static_cast<WORD>(p.entries.size());
        return CopyOut(&count, sizeof(count), size, buffer);
    }
    case Kind::Region:
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    default:
        return 0;
    }
}

BOOL UnrealizeObject(HGDIOBJ object)
{
    std::shared_ptr<Object> o = Find(object);
    // Only the handle and its kind are checked; the brush or palette is left unchanged.
    if (!o || (o->kind != Kind::Brush && o->kind != Kind::Palette)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GdiFlush()
{
    return TRUE;
}
