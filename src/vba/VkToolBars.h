#pragma once
// CVkToolBars, the ToolBars object: the main frame's CLwControlBar bars in the
// frame's bar order, by number or exact name, the frozen-tools switch and the tool-bar layouts
// (the frame's own selection, deletion and "Hide All"). It keeps no state of its own.
//
// THREAD-SAFETY: GUI thread only.

#include "QzK7Objects.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <vector>

class CLwControlBar;

namespace qz
{
// The main frame's CLwControlBar bars, in the frame's bar order.
std::vector<CLwControlBar*> ScriptableBars();
} // namespace qz

class CVkToolBarsImpl : public CComObjectRootEx<CComSingleThreadModel>,
                        public lw::VkCoClass<&CLSID_ToolBars>,
                        public IProvideClassInfo2Impl<&CLSID_ToolBars>,
                        public ISupportErrorInfoImpl<&IID_IToolBars>,
                        public IDispatchImpl<IToolBars, &IID_IToolBars, &LIBID_QzK7>
{
  public:
    // The earlier version is answered only through the newest interface, not by its own IID.
    BEGIN_COM_MAP(CVkToolBarsImpl)
    COM_INTERFACE_ENTRY(IToolBars)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    STDMETHOD(get__NewEnum)(IUnknown** enumerator) override;
    STDMETHOD(get_Item)(VARIANT index, IDispatch** bar) override;
    STDMETHOD(get_Count)(LONG* count) override;
    STDMETHOD(get_FreezeLayout)(VARIANT_BOOL* frozen) override;
    STDMETHOD(put_FreezeLayout)(VARIANT_BOOL frozen) override;
    STDMETHOD(get_ToolBarStates)(VARIANT* names) override;
    STDMETHOD(get_ToolBarState)(BSTR* name) override;
    STDMETHOD(put_ToolBarState)(BSTR name) override;
    STDMETHOD(DeleteToolBarState)(BSTR name) override;
    STDMETHOD(get_HideAll)(VARIANT_BOOL* hidden) override;
    STDMETHOD(put_HideAll)(VARIANT_BOOL hidden) override;
};

using CVkToolBars = CVkVbaObject<CVkToolBarsImpl>;
