#pragma once
// CVkDataAccessor, the DataAccessor object: moves the pixel values of one selection of an image
// document between the document and a script, as one value or as an array (channel fastest, then
// x, y, z, t), fills the selection with a number, copies another accessor's selection into it and
// clears it. DataDocument.Data and Frame make it; one made by its class factory has no document.
//
// The selection: one index per axis after the bits axis (channel, x, y, z, t), counted from 1;
// 0 the whole axis, k >= 1 the position k, -k with k >= 2 the positions from k - 1 to the end;
// the first -1 ends the given indices and the axes from there on are taken at their first position.
// Every member checks the selection against the document and refuses one outside an axis.
//
// THREAD-SAFETY: GUI thread only. Reads take the document's buffer lock shared, writes exclusive
// (never both at once: a copy reads its source into memory first), so workers writing the document
// never meet a half-done access; the document hears of a write after the lock is released.

#include "LumcoreExport.h"
#include "VarnokDataDocuments.h"
#include "VkVbaError.h"
#include "VkVbaObject.h"

#include <cstdint>

class CLumwiseDoc;
class CVkDataDocument;
struct IDataHolder;

namespace lw
{
struct StoreRange;
}

class LUMCORE_API CVkDataAccessor
    : public CComObjectRootEx<CComSingleThreadModel>,
      public lw::VkCoClass<&CLSID_DataAccessor>,
      public IProvideClassInfo2Impl<&CLSID_DataAccessor, nullptr, &LIBID_VarnokDataDocuments>,
      public IDispatchImpl<IDataAccessor, &IID_IDataAccessor, &LIBID_VarnokDataDocuments>
{
  public:
    BEGIN_COM_MAP(CVkDataAccessor)
    COM_INTERFACE_ENTRY(IDataAccessor)
    COM_INTERFACE_ENTRY(IDataAccessor1)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    END_COM_MAP()

    // One Value get handles at most this many elements.
    static constexpr int64_t kMaxElements = 0x10000000;

    CVkDataAccessor();
    ~CVkDataAccessor();
    void FinalRelease();

    // Holds the DataDocument object (a counted reference) whose document the accessor works on.
    HRESULT SetDocument(CVkDataDocument* document);
    void ReleaseDocument();

    // IDataAccessor1
    STDMETHOD(get_Value)(VARIANT* value) override;
    STDMETHOD(put_Value)(VARIANT value) override;
    // IDataAccessor: sets the selection to 0.
    STDMETHOD(Clear)() override;

    // Writes the array's elements into the selection (array dimension 1 to the channel axis, 2 to
    // x, ... 5 to t; a shorter dimension repeats, a longer one is cut), each limited to the
    // document's range.
    HRESULT PutArray(VARTYPE elementType, SAFEARRAY* array);
    // Sets every value of the selection to value, limited to the document's range.
    HRESULT Fill(double value);
    // Copies the overlap of source's selection (from its first positions) into this selection.
    HRESULT CopyFromAccessor(CVkDataAccessor* source);
    // Tells the document which range the selection covers.
    HRESULT InvalidateBlock();

    // --- Data model ---
    int64_t m_aIndex[6] = {}; // slot 0 (bits) stays 0
    CVkDataDocument* m_pDocument = nullptr;

  private:
    HRESULT PutValue(VARIANT& value);
    // The bound document: E_UNEXPECTED without a DataDocument object, RPC_E_DISCONNECTED when its
    // document is gone.
    HRESULT BoundDocument(CLumwiseDoc*& doc) const;
    // The selection as a store range, and the number of given indices; a selection outside the
    // document is refused with error information and E_INVALIDARG.
    HRESULT Selection(CLumwiseDoc* doc, lw::StoreRange& range, int& given);
    // Reads the selection into a new array of the element type scripts see for the document.
    HRESULT ReadArray(CLumwiseDoc* doc, const lw::StoreRange& range, int given, VARIANT* value);
    HRESULT ReadScalar(CLumwiseDoc* doc, const lw::StoreRange& range, VARIANT* value);
    // After a successful write: the document is modified and its observers hear of the selection.
    HRESULT WriteDone(CLumwiseDoc* doc);
};

using CVkDataAccessorObject = CVkVbaObject<CVkDataAccessor>;
