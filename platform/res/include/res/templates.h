#pragma once
// The parsed resources of one script: what the window layer builds dialogs, menus and accelerator
// tables from. Coordinates are dialog units, as written in the script.

#include "win32/types.h"

#include <cstdint>
#include <string>
#include <vector>

// One accelerator entry, laid out as Windows lays it out.
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

namespace lw
{

// A resource's name: a number, or (when the script names it with an undefined word) a string that
// compares without regard to case.
struct ResName {
    bool isNumber = true;
    int32_t number = 0;
    std::string text;
};

struct DialogControl {
    int32_t id = 0;
    std::string className; // "Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox" or as given
    std::string text;      // a numeric text (an icon's resource id) is "#<number>"
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    ResName name;
    bool extended = true; // DIALOGEX, or the older DIALOG
    DWORD style = 0;
    DWORD exStyle = 0;
    DWORD helpId = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    std::string caption;
    std::string fontName; // empty: no FONT statement
    int32_t fontSize = 0; // points
    int32_t fontWeight = 0;
    bool fontItalic = false;
    int32_t fontCharset = 1;
    ResName menu;        // number 0: none
    ResName windowClass; // number 0: the dialog class
    std::vector<DialogControl> controls;
};

// MF_* flags of MENU items; MENUEX items keep their MFT_* type and MFS_* state.
struct MenuItem {
    std::string text;
    int32_t id = 0;
    UINT flags = 0;   // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_MENUBARBREAK, MF_MENUBREAK, MF_HELP,
                      // MF_SEPARATOR
    UINT type = 0;    // MENUEX: MFT_*
    UINT state = 0;   // MENUEX: MFS_*
    DWORD helpId = 0; // MENUEX popups
    std::vector<MenuItem> children; // a popup's items
};

struct MenuTemplate {
    ResName name;
    bool extended = false;
    std::vector<MenuItem> items;
};

constexpr UINT MF_GRAYED_FLAG = 0x0001;
constexpr UINT MF_DISABLED_FLAG = 0x0002;
constexpr UINT MF_CHECKED_FLAG = 0x0008;
constexpr UINT MF_POPUP_FLAG = 0x0010;
constexpr UINT MF_MENUBARBREAK_FLAG = 0x0020;
constexpr UINT MF_MENUBREAK_FLAG = 0x0040;
constexpr UINT MF_SEPARATOR_FLAG = 0x0800;
constexpr UINT MF_HELP_FLAG = 0x4000;

struct AcceleratorTable {
    ResName name;
    std::vector<ACCEL> entries;
};

// An icon, cursor or bitmap file as the script named it, a TOOLBAR in its binary form, or the raw
// file of a type the script names (typeName, upper case; type is then 0).
struct ResourceFile {
    WORD type = 0; // RT_ICON group (14), RT_BITMAP (2), RT_CURSOR group (12), RT_TOOLBAR (241)
    ResName name;
    std::string bytes;
    std::string typeName;
};

struct StringEntry {
    UINT id = 0;
    std::string text; // UTF-8
};

struct ResourceSet {
    std::vector<StringEntry> strings;
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::vector<AcceleratorTable> accelerators;
    std::vector<ResourceFile> files;
    // Every file the script read (itself, includes, icons and bitmaps); not part of the compact form.
    std::vector<std::string> inputs;
};

} // namespace lw
