#pragma once
// CVkView, the View object of one image view: its display settings (display mode, axis order,
// cursor position, the panel switches, scales, tiles and zoom) read and written on the view at the
// time of the call, its name and its ColorSettings object. Setting a property records nothing.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <initializer_list>

class CLumwiseView;

class LUMCORE_API CVkView
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_View>,
      public IProvideClassInfo2Impl<&CLSID_View, &DIID__IViewEvents, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IView>,
      public IDispatchImpl<IView, &IID_IView, &LIBID_VarnokDataDocuments>,
      public IVkConnectionPointContainerImpl<CVkView>,
      public IVkConnectionPointImpl<CVkView, &DIID__IViewEvents>
{
  public:
    BEGIN_COM_MAP(CVkView)
    COM_INTERFACE_ENTRY(IView)
    COM_INTERFACE_ENTRY(IView4)
    COM_INTERFACE_ENTRY(IView3)
    COM_INTERFACE_ENTRY(IView2)
    COM_INTERFACE_ENTRY(IView1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_VK_CONNECTION_POINT_MAP(CVkView)
    VK_CONNECTION_POINT_ENTRY(DIID__IViewEvents)
    END_VK_CONNECTION_POINT_MAP()

    // Click to the sinks in connection order, until one sets handled; TRUE when one did. index:
    // the data position of the point on the six axes (-1 where the point fixes none).
    BOOL FireClick(POINT point, const int* index);

    // Binds the view (writing the display-mode statement texts into its properties page) or, with
    // null, detaches.
    HRESULT Attach(CLumwiseView* view);

    // IView1
    STDMETHOD(get_Name)(BSTR* pVal) override;
    STDMETHOD(get_ViewMode)(VkViewMode* pVal) override;
    STDMETHOD(put_ViewMode)(VkViewMode newVal) override;
    STDMETHOD(get_ColorSettings)(IDispatch** pVal) override;
    STDMETHOD(get_Picture)(IUnknown** pVal) override;
    STDMETHOD(get_CursorPosition)(VkDimension axis, LONG* pVal) override;
    STDMETHOD(put_CursorPosition)(VkDimension axis, LONG newVal) override;
    STDMETHOD(get_UpdatePosition)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_UpdatePosition)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_ShowCursor)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ShowCursor)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_IgnoreAspectRatio)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_IgnoreAspectRatio)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_Zoom)(LONG* pVal) override;
    STDMETHOD(get_SynchronizePosition)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_SynchronizePosition)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_AxisOrder)(BSTR* pVal) override;
    STDMETHOD(put_AxisOrder)(BSTR newVal) override;
    STDMETHOD(get_UseUnits)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_UseUnits)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_ForceWindowHeightToImageHeight)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ForceWindowHeightToImageHeight)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_ForceIntegralZoomFactor)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ForceIntegralZoomFactor)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_ShowHorizontalScale)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ShowHorizontalScale)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_ShowVerticalScale)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ShowVerticalScale)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_TilesToSkip)(LONG* pVal) override;
    STDMETHOD(put_TilesToSkip)(LONG newVal) override;
    STDMETHOD(get_ShowIndexPosition)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ShowIndexPosition)(VARIANT_BOOL newVal) override;
    STDMETHOD(Activate)() override;
    STDMETHOD(PrintView)() override;
    STDMETHOD(PrintPreview)() override;
    STDMETHOD(NewSpot)(VkSpot Type, LONG x, LONG y, IDispatch** newVal) override;
    STDMETHOD(DeleteAllSpots)() override;
    STDMETHOD(Close)() override;
    // IView2
    STDMETHOD(get_Annotations)(IDispatch** pVal) override;
    STDMETHOD(get_Top)(LONG* pVal) override;
    STDMETHOD(get_Left)(LONG* pVal) override;
    STDMETHOD(get_Width)(LONG* pVal) override;
    STDMETHOD(get_Height)(LONG* pVal) override;
    STDMETHOD(get_Window)(IDispatch** pVal) override;
    // IView3
    STDMETHOD(Invalidate)() override;
    STDMETHOD(PointToDataIndex)(LONG ScreenX, LONG ScreenY, LONG* Pane, SAFEARRAY** DataPosition) override;
    STDMETHOD(DataIndexToPoint)(LONG Pane, SAFEARRAY** DataPosition, LONG* ScreenX, LONG* ScreenY) override;
    STDMETHOD(GetViewPaneInfo)(LONG Pane, ViewPaneInfo* pVal) override;
    // IView4
    STDMETHOD(GetViewPaneInfo2)(LONG Pane, ViewPaneInfo2* pVal) override;
    // IView
    STDMETHOD(get_SelectedSpots)(IDispatch** pVal) override;
    STDMETHOD(DeleteAllAnnotations)() override;
    STDMETHOD(Paste)() override;

    CLumwiseView* m_pView = nullptr; // null: detached

  private:
    // A member's body with any exception reported as "Error ID: <id>".
    template <class Body> HRESULT Guarded(const char* id, Body body);
    // A switch of the view that only the display modes in modes have; message (E_FAIL) in any other.
    bool InMode(std::initializer_list<int> modes) const;
    HRESULT GetModeSwitch(VARIANT_BOOL* pVal, int CLumwiseView::*field, std::initializer_list<int> modes,
                          const char* message, const char* id);
    // Setting it fits the zoom again and resizes the window.
    HRESULT PutZoomSwitch(VARIANT_BOOL newVal, int CLumwiseView::*field, std::initializer_list<int> modes,
                          const char* message, const char* id);
    // Top (0), Left (1), Width (2) or Height (3) of the view window in its frame, in points.
    HRESULT GetGeometry(int edge, LONG* pVal);
};

using CVkViewObject = CVkVbaObject<CVkView>;
