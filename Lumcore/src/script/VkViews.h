#pragma once
// CVkViews, the Views collection of one image document: counts and enumerates the document's image
// views, finds one by its frame's caption or by its position (from 1), and opens a new view. The
// collection keeps no list: every member walks the document's view list as it stands.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CLumwiseDoc;

class LUMCORE_API CVkViews : public CComObjectRootEx<CComSingleThreadModel>,
                             public lw::VkCoClass<&CLSID_Views>,
                             public IProvideClassInfo2Impl<&CLSID_Views, nullptr, &LIBID_VarnokDataDocuments>,
                             public ISupportErrorInfoImpl<&IID_IViews>,
                             public IDispatchImpl<IViews, &IID_IViews, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkViews)
    COM_INTERFACE_ENTRY(IViews)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    HRESULT Attach(CLumwiseDoc* doc)
    {
        m_pDoc = doc;
        return S_OK;
    }

    STDMETHOD(get__NewEnum)(IUnknown** pVal) override;
    STDMETHOD(get_Count)(LONG* pVal) override;
    STDMETHOD(get_Item)(VARIANT vIndex, IView** pVal) override;
    STDMETHOD(New)(IView** pVal) override;

    CLumwiseDoc* m_pDoc = nullptr; // null: detached
};

using CVkViewsObject = CVkVbaObject<CVkViews>;
