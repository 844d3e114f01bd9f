#pragma once
// CVkDataDocument, the DataDocument object of one image document: name, file name, saving and
// closing, description, creation date, modified flag, metadata, default file format, the
// transmitted-light partner, and the events of the document: OnClose (_IDataDocumentEvents,
// through IDispatch) and the data events (_IDataDocumentDataEvents, whose connections are the
// document's own lw::CDataEventConnections). Data and Frame hand out DataAccessor objects.
//
// THREAD-SAFETY: GUI thread only; the reference count is atomic.

#include "DataEvents.h"
#include "LumcoreExport.h"
#include "ScriptText.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

class CLumwiseDoc;

template <class T>
class CProxy_IDataDocumentEvents : public IVkConnectionPointImpl<T, &DIID__IDataDocumentEvents>
{
  public:
    HRESULT Fire_OnClose()
    {
        this->FireDispatch(2);
        return S_OK;
    }
};

class LUMCORE_API CVkDataDocument
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_DataDocument>,
      public IProvideClassInfo2Impl<&CLSID_DataDocument, nullptr, &LIBID_VarnokDataDocuments>,
      public ISupportErrorInfoImpl<&IID_IDataDocument>,
      public IDispatchImpl<IDataDocument, &IID_IDataDocument, &LIBID_VarnokDataDocuments>,
      public IConnectionPointContainer,
      public CProxy_IDataDocumentEvents<CVkDataDocument>
{
  public:
    BEGIN_COM_MAP(CVkDataDocument)
    COM_INTERFACE_ENTRY(IDataDocument)
    COM_INTERFACE_ENTRY(IDataDocument4)
    COM_INTERFACE_ENTRY(IDataDocument3)
    COM_INTERFACE_ENTRY(IDataDocument2)
    COM_INTERFACE_ENTRY(IDataDocument1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    CVkDataDocument();
    ~CVkDataDocument();

    // The document's owner hears of the first script reference (count 1 to 2) and of the last one
    // going (2 to 1); the document itself holds the first.
    ULONG InternalAddRef();
    ULONG InternalRelease();

    // Binds the document (writing its recording templates) or, with null, detaches.
    HRESULT Attach(CLumwiseDoc* doc);
    // Replaces the document's metadata object.
    HRESULT put_MetaData(IMetaData* metaData);

    // IDataDocument1
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(Save)() override;
    STDMETHOD(SaveAs)
    (BSTR Filename, VARIANT_BOOL Replace, VARIANT_BOOL UseCount, VARIANT_BOOL UnixCompatible,
     VARIANT_BOOL HuygensCompatible, VARIANT_BOOL SeparateChannel, VkFormat Format, LONG D3, LONG Red,
     LONG Green, LONG Blue, LONG ByteOrder, LONG TiffFormat, VkDimension AxisToAnimate, LONG FrameRate,
     VARIANT_BOOL DataRowsInColumns) override;
    STDMETHOD(get_Filename)(BSTR* path) override;
    STDMETHOD(put_Filename)(BSTR path) override;
    STDMETHOD(Close)() override;
    STDMETHOD(get_Views)(IDispatch** views) override;
    STDMETHOD(get_DataInfo)(VkDataInfoOptions options, IDataInfo1** info) override;
    STDMETHOD(get_Data)(SAFEARRAY** Indices, IDispatch** accessor) override;
    STDMETHOD(get_Spots)(IDispatch** spots) override;
    STDMETHOD(get_SaveStatus)(VARIANT_BOOL* status) override;
    STDMETHOD(get_CreationDate)(DATE* date) override;
    STDMETHOD(put_CreationDate)(DATE date) override;
    STDMETHOD(put_DataInfo)(VkDataInfoOptions options, IDataInfo1* info) override;
    STDMETHOD(get_IsModified)(VARIANT_BOOL* modified) override;
    STDMETHOD(put_IsModified)(VARIANT_BOOL modified) override;
    // IDataDocument2
    STDMETHOD(get_MetaData)(IMetaData** metaData) override;
    // IDataDocument3
    STDMETHOD(get_Frame)(LONG Z, LONG T, IDispatch** accessor) override;
    STDMETHOD(get_DataHolder)(IDispatch** holder) override;
    STDMETHOD(FireDataChanged)(LONG Dimensions, int64_t* first, int64_t* Size) override;
    // IDataDocument4
    STDMETHOD(get_DefaultFileFormat)(VkFormat* format) override;
    STDMETHOD(put_DefaultFileFormat)(VkFormat format) override;
    // IDataDocument
    STDMETHOD(get_Transmitted)(IDataDocument** partner) override;

    // IConnectionPointContainer: _IDataDocumentEvents, then _IDataDocumentDataEvents.
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** points) override;
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** point) override;

    // --- Data model ---
    CLumwiseDoc* m_pDoc = nullptr; // null: detached
    LONG m_nLastSave = 0;
    lw::CNameBstr m_name; // the title Name handed out last

  private:
    // The data events' point: its connections are the bound document's.
    class DataEventsPoint final : public IConnectionPoint
    {
      public:
        explicit DataEventsPoint(CVkDataDocument& owner) : m_owner(owner) {}
        STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
        STDMETHOD_(ULONG, AddRef)() override;
        STDMETHOD_(ULONG, Release)() override;
        STDMETHOD(GetConnectionInterface)(IID* iid) override;
        STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer** container) override;
        STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override;
        STDMETHOD(Unadvise)(DWORD cookie) override;
        STDMETHOD(EnumConnections)(IEnumConnections** connections) override;

      private:
        CVkDataDocument& m_owner;
    };

    // The save result as error information: a cancel is said to be one, a failure says why.
    HRESULT SaveFailed(const CString& path, DWORD error);
    IConnectionPoint* OnClosePoint();

    DataEventsPoint m_dataEventsPoint{*this};
};

using CVkDataDocumentObject = CVkVbaObject<CVkDataDocument>;
