#pragma once
// CVkMainWindow, the MainWindow object: position, size, show state, caption and repainting of the
// main frame, in points. It keeps the last value a script set for each of Top, Left, Width and
// Height, so a script reads back exactly what it set while the window stays there.
//
// THREAD-SAFETY: GUI thread only.

#include "QzK7Objects.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

class CVkVbaAppSlave;

class CVkMainWindowImpl : public CComObjectRootEx<CComSingleThreadModel>,
                          public lw::VkCoClass<&CLSID_MainWindow>,
                          public IProvideClassInfo2Impl<&CLSID_MainWindow>,
                          public ISupportErrorInfoImpl<&IID_IMainWindow>,
                          public IDispatchImpl<IMainWindow, &IID_IMainWindow, &LIBID_QzK7>
{
  public:
    BEGIN_COM_MAP(CVkMainWindowImpl)
    COM_INTERFACE_ENTRY(IMainWindow)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // Bound to the Application object that made it; null unbinds.
    HRESULT Attach(CVkVbaAppSlave* application)
    {
        m_pApplication = application;
        return S_OK;
    }

    STDMETHOD(get_Top)(double* top) override;
    STDMETHOD(put_Top)(double top) override;
    STDMETHOD(get_Left)(double* left) override;
    STDMETHOD(put_Left)(double left) override;
    STDMETHOD(get_Width)(double* width) override;
    STDMETHOD(put_Width)(double width) override;
    STDMETHOD(get_Height)(double* height) override;
    STDMETHOD(put_Height)(double height) override;
    STDMETHOD(get_WindowState)(LONG* state) override;
    STDMETHOD(put_WindowState)(LONG state) override;
    STDMETHOD(get_Caption)(BSTR* caption) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) override;
    STDMETHOD(Update)() override;
    STDMETHOD(Move)(double left, double top) override;

    CVkVbaAppSlave* m_pApplication = nullptr; // null: detached

  private:
    enum Edge { kTop, kLeft, kWidth, kHeight };
    // The edge's value in points: as set when the window's pixel value still equals it converted.
    double ReadBack(Edge edge, LONG pixels) const;
    // Remembers the values and moves or sizes the window; E_FAIL without a main window,
    // E_INVALIDARG for no number or a negative size and DISP_E_OVERFLOW
    // for pixels beyond its 16-bit coordinates; nothing changes then.
    HRESULT Place(const double* left, const double* top, const double* width, const double* height);

    double m_dSet[4] = {0, 0, 0, 0};
    bool m_bSet[4] = {false, false, false, false};
};

using CVkMainWindow = CVkVbaObject<CVkMainWindowImpl>;

// The main window (the application's main frame); null when there is none.
HWND QzMainWindow();
