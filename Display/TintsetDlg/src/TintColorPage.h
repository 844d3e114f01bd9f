#pragma once
// CTintColorPage: the "Channel Color" page of the tint colour sheet. It edits the colour lists of a
// multi-channel scheme (choosing, new, renamed, deleted; the first list is read-only), the number
// of colours of the active list, whether channels are grouped onto the colours, and through the
// channel strip each channel's colour and visibility and the group borders. The wavelength scale
// runs under the strip. The spot graph is an outside control this build has not: its placeholder
// stays empty and the page works without it.
//
// The sheet sets the members (counted references) and refreshes the page (UpdateData(FALSE) while
// its window exists).
//
// THREAD-SAFETY: GUI thread only.

#include "ChannelSelection.h"
#include "DialogObject.h"
#include "WavelengthScale.h"

#include "LogScrollEdit.h"
#include "VkPropPage.h"
#include "com/comptr.h"

#include <functional>

namespace lw::tintsetdlg
{

class TINTSETDLG_API CTintColorPage : public CVkPropertyPage
{
    DECLARE_DYNCREATE(CTintColorPage)
  public:
    CTintColorPage();
    ~CTintColorPage() override;

    void SetDocument(IDispatch* document);
    void EnableControls(BOOL enable);
    void Refresh();

    // The prompt for a list name: false when cancelled (tests put their own).
    std::function<bool(const CString& preset, bool guiFont, CString& name)> m_askName;

    BOOL m_bEditable = TRUE;
    CLogScrollEdit m_Count;
    CButton m_Group;
    CListBox m_Lists;
    CWavelengthScale m_Scale;
    CChannelSelection m_Strip;
    CStatic m_GraphHost;
    CComPtr<IDispatch> m_pDocument;
    CComPtr<IColorSchemeCollection> m_pSchemes;
    CComPtr<IMultiColorScheme> m_pMultiScheme;
    CComPtr<IChannelStretchCollection> m_pStretches;
    int m_iViewIndex = 0;
    int m_nChannels = 1;
    int m_nChannelTotal = 1;
    CNotifyTarget m_notify;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    afx_msg void OnListChosen();
    afx_msg void OnGroup();
    afx_msg void OnColorCount();
    afx_msg void OnNewList();
    afx_msg void OnRename();
    afx_msg void OnDelete();
    afx_msg void OnStripClicked();
    afx_msg BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    DECLARE_MESSAGE_MAP()

  private:
    CColorHost ColorHost() const { return CColorHost(m_notify, nullptr); }
    void NotifyChanged(IUnknown* changed);
    CComPtr<IMultiChannelColorMapCollection> ActiveList() const;
    CComPtr<IDisplayColorSets> Lists() const;
    // The active list's position in the set (-1 when not there) and the set's count.
    HRESULT FindActiveList(int& position, int& count) const;
    // False when the user declines a copy of the read-only first list.
    bool MakeEditable();
    void NewList(const CString& name);
    bool AskName(const CString& preset, bool guiFont, CString& name);
    void StripAction(int channel, int action, const SChannelSelectionItemInfo* item);
    void PickColor(int channel);
    void MoveBorder(int from, int to);
    void FillChannels();
};

// Runs body; a C++ exception shows "unhandled exception, <file> (<line>) @ <build>" and is dropped.
TINTSETDLG_API void PageGuarded(const char* file, int line, const std::function<void()>& body);

} // namespace lw::tintsetdlg
