// Shortcut keys, their ini form and the function-key bar.

#include "KeyList.h"

#include "../../res/resource.h"
#include "LumcoreModule.h"
#include "WndPath.h"

#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"
#include "win32/profile.h"
#include "win32/tick.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

// Binds key combinations to window-path statements and runs them. A key message becomes one 32-bit
// number, virtual key in the low word and modifier bits in the high word, and that number is what
// the list searches for, the ini section stores and the dialogs show as text. A match hands its
// definition to lw::RunKeyDefinition, which splits it at ";" and runs the pieces in order on the
// calling thread. The bar refers to the list that contains it and shows entries by index, so it
// must be synchronised after the entries change, as GetProfile does itself.
int CKeyList::m_bEnable = 1;

namespace
{

constexpr UINT kFirstFunctionKey = 0x70; // F1
constexpr UINT kLastBarKey = 0x7B;       // F12
// Ends the growth of the read buffer in GetProfile: from 514 bytes in steps of 512, the largest
// size reached is 9730.
constexpr size_t kSectionLimit = 10000;

// Gives null for a code outside the table; Format then spells letters, digits, number-pad digits
// and function keys by arithmetic and the rest as hex.
const char* KeyName(UINT code)
{
    static const struct {
        UINT code;
        const char* name;
    } kNames[] = {
        {0x00, "None"},         {0x01, "Mouse Left"},    {0x02, "Mouse Right"},
        {0x03, "Mouse Cancel"}, {0x04, "Mouse Middle"},  {0x08, "BackSpace"},
        {0x09, "Tab"},          {0x0C, "Clear"},         {0x0D, "Return"},
        {0x10, "Shift"},        {0x11, "Control"},       {0x12, "Alt"},
        {0x13, "Pause"},        {0x14, "Caps Lock"},     {0x15, "Kana"},
        {0x17, "Junja"},        {0x18, "Final"},         {0x19, "Hanja"},
        {0x1B, "Escape"},       {0x1C, "Convert"},       {0x1D, "NonConvert"},
        {0x1E, "Accept"},       {0x1F, "ModeChange"},    {0x20, "Space"},
        {0x21, "PageUp"},       {0x22, "PageDown"},      {0x23, "End"},
        {0x24, "Home"},         {0x25, "Left"},          {0x26, "Up"},
        {0x27, "Right"},        {0x28, "Down"},          {0x29, "Select"},
        {0x2A, "Print"},        {0x2B, "Execute"},       {0x2C, "SnapShot"},
        {0x2D, "Insert"},       {0x2E, "Delete"},        {0x2F, "Help"},
        {0x5B, "Windows Left"}, {0x5C, "Windows Right"}, {0x5D, "Properties"},
        {0x6A, "Num *"},        {0x6B, "Num +"},         {0x6C, "Separator"},
        {0x6D, "Num -"},        {0x6E, "Num ."},         {0x6F, "Num /"},
        {0x90, "Num Lock"},     {0x91, "Scroll"},        {0xA0, "Left Shift"},
        {0xA1, "Right Shift"},  {0xA2, "Left Control"},  {0xA3, "Right Control"},
        {0xA4, "Left Menu"},    {0xA5, "Right Menu"},    {0xE5, "Process"},
        {0xF6, "Attn"},         {0xF7, "CrSel"},         {0xF8, "ExSel"},
        {0xF9, "ErEof"},        {0xFA, "Play"},          {0xFB, "Zoom"},
        {0xFC, "NoName"},       {0xFD, "Pa1"},           {0xFE, "Oem Clear"},
    };
    for (const auto& entry : kNames) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

bool IsBarKey(UINT code)
{
    return code >= kFirstFunctionKey && code <= kLastBarKey;
}

} // namespace

// --- CKeyEntry ---

CKeyEntry::CKeyEntry(DWORD key, const CString& definition, const CString& label)
    : m_dwKey(key), m_strDef(definition), m_strLabel(label)
{
}

CKeyEntry::CKeyEntry(WORD virtualKey, WORD modifiers, const CString& definition, const CString& label)
    : m_dwKey(MAKELONG(virtualKey, modifiers)), m_strDef(definition), m_strLabel(label)
{
}

// The modifier order is fixed here, whatever order the keys were pressed in. Key 0x00060074 has
// modifiers 6 (Ctrl 2 and Alt 4) and code 0x74, and 0x74 - 0x6F = 5, so it reads "Ctrl + Alt +
// F5".
CString CKeyEntry::Format() const
{
    std::string text;
    const WORD modifiers = Modifiers();
    for (const auto& [flag, name] :
         {std::pair{kCtrl, "Ctrl"}, {kAlt, "Alt"}, {kExt, "Ext"}, {kShift, "Shift"}}) {
        if (modifiers & flag)
            text += (text.empty() ? "" : " + ") + std::string(name);
    }
    if (!text.empty())
        text += " + ";
    const UINT code = VirtualKey();
    if (const char* name = KeyName(code)) {
        text += name;
    } else if ((code >= 0x30 && code <= 0x39) || (code >= 0x41 && code <= 0x5A)) {
        // The virtual-key codes of 0 to 9 and A to Z equal their ASCII characters.
        text += static_cast<char>(code);
    } else if (code >= 0x60 && code <= 0x69) {
        text += "Num " + std::to_string(code - 0x60);
    } else if (code >= 0x70 && code <= 0x87) {
        text += "F" + std::to_string(code - 0x6F);
    } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", code);
        text += hex;
    }
    return CString(text.c_str());
}

// "a;b" becomes "a;" and "b" on two lines. The ";" stays in the text, so SetMultiString restores
// the one-line form by dropping the breaks alone.
CString CKeyEntry::GetMultiString(int multiLine) const
{
    if (!multiLine)
        return m_strDef;
    std::string out;
    for (const char* p = m_strDef; *p; ++p) {
        out.push_back(*p);
        if (*p == ';')
            out += "\r\n";
    }
    return CString(out.c_str());
}

void CKeyEntry::SetMultiString(const CString& text)
{
    // One line: the line breaks go. Blanks and underscores stay what they are, so that a name
    // with an underscore ("Command.Huyg_PinholeRadius") runs as it was written.
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p != '\r' && *p != '\n')
            out.push_back(*p);
    }
    m_strDef = out.c_str();
}

// Call it while the key message is being handled, since GetKeyState reports the keyboard as of
// that message; a negative result means the key is down. With Ctrl held, an extended Right arrow
// (0x27) gives modifiers 2 + 8 and the key 0x000A0027, while the number pad's arrow gives
// 0x00020027, a different entry.
void CKeyEntry::FromKeyDown(UINT virtualKey, long keyData)
{
    WORD modifiers = 0;
    if (::GetKeyState(VK_CONTROL) < 0)
        modifiers |= kCtrl;
    if (::GetKeyState(VK_SHIFT) < 0)
        modifiers |= kShift;
    // The key message's flags: bit 29 Alt, bit 24 an extended key (capture and lookup alike).
    if (::GetKeyState(VK_MENU) < 0 || (keyData & (1L << 29)))
        modifiers |= kAlt;
    if (keyData & (1L << 24))
        modifiers |= kExt;
    m_dwKey = MAKELONG(LOWORD(virtualKey), modifiers);
}

// --- CKeyList ---

CKeyList::CKeyList() : m_bar(*this)
{
}

// Copies the entries only. The new bar is tied to this list, not to the source's, so a dialog can
// edit a copy without touching the bar on screen.
CKeyList::CKeyList(const CKeyList& other) : m_aKeys(other.m_aKeys), m_bar(*this)
{
}

// The bar keeps its window and its old buttons; call SyncWithKeyList afterwards, or its entry
// indexes still describe the previous list.
CKeyList& CKeyList::operator=(const CKeyList& other)
{
    m_aKeys = other.m_aKeys;
    return *this;
}

// The window goes while the bar object and the entries it refers to still exist.
CKeyList::~CKeyList()
{
    if (m_bar.GetSafeHwnd())
        m_bar.DestroyWindow();
}

// All 32 bits must match, so an additional modifier is a different key. With duplicates the first
// entry wins.
int CKeyList::FindKey(DWORD key) const
{
    for (size_t i = 0; i < m_aKeys.size(); ++i) {
        if (m_aKeys[i].m_dwKey == key)
            return static_cast<int>(i);
    }
    return -1;
}

// The modifiers come first here but second in the CKeyEntry constructor; both are WORDs, so the
// compiler does not notice a swap.
int CKeyList::FindKey(WORD modifiers, WORD virtualKey) const
{
    return FindKey(MAKELONG(virtualKey, modifiers));
}

int CKeyList::GetProfile(const char* section, const char* file)
{
    std::string buffer(514, '\0');
    DWORD got = 0;
    for (;;) {
        got = ::GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), file);
        // A return of the size less 2 is how the call reports a buffer that was too small; any
        // other count means the section fitted.
        if (got != buffer.size() - 2 || buffer.size() + 512 > kSectionLimit)
            break;
        buffer.resize(buffer.size() + 512);
    }
    m_aKeys.clear();
    for (const char* line = buffer.data(); *line && line < buffer.data() + got;
         line += std::strlen(line) + 1) {
        CKeyEntry entry;
        // atoi stops at the "=". The line "131188=Open;a;b" gives 0x00020074 (Ctrl + F5), label
        // "Open" and definition "a;b".
        entry.m_dwKey = static_cast<DWORD>(std::atoi(line));
        const char* equals = std::strchr(line, '=');
        if (!equals) {
            m_aKeys.push_back(entry);
            break;
        }
        const std::string value = equals + 1;
        // Only the first ";" separates label from definition; later ones belong to the statements.
        // SetProfile writes this ";" even for an empty label, so a definition of several
        // statements reads back whole.
        const size_t semicolon = value.find(';');
        if (semicolon == std::string::npos) {
            entry.m_strDef = value.c_str();
        } else {
            entry.m_strLabel = value.substr(0, semicolon).c_str();
            entry.m_strDef = value.substr(semicolon + 1).c_str();
        }
        m_aKeys.push_back(entry);
    }
    m_bar.SyncWithKeyList();
    return TRUE;
}

int CKeyList::SetProfile(const char* section, const char* file)
{
    // The whole list in one write: a kill or a full disk leaves the old list, never part of one.
    // A key listed twice keeps its first place and its last definition, as one entry of the file.
    std::vector<std::pair<DWORD, std::string>> lines;
    for (const CKeyEntry& entry : m_aKeys) {
        std::string value = std::string(entry.m_strLabel) + ";" + std::string(entry.m_strDef);
        auto same =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == entry.m_dwKey; });
        if (same != lines.end())
            same->second = std::move(value);
        else
            lines.emplace_back(entry.m_dwKey, std::move(value));
    }
    std::string block;
    for (const auto& [key, value] : lines) {
        block += std::to_string(static_cast<int>(key)) + "=" + value;
        block += '\0';
    }
    // The section call expects null-terminated lines and one more null at the end. An empty list
    // therefore clears the section.
    block += '\0';
    return ::WritePrivateProfileSectionA(section, block.data(), file) ? TRUE : FALSE;
}

// "a;b" and "a;b;" both run two statements, and an empty definition runs none. An empty piece
// between two ";" is still passed on. A failed statement does not stop those after it.
void lw::RunKeyDefinition(const CString& definition)
{
    const std::string text = static_cast<const char*>(definition);
    // A person pressed the key or its button: failures are shown.
    lw::ScopedPathFailureBoxes shown(true);
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        if (end == std::string::npos) {
            if (start < text.size()) {
                CString statement(text.substr(start).c_str());
                PathExecuteMain(statement);
            }
            break;
        }
        CString statement(text.substr(start, end - start).c_str());
        PathExecuteMain(statement);
        start = end + 1;
    }
}

int CKeyList::KeyExecute(UINT index)
{
    if (index >= m_aKeys.size())
        return FALSE;
    // A copy, because the statements may change the list while they run.
    const CKeyEntry entry = m_aKeys[index];
    const UINT code = entry.VirtualKey();
    // Button commands follow the key codes: F5 gives 32954 + 0x74 - 0x70 = 32958. The number is
    // used only when the bar-key test below holds.
    const int command = static_cast<int>(CFKeyBar::kFirstCommand + code - kFirstFunctionKey);
    DWORD deadline = 0;
    const bool pressed = IsBarKey(code) && m_bar.GetSafeHwnd() && m_bar.IsWindowVisible();
    if (pressed) {
        m_bar.SetState(command, TBSTATE_CHECKED | TBSTATE_PRESSED | TBSTATE_ENABLED);
        deadline = ::GetTickCount() + 200;
        // Paints the pressed button now, as no paint message is handled before the definition
        // starts.
        m_bar.UpdateWindow();
    }
    lw::RunKeyDefinition(entry.m_strDef);
    // The definition may have closed the bar, so its window is tested again.
    if (pressed && m_bar.GetSafeHwnd()) {
        // The button stays down for at least 200 ms: after a run of 50 ms about 150 remain to
        // sleep, after 300 ms the difference is negative and there is no wait. The signed
        // subtraction also holds when the tick count wraps.
        const long left = static_cast<long>(deadline - ::GetTickCount());
        if (left > 0 && left <= 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
        m_bar.SetState(command, TBSTATE_ENABLED);
        m_bar.UpdateWindow();
    }
    return TRUE;
}

// Returns 1 for a key that has an entry even if its statements fail. m_bEnable is not tested here;
// that is up to the caller.
int CKeyList::OnKeyDown(HWND, UINT virtualKey, long keyData)
{
    CKeyEntry key;
    key.FromKeyDown(virtualKey, keyData);
    const int index = FindKey(key.m_dwKey);
    if (index < 0)
        return 0;
    KeyExecute(static_cast<UINT>(index));
    return 1;
}

// Finds the entry as OnKeyDown does but runs nothing. Test index, not the text: an entry with an
// empty definition also returns an empty string.
CString CKeyList::KeyFindMacro(HWND, UINT virtualKey, long keyData, int& index) const
{
    CKeyEntry key;
    key.FromKeyDown(virtualKey, keyData);
    index = FindKey(key.m_dwKey);
    return index < 0 ? CString() : m_aKeys[static_cast<size_t>(index)].m_strDef;
}
