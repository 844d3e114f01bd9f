#pragma once
// CVkDarkRoomMode, the DarkRoomMode object: the main frame's dark-room switch, brightness and the
// scripts' bright rectangles. It holds no state of its own; without a main frame every member
// answers E_UNEXPECTED, a bad rectangle index E_INVALIDARG. Changes of the rectangles post
// "NotifyDarkWindow", so the holes are cut once the script returns to the message loop.
//
// THREAD-SAFETY: GUI thread only.

#include "QzK7Objects.h"

#include "VkVbaError.h"
#include "VkVbaObject.h"

class CVkDarkRoomModeImpl : public CComObjectRootEx<CComSingleThreadModel>,
                            public lw::VkCoClass<&CLSID_DarkRoomMode>,
                            public IProvideClassInfo2Impl<&CLSID_DarkRoomMode>,
                            public ISupportErrorInfoImpl<&IID_IDarkRoomMode>,
                            public IDispatchImpl<IDarkRoomMode, &IID_IDarkRoomMode, &LIBID_QzK7>
{
  public:
    BEGIN_COM_MAP(CVkDarkRoomModeImpl)
    COM_INTERFACE_ENTRY(IDarkRoomMode)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    STDMETHOD(get_Enable)(VARIANT_BOOL* enable) override;
    STDMETHOD(put_Enable)(VARIANT_BOOL enable) override;
    STDMETHOD(get_Brightness)(LONG* brightness) override;
    STDMETHOD(put_Brightness)(LONG brightness) override;
    STDMETHOD(AddBrightRect)(double left, double top, double right, double bottom, LONG* index) override;
    STDMETHOD(RemoveBrightRect)(LONG index) override;
    STDMETHOD(SetBrightRect)(LONG index, double left, double top, double right, double bottom) override;
    STDMETHOD(GetBrightRect)(LONG index, double* left, double* top, double* right, double* bottom) override;
};

using CVkDarkRoomMode = CVkVbaObject<CVkDarkRoomModeImpl>;
