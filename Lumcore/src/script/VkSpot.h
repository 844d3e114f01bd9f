#pragma once
// CVkSpot, the Spot object of one spot: its geometry in data pixels (positions counted from 1),
// colour, name, bleach mark and line width, moves, resizes and rescales, activation and deletion,
// and its mean per channel and pixel area. Geometry changes hold the document's spot lock and are
// reported to the spots manager (OnChangeSpot fires when the lock is let go). Nothing it does is
// recorded.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokSpots.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "mfc/CString.h"

#include <vector>

class CAnnRoi;

class LUMCORE_API CVkSpot : public CComObjectRootEx<CComSingleThreadModel>,
                            public lw::VkCoClass<&CLSID_Spot>,
                            public IProvideClassInfo2Impl<&CLSID_Spot, nullptr, &LIBID_VarnokDataDocuments>,
                            public ISupportErrorInfoImpl<&IID_ISpot>,
                            public IDispatchImpl<ISpot, &IID_ISpot, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkSpot)
    COM_INTERFACE_ENTRY(ISpot)
    COM_INTERFACE_ENTRY(ISpot4)
    COM_INTERFACE_ENTRY(ISpot3)
    COM_INTERFACE_ENTRY(ISpot2)
    COM_INTERFACE_ENTRY(ISpot1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // Binds the spot and takes its type from its type name; null only unbinds.
    HRESULT Attach(CAnnRoi* spot);

    STDMETHOD(get_Type)(VkSpot* pVal) override;
    STDMETHOD(get_SizeX)(LONG* pVal) override;
    STDMETHOD(put_SizeX)(LONG newVal) override;
    STDMETHOD(get_SizeY)(LONG* pVal) override;
    STDMETHOD(put_SizeY)(LONG newVal) override;
    STDMETHOD(get_Angle)(double* pVal) override;
    STDMETHOD(put_Angle)(double newVal) override;
    STDMETHOD(get_CenterX)(LONG* pVal) override;
    STDMETHOD(put_CenterX)(LONG newVal) override;
    STDMETHOD(get_CenterY)(LONG* pVal) override;
    STDMETHOD(put_CenterY)(LONG newVal) override;
    STDMETHOD(get_Polygon)(VARIANT* pVal) override;
    STDMETHOD(put_Polygon)(VARIANT newVal) override;
    STDMETHOD(Resize)(LONG x, LONG y, double Angle) override;
    STDMETHOD(Move)(LONG x, LONG y) override;
    STDMETHOD(Delete)() override;
    STDMETHOD(get_Color)(OLE_COLOR* pVal) override;
    STDMETHOD(put_Color)(OLE_COLOR newVal) override;
    STDMETHOD(Activate)() override;
    STDMETHOD(Rescale)(double Factor) override;
    STDMETHOD(Average)(VARIANT* pVal) override;
    STDMETHOD(Area)(LONG* pVal) override;
    STDMETHOD(get_Bleach)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_Bleach)(VARIANT_BOOL newVal) override;
    STDMETHOD(get_Name)(BSTR* pVal) override;
    STDMETHOD(put_Name)(BSTR newVal) override;
    STDMETHOD(get_Index)(LONG* pVal) override;
    STDMETHOD(get_Points)(VARIANT* pVal) override;
    STDMETHOD(put_Points)(VARIANT newVal) override;
    STDMETHOD(get_LineWidth)(LONG* pVal) override;
    STDMETHOD(put_LineWidth)(LONG newVal) override;
    STDMETHOD(get_ShowLength)(VARIANT_BOOL* pVal) override;
    STDMETHOD(put_ShowLength)(VARIANT_BOOL newVal) override;
    STDMETHOD(ToString)(BSTR* pVal) override;

    CAnnRoi* m_pSpot = nullptr; // null: detached
    VkSpot m_nType = vkPoint;
    CString m_strTypeName;

  private:
    // The members without the spot lock: Resize and Rescale call them under one hold.
    HRESULT SetSize(LONG value, bool vertical);
    HRESULT SetCenter(LONG value, bool vertical);
    HRESULT SetAngle(double degrees);
    LONG GetSize(bool vertical) const;
    LONG GetCenter(bool vertical) const;
    HRESULT Unsupported();
    // A geometry change under the spot lock, any exception in its box.
    template <class Change> HRESULT Changing(Change change);
    // Repaint, results invalid, OnChangeSpot to come.
    void ReportChange();
    // The points of a polygon or poly-line without a closed outline's repeat of the first.
    std::vector<POINT> Corners() const;
    void SetCornerList(std::vector<POINT> corners);
    // The points of each type as scripts see them (data positions from 0).
    std::vector<POINT> DefiningPoints() const;
    HRESULT PutPolygon(const VARIANT& value);
};

using CVkSpotObject = CVkVbaObject<CVkSpot>;
