#pragma once
// CVkAnnotations, the Annotations collection of one image view: the scriptable objects of the
// view's trackers in list order (collected under the tracker lock at every call), found by name or
// position, the active one, the custom annotations scripts add, and the copy of the selection.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokAnnotations.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <utility>
#include <vector>

class CLumwiseView;
class LwTracker;

class LUMCORE_API CVkAnnotations
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_Annotations>,
      public IProvideClassInfo2Impl<&CLSID_Annotations, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IAnnotations>,
      public IDispatchImpl<IAnnotations, &IID_IAnnotations, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkAnnotations)
    COM_INTERFACE_ENTRY(IAnnotations)
    COM_INTERFACE_ENTRY(IAnnotations3)
    COM_INTERFACE_ENTRY(IAnnotations2)
    COM_INTERFACE_ENTRY(IAnnotations1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CLumwiseView* view)
    {
        m_pView = view;
        return S_OK;
    }

    STDMETHOD(get_Item)(VARIANT index, IDispatch** pVal) override;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) override;
    STDMETHOD(get_Count)(LONG* pVal) override;
    STDMETHOD(New)(VkAnnotationType Type, LONG x, LONG y, IDispatch** pVal) override;
    STDMETHOD(get__ActiveAnnotation)(IDispatch** pVal) override;
    STDMETHOD(Add)(IDispatch* Annotation) override;
    STDMETHOD(Remove)(IDispatch* Annotation) override;
    STDMETHOD(put__ActiveAnnotation)(IDispatch* newVal) override;
    STDMETHOD(put_ActiveAnnotation)(IDispatch* newVal) override;
    STDMETHOD(get_ActiveAnnotation)(IDispatch** pVal) override;
    STDMETHOD(Copy)() override;

    CLumwiseView* m_pView = nullptr; // null: detached

  private:
    // The items with their trackers, each held by a reference.
    std::vector<std::pair<CComPtr<IDispatch>, LwTracker*>> Items() const;
};

using CVkAnnotationsObject = CVkVbaObject<CVkAnnotations>;
