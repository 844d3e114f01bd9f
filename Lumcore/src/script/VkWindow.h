#pragma once
// CVkWindow, the Window object of an MDI child frame: its position and size in points, its show
// state, caption and visibility, a move, and a second window on the same document. Values set
// through the object are remembered and read back while the window stays on the pixel they round
// to. The object records nothing (the frame records the user's own moves).
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CLwMDIChildWnd;

inline constexpr CLSID CLSID_Window = {
    0xA297B3D9, 0xB7AE, 0x45E7, {0xA5, 0x61, 0x4C, 0xF4, 0x1F, 0xE5, 0xE5, 0x56}};
inline constexpr IID IID_IWindow = {
    0x4A6F1438, 0xE435, 0x42AE, {0x95, 0x7F, 0x05, 0xA2, 0x5A, 0x6B, 0x2A, 0x5B}};

// Window: slots 7 to 22. Positions and sizes in points.
struct IWindow : IDispatch {
    STDMETHOD(get_Top)(double* pVal) = 0;
    STDMETHOD(put_Top)(double newVal) = 0;
    STDMETHOD(get_Left)(double* pVal) = 0;
    STDMETHOD(put_Left)(double newVal) = 0;
    STDMETHOD(get_Width)(double* pVal) = 0;
    STDMETHOD(put_Width)(double newVal) = 0;
    STDMETHOD(get_Height)(double* pVal) = 0;
    STDMETHOD(put_Height)(double newVal) = 0;
    STDMETHOD(get_WindowState)(LONG* pVal) = 0;
    STDMETHOD(put_WindowState)(LONG newVal) = 0;
    STDMETHOD(get_Caption)(BSTR* pVal) = 0;
    STDMETHOD(put_Caption)(BSTR newVal) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(New)(IDispatch** pVal) = 0;
    STDMETHOD(Move)(double newValX, double newValY) = 0;
};
QZ_INTERFACE_ID(IWindow, IID_IWindow);

LUMCORE_API const lw::InterfaceDesc& DescribeIWindow();
LUMCORE_API const lw::CoClassDesc& DescribeWindowClass();
QZ_INTERFACE_DESCRIPTION(IWindow)
{
    return DescribeIWindow();
}

class LUMCORE_API CVkWindow
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_Window>,
      public IProvideClassInfo2Impl<&CLSID_Window, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IWindow>,
      public IDispatchImpl<IWindow, &IID_IWindow, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkWindow)
    COM_INTERFACE_ENTRY(IWindow)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // Binds the frame; null detaches.
    HRESULT Attach(CLwMDIChildWnd* window);

    STDMETHOD(get_Top)(double* pVal) override;
    STDMETHOD(put_Top)(double newVal) override;
    STDMETHOD(get_Left)(double* pVal) override;
    STDMETHOD(put_Left)(double newVal) override;
    STDMETHOD(get_Width)(double* pVal) override;
    STDMETHOD(put_Width)(double newVal) override;
    STDMETHOD(get_Height)(double* pVal) override;
    STDMETHOD(put_Height)(double newVal) override;
    STDMETHOD(get_WindowState)(LONG* pVal) override;
    STDMETHOD(put_WindowState)(LONG newVal) override;
    STDMETHOD(get_Caption)(BSTR* pVal) override;
    STDMETHOD(put_Caption)(BSTR newVal) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL newVal) override;
    STDMETHOD(New)(IDispatch** pVal) override;
    STDMETHOD(Move)(double newValX, double newValY) override;

  private:
    enum Edge { kTop, kLeft, kWidth, kHeight };
    HRESULT GetEdge(Edge edge, double* value);
    HRESULT PutEdge(Edge edge, double value);

    double m_dValue[4] = {0, 0, 0, 0}; // the last value set through the object, in points
    double m_dSet[4] = {0, 0, 0, 0};   // 1.0 once set through the object
    CLwMDIChildWnd* m_pWindow = nullptr;
};

using CVkWindowObject = CVkVbaObject<CVkWindow>;

namespace lw
{
// The frame hooks of the Window object: a bound object with one reference for the frame, and its
// unbinding. The program installs them (SetLwMDIChildHooks).
LUMCORE_API IDispatch* CreateWindowObject(CLwMDIChildWnd* window);
LUMCORE_API void DetachWindowObject(IDispatch* object);
// The screen's logical pixels per inch (LOGPIXELSX or LOGPIXELSY), asked at each call; 96 when the
// screen does not say.
LUMCORE_API int ScreenPerInch(int index);
} // namespace lw
