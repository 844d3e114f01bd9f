#pragma once
// CVkWindows, the Windows object: the document windows of the main frame (its MDI children that
// have no owner, in the client's z-order), the active one, the client area's size and place, the
// frozen-layout switch and moving to the next or previous window. It keeps no window state; the
// Application makes a new one on every request.
//
// The Window object of a document frame comes from the frame's code through
// qz::SetWindowObjectGetter; unset, it is reported as the missing hook "WindowObjectGetter" and the
// window is answered as nothing.
//
// THREAD-SAFETY: GUI thread only.

#include "QzK7Objects.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <vector>

class CMDIChildWnd;

namespace qz
{
// The scriptable Window object of a document frame with a reference for the caller.
using WindowObjectGetter = HRESULT (*)(CMDIChildWnd* frame, IDispatch** window);
// Returns the getter it replaces.
WindowObjectGetter SetWindowObjectGetter(WindowObjectGetter getter);
inline constexpr const char* kWindowObjectGetter = "WindowObjectGetter";

// The document windows of the main frame in z-order (none without one).
std::vector<CMDIChildWnd*> DocumentWindows();
} // namespace qz

class CVkWindowsImpl : public CComObjectRootEx<CComSingleThreadModel>,
                       public lw::VkCoClass<&CLSID_Windows>,
                       public IProvideClassInfo2Impl<&CLSID_Windows>,
                       public ISupportErrorInfoImpl<&IID_IWindows>,
                       public IDispatchImpl<IWindows, &IID_IWindows, &LIBID_QzK7>
{
  public:
    BEGIN_COM_MAP(CVkWindowsImpl)
    COM_INTERFACE_ENTRY(IWindows)
    COM_INTERFACE_ENTRY(IWindows1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(get_Item)(VARIANT index, IDispatch** window) override;
    STDMETHOD(get_Count)(LONG* count) override;
    STDMETHOD(get_ActiveWindow)(IDispatch** window) override;
    STDMETHOD(get_Height)(double* height) override;
    STDMETHOD(get_Width)(double* width) override;
    STDMETHOD(get_FreezeLayout)(VARIANT_BOOL* frozen) override;
    STDMETHOD(put_FreezeLayout)(VARIANT_BOOL frozen) override;
    STDMETHOD(Next)() override;
    STDMETHOD(Previous)() override;
    STDMETHOD(get_Top)(double* top) override;
    STDMETHOD(get_Left)(double* left) override;

  private:
    enum class Placement { Height, Width, Top, Left };
    // The MDI client's size, or its place inside the main window, in points; "Error ID: <member>"
    // without a client.
    HRESULT ClientPlacement(double* value, Placement which, const char* member);
};

using CVkWindows = CVkVbaObject<CVkWindowsImpl>;
