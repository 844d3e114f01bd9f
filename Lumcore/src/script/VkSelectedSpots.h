#pragma once
// CVkSelectedSpots, the SelectedSpots object of one image view: the view's selected spots in the
// order of its tracker list, and the group operations of its multiple selection (delete, move,
// copy, paste, clone), none of them recorded.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokSpots.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CLumwiseView;

class LUMCORE_API CVkSelectedSpots
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_SelectedSpots>,
      public IProvideClassInfo2Impl<&CLSID_SelectedSpots, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_ISelectedSpots>,
      public IDispatchImpl<ISelectedSpots, &IID_ISelectedSpots, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkSelectedSpots)
    COM_INTERFACE_ENTRY(ISelectedSpots)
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

    STDMETHOD(get__NewEnum)(IUnknown** pVal) override;
    STDMETHOD(get_Item)(VARIANT vIndex, IDispatch** pVal) override;
    STDMETHOD(get_Count)(LONG* pVal) override;
    STDMETHOD(Delete)() override;
    STDMETHOD(Move)(LONG lX, LONG lY) override;
    STDMETHOD(Copy)() override;
    STDMETHOD(Paste)() override;
    STDMETHOD(Clone)() override;

    CLumwiseView* m_pView = nullptr; // null: detached

  private:
    // The group operation's answer; Paste and Clone say the selection's failure.
    HRESULT Answer(int ok, bool withMessage);
};

using CVkSelectedSpotsObject = CVkVbaObject<CVkSelectedSpots>;
