#pragma once
// CColorSchemePropPage: the modal "Color Scheme Properties" dialog that sets which colour settings
// the views of one document share (active scheme, channel colour maps, stretches), written to the
// collection and the active scheme only on OK. The scheme choosers create it by class identifier
// and drive it by name through its dispatch table (DoModal, SetColorSchemes, SetViewInfo,
// SetCallback); it has no ITintsetPage and no IOleWindow.
// CGetString: the library's prompt for a name (template 183 of this library: other libraries hold
// a template 183 with other controls). It does not validate the text; callers loop.
//
// THREAD-SAFETY: GUI thread only; the reference count is atomic.

#include "DialogObject.h"

#include "Tintset/Tintset.h"
#include "mfc/afxctrls.h"

#include <atomic>

namespace lw::tintsetdlg
{

class TINTSETDLG_API CColorSchemePropPage : public CTintsetDialog, public DispatchImpl<IColorSchemePropPage>
{
    DECLARE_DYNCREATE(CColorSchemePropPage)
  public:
    CColorSchemePropPage();
    ~CColorSchemePropPage() override;

    // IUnknown: IUnknown, IDispatch and IColorSchemePropPage on one count; the last Release frees.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // The dispatch table.
    STDMETHOD(DispDoModal)(LONG parent, LONG* result) override;
    STDMETHOD(DispSetColorSchemes)(IDispatch* schemes) override;
    STDMETHOD(DispSetViewInfo)(LONG viewIndex, LONG channels) override;
    STDMETHOD(DispSetCallback)(LONG hNotifyWnd, LONG notifyMsg) override;

    // 1 OK, 2 Cancel, -1 when the dialog cannot be made; the window of parent owns the run.
    INT_PTR RunModal(HWND parent);
    void SetColorSchemes(IDispatch* schemes);
    void SetViewInfo(LONG viewIndex);

    CComboBox m_ShareMode;    // 13003
    CComboBox m_ShareMap;     // 13004
    CComboBox m_ShareStretch; // 13005
    IColorSchemeCollection* m_pColorSchemes = nullptr;
    LONG m_iViewIndex = 0;
    CNotifyTarget m_callback; // kept; the page itself notifies nobody

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()

  private:
    std::atomic<ULONG> m_nRefs{1};
};

class TINTSETDLG_API CGetString : public CTintsetDialog
{
  public:
    explicit CGetString(CWnd* pParent = nullptr);
    ~CGetString() override;

    // With this library's templates current: 1 OK (m_strValue holds the text), 2 Cancel.
    INT_PTR DoModal() override;

    CString m_strValue;  // edit 1065
    CString m_strPrompt; // static 1068
    CString m_strTitle;  // the caption; the application's name at first
    BOOL m_bGuiFont = FALSE;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// The object behind CLSID_ColorSchemePropPage (lw::ObjectCreator).
HRESULT NewColorSchemePropPage(IUnknown* outer, REFIID iid, void** object);

} // namespace lw::tintsetdlg
