#pragma once
// CVkToolBar, the scriptable object (IToolBar) of every CLwControlBar: Caption, Visible, DockState,
// Top and Left (points) through the bar's master properties. Once the bar is gone every member
// answers E_FAIL.
//
// THREAD-SAFETY: GUI thread only.

#include "VkExport.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CLwControlBar;

// {42595215-8FA4-40D3-B8CA-A2C16D9DE4CF}
inline constexpr GUID LIBID_VKMFCUTILSLib = {
    0x42595215, 0x8FA4, 0x40D3, {0xB8, 0xCA, 0xA2, 0xC1, 0x6D, 0x9D, 0xE4, 0xCF}};
// {773F71D4-F853-4E6F-9B34-67ED63C499E0}
inline constexpr IID IID_IToolBar = {
    0x773F71D4, 0xF853, 0x4E6F, {0x9B, 0x34, 0x67, 0xED, 0x63, 0xC4, 0x99, 0xE0}};
// {A1DF6689-6AD7-45B9-ABA9-4BAF9BC57958}
inline constexpr CLSID CLSID_ToolBar = {
    0xA1DF6689, 0x6AD7, 0x45B9, {0xAB, 0xA9, 0x4B, 0xAF, 0x9B, 0xC5, 0x79, 0x58}};

struct IToolBar : IDispatch {
    STDMETHOD(get_Caption)(BSTR* caption) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    STDMETHOD(get_DockState)(LONG* state) = 0;
    STDMETHOD(put_DockState)(LONG state) = 0;
    STDMETHOD(get_Top)(double* top) = 0;
    STDMETHOD(put_Top)(double top) = 0;
    STDMETHOD(get_Left)(double* left) = 0;
    STDMETHOD(put_Left)(double left) = 0;
};
QZ_INTERFACE_ID(IToolBar, IID_IToolBar);
VKMFCUTILS_API const lw::InterfaceDesc& DescribeIToolBar();
// The library "VKMFCUTILSLib": IToolBar, the ToolBar class and the vkDockState enumeration.
VKMFCUTILS_API const lw::TypeLibDesc& ToolBarLibrary();
QZ_INTERFACE_DESCRIPTION(IToolBar)
{
    return DescribeIToolBar();
}

class VKMFCUTILS_API CVkToolBarImpl
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_ToolBar>,
      public IProvideClassInfo2Impl<&CLSID_ToolBar, nullptr, &LIBID_VKMFCUTILSLib>,
      public ISupportErrorInfoImpl<&IID_IToolBar>,
      public IDispatchImpl<IToolBar, &IID_IToolBar, &LIBID_VKMFCUTILSLib>
{
  public:
    BEGIN_COM_MAP(CVkToolBarImpl)
    COM_INTERFACE_ENTRY(IToolBar)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CLwControlBar* bar)
    {
        m_pBar = bar;
        return S_OK;
    }

    STDMETHOD(get_Caption)(BSTR* caption) override;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) override;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) override;
    STDMETHOD(get_DockState)(LONG* state) override;
    STDMETHOD(put_DockState)(LONG state) override;
    STDMETHOD(get_Top)(double* top) override;
    STDMETHOD(put_Top)(double top) override;
    STDMETHOD(get_Left)(double* left) override;
    STDMETHOD(put_Left)(double left) override;

    CLwControlBar* m_pBar = nullptr; // null once the bar is gone
};

using CVkToolBar = CVkVbaObject<CVkToolBarImpl>;
