/*
 * Provides a scheme and a dialog object that let a test see what a chooser does to the dialog it
 * hosts. The scheme's CreateControl makes a control that writes page calls as text into the
 * scheme's own calls vector, and the control's destructor adds "released", so one list shows both
 * the order of calls and the end of a control. Because the control only points at that vector, the
 * scheme must outlive its controls. Both classes count references from 1 and delete themselves at
 * 0, so they have to be made with new.
 */
#pragma once
// A colour scheme whose CreateControl hands out a dialog object that notes every ITintsetPage call
// it gets, in order, and owns a plain child window: the choosers' hosting seen from the hosted side.

#include "Tintset/Tintset.h"

#include "com/olewindow.h"
#include "mfc/CWnd.h"
#include "win32/format.h"

#include <string>
#include <vector>

namespace scheme_test
{

class CFakeControl : public IDispatch, public ITintsetPage, public IOleWindow
{
  public:
    // Borrowed, and still written to in the destructor, so it must be valid until the control is
    // gone.
    std::vector<std::string>* log; // the calls, shared with the scheme
    CWnd window;

    // The child window exists from construction, without waiting for CreateDialog. It starts at 3,
    // 200, so finding it at x 0 under the mode list means that the chooser moved it.
    CFakeControl(std::vector<std::string>* calls, HWND parent) : log(calls)
    {
        window.CreateEx(0, nullptr, "hosted", WS_CHILD | WS_VISIBLE, 3, 200, 120, 40, parent, nullptr);
    }
    virtual ~CFakeControl()
    {
        // A parent that is destroyed takes its child windows with it, so there may be no window
        // left to destroy here.
        if (window.m_hWnd)
            window.DestroyWindow();
        log->push_back("released");
    }

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // COM identity needs one fixed pointer for IUnknown, whichever interface is asked; the
        // IDispatch base serves as that pointer.
        if (iid == IID_IUnknown || iid == IID_IDispatch)
            *object = static_cast<IDispatch*>(this);
        else if (iid == IID_ITintsetPage)
            *object = static_cast<ITintsetPage*>(this);
        else if (iid == IID_IOleWindow)
            *object = static_cast<IOleWindow*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // A plain increment without locking, so the object is meant for one thread.
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is copied first because m_refs no longer exists after the delete.
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    STDMETHOD(CreateSchemeDialog)() override { return Note("CreateSchemeDialog"); }
    // Hands out the window made in the constructor; the parent passed here is ignored.
    STDMETHOD_(HWND, CreateDialog)(HWND) override
    {
        Note("CreateDialog");
        return window.m_hWnd;
    }
    STDMETHOD(SetColorScheme)(IDispatch*) override { return Note("SetColorScheme"); }
    STDMETHOD(SetColorSchemes)(IDispatch* p) override
    {
        return Note(p ? "SetColorSchemes" : "SetColorSchemes(null)");
    }
    STDMETHOD(SetChannelStretches)(IDispatch* p) override
    {
        return Note(p ? "SetChannelStretches" : "SetChannelStretches(null)");
    }
    STDMETHOD(SetViewInfo)(LONG view, LONG channels, BOOL flag) override
    {
        // Any non-zero flag is written as 1, so SetViewInfo(0, 3, TRUE) gives "SetViewInfo(0,3,1)"
        // and tests can compare exact text.
        return Note(lw::Format("SetViewInfo(%d,%d,%d)", view, channels, flag ? 1 : 0));
    }
    STDMETHOD(SetCallback)(HWND, UINT message) override
    {
        return Note(lw::Format("SetCallback(%u)", message));
    }
    STDMETHOD(OnUpdateData)() override { return Note("OnUpdateData"); }
    STDMETHOD(SetDocument)(IDispatch* p) override { return Note(p ? "SetDocument" : "SetDocument(null)"); }
    STDMETHOD(SetTDPage)(BOOL on) override { return Note(lw::Format("SetTDPage(%d)", static_cast<int>(on))); }
    STDMETHOD(SetBlendingMode)(LONG mode) override { return Note(lw::Format("SetBlendingMode(%d)", mode)); }
    // Only the name is noted for this call and for SetBlendingValue, so their arguments cannot be
    // checked from the log.
    STDMETHOD(SetTDZStack)(BOOL, LONG, LONG, LONG) override { return Note("SetTDZStack"); }
    STDMETHOD(SetBlendingValue)(double) override { return Note("SetBlendingValue"); }

    STDMETHOD(GetWindow)(HWND* phwnd) override
    {
        *phwnd = window.m_hWnd;
        return S_OK;
    }
    STDMETHOD(ContextSensitiveHelp)(BOOL) override { return S_OK; }

  private:
    // Answers S_OK for every call, so the chooser never meets a failing page method here.
    HRESULT Note(const std::string& call)
    {
        log->push_back(call);
        return S_OK;
    }
    // The first reference belongs to whoever asked for the control; CreateControl keeps none.
    ULONG m_refs = 1;
};

// A scheme of no real kind: a name, and a control of its own (or none when refuse is set).
class CFakeScheme : public IColorScheme
{
  public:
    // Shared by all controls this scheme makes and never cleared here; a test clears it to look at
    // one stretch of calls.
    std::vector<std::string> calls;
    std::u16string name = u"Fake Scheme";
    bool refuse = false;
    // Counts only controls really handed out, as a refusal returns before the increment.
    int controlsMade = 0;

    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // The three interfaces lie on one line of inheritance, so a single cast answers them all.
        if (iid != IID_IUnknown && iid != IID_IDispatch && iid != IID_IColorScheme)
            return E_NOINTERFACE;
        *object = static_cast<IColorScheme*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override
    {
        const ULONG left = --m_refs;
        if (!left)
            delete this;
        return left;
    }
    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    STDMETHOD(get_Name)(BSTR* pVal) override
    {
        *pVal = SysAllocString(name.c_str());
        return S_OK;
    }
    STDMETHOD(put_Name)(BSTR newVal) override
    {
        // A null BSTR stands for an empty string, and assigning a null pointer to the string would
        // be undefined.
        name = newVal ? newVal : u"";
        return S_OK;
    }
    // Here and for most properties below, reading answers E_NOTIMPL, while several put methods
    // accept the value with S_OK and drop it. Only the name and the share option are kept.
    STDMETHOD(get_ChannelCount)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(put_ChannelCount)(LONG) override { return S_OK; }
    STDMETHOD(get_ViewCount)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(put_ViewCount)(LONG) override { return S_OK; }
    STDMETHOD(AddView)(LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetViewColorScheme)(LONG, LONG, IViewColorScheme**) override { return E_NOTIMPL; }
    STDMETHOD(AddToBitmap)(sAddToBitmapArgs*) override { return E_NOTIMPL; }
    STDMETHOD(CreateControl)(LONG_PTR hParent, IDispatch** ppCtrl) override
    {
        *ppCtrl = nullptr;
        if (refuse)
            return E_FAIL;
        // Reached only when the scheme does not refuse; a refusal leaves the caller with null and
        // E_FAIL, the case of a kind without a settings dialog.
        ++controlsMade;
        *ppCtrl = static_cast<IDispatch*>(new CFakeControl(&calls, reinterpret_cast<HWND>(hParent)));
        return S_OK;
    }
    STDMETHOD(get_ShareColorMap)(ColorSchemeShareOptions* pVal) override
    {
        *pVal = share;
        return S_OK;
    }
    STDMETHOD(put_ShareColorMap)(ColorSchemeShareOptions newVal) override
    {
        share = newVal;
        // Counts every write, even of the value already held, which the share field alone could
        // not show.
        ++sharePuts;
        return S_OK;
    }
    STDMETHOD(Clone)(IColorScheme**) override { return E_NOTIMPL; }
    STDMETHOD(get_Visible)(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHOD(put_Visible)(LONG, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHOD(get_OverloadIndicator)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_OverloadIndicator)(VARIANT_BOOL) override { return S_OK; }
    STDMETHOD(get_Colors)(LONG, LONG, LONG, VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(get_Identifier)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(put_Identifier)(BSTR) override { return E_NOTIMPL; }
    STDMETHOD(get_DarkLevelIndicator)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(put_DarkLevelIndicator)(VARIANT_BOOL) override { return S_OK; }

    ColorSchemeShareOptions share = NoShareColorScheme;
    int sharePuts = 0;

  private:
    ULONG m_refs = 1;
};

} // namespace scheme_test
