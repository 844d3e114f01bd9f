#pragma once
// What every dialog object of the library shares: the COM identity of a dialog window (IUnknown,
// IDispatch, its dispatch interface, ITintsetPage and IOleWindow on one reference count), the
// dispatch table that forwards to ITintsetPage, the shared do-nothing page methods, the notification
// target of SetCallback, and the window base with the library's own templates and the keyboard rule
// of embedded dialogs.
//
// A dialog class is a window class (CTintsetDialog or a class derived from it) and
// CDialogObject<Class, IItsDispatch>; it implements the ITintsetPage methods it needs, is made by
// New<Class> (lw::ObjectCreator), and has one line in DialogClasses.cpp.
//
// THREAD-SAFETY: GUI thread only; the reference count is atomic.

#include "ColorHost.h"
#include "DialogDescriptions.h"
#include "TintsetDlg/TintsetDlg.h"

#include "VkDialog.h"
#include "com/dispimpl.h"
#include "com/olewindow.h"
#include "mfc/afxwin.h"

#include <atomic>
#include <new>

namespace lw::tintsetdlg
{

// The library's own module (its templates, icons and strings).
TINTSETDLG_API HINSTANCE DialogModule();

// Makes the library's module the current resource module for a scope, then puts the previous back.
class TINTSETDLG_API CDialogResources
{
  public:
    CDialogResources();
    ~CDialogResources();
    CDialogResources(const CDialogResources&) = delete;
    CDialogResources& operator=(const CDialogResources&) = delete;

  private:
    HINSTANCE m_previous;
};

// The window base of the dialogs: modeless creation from this library's own template in the
// property-sheet font (CVkDialog::Create with the library's module current), modal runs the same
// way, and the keyboard rule: an embedded dialog (m_bEmbedded) lets Enter and Escape go to the
// focused control instead of treating them as dialog keys.
class TINTSETDLG_API CTintsetDialog : public CVkDialog
{
    DECLARE_DYNAMIC(CTintsetDialog)
  public:
    CTintsetDialog(UINT nIDTemplate, CWnd* pParentWnd, BOOL bEmbedded);
    ~CTintsetDialog() override;

    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    BOOL Create(const char* lpszTemplateName, CWnd* pParentWnd = nullptr) override;
    INT_PTR DoModal() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Grows the window (never shrinks it) until the child's window lies inside its client area, so
    // that nothing of a sheet or dialog hosted in it is cut off.
    void GrowToHold(HWND child);

    BOOL m_bEmbedded;
    UINT m_nTemplate;

  protected:
    // Neither key closes an embedded dialog, whatever path they take.
    void OnOK() override;
    void OnCancel() override;
    DECLARE_MESSAGE_MAP()
};

inline HWND HandleFromLong(LONG value)
{
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(value));
}
inline LONG LongFromHandle(HWND window)
{
    return static_cast<LONG>(reinterpret_cast<LONG_PTR>(window));
}

// The COM identity of dialog window T with dispatch interface D. T derives from CWnd (its m_hWnd is
// IOleWindow's window) and implements the ITintsetPage methods the shared ones below leave open.
// The last Release destroys a window that still exists and deletes the object.
template <class T, class D>
class CDialogObject : public DispatchImpl<D>, public ITintsetPage, public IOleWindow
{
  public:
    // IUnknown (all interfaces share it).
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == QZ_UUIDOF(D))
            *object = static_cast<IDispatch*>(static_cast<DispatchImpl<D>*>(this));
        else if (iid == IID_ITintsetPage && AnswersPage())
            *object = static_cast<ITintsetPage*>(this);
        else if (iid == IID_IOleWindow)
            *object = static_cast<IOleWindow*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_nRefs; }
    STDMETHOD_(ULONG, Release)() override
    {
        ULONG left = --m_nRefs;
        if (left == 0) {
            T* self = static_cast<T*>(this);
            if (self->m_hWnd && ::IsWindow(self->m_hWnd))
                self->DestroyWindow();
            delete self;
        }
        return left;
    }

    // IOleWindow.
    STDMETHOD(GetWindow)(HWND* phwnd) override
    {
        if (!phwnd)
            return E_POINTER;
        *phwnd = static_cast<T*>(this)->m_hWnd;
        return S_OK;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }

    // The shared do-nothing page methods; a class that uses one overrides it.
    STDMETHOD(CreateSchemeDialog)() override { return S_OK; }
    STDMETHOD(SetColorScheme)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetColorSchemes)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetDocument)(IDispatch*) override { return S_OK; }
    STDMETHOD(SetTDPage)(BOOL) override { return S_OK; }
    STDMETHOD(SetBlendingMode)(LONG) override { return S_OK; }
    STDMETHOD(SetTDZStack)(BOOL, LONG, LONG, LONG) override { return S_OK; }
    STDMETHOD(SetBlendingValue)(double) override { return S_OK; }

    // The dispatch table: each entry calls the page method of its name.
    STDMETHOD(DispCreateDialog)(LONG hParent, LONG* result) override
    {
        *result = LongFromHandle(Page()->CreateDialog(HandleFromLong(hParent)));
        return S_OK;
    }
    STDMETHOD(DispSetColorScheme)(IDispatch* p, LONG* result) override
    {
        return Answer(Page()->SetColorScheme(p), result);
    }
    STDMETHOD(DispSetColorSchemes)(IDispatch* p, LONG* result) override
    {
        return Answer(Page()->SetColorSchemes(p), result);
    }
    STDMETHOD(DispSetChannelStretches)(IDispatch* p, LONG* result) override
    {
        return Answer(Page()->SetChannelStretches(p), result);
    }
    STDMETHOD(DispSetViewInfo)(LONG viewIndex, LONG channels, BOOL integerData, LONG* result) override
    {
        return Answer(Page()->SetViewInfo(viewIndex, channels, integerData), result);
    }
    STDMETHOD(DispSetCallback)(LONG window, LONG message, LONG* result) override
    {
        return Answer(Page()->SetCallback(HandleFromLong(window), static_cast<UINT>(message)), result);
    }
    STDMETHOD(DispOnUpdateData)(LONG* result) override { return Answer(Page()->OnUpdateData(), result); }
    STDMETHOD(DispCreateSchemeDialog)(LONG* result) override
    {
        return Answer(Page()->CreateSchemeDialog(), result);
    }
    STDMETHOD(DispSetDocument)(IDispatch* p, LONG* result) override
    {
        return Answer(Page()->SetDocument(p), result);
    }
    STDMETHOD(DispSetTDPage)(BOOL on, LONG* result) override { return Answer(Page()->SetTDPage(on), result); }
    STDMETHOD(DispSetBlendingMode)(LONG mode, LONG* result) override
    {
        return Answer(Page()->SetBlendingMode(mode), result);
    }
    STDMETHOD(DispSetTDZStack)(BOOL on, LONG slices, LONG mode, LONG slice, LONG* result) override
    {
        return Answer(Page()->SetTDZStack(on, slices, mode, slice), result);
    }
    STDMETHOD(DispSetBlendingValue)(double value, LONG* result) override
    {
        return Answer(Page()->SetBlendingValue(value), result);
    }

  protected:
    CDialogObject() = default;
    virtual ~CDialogObject() = default;
    // Whether QueryInterface hands out ITintsetPage (CTintcolorSchemeDlg does not).
    virtual bool AnswersPage() const { return true; }
    // The page methods the dispatch table calls (CTintcolorSchemeDlg routes them elsewhere).
    virtual ITintsetPage* Page() { return this; }

  private:
    static HRESULT Answer(HRESULT hr, LONG* result)
    {
        *result = static_cast<LONG>(hr);
        return S_OK;
    }
    std::atomic<ULONG> m_nRefs{1};
};

// lw::ObjectCreator of dialog class T: a new object asked for iid (aggregation refused).
template <class T> HRESULT NewDialogObject(IUnknown* outer, REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    T* dialog = new (std::nothrow) T();
    if (!dialog)
        return E_OUTOFMEMORY;
    HRESULT hr = dialog->QueryInterface(iid, object);
    dialog->Release();
    return hr;
}

} // namespace lw::tintsetdlg
