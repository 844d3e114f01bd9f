#pragma once
// The scheme choosers: CSchemeDlg lists the colour modes of a document's scheme collection, makes
// the chosen one the view's active scheme and hosts that scheme's own dialog beneath its list;
// CSchemeTDDlg does the same for a transmitted-light document without a mode list, above its
// blending and Z-slice groups. Both hand the view's state on to the hosted dialog through its
// ITintsetPage; until the first SetCallback there is no hosted dialog and the calls only store.
// When the active scheme yields no dialog the chooser says so in its status line.
//
// THREAD-SAFETY: GUI thread only.

#include "DialogObject.h"

#include "LogScrollEdit.h"
#include "Tintset/Tintset.h"
#include "mfc/afxctrls.h"

namespace lw::tintsetdlg
{

// What both choosers share: the held objects, the view's state and the hosted dialog. The final
// classes answer ITintsetPage by calling these.
class TINTSETDLG_API CSchemeChooser : public CTintsetDialog
{
    DECLARE_DYNAMIC(CSchemeChooser)
  public:
    IColorSchemeCollection* Schemes() const { return m_pSchemes; }
    IChannelStretchCollection* Stretches() const { return m_pStretches; }
    IDispatch* Document() const { return m_pDocument; }
    IDispatch* SchemeControl() const { return m_pSchemeControl; }
    ITintsetPage* SchemePage() const { return m_pSchemePage; }
    const CNotifyTarget& Callback() const { return m_callback; }
    // The status line's text: empty while a dialog is hosted or nothing was tried.
    const CString& HostedStatus() const { return m_strStatus; }

  protected:
    CSchemeChooser(UINT templateId, BOOL tdFlag);
    ~CSchemeChooser() override;

    HRESULT DoCreateSchemeDialog();
    HWND DoCreateDialog(HWND hParent);
    HRESULT DoSetColorSchemes(IDispatch* pColorSchemes);
    HRESULT DoSetChannelStretches(IDispatch* pChannelStretches);
    HRESULT DoSetViewInfo(LONG iViewIndex, LONG nChannels, BOOL bIntegerData);
    HRESULT DoSetCallback(HWND hNotifyWnd, UINT uNotifyMsg);
    HRESULT DoOnUpdateData();
    HRESULT DoSetDocument(IDispatch* pDocument);

    // The top of the hosted dialog in the chooser's client area.
    virtual int HostedTop() = 0;
    // Hands the stored state to a new hosted dialog, in the kind's order.
    virtual void HandOver() = 0;
    // Exchanges the data into the controls while the window exists.
    void Refresh();
    void ReleaseHosted();
    void ShowHostedStatus(const CString& text);
    CColorHost ColorHost() const { return CColorHost(m_callback, m_hWnd); }

    BOOL OnInitDialog() override;
    // Command 1010: the colour-scheme property page on the collection; code 1 after OK.
    afx_msg void OnProperties();
    DECLARE_MESSAGE_MAP()

    IColorSchemeCollection* m_pSchemes = nullptr;
    IChannelStretchCollection* m_pStretches = nullptr;
    IDispatch* m_pDocument = nullptr;
    IDispatch* m_pSchemeControl = nullptr;
    ITintsetPage* m_pSchemePage = nullptr;
    CNotifyTarget m_callback;
    LONG m_iViewIndex = 0;
    LONG m_nChannels = 0;
    BOOL m_bViewFlag = FALSE;
    BOOL m_bTDFlag;
    LONG m_iBlendingMode = 0;
    CString m_strStatus;
};

// The ITintsetPage methods both choosers answer alike.
#define TINTSETDLG_CHOOSER_PAGE_METHODS()                                                                    \
    STDMETHOD(CreateSchemeDialog)() override                                                                 \
    {                                                                                                        \
        return DoCreateSchemeDialog();                                                                       \
    }                                                                                                        \
    STDMETHOD_(HWND, CreateDialog)(HWND hParent) override                                                    \
    {                                                                                                        \
        return DoCreateDialog(hParent);                                                                      \
    }                                                                                                        \
    STDMETHOD(SetColorScheme)(IDispatch*) override                                                           \
    {                                                                                                        \
        return S_OK;                                                                                         \
    }                                                                                                        \
    STDMETHOD(SetColorSchemes)(IDispatch * p) override                                                       \
    {                                                                                                        \
        return DoSetColorSchemes(p);                                                                         \
    }                                                                                                        \
    STDMETHOD(SetChannelStretches)(IDispatch * p) override                                                   \
    {                                                                                                        \
        return DoSetChannelStretches(p);                                                                     \
    }                                                                                                        \
    STDMETHOD(SetViewInfo)(LONG view, LONG channels, BOOL flag) override                                     \
    {                                                                                                        \
        return DoSetViewInfo(view, channels, flag);                                                          \
    }                                                                                                        \
    STDMETHOD(SetCallback)(HWND window, UINT message) override                                               \
    {                                                                                                        \
        return DoSetCallback(window, message);                                                               \
    }                                                                                                        \
    STDMETHOD(OnUpdateData)() override                                                                       \
    {                                                                                                        \
        return DoOnUpdateData();                                                                             \
    }                                                                                                        \
    STDMETHOD(SetDocument)(IDispatch * p) override                                                           \
    {                                                                                                        \
        return DoSetDocument(p);                                                                             \
    }

class TINTSETDLG_API CSchemeDlg : public CSchemeChooser, public CDialogObject<CSchemeDlg, ISchemeDlg>
{
    DECLARE_DYNAMIC(CSchemeDlg)
  public:
    CSchemeDlg();
    ~CSchemeDlg() override;

    TINTSETDLG_CHOOSER_PAGE_METHODS()
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) override;
    STDMETHOD(SetTDZStack)(BOOL, LONG, LONG, LONG) override { return S_OK; }
    STDMETHOD(SetBlendingValue)(double) override { return S_OK; }

    CComboBox m_ModeList; // 13001: the listed schemes' names, each with its collection index as data

  protected:
    int HostedTop() override;
    void HandOver() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void FillModeList();
    afx_msg void OnModeSelEndOk();
    DECLARE_MESSAGE_MAP()
};

class TINTSETDLG_API CSchemeTDDlg : public CSchemeChooser, public CDialogObject<CSchemeTDDlg, ISchemeTDDlg>
{
    DECLARE_DYNAMIC(CSchemeTDDlg)
  public:
    CSchemeTDDlg();
    ~CSchemeTDDlg() override;

    TINTSETDLG_CHOOSER_PAGE_METHODS()
    STDMETHOD(SetTDPage)(BOOL bTDPage) override;
    STDMETHOD(SetBlendingMode)(LONG iBlendingMode) override;
    STDMETHOD(SetTDZStack)(BOOL bZStack, LONG nSlices, LONG iZSliceMode, LONG iSlice) override;
    STDMETHOD(SetBlendingValue)(double dBlendingValue) override;

    CLogScrollEdit m_SliceEdit;     // 13058 with the scroll bar 13062
    BOOL m_bTrans = FALSE;          // 13063
    BOOL m_bSpectral = FALSE;       // 13064
    LONG m_iFixedSlice = 1;         // one-based
    CButton m_Actual;               // 13066
    CButton m_Reference;            // 13067
    CButton m_Fixed;                // 13068
    CLogScrollEdit m_SpectralShare; // 1039
    CLogScrollEdit m_TransShare;    // 1040 with the track bar 1009

  protected:
    int HostedTop() override;
    void HandOver() override;
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The Z stack as last set, shown again when the window is made after the call.
    void ShowZStack();
    void EnableShares();
    void OnBlendingClicked(bool spectral);
    void OnShareChanged(bool spectral);
    afx_msg void OnSpectralClicked();
    afx_msg void OnTransClicked();
    afx_msg void OnSpectralShare();
    afx_msg void OnTransShare();
    afx_msg void OnSliceChanged();
    afx_msg void OnSliceMode();
    DECLARE_MESSAGE_MAP()

    bool m_bZStackSet = false; // SetTDZStack was called
    BOOL m_bZStack = FALSE;
    LONG m_nSlices = 1;
    LONG m_iZSliceMode = -1;
};

} // namespace lw::tintsetdlg
