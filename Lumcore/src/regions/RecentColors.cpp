// The recent spot colours.

#include "RecentColors.h"

#include "IdsDoc.h"

#include "gdi/dib.h"
#include "win32/hookowners.h"
#include "win32/registry.h"

#include <algorithm>
#include <string>

namespace
{

// Keeps the user's ordered list of preferred spot colours and turns colours into the names scripts
// use. At library load two functions are entered in the data menu hooks, one filling the global
// list from the registry and one writing it back. ReadFromProfile falls back on generated
// defaults, SetAt reorders the list, and FindUniqueColor picks from it against a second list that
// holds the colours in use. The modified flag ties these together: a save writes nothing unless
// the list was changed or generated since it was last read or saved.
const char* const kKey = "Software\\Varnok\\Qz2000\\LastUsedColors";
constexpr int kMaxColors = 256;

// The library reads the list with its template and writes it at the application's close.
struct InstallColorHooks {
    // The hook table is fetched, changed and set back as a whole, so entries made by others
    // survive. Only function addresses are stored here: g_RecentUsedColors is constructed after
    // this object and must not be touched yet.
    InstallColorHooks()
    {
        lw::DataMenuHooks menu = lw::GetDataMenuHooks();
        if (lw::ClaimHook("DataMenuHooks::readRecentUsedColors", "Lumcore/src/regions/RecentColors.cpp"))
            menu.readRecentUsedColors = &ReadRecentUsedColors;
        if (lw::ClaimHook("DataMenuHooks::saveRecentUsedColors", "Lumcore/src/regions/RecentColors.cpp"))
            menu.saveRecentUsedColors = &SaveRecentUsedColors;
        lw::SetDataMenuHooks(menu);
    }
} g_installColorHooks;

} // namespace

CRecentUsedColors g_RecentUsedColors;

int CRecentUsedColors::SetAt(int pos, COLORREF c)
{
    const int count = static_cast<int>(GetSize());
    if (pos < 0 || pos > count)
        pos = count;
    // A colour already in its place leaves the modified flag alone, so no save follows.
    if (pos < count && GetAt(pos) == c)
        return 0;
    int old = Find(c);
    if (old < 0) {
        Add(c);
        old = static_cast<int>(GetSize()) - 1;
    }
    // Moving towards the end closes the gap from the left: {A,B,C} with A to 3 becomes {B,C,C},
    // pos drops to 2, and A is written there.
    if (old < pos) {
        for (int i = old; i < pos && i + 1 < GetSize(); ++i)
            ElementAt(i) = GetAt(i + 1);
        pos = std::min<int>(pos, static_cast<int>(GetSize()) - 1);
    } else {
        // Moving forward shifts from the back, so no entry is overwritten before it is copied:
        // {A,B,C} with C to 0 becomes {C,A,B}.
        for (int i = old; i > pos; --i)
            ElementAt(i) = GetAt(i - 1);
    }
    ElementAt(pos) = c;
    m_bModified = TRUE;
    return 0;
}

int CRecentUsedColors::Find(COLORREF c) const
{
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (GetAt(i) == c)
            return static_cast<int>(i);
    return -1;
}

COLORREF CRecentUsedColors::FindUniqueColor(const CRecentUsedColors& used, COLORREF preferred) const
{
    if (preferred != 0xFFFFFFFFu && used.Find(preferred) < 0)
        return preferred;
    for (INT_PTR i = 0; i < GetSize(); ++i)
        if (used.Find(GetAt(i)) < 0)
            return GetAt(i);
    // 255 is pure red, as a COLORREF has red in its low byte. It is returned even when it is in
    // used.
    return 255;
}

// Here rgbRed holds the hue on a circle of 240. pos is shared by all levels of the recursion and
// must equal the list's length, because SetSize(pos + 4) cuts off whatever lies behind. Each round
// writes four entries, recurses with n / 2 and goes on with n / 2 itself, so n = 30 gives 15
// rounds.
void CRecentUsedColors::AddDefaultColors(RGBQUAD hsl, int& pos, int n)
{
    for (;;) {
        SetSize(pos + 4);
        const int hues[4] = {hsl.rgbRed, hsl.rgbRed + 120, hsl.rgbRed + 180, hsl.rgbRed + 60};
        for (int k = 0; k < 4; ++k) {
            RGBQUAD q = hsl;
            q.rgbRed = static_cast<BYTE>(hues[k] % 240);
            ElementAt(pos + k) = CxDib::RGBQUAD2RGB(CxDib::HSLtoRGB(q));
        }
        pos += 4;
        if (n < 4)
            return;
        RGBQUAD between = hsl;
        between.rgbRed = static_cast<BYTE>((hsl.rgbRed + n) % 240);
        AddDefaultColors(between, pos, n / 2);
        n /= 2;
    }
}

void CRecentUsedColors::ReadFromProfile()
{
    HKEY key = nullptr;
    // Full access is asked for, so a key that exists but denies it also leads to the defaults.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
        RemoveAll();
        RGBQUAD hsl{};
        hsl.rgbRed = 0;
        hsl.rgbGreen = 240;
        hsl.rgbBlue = 120;
        int pos = 0;
        AddDefaultColors(hsl, pos, 30);
        m_bModified = TRUE;
        return;
    }
    RemoveAll();
    for (int i = 0; i < kMaxColors; ++i) {
        const std::string name = std::to_string(i);
        // size goes in as the room available and comes back as the length stored. The list ends at
        // the first name that is missing or not four bytes long: values 0, 1 and 3 give two
        // colours.
        DWORD value = 0, size = sizeof value, type = 0;
        if (::RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof value)
            break;
        Add(static_cast<COLORREF>(value));
    }
    m_bModified = FALSE;
    ::RegCloseKey(key);
}

void CRecentUsedColors::SaveToProfile()
{
    if (!m_bModified)
        return;
    HKEY key = nullptr;
    // When the key cannot be opened or created the flag stays set, and a later save tries again.
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0,
                          KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS)
        return;
    for (INT_PTR i = 0; i < GetSize() && i < kMaxColors; ++i) {
        const std::string name = std::to_string(i);
        const DWORD value = GetAt(i);
        if (::RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value) != ERROR_SUCCESS)
            break;
    }
    ::RegCloseKey(key);
    m_bModified = FALSE;
}

void ReadRecentUsedColors()
{
    g_RecentUsedColors.ReadFromProfile();
}

void SaveRecentUsedColors()
{
    g_RecentUsedColors.SaveToProfile();
}

CString ColorToScriptName(COLORREF c)
{
    // The values are in COLORREF order, blue-green-red, so 0x0000FF is red. The whole value is
    // compared: 0xFFFFFFFF is not vbWhite but gives RGB(255,255,255).
    static const struct {
        COLORREF value;
        const char* name;
    } kNamed[] = {{0x000000, "vbBlack"},  {0x0000FF, "vbRed"},  {0x00FF00, "vbGreen"},
                  {0x00FFFF, "vbYellow"}, {0xFF0000, "vbBlue"}, {0xFF00FF, "vbMagenta"},
                  {0xFFFF00, "vbCyan"},   {0xFFFFFF, "vbWhite"}};
    for (const auto& n : kNamed)
        if (n.value == c)
            return n.name;
    CString text;
    text.Format("RGB(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}
