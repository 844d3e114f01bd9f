#pragma once
// CProgressWnd, the progress object: a small modeless window (dialog 223) with a bar and a
// percentage that long pixel-store operations report to through IProgress. Also creatable by class
// ("Varnok.QzK7.Progress"), then titled "Work in Progress". The object counts its references
// itself (the creator holds the first); the last release destroys the window, and the object goes
// with its window, or at the last release when the window went first.
//
// THREAD-SAFETY: GUI thread only (the window belongs to it); the count is atomic.

#include "LumcoreExport.h"
#include "LwDataHolder.h"
#include "VkDialog.h"

#include "com/dispatch.h"
#include "mfc/afxcmn.h"

#include <atomic>

// {9A76FF3E-9D47-4E95-A5D8-EB72C2F46D9E}
inline constexpr CLSID CLSID_QzK7Progress = {
    0x9A76FF3E, 0x9D47, 0x4E95, {0xA5, 0xD8, 0xEB, 0x72, 0xC2, 0xF4, 0x6D, 0x9E}};

class LUMCORE_API CProgressWnd : public CLwDialog
{
  public:
    // Makes the window from template 223 of this library, titled title, shown and painted.
    explicit CProgressWnd(const char* title = "Work in Progress");
    ~CProgressWnd() override;
    CProgressWnd(const CProgressWnd&) = delete;
    CProgressWnd& operator=(const CProgressWnd&) = delete;

    // The bar at percent (the bar keeps it within 0 to 100), the text "<percent> %", the dialog
    // repainted; the main window repainted at most once every 1000 ms.
    void SetPercent(int percent);

    // IUnknown of the object: IUnknown and IProgress give the progress part, IDispatch a dispatch
    // part without members.
    HRESULT ExternalQueryInterface(REFIID iid, void** object);
    ULONG ExternalAddRef();
    ULONG ExternalRelease();
    IProgress* GetProgress() { return &m_xProgress; }

    CProgressCtrl m_bar;
    CWnd m_text;
    // When the main window is repainted next (tick count; 0 at first).
    DWORD m_nNextRefresh = 0;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PostNcDestroy() override;

  private:
    class XProgress final : public IProgress
    {
      public:
        explicit XProgress(CProgressWnd& owner) : m_owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(SetPercent)(LONG percent) override;

      private:
        CProgressWnd& m_owner;
    };
    class XDispatch final : public IDispatch
    {
      public:
        explicit XDispatch(CProgressWnd& owner) : m_owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(GetTypeInfoCount)(UINT* count) override;
        STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) override;
        STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
        STDMETHOD(Invoke)
        (DISPID member, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
         EXCEPINFO* exception, UINT* argError) override;

      private:
        CProgressWnd& m_owner;
    };

    std::atomic<LONG> m_dwRef{1};
    bool m_bWindowGone = false;
    XProgress m_xProgress{*this};
    XDispatch m_xDispatch{*this};
};
