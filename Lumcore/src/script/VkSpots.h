#pragma once
// CVkSpots, the Spots object of one image document: its Spot objects, the focused spot, the result
// documents of the spots manager, the bounding areas of the spots, the further axes' result
// options, a text form of the spots, and the spot events (_ISpotsEvents). It keeps nothing but the
// document and the events queued while a change of spots holds the spot lock: the manager is
// looked up at every call (a document has one only after its first spot).
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokSpots.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <vector>

class CAnnRoi;
class CLumwiseDoc;
class CRois;

class LUMCORE_API CVkSpots
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_Spots>,
      public IProvideClassInfo2Impl<&CLSID_Spots, &DIID__ISpotsEvents, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_ISpots>,
      public IDispatchImpl<ISpots, &IID_ISpots, &LIBID_VarnokDataDocuments>,
      public IVkConnectionPointContainerImpl<CVkSpots>,
      public IVkConnectionPointImpl<CVkSpots, &DIID__ISpotsEvents>
{
  public:
    BEGIN_COM_MAP(CVkSpots)
    COM_INTERFACE_ENTRY(ISpots)
    COM_INTERFACE_ENTRY(ISpots5)
    COM_INTERFACE_ENTRY(ISpots4)
    COM_INTERFACE_ENTRY(ISpots3)
    COM_INTERFACE_ENTRY(ISpots2)
    COM_INTERFACE_ENTRY(ISpots1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_VK_CONNECTION_POINT_MAP(CVkSpots)
    VK_CONNECTION_POINT_ENTRY(DIID__ISpotsEvents)
    END_VK_CONNECTION_POINT_MAP()

    ~CVkSpots();

    HRESULT Attach(CLumwiseDoc* doc)
    {
        m_pDoc = doc;
        return S_OK;
    }

    // The recorded statement of the spots page's option of a further axis (4 or 5).
    static HRESULT RecordDimensionOption(long dimension, long option);

    // Events 2 to 4, each followed by SpotsChange to the same sink; queued while the spot lock is
    // held, and those fired in order when it is let go.
    void FireSpotEvent(long dispid, long number, IDispatch* spot);
    void QueueSpotEvent(long dispid, long number, IDispatch* spot);
    void FirePendingSpotEvents();

    // ISpots1
    STDMETHOD(get__NewEnum)(IUnknown** pVal) override;
    STDMETHOD(get_Item)(VARIANT vIndex, IDispatch** pVal) override;
    STDMETHOD(get_Count)(LONG* pVal) override;
    STDMETHOD(get_ActiveSpot)(IDispatch** pVal) override;
    STDMETHOD(Copy)() override;
    STDMETHOD(get_Results)(IDispatch** pVal) override;
    STDMETHOD(SpotArea)(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY) override;
    STDMETHOD(get_Enable)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_Enable)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_DimensionOption)(VkDimension Dimension, VkSpotDimensionOption* pVal) override;
    STDMETHOD(put_DimensionOption)(VkDimension Dimension, VkSpotDimensionOption newVal) override;
    STDMETHOD(WaitForCompletion)() override;
    STDMETHOD(DeleteAllSpots)() override;
    // ISpots3
    STDMETHOD(get_CalculateLineProfiles)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_CalculateLineProfiles)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_AverageResults)(IDispatch** pVal) override;
    STDMETHOD(get_LineProfileResults)(IDispatch** pVal) override;
    STDMETHOD(get_EnableAverage)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_EnableAverage)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_EnableProfile)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_EnableProfile)(VARIANT_BOOL newVal) override;
    // ISpots4
    STDMETHOD(ToString)(BSTR* pVal) override;
    STDMETHOD(AddFromString)(BSTR Text, LONG View) override;
    // ISpots5
    STDMETHOD(get_UniqueColor)(OLE_COLOR* pVal) override;
    STDMETHOD(BleachArea)(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY) override;
    // ISpots
    STDMETHOD(Export)(BSTR bstrFileName) override;

    CLumwiseDoc* m_pDoc = nullptr; // null: detached

  private:
    struct Pending {
        long dispid;
        long number;
        CComPtr<IDispatch> spot;
    };
    CRois* Rois() const;
    // A manual switch of the manager (the average or the line profiles); without a manager
    // "This document has no spots".
    HRESULT GetSwitch(VARIANT_BOOL* pVal, BOOL CRois::*manual);
    HRESULT PutSwitch(VARIANT_BOOL newVal, void (CRois::*enable)(BOOL));
    bool HasSinks() const;
    HRESULT CalculateArea(bool allSpots, LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY);
    // Until the manager's worker is idle, serving sent messages; false when it did not get there.
    static bool WaitForWorker(CRois* rois);

    std::vector<Pending> m_pending;
    bool m_bWaiting = false;
};

using CVkSpotsObject = CVkVbaObject<CVkSpots>;

namespace lw
{
// The Spot object of a spot as IDispatch with a reference (null when it has none).
LUMCORE_API IDispatch* SpotObjectOf(CAnnRoi* spot);
} // namespace lw
