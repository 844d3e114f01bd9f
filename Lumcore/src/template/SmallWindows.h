#pragma once
// Small windows of the view library: the dial control "WcClock" (a window class of the process),
// the static and edit controls that draw their text in a font of their own point size, and the
// recent-file list with its merged menu.
//
// THREAD-SAFETY: the dial's messages may be sent from any thread (they run on the dial's thread,
// its hands are guarded by its lock); everything else runs on the GUI thread.

#include "LumcoreExport.h"

#include "gdi/types.h"
#include "mfc/CString.h"
#include "mfc/CWnd.h"
#include "mfc/afxctrls.h"

#include <cstdint>
#include <vector>

class CCmdUI;
class CDocument;

// --- The dial control ---

inline constexpr const char* kWcClockClass = "WcClock";

// Messages of the dial (wParam hand index where one is named).
inline constexpr UINT WCM_ADDHAND = WM_USER;         // lParam: const WcClockHand*; the new index
inline constexpr UINT WCM_GETCOUNT = WM_USER + 1;    // the number of hands
inline constexpr UINT WCM_SETHAND = WM_USER + 2;     // lParam: const WcClockHand*; index or -1
inline constexpr UINT WCM_GETHAND = WM_USER + 3;     // lParam: WcClockHand* (128 bytes); index or -1
inline constexpr UINT WCM_SETVALUE = WM_USER + 4;    // lParam: the value's 32-bit float bits; index or -1
inline constexpr UINT WCM_GETVALUE = WM_USER + 5;    // the value's 32-bit float bits; 0 out of range
inline constexpr UINT WCM_SETGEOMETRY = WM_USER + 6; // lParam: double[2], dial scale and text split

inline constexpr int32_t kWcClockTime = 0x1; // the value is a time in milliseconds

// One hand, exchanged with callers by pointer: 128 bytes, little-endian.
struct WcClockHand {
    double dReserved0 = 0.0; // stored and copied, not read
    double dReserved8 = 100.0;
    double dReserved16 = 1.0;
    double dMin = 0.0;
    double dMax = 100.0; // one full turn is dMax - dMin
    double dReserved40 = 1.0;
    double dValue = 0.0;
    double dTip = 0.9;     // tip distance, a fraction of the dial radius
    double dHub = 0.4;     // hub radius, a fraction of the dial radius
    int32_t nFlags = 0;    // kWcClockTime
    char szLabel[32] = {}; // zero-terminated
    int32_t nWidth = 0;    // field width of the value text
    int32_t nDecimals = 0; // decimals of the value text
    COLORREF color = 0;
    int32_t nPenWidth = 0;
    int32_t bVisible = 1;
};
static_assert(sizeof(WcClockHand) == 128, "the hand record's layout is fixed");

// The value text of a hand: "%*.*lf", or the time form with the time flag.
LUMCORE_API CString WcClockValueText(const WcClockHand& hand);

// Where the dial and its text lines go in a client rectangle, cw and ch the size of "0".
struct WcClockLayout {
    double radius = 0;
    double cx = 0, cy = 0;
    RECT dial{};
    int textLeft = 0, textRight = 0;
    int textTop = 0; // first line, ch high
};
LUMCORE_API WcClockLayout WcClockGeometry(const RECT& client, int cw, int ch, double dialScale);

// Registers the class (done when the library loads); TRUE when it exists afterwards.
LUMCORE_API BOOL RegisterWcClock();

// --- Controls with a point size ---

class LUMCORE_API CDefFontStatic : public CStatic
{
  public:
    CDefFontStatic();
    explicit CDefFontStatic(int points);
    ~CDefFontStatic() override;
    void SetPointSize(int points);
    int GetPointSize() const { return m_nPointSize; }
    HFONT GetOwnFont() const { return m_hFont; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    int m_nPointSize = 0;
    HFONT m_hFont = nullptr;
};

class LUMCORE_API CDefFontEdit : public CEdit
{
  public:
    CDefFontEdit();
    explicit CDefFontEdit(int points);
    ~CDefFontEdit() override;
    void SetPointSize(int points);
    int GetPointSize() const { return m_nPointSize; }
    HFONT GetOwnFont() const { return m_hFont; }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    int m_nPointSize = 0;
    HFONT m_hFont = nullptr;
};

// --- The recent-file list ---

// Entries "File1" ... under HKCU\Software\Varnok\Qz2000\Default\<section>, most recent first; its
// menu (a resource of the given module) is merged into the main menu with this window as owner of
// the commands 32881 to 32890.
class LUMCORE_API CLwRecentFileList : public CWnd
{
  public:
    static constexpr UINT kFirstCommand = 32881;
    static constexpr int kEntries = 10;
    static constexpr int kDisplayLength = 30;

    CLwRecentFileList(const char* section, UINT menu, HINSTANCE module);
    // The menu is withdrawn, the list written and the window destroyed.
    ~CLwRecentFileList() override;

    // The path goes to the top; an equal entry (exact comparison) moves there.
    virtual void Add(const char* path);
    void Remove(int index);
    int GetSize() const { return kEntries; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CString operator[](int index) const;
    void ReadList();
    void WriteList();
    // The entry as a menu shows it: without the folder when it lies in currentDir, at most
    // kDisplayLength characters, at least the file name.
    CString GetDisplayName(int index, const char* currentDir) const;

    // Opens the entry through the application; a failed open removes it unless it changed meanwhile.
    virtual CDocument* OpenDocument(int index);
    // For the first item of its menu: the entries as items "&1 name" ... (ids from the item's).
    virtual void UpdateMenu(CCmdUI* ui);

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    UINT m_nStart = kFirstCommand;
    CString m_strSection;
    CString m_strEntryFormat = "File%d";
    UINT m_nMenu;
    HINSTANCE m_hMenuModule;

  private:
    std::vector<CString> m_entries;
};
