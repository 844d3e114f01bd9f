#pragma once
// CVkDataInfo, the DataInfo object: a free-standing description of an image document (axes, sizes,
// data kind, labels, units, calibration, title, paths, view count, metadata). Scripts make one with
// New DataInfo or get one filled from a document (DataDocument.DataInfo); DataDocuments.New and
// DataDocument.DataInfo put make or reshape documents from it. It never touches a document itself.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include "mfc/CArray.h"
#include "mfc/CString.h"

class CLumwiseDoc;

class LUMCORE_API CVkDataInfo
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_DataInfo>,
      public IProvideClassInfo2Impl<&CLSID_DataInfo, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IDataInfo>,
      public IDispatchImpl<IDataInfo, &IID_IDataInfo, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkDataInfo)
    COM_INTERFACE_ENTRY(IDataInfo)
    COM_INTERFACE_ENTRY(IDataInfo2)
    COM_INTERFACE_ENTRY(IDataInfo1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // The marker of an axis without calibration: the smallest positive normalised double.
    static constexpr double kFieldUnset = 2.2250738585072014e-308;
    static constexpr int kMaxDimensions = 5;

    CVkDataInfo();
    ~CVkDataInfo();

    // Creates the description's own metadata object; its failure fails the creation.
    HRESULT FinalConstruct();
    void FinalRelease();
    // Fills the description from a document: relative 0 absolute, 1 relative to the parent data.
    // E_POINTER without a document, E_FAIL for more than five axes or a document without a store.
    HRESULT InitFromDocument(CLumwiseDoc* doc, int relative);

    STDMETHOD(get_Label)(VkDimension axis, BSTR* label) override;
    STDMETHOD(put_Label)(VkDimension axis, BSTR label) override;
    STDMETHOD(get_Size)(VkDimension axis, LONG* size) override;
    STDMETHOD(put_Size)(VkDimension axis, LONG size) override;
    STDMETHOD(get_StartIndex)(VkDimension axis, LONG* index) override;
    STDMETHOD(put_StartIndex)(VkDimension axis, LONG index) override;
    STDMETHOD(get_Increment)(VkDimension axis, LONG* increment) override;
    STDMETHOD(put_Increment)(VkDimension axis, LONG increment) override;
    STDMETHOD(get_Field)(VkDimension axis, double* field) override;
    STDMETHOD(put_Field)(VkDimension axis, double field) override;
    STDMETHOD(get_Origin)(VkDimension axis, double* origin) override;
    STDMETHOD(put_Origin)(VkDimension axis, double origin) override;
    STDMETHOD(get_Position)(VkDimension axis, LONG Sample, BSTR* position) override;
    STDMETHOD(put_Position)(VkDimension axis, LONG Sample, BSTR position) override;
    STDMETHOD(get_Dimensions)(LONG* dimensions) override;
    STDMETHOD(put_Dimensions)(LONG dimensions) override;
    STDMETHOD(get_MaxDimensions)(LONG* dimensions) override;
    STDMETHOD(get_DataType)(VkDataType* type) override;
    STDMETHOD(put_DataType)(VkDataType type) override;
    STDMETHOD(get_Unit)(VkDimension axis, BSTR* unit) override;
    STDMETHOD(put_Unit)(VkDimension axis, BSTR unit) override;
    STDMETHOD(get_ViewCount)(LONG* count) override;
    STDMETHOD(put_ViewCount)(LONG count) override;
    STDMETHOD(get_Title)(BSTR* title) override;
    STDMETHOD(put_Title)(BSTR title) override;
    STDMETHOD(get_FilePath)(BSTR* path) override;
    STDMETHOD(get_StoragePath)(BSTR* path) override;
    STDMETHOD(get_Positions)(VkDimension axis, VARIANT* positions) override;
    STDMETHOD(put_Positions)(VkDimension axis, VARIANT positions) override;
    STDMETHOD(get_MetaData)(IMetaData** metaData) override;

    // --- Data model ---
    LONG m_nMaxDimensions = kMaxDimensions;
    LONG m_nViewCount = 1;
    LONG m_nDimensions = 3;
    VkDataType m_nDataType = vkUnsignedInteger;
    LONG m_aSize[6];
    LONG m_aIncrement[6];
    LONG m_aStartIndex[6];
    double m_aField[6];
    double m_aOrigin[6];
    CStringArray m_aPositions[6];
    CString m_strLabel[6];
    CString m_strUnit[6];
    CString m_strTitle;
    CString m_strFilePath;
    CString m_strStoragePath;
    IMetaData* m_pMetaData = nullptr;

  private:
    // The axis-range message and E_FAIL for an axis outside 0 to MaxDimensions.
    HRESULT CheckAxis(VkDimension axis) const;
    // One axis's entry of a table, read or written after the axis check.
    template <class T> HRESULT GetAxisValue(VkDimension axis, const T (&table)[6], T* value) const;
    template <class T> HRESULT PutAxisValue(VkDimension axis, T (&table)[6], T value);
    // A start or an increment: 0 (none given) or from 1 up, else E_INVALIDARG.
    HRESULT PutAxisCount(VkDimension axis, LONG (&table)[6], LONG value);
    // The field as scripts read it: an unset field is the axis's size.
    double FieldOf(int axis) const;
};

using CVkDataInfoObject = CVkVbaObject<CVkDataInfo>;
