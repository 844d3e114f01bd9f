#pragma once
// CVkBaseAnnotation, the Annotation object of one tracker of a view: a plain tracker, an
// annotation or a spot, seen through the tracker's own property operations (what can be changed
// depends on the kind). A spot's Annotation object reaches its Spot object through Object.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokAnnotations.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CAnnRoi;
class CAnnotation;
class LwTracker;

class LUMCORE_API CVkBaseAnnotation
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_Annotation>,
      public IProvideClassInfo2Impl<&CLSID_Annotation, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IAnnotation>,
      public IDispatchImpl<IAnnotation, &IID_IAnnotation, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkBaseAnnotation)
    COM_INTERFACE_ENTRY(IAnnotation)
    COM_INTERFACE_ENTRY(IAnnotation1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // The kind follows the call: 2 a plain tracker, 3 an annotation, 4 a spot; null detaches.
    HRESULT AttachTracker(LwTracker* tracker);
    HRESULT AttachAnnotation(CAnnotation* annotation);
    HRESULT AttachSpot(CAnnRoi* spot);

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

    CAnnotation* m_pAnnotation = nullptr;
    LwTracker* m_pTracker = nullptr; // null: detached
    CAnnRoi* m_pSpot = nullptr;
    VkAnnotationType m_nType = vkBaseAnnotation;

  private:
    // A tracker's put, its message when it refuses.
    template <class Put> HRESULT Set(Put put, const char* message);
    // A tracker's get of a number, kept to the bits of mask, in the script's type.
    template <class Value, class Out>
    HRESULT Get(HRESULT (LwTracker::*get)(Value*), Out* pVal, Value mask = ~Value(0));
};

using CVkBaseAnnotationObject = CVkVbaObject<CVkBaseAnnotation>;

namespace lw
{
// The scriptable object of a tracker with a reference: a custom annotation's own object, else the
// tracker's Annotation object, made on the first request. Null when none can be made.
LUMCORE_API IDispatch* TrackerObjectOf(LwTracker* tracker);
} // namespace lw
