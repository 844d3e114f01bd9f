#pragma once
// User-defined shortcut keys: a key combination bound to a definition, one or more window-path
// statements separated by ";", and a label for the function-key bar. CKeyList keeps them in an ini
// section ("<key>=<label>;<definition>"), runs a key's definition through PathExecuteMain and
// carries its function-key bar (CFKeyBar). Owners: construct, GetProfile, CFKeyBar::Create, hand
// key-down messages to OnKeyDown, edit a copy in the key dialog, SetProfile.
//
// THREAD-SAFETY: the user-interface thread of the owner's windows.

#include "LumcoreExport.h"

#include "LwToolBar.h"

#include "mfc/CString.h"

#include <array>
#include <vector>

class CKeyList;

namespace lw
{
// Runs a key's definition as a person's: each ";" piece through PathExecuteMain, failures shown.
LUMCORE_API void RunKeyDefinition(const CString& definition);
} // namespace lw

class LUMCORE_API CKeyEntry
{
  public:
    // Bits of the high word of the key.
    static constexpr WORD kShift = 1, kCtrl = 2, kAlt = 4, kExt = 8;

    CKeyEntry() = default;
    CKeyEntry(DWORD key, const CString& definition, const CString& label);
    CKeyEntry(WORD virtualKey, WORD modifiers, const CString& definition, const CString& label);

    // "Ctrl + Alt + F5", "Shift + A", "None", "0xba".
    CString Format() const;
    void Format(CString& text) const { text = Format(); }
    // The definition; multiLine puts "\r\n" after every ";" (for an edit field).
    CString GetMultiString(int multiLine) const;
    // Stores the text as the definition on one line (line breaks go; blanks and "_" stay).
    void SetMultiString(const CString& text);
    // The key of a key-down message: virtual key and the message's lParam (bit 24 extended, bit 29
    // Alt), the modifiers from the keyboard state.
    void FromKeyDown(UINT virtualKey, long keyData);

    WORD VirtualKey() const { return LOWORD(m_dwKey); }
    WORD Modifiers() const { return HIWORD(m_dwKey); }

    DWORD m_dwKey = 0;
    CString m_strDef;
    CString m_strLabel;
};

// The function-key bar "Function Keys": one button per defined F1 to F12 with the key's label;
// a click runs the key's definition.
class LUMCORE_API CFKeyBar : public CLwToolBar
{
  public:
    static constexpr UINT kFirstCommand = 32954;
    // A definition that is no window path goes to the main window (lw::mainwnd::kKeyDefinition).

    explicit CFKeyBar(CKeyList& list);
    // Makes the bar (bar id 4095 from the profile's "Bars" section); 1.
    int Create();
    // Rebuilds the buttons from the list; nothing while the bar window does not exist.
    void SyncWithKeyList();
    LRESULT SetState(int command, UINT state);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The entry index of each function key's button, -1 without one.
    std::array<int, 12> m_aEntry{};

  protected:
    afx_msg void OnUpdateKey(CCmdUI* ui);
    afx_msg LRESULT OnButtonSize(WPARAM, LPARAM);
    afx_msg void OnDrawLabels(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()

  private:
    CKeyList& m_list;
};

class LUMCORE_API CKeyList
{
  public:
    CKeyList();
    CKeyList(const CKeyList& other);
    CKeyList& operator=(const CKeyList& other);
    virtual ~CKeyList();

    int FindKey(DWORD key) const;
    int FindKey(WORD modifiers, WORD virtualKey) const;
    // Replaces the entries by the section's lines and rebuilds the bar; FALSE when the section
    // could not be read.
    int GetProfile(const char* section, const char* file);
    // Rewrites the section; FALSE when the profile did not take it.
    int SetProfile(const char* section, const char* file);
    // Runs the entry's definition; FALSE for an index outside the list.
    int KeyExecute(UINT index);
    // Runs the key of a key-down message; 1 when it has an entry.
    int OnKeyDown(HWND window, UINT virtualKey, long keyData);
    // The key's definition and entry index (-1 and empty without one).
    CString KeyFindMacro(HWND window, UINT virtualKey, long keyData, int& index) const;

    int GetSize() const { return static_cast<int>(m_aKeys.size()); }
    CKeyEntry& operator[](int index) { return m_aKeys[static_cast<size_t>(index)]; }
    const CKeyEntry& operator[](int index) const { return m_aKeys[static_cast<size_t>(index)]; }

    std::vector<CKeyEntry> m_aKeys;
    CFKeyBar m_bar;

    // While 0 (the key-capture control has the focus) owners do not run keys.
    static int m_bEnable;
};
