#pragma once
// CTintRows: the "channel" rows of the tint colour scheme dialog and of the old channel colour page:
// for four channels at a time a visibility button and a colour box with the library's channel
// colours, the paging buttons and the saturation indicator. The owner binds them and hands the
// state they work on (TintRowsState) to each operation.
//
// THREAD-SAFETY: GUI thread only.

#include "TintsetDlg/TintsetDlgExport.h"

#include "ColorHost.h"

#include "LwComboBox.h"
#include "ShadeButton.h"
#include "Tintset/Tintset.h"

#include "com/comptr.h"
#include "mfc/afxwin.h"

#include <functional>

namespace lw::tintsetdlg
{

struct TintRowsState {
    IColorScheme* scheme = nullptr;     // answers GetViewColorScheme
    IMultiColorScheme* multi = nullptr; // gives the colour list
    IColorSchemeCollection* schemes = nullptr;
    int viewIndex = 0;
    int firstChannel = 0;
    int channels = 0;
    CxShadeButton* channelButtons = nullptr; // four buttons that show the rows' map icons, or none
    std::function<CColorHost()> host;        // the view the rows colour
};

class TINTSETDLG_API CTintRows
{
  public:
    static constexpr int kRows = 4;
    CTintRows();
    virtual ~CTintRows();

    void BindRows(CDataExchange* pDX);
    // The eyes on the visibility buttons and the arrows (the caller's icons, shared) on the paging ones.
    void SetRowIcons(HICON previous, HICON next);
    // Refills the rows from the state; a missing view scheme, map, icon or name ends it at that row.
    void FillRows(CWnd* owner, const TintRowsState& s);
    void ShowSaturationIndicator(CWnd* owner, IColorSchemeCollection* schemes);

    void RowVisible(int k, const TintRowsState& s);
    void RowColorDropDown(int k, const TintRowsState& s);
    void RowColorChosen(int k, const TintRowsState& s);
    // The saturation indicator clicked: the collection, the notification with subject, the line.
    void SaturationIndicatorClicked(CWnd* owner, const TintRowsState& s, IUnknown* subject);

    CxShadeButton m_Next;           // 13017
    CxShadeButton m_Previous;       // 13018
    CxShadeButton m_Visible[kRows]; // 1018 ...
    CComboListEntry m_Color[kRows]; // 1026 ...
    // The map icon each row's channel button shows a copy of.
    HICON m_hRowIcon[kRows] = {};

  private:
    bool FillRow(CWnd* owner, int k, const TintRowsState& s);
};

} // namespace lw::tintsetdlg
