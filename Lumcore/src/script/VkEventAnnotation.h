#pragma once
// CVkEventAnnotation, the EventAnnotation object of one event annotation: the common annotation
// members answered by the event's own behaviour (Name and Text are its one text, Width and Height
// are fixed) and the absolute date and time of the event.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokAnnotations.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CAnnEvent;

class LUMCORE_API CVkEventAnnotation
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_EventAnnotation>,
      public IProvideClassInfo2Impl<&CLSID_EventAnnotation, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IEventAnnotation>,
      public IDispatchImpl<IEventAnnotation, &IID_IEventAnnotation, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkEventAnnotation)
    COM_INTERFACE_ENTRY(IEventAnnotation)
    COM_INTERFACE_ENTRY(IAnnotation)
    COM_INTERFACE_ENTRY(IAnnotation1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CAnnEvent* event)
    {
        m_pEvent = event;
        return S_OK;
    }

    STDMETHOD(get_Type)(VkAnnotationType* pVal) override;
    STDMETHOD(get_Name)(BSTR* pVal) override;
    STDMETHOD(put_Name)(BSTR newVal) override;
    STDMETHOD(get_Top)(LONG* pVal) override;
    STDMETHOD(put_Top)(LONG newVal) override;
    STDMETHOD(get_Left)(LONG* pVal) override;
    STDMETHOD(put_Left)(LONG newVal) override;
    STDMETHOD(get_Width)(LONG* pVal) override;
    STDMETHOD(put_Width)(LONG newVal) override;
    STDMETHOD(get_Height)(LONG* pVal) override;
    STDMETHOD(put_Height)(LONG newVal) override;
    STDMETHOD(get_Text)(BSTR* pVal) override;
    STDMETHOD(put_Text)(BSTR newVal) override;
    STDMETHOD(Move)(LONG x, LONG y) override;
    STDMETHOD(Delete)() override;
    STDMETHOD(get_Color)(OLE_COLOR* pVal) override;
    STDMETHOD(put_Color)(OLE_COLOR newVal) override;
    STDMETHOD(get_BackgroundColor)(OLE_COLOR* pVal) override;
    STDMETHOD(put_BackgroundColor)(OLE_COLOR newVal) override;
    STDMETHOD(Activate)() override;
    STDMETHOD(get_Object)(IDispatch** pVal) override;
    STDMETHOD(get_AbsoluteDateTime)(DATE* pVal) override;
    STDMETHOD(put_AbsoluteDateTime)(DATE newVal) override;

    CAnnEvent* m_pEvent = nullptr; // null: detached
};

using CVkEventAnnotationObject = CVkVbaObject<CVkEventAnnotation>;
