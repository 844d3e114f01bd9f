/*
 * Checks what the lookup calls return for the resources of the test program and of a second
 * library, and which error a failed lookup leaves. A null module stands for the program itself.
 * The current resource module is shared by all tests, so those that change it set it back to null
 * before they end. The bitmap tests at the end build a set of their own, serialize it, register
 * the bytes, load from them and unregister them while the bytes still exist.
 */
#include "res/resources.h"
#include "res/resourcescope.h"
#include "res/script.h"

#include "../tests/data/resource.h"
#include "TempDir.h"
#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "mfc/CString.h"
#include "win32/error.h"
#include "win32/module.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>

// Only the address of this function is used here: it identifies the library that contains it,
// whose module handle the tests then ask for.
int ResTestLibraryFunction();

namespace
{

// Packs a numeric id into a pointer, the Win32 way of passing a number where a name is expected.
// The result is not an address and must not be read through.
LPCSTR Id(WORD id)
{
    return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(id));
}

TEST(Strings, TextAndEscapes)
{
    char buffer[128];
    // The count leaves out the terminating zero: "Hello, world" has 12 characters.
    EXPECT_EQ(LoadStringA(nullptr, IDS_HELLO, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "Hello, world");
    ASSERT_GT(LoadStringA(nullptr, IDS_ESCAPES, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Tab\there\nquote \"a\" and \"b\" back\\slash AA");
    ASSERT_GT(LoadStringA(nullptr, 105, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "condition taken");
}

TEST(Strings, TruncationAndMissing)
{
    char buffer[8];
    // The filler makes sure that a terminator found later was written by the call and not there by
    // chance.
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 5 leaves room for four characters and the terminator.
    EXPECT_EQ(LoadStringA(nullptr, IDS_LONG, buffer, 5), 4);
    EXPECT_STREQ(buffer, "0123");
    // "Grüß": never half a character.
    EXPECT_EQ(LoadStringA(nullptr, IDS_UTF8, buffer, 4), 2);
    EXPECT_STREQ(buffer, "Gr");
    // Five bytes fit before the terminator. "Gr" and the two-byte "ü" take four, and "ß" would
    // need two more, so the fifth stays unused.
    EXPECT_EQ(LoadStringA(nullptr, IDS_UTF8, buffer, 6), 4);
    EXPECT_STREQ(buffer, "Gr\xc3\xbc");
    // A visible character is put back so that the check below proves that a failed load empties
    // the buffer.
    buffer[0] = 'x';
    EXPECT_EQ(LoadStringA(nullptr, 9999, buffer, sizeof buffer), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(LoadStringA(nullptr, IDS_HELLO, nullptr, 10), 0);
}

// CString::LoadString takes no module and so depends on the current resource module. A failed load
// empties the string instead of keeping the old text.
TEST(Strings, CStringLoadsFromTheCurrentModule)
{
    CString s("old");
    EXPECT_TRUE(s.LoadString(IDS_HELLO));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "Hello, world");
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());

    // A module without resources: nothing is found until the setting goes back.
    HMODULE other = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&GetLastError));
    ASSERT_NE(other, nullptr);
    lw::SetCurrentResourceModule(other);
    EXPECT_EQ(lw::GetCurrentResourceModule(), other);
    EXPECT_FALSE(s.LoadString(IDS_HELLO));
    // Null selects the program again, both for the next check and for the tests that run later.
    lw::SetCurrentResourceModule(nullptr);
    EXPECT_TRUE(s.LoadString(IDS_HELLO));
}

// Scopes nest: each one puts back the module that was current when it began, and not simply null.
// Null is itself a valid module to switch to, as the inner scope shows.
TEST(Strings, AScopeOfAModulePutsBackTheOneCurrentBefore)
{
    HMODULE lib = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&ResTestLibraryFunction));
    ASSERT_NE(lib, nullptr);
    HMODULE other = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&GetLastError));
    // Starting from a module other than null lets the last check tell a real restore from a plain
    // reset.
    lw::SetCurrentResourceModule(other);
    {
        lw::ResourceModuleScope outer(lib);
        EXPECT_EQ(lw::GetCurrentResourceModule(), lib);
        {
            lw::ResourceModuleScope inner(nullptr);
            EXPECT_EQ(lw::GetCurrentResourceModule(), nullptr);
        }
        EXPECT_EQ(lw::GetCurrentResourceModule(), lib);
    }
    EXPECT_EQ(lw::GetCurrentResourceModule(), other);
    lw::SetCurrentResourceModule(nullptr);
}

// The same id may stand for different texts in different modules: IDS_HELLO gives "library hello"
// or "Hello, world" depending on the module. A lookup in one module does not fall back to the
// other.
TEST(Strings, EachLibraryHasItsOwn)
{
    HMODULE lib = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&ResTestLibraryFunction));
    ASSERT_NE(lib, nullptr);
    // Without this check the test would prove nothing if the library's code were linked into the
    // program.
    ASSERT_NE(lib, GetModuleHandleA(nullptr));
    char buffer[64];
    EXPECT_EQ(LoadStringA(lib, 1, buffer, sizeof buffer), 16);
    EXPECT_STREQ(buffer, "from the library");
    EXPECT_EQ(LoadStringA(nullptr, 1, buffer, sizeof buffer), 0);
    EXPECT_EQ(lw::FindDialogTemplate(lib, Id(IDD_ABOUT)), nullptr);

    CString s;
    lw::SetCurrentResourceModule(lib);
    EXPECT_TRUE(s.LoadString(IDS_HELLO));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "library hello");
    lw::SetCurrentResourceModule(nullptr);
    EXPECT_TRUE(s.LoadString(IDS_HELLO));
    EXPECT_STREQ(static_cast<LPCSTR>(s), "Hello, world");
}

// Reads a string table in its binary form. Strings are stored in blocks of 16, so the block number
// is id / 16 + 1 and the place within the block is id % 16.
TEST(Strings, RawBlock)
{
    // Block 7 holds ids 96..111: counted UTF-16 strings.
    HRSRC res = FindResourceA(nullptr, Id(IDS_HELLO / 16 + 1), RT_STRING);
    ASSERT_NE(res, nullptr);
    const auto* p = static_cast<const uint16_t*>(LockResource(LoadResource(nullptr, res)));
    ASSERT_NE(p, nullptr);
    const DWORD size = SizeofResource(nullptr, res);
    std::vector<std::u16string> strings;
    size_t at = 0;
    // SizeofResource counts bytes and p steps through 16-bit units, hence the halving. Each string
    // is a length in units followed by that many units, without a terminator; an unused id takes
    // just a length of 0.
    while (at < size / 2) {
        const size_t n = p[at++];
        strings.emplace_back(reinterpret_cast<const char16_t*>(p + at), n);
        at += n;
    }
    ASSERT_EQ(strings.size(), 16u);
    EXPECT_EQ(strings[IDS_HELLO % 16], u"Hello, world");
    EXPECT_EQ(strings[IDS_UTF8 % 16], u"Gr\u00fc\u00df");
    EXPECT_EQ(strings[IDS_BLOCK_END % 16], u"end of block");
    EXPECT_TRUE(strings[0].empty());
    // Block 100 would hold ids 1584 to 1599, and no string has one of those.
    EXPECT_EQ(FindResourceA(nullptr, Id(100), RT_STRING), nullptr);
    // The dialog exists, as FindDialogTemplate shows elsewhere, but its raw form is not offered.
    // The error tells this apart from a missing name.
    EXPECT_EQ(FindResourceA(nullptr, Id(IDD_ABOUT), RT_DIALOG), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
    // The address of a local variable serves as a handle that no find call returned; its size is
    // 0.
    EXPECT_EQ(SizeofResource(nullptr, reinterpret_cast<HRSRC>(&at)), 0u);
}

// Templates are compared by address, so the same pointer must come from the list and from the
// single lookup, and no template of the library may appear in the program's list.
TEST(Dialog, EveryTemplateOfAModuleIsListedOnceAndOnlyThere)
{
    const std::vector<const lw::DialogTemplate*> all = lw::DialogTemplates(nullptr);
    EXPECT_EQ(std::count(all.begin(), all.end(), lw::FindDialogTemplate(nullptr, Id(IDD_ABOUT))), 1);
    HMODULE lib = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&ResTestLibraryFunction));
    for (const lw::DialogTemplate* d : lw::DialogTemplates(lib))
        EXPECT_EQ(std::count(all.begin(), all.end(), d), 0);
}

TEST(Dialog, TemplateFields)
{
    const lw::DialogTemplate* d = lw::FindDialogTemplate(nullptr, Id(IDD_ABOUT));
    ASSERT_NE(d, nullptr);
    // Null and the program's own handle lead to the same template object, and so does the id
    // written as text, "#200".
    EXPECT_EQ(lw::FindDialogTemplate(GetModuleHandleA(nullptr), Id(IDD_ABOUT)), d);
    EXPECT_EQ(lw::FindDialogTemplate(nullptr, "#200"), d);
    EXPECT_TRUE(d->extended);
    EXPECT_EQ(d->x, 10);
    EXPECT_EQ(d->y, 20);
    EXPECT_EQ(d->cx, 200);
    EXPECT_EQ(d->cy, 120);
    // In order: DS_MODALFRAME, WS_POPUP, WS_CAPTION, WS_SYSMENU and DS_SETFONT.
    EXPECT_EQ(d->style, 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u | 0x40u);
    EXPECT_EQ(d->exStyle, 0x80u);
    EXPECT_EQ(d->caption, "About the program");
    EXPECT_EQ(d->fontName, "MS Shell Dlg");
    EXPECT_EQ(d->fontSize, 8);
    EXPECT_EQ(d->fontWeight, 400);
    EXPECT_TRUE(d->menu.isNumber);
    EXPECT_EQ(d->menu.number, IDR_MAIN);
    EXPECT_EQ(lw::FindDialogTemplate(nullptr, Id(999)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// Compares the controls one by one in template order, so a changed order fails as well as a
// changed field.
TEST(Dialog, Controls)
{
    const lw::DialogTemplate* d = lw::FindDialogTemplate(nullptr, Id(IDD_ABOUT));
    ASSERT_NE(d, nullptr);
    // WS_CHILD and WS_VISIBLE, which every control in the list below has.
    constexpr DWORD cv = 0x40000000 | 0x10000000;
    struct Want {
        int id;
        const char* cls;
        const char* text;
        DWORD style;
        DWORD exStyle;
        int x, y, cx, cy;
    };
    // Each row adds its own bits to cv. The edit box, for example, has WS_BORDER, WS_TABSTOP and
    // ES_AUTOHSCROLL, 0x800000, 0x10000 and 0x80. An id of -1 is IDC_STATIC, for controls that
    // nobody looks up. The "#400" row is an SS_ICON control whose text is a resource number, and
    // its size is 0 by 0.
    const Want want[] = {
        {-1, "Static", "&Name:", cv | 0x20000, 0, 7, 7, 40, 8},
        {IDC_NAME, "Edit", "", cv | 0x800000 | 0x10000 | 0x80, 0, 50, 5, 100, 14},
        {IDC_ENABLE, "Button", "Enable", cv | 0x3, 0, 7, 25, 60, 10},
        {IDC_LIST, "ListBox", "", cv | 0x1 | 0x800000 | 0x2 | 0x200000, 0x200, 7, 40, 80, 50},
        {IDC_MODE_A, "Button", "Mode A", cv | 0x9 | 0x10000 | 0x20000, 0, 100, 40, 50, 10},
        {IDC_CUSTOM, "LumSlider", "Custom", cv | 0x10000 | 0x10, 0x20000, 100, 55, 80, 12},
        {-1, "Static", "", cv | 0x10, 0, 7, 95, 186, 1},
        {-1, "Static", "#400", cv | 0x3, 0, 160, 5, 0, 0},
        {1, "Button", "OK", cv | 0x1 | 0x10000, 0, 90, 100, 50, 14},
        {2, "Button", "Cancel", cv | 0x10000, 0, 143, 100, 50, 14},
    };
    // This has to stop the test on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(d->controls.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const lw::DialogControl& c = d->controls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.id, want[i].id);
        EXPECT_EQ(c.className, want[i].cls);
        EXPECT_EQ(c.text, want[i].text);
        EXPECT_EQ(c.style, want[i].style);
        EXPECT_EQ(c.exStyle, want[i].exStyle);
        EXPECT_EQ(c.x, want[i].x);
        EXPECT_EQ(c.y, want[i].y);
        EXPECT_EQ(c.cx, want[i].cx);
        EXPECT_EQ(c.cy, want[i].cy);
    }
}

// A submenu is an item with MF_POPUP_FLAG and its entries in children. Flags are compared whole,
// so an unexpected extra flag fails too.
TEST(Menu, Tree)
{
    const lw::MenuTemplate* m = lw::FindMenuTemplate(nullptr, Id(IDR_MAIN));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->extended);
    ASSERT_EQ(m->items.size(), 3u);
    const lw::MenuItem& file = m->items[0];
    EXPECT_EQ(file.text, "&File");
    EXPECT_EQ(file.flags, lw::MF_POPUP_FLAG);
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(file.children[0].id, ID_FILE_OPEN_X);
    EXPECT_EQ(file.children[0].flags, 0u);
    EXPECT_EQ(file.children[1].flags, lw::MF_SEPARATOR_FLAG);
    EXPECT_EQ(file.children[2].flags, lw::MF_GRAYED_FLAG);
    // at() throws if the list is empty, where [] would read past its end.
    EXPECT_EQ(m->items[1].children.at(0).flags, lw::MF_CHECKED_FLAG | lw::MF_MENUBARBREAK_FLAG);
    EXPECT_EQ(m->items[2].flags, lw::MF_POPUP_FLAG | lw::MF_HELP_FLAG);
    EXPECT_EQ(m->items[2].children.at(0).flags, lw::MF_DISABLED_FLAG);
}

TEST(Accelerators, Entries)
{
    const lw::AcceleratorTable* t = lw::FindAccelerators(nullptr, Id(IDR_MAIN));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->entries.size(), 5u);
    // With FVIRTKEY the key is a virtual key code: 0x73 is VK_F4 and 0x2D is VK_INSERT. Without it
    // the key is a character code: 3 is the control character of Ctrl+C, the letter's code 0x43
    // less 0x40.
    const ACCEL want[] = {
        {FVIRTKEY | FCONTROL | FNOINVERT, 'O', ID_FILE_OPEN_X},
        {0, 3, ID_EDIT_COPY_X},
        {FVIRTKEY | FALT, 0x73, ID_FILE_EXIT_X},
        {0, 'z', ID_VIEW_ZOOM},
        {FVIRTKEY | FCONTROL | FSHIFT, 0x2D, ID_EDIT_COPY_X},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t->entries[i].fVirt, want[i].fVirt);
        EXPECT_EQ(t->entries[i].key, want[i].key);
        EXPECT_EQ(t->entries[i].cmd, want[i].cmd);
    }
    // The raw table: 8-byte entries, the last one flagged.
    HRSRC res = FindResourceA(nullptr, Id(IDR_MAIN), RT_ACCELERATOR);
    ASSERT_NE(res, nullptr);
    // Five entries of 8 bytes make 40.
    ASSERT_EQ(SizeofResource(nullptr, res), 40u);
    const auto* w = static_cast<const uint16_t*>(LockResource(LoadResource(nullptr, res)));
    EXPECT_EQ(w[0], FVIRTKEY | FCONTROL | FNOINVERT);
    EXPECT_EQ(w[1], 'O');
    EXPECT_EQ(w[2], ID_FILE_OPEN_X);
    // Four 16-bit words per entry put the fifth entry's flags at index 4 * 4 = 16. The added 0x80
    // marks the end of the table.
    EXPECT_EQ(w[16], 0x80 | FVIRTKEY | FCONTROL | FSHIFT);
}

TEST(Files, IconAndBitmapBytes)
{
    const std::string* icon = lw::FindResourceBytes(nullptr, Id(IDI_APP), RT_GROUP_ICON);
    ASSERT_NE(icon, nullptr);
    // The first 22 bytes are the icon file's 6-byte header and one 16-byte directory entry; the
    // image takes the other 48.
    ASSERT_EQ(icon->size(), 22u + 48u);
    EXPECT_EQ((*icon)[2], 1); // an icon file
    const std::string* bmp = lw::FindResourceBytes(nullptr, Id(IDB_DOT), RT_BITMAP);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->substr(0, 2), "BM");
    HRSRC res = FindResourceA(nullptr, Id(IDB_DOT), RT_BITMAP);
    ASSERT_NE(res, nullptr);
    // FindResourceBytes returns the whole BMP file, while the raw resource leaves out its 14-byte
    // file header, as Windows does with bitmap resources.
    EXPECT_EQ(SizeofResource(nullptr, res), bmp->size() - 14);
    EXPECT_EQ(lw::FindResourceBytes(nullptr, Id(IDI_APP), RT_BITMAP), nullptr);
}

// The toolbar shares its id with a bitmap, so only the type tells the two apart. Finding it twice
// must give the same handle.
TEST(Files, ToolBarInItsBinaryForm)
{
    HRSRC res = FindResourceA(nullptr, Id(IDB_DOT), RT_TOOLBAR);
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(SizeofResource(nullptr, res), 14u);
    const auto* w = static_cast<const WORD*>(LockResource(LoadResource(nullptr, res)));
    ASSERT_NE(w, nullptr);
    // Version 1, buttons of 16 by 15 and three items, then the items themselves, where 0 is a
    // separator. Seven words make the 14 bytes checked above.
    const WORD expected[] = {1, 16, 15, 3, ID_FILE_OPEN_X, 0, ID_VIEW_ZOOM};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(w[i], expected[i]) << i;
    EXPECT_EQ(FindResourceA(nullptr, Id(IDB_DOT), RT_TOOLBAR), res);
    EXPECT_EQ(FindResourceA(nullptr, Id(IDI_APP), RT_TOOLBAR), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Files, TypesGivenByName)
{
    const std::string file = lw::test::ReadFile(QZ_RES_TEST_DATA "/script.rgs");
    ASSERT_FALSE(file.empty());
    HRSRC res = FindResourceA(nullptr, Id(IDR_SCRIPT), "REGISTRY");
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(SizeofResource(nullptr, res), file.size());
    const void* data = LockResource(LoadResource(nullptr, res));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(data), file.size()), file);
    // Type names match without regard to case, and "#282" means the same as the numeric id.
    EXPECT_EQ(FindResourceA(nullptr, "#282", "registry"), res);
    const std::string* bytes = lw::FindResourceBytes(nullptr, Id(IDR_SCRIPT), "Registry");
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, file);

    res = FindResourceA(nullptr, "notes", "raw data");
    ASSERT_NE(res, nullptr);
    const std::string raw = lw::test::ReadFile(QZ_RES_TEST_DATA "/notes.bin");
    ASSERT_EQ(SizeofResource(nullptr, res), raw.size());
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, res)), raw.data(), raw.size()), 0);

    // Lookups that must fail: an unused type, an id next to a real one, a name that exists under
    // another type only, and an id under the wrong type. An empty type name gets an error of its
    // own.
    struct {
        LPCSTR name;
        LPCSTR type;
        DWORD error;
    } const missing[] = {
        {Id(IDR_SCRIPT), "TYPELIB", ERROR_RESOURCE_NAME_NOT_FOUND},
        {Id(IDR_SCRIPT + 1), "REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"NOTES", "REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},
        {Id(IDR_SCRIPT), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
        {Id(IDR_SCRIPT), "", ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& m : missing) {
        // Clearing the error first keeps one left by the previous row from passing as this row's
        // result.
        SetLastError(0);
        EXPECT_EQ(FindResourceA(nullptr, m.name, m.type), nullptr) << m.type;
        EXPECT_EQ(GetLastError(), m.error);
    }
    // Each library has its own.
    EXPECT_EQ(FindResourceA(lw::GetModuleOfAddress(reinterpret_cast<const void*>(&ResTestLibraryFunction)),
                            Id(IDR_SCRIPT), "REGISTRY"),
              nullptr);
}

// Loading turns the stored file into a bitmap whose pixels can be read directly through bmBits.
TEST(Files, BitmapResourceBecomesADibSection)
{
    HBITMAP bitmap = lw::LoadBitmapResource(nullptr, Id(IDB_DOT));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 1);
    EXPECT_EQ(info.bmHeight, 1);
    EXPECT_EQ(info.bmBitsPixel, 24);
    ASSERT_NE(info.bmBits, nullptr);
    // The pixel is stored as blue, green, red, so these bytes are pure red. The explicit length is
    // needed because the text begins with zero bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(info.bmBits), 3), std::string("\0\0\xff", 3));
    DeleteObject(bitmap);
    EXPECT_EQ(lw::LoadBitmapResource(nullptr, Id(IDI_APP)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// A 2x2 BMP file, 24 bits, with its file header.
std::string SmallBmp()
{
    // The length of 54 is passed because the literal is full of zeros: 14 bytes of file header and
    // 40 of bitmap header. A row of two pixels takes 6 bytes, padded to 8, so two rows add 16 and
    // the file has 70 bytes, the 0x46 in its size field.
    std::string header("BM\x46\0\0\0\0\0\0\0\x36\0\0\0"
                       "\x28\0\0\0\2\0\0\0\2\0\0\0\1\0\x18\0\0\0\0\0\x10\0\0\0"
                       "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                       54);
    return header + std::string(16, '\x7f');
}

// One way to damage the file from SmallBmp, with the error that loading it must leave.
struct BadBitmap {
    const char* what;
    size_t at;
    std::string bytes; // written at at; empty: the file is cut there
    DWORD error;
};

class DamagedBitmaps : public ::testing::TestWithParam<BadBitmap>
{
};

// The damaged file goes through serializing and registering like a valid one, so the failure has
// to come from LoadBitmapResource. An expected error other than "name not found" proves that the
// resource was found and then refused.
TEST_P(DamagedBitmaps, FailWithAClearError)
{
    std::string bmp = SmallBmp();
    const BadBitmap& bad = GetParam();
    if (bad.bytes.empty())
        bmp.resize(bad.at);
    else
        bmp.replace(bad.at, bad.bytes.size(), bad.bytes);
    lw::ResourceSet set;
    // Type 2 is RT_BITMAP, and the name is the number 77.
    set.files.push_back({2, {true, 77, {}}, bmp, {}});
    const std::string data = lw::SerializeResources(set);
    const auto* raw = reinterpret_cast<const unsigned char*>(data.data());
    // The address of a function in this program says which module the resources belong to, so a
    // lookup with a null module finds them.
    lw::RegisterResources(reinterpret_cast<const void*>(&SmallBmp), raw, data.size());
    SetLastError(0);
    EXPECT_EQ(lw::LoadBitmapResource(nullptr, Id(77)), nullptr) << bad.what;
    EXPECT_EQ(GetLastError(), bad.error) << bad.what;
    // The checks above do not leave the test when they fail, so this line is reached while data
    // still exists.
    lw::UnregisterResources(raw);
}

// The offsets follow the BMP layout: pixel start at 10, header size at 14, width at 18, bit depth
// at 28, compression at 30. A cut at 60 leaves 6 of the 16 pixel bytes, and a cut at 30 ends
// inside the header. The header size 255 and the pixel start 240 both lie beyond the 70 bytes.
// Broken files give ERROR_INVALID_DATA; run-length encoding is a legal format that is not
// supported and so gets a different error.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, DamagedBitmaps,
    ::testing::Values(
        BadBitmap{"pixels cut", 60, {}, ERROR_INVALID_DATA},
        BadBitmap{"header cut", 30, {}, ERROR_INVALID_DATA},
        BadBitmap{"huge width", 18, std::string("\xff\xff\xff\x7f", 4), ERROR_INVALID_DATA},
        BadBitmap{"header size past the end", 14, std::string("\xff\0\0\0", 4), ERROR_INVALID_DATA},
        BadBitmap{"pixels past the end", 10, std::string("\xf0\0\0\0", 4), ERROR_INVALID_DATA},
        BadBitmap{"odd depth", 28, std::string("\x07\0", 2), ERROR_INVALID_DATA},
        BadBitmap{"run-length encoded", 30, std::string("\1\0\0\0", 4), ERROR_CALL_NOT_IMPLEMENTED}));

// The counterpart of the damaged files: the same bytes unchanged must load, or the failures above
// would prove nothing.
TEST(Files, SmallBitmapIsRead)
{
    lw::ResourceSet set;
    set.files.push_back({2, {true, 78, {}}, SmallBmp(), {}});
    const std::string data = lw::SerializeResources(set);
    const auto* raw = reinterpret_cast<const unsigned char*>(data.data());
    lw::RegisterResources(reinterpret_cast<const void*>(&SmallBmp), raw, data.size());
    HBITMAP bitmap = lw::LoadBitmapResource(nullptr, Id(78));
    // Unregistering comes before the first ASSERT, which leaves the test on failure and would
    // otherwise keep data registered after its end.
    lw::UnregisterResources(raw);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(bitmap, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 2);
    EXPECT_EQ(info.bmHeight, 2);
    // Index 7 is the last byte of the first stored row, the second of its two padding bytes, so
    // padded rows of 8 bytes are checked here.
    EXPECT_EQ(static_cast<const unsigned char*>(info.bmBits)[7], 0x7f);
    DeleteObject(bitmap);
}

} // namespace
