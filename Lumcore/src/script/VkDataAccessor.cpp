// CVkDataAccessor: the selection, reading it as a value or an array, writing numbers, arrays and
// other accessors' selections into it, and the invalidation after a write.

#include "VkDataAccessor.h"
#include "BufferHold.h"

#include "CIndex.h"
#include "LumwiseDoc.h"
#include "PutArrayBlock.h"
#include "VkDataDocument.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace
{

// Reported before anything is allocated, when a selection or an overlap holds more than
// kMaxElements elements.
const char* const kShortOfMemory =
    "The system is short of virtual memory. Please process the data in smaller chunks";
// Reported when memory for the result cannot be had. ReadArray also gives it for a pixel type
// without a script element type and for a failed read.
const char* const kTooMuchData =
    "The amount of data exceeds the available virtual memory. Please process the data in smaller chunks";
const char* const kTooManyDimensions = "An array of more than six dimensions cannot be written to the data.";
const char* const kReadOnly =
    "The pixels of this document are read-only and cannot be written: make a new document with "
    "DataDocuments.New, copy these pixels into it through its Data and write there.";

HRESULT Report(const char* text, HRESULT hr)
{
    return lw::VkReportError(CLSID_DataAccessor, text, CLSID_DataAccessor, hr);
}

// Unlocks a safe array on every way out, when locking it worked.
class CSafeArrayLock
{
  public:
    // While the lock is held, pvData stays valid, which PutArray needs because its window points
    // straight into the array.
    explicit CSafeArrayLock(SAFEARRAY* array) : m_array(array), m_locked(SUCCEEDED(SafeArrayLock(array))) {}
    ~CSafeArrayLock()
    {
        if (m_locked)
            SafeArrayUnlock(m_array);
    }
    // A copy would unlock the same array a second time.
    CSafeArrayLock(const CSafeArrayLock&) = delete;
    CSafeArrayLock& operator=(const CSafeArrayLock&) = delete;

  private:
    SAFEARRAY* m_array;
    bool m_locked;
};

// An axis the document does not have counts as one position, so indices 1, 0 and -2 are all
// accepted on it.
int64_t AxisSize(const CLumwiseDoc* doc, int axis)
{
    return axis < doc->m_nDims ? std::max(doc->m_aSize[axis], 1) : 1;
}

// The element type scripts read: words of more than 15 bits as longs, doublewords of up to 31
// significant bits as longs and of more as doubles (a float would lose their low bits, a long their
// top one).
VARTYPE ValueVarType(const CLumwiseDoc* doc)
{
    const int bits = doc->m_aSize[0];
    // A significant size outside 1 to 32 is ignored and the full sample size taken. A 32-bit
    // doubleword with 24 significant bits reads as VT_I4, while the same one with a stored 0
    // counts as 32 bits and reads as VT_R8.
    const int significant = doc->m_aSigSize[0] >= 1 && doc->m_aSigSize[0] <= 32 ? doc->m_aSigSize[0] : bits;
    switch (doc->m_nDataType) {
    case ptByte:
    case ptChar:
    case ptShort:
        return VT_I2;
    case ptWord:
        return bits > 15 ? VT_I4 : VT_I2;
    case ptDoubleword:
        return significant > 31 ? VT_R8 : VT_I4;
    case ptLong:
        return VT_I4;
    case ptFloat:
        return VT_R4;
    case ptDouble:
        return VT_R8;
    default:
        return VT_EMPTY;
    }
}

// The write paths ask this before they dispatch on the pixel type, so that a document with another
// type is told apart from a write that failed.
bool TypedPixels(int code)
{
    return lw::IsPixelTypeIn(lw::PixelTypes::All, code);
}

// A dense array of the range's counts on axes 1..6, elementBytes each, channel fastest.
lw::ArrayWindow DenseWindow(void* data, const lw::StoreRange& range, int64_t elementBytes)
{
    lw::ArrayWindow w;
    w.data = static_cast<BYTE*>(data);
    // Each step is the byte size of all faster axes together: counts 4, 3 and 2 with 2-byte
    // elements give steps 2, 8 and 24. Axis 0 gets no entry here.
    int64_t step = elementBytes;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        w.first[a] = range.first[a];
        w.count[a] = range.count[a];
        w.step[a] = step;
        step *= range.count[a];
    }
    return w;
}

// Reads the range into a window of element type vt (VT_I2, VT_I4, VT_R4 or VT_R8).
HRESULT ReadInto(CLumwiseDoc* doc, const lw::StoreRange& range, VARTYPE vt, const lw::ArrayWindow& w)
{
    // Stays a failure when neither dispatch reaches the inner lambda, so an unsupported pixel or
    // element type is not taken for a successful read.
    HRESULT hr = E_UNEXPECTED;
    lw::CBufferHold lock(doc);
    lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
        lw::DispatchArrayElement(
            vt, [&]<class E>() { hr = lw::ReadArrayBlock<E, T>(doc->m_pDataHolder, range, w); });
    });
    return hr;
}

} // namespace

CVkDataAccessor::CVkDataAccessor() = default;

CVkDataAccessor::~CVkDataAccessor()
{
    ReleaseDocument();
}

void CVkDataAccessor::FinalRelease()
{
    // The destructor releases again. The second call finds a null pointer and does nothing.
    ReleaseDocument();
}

// The accessor holds a counted reference on the document object until ReleaseDocument. A null
// document just detaches it, after which BoundDocument fails.
HRESULT CVkDataAccessor::SetDocument(CVkDataDocument* document)
{
    ReleaseDocument();
    m_pDocument = document;
    if (m_pDocument)
        static_cast<IDataDocument*>(m_pDocument)->AddRef();
    return S_OK;
}

void CVkDataAccessor::ReleaseDocument()
{
    if (CVkDataDocument* document = m_pDocument) {
        // Cleared before Release, so that code run by the last release no longer finds the
        // document here.
        m_pDocument = nullptr;
        static_cast<IDataDocument*>(document)->Release();
    }
}

// Tells two states apart: E_UNEXPECTED when no document object is bound, RPC_E_DISCONNECTED when
// the object still lives but has lost its CLumwiseDoc. The pointer handed out carries no reference
// of its own.
HRESULT CVkDataAccessor::BoundDocument(CLumwiseDoc*& doc) const
{
    doc = nullptr;
    if (!m_pDocument)
        return E_UNEXPECTED;
    doc = m_pDocument->m_pDoc;
    return doc ? S_OK : RPC_E_DISCONNECTED;
}

// Turns the script's indices into a zero-based first position and a count per axis. An index of 0
// takes the whole axis, 1 or more a single position, -2 or less everything from position -v - 2 to
// the end, and -1 ends the list. Axes after the given ones are held at their first position. An
// index outside its axis fails with a message, so a range returned with success lies within the
// document.
HRESULT CVkDataAccessor::Selection(CLumwiseDoc* doc, lw::StoreRange& range, int& given)
{
    given = 0;
    // Indices 3, 0, -1 give 2; whatever follows the first -1 is not looked at.
    while (given < 5 && m_aIndex[given + 1] != -1)
        ++given;
    range = lw::StoreRange{};
    range.first[0] = 0;
    range.count[0] = 1;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        const int64_t size = AxisSize(doc, a);
        range.first[a] = 0;
        range.count[a] = 1;
        if (a > given)
            continue;
        const int64_t v = m_aIndex[a];
        bool inside = true;
        if (v == 0) {
            range.count[a] = size;
        } else if (v >= 1) {
            inside = v <= size;
            range.first[a] = v - 1;
        } else {
            // On an axis of 10 positions, -2 starts at 0 and takes all 10, -5 starts at 3 and
            // takes 7, and -11 starts at 9 and takes the last one. -12 would start past the end
            // and is refused.
            inside = v >= -(size + 1);
            range.first[a] = -v - 2;
            range.count[a] = size - range.first[a];
        }
        if (!inside) {
            const std::string text = "Index " + std::to_string(v) + " lies outside axis " +
                                     std::to_string(a) + ", which has " + std::to_string(size) +
                                     " positions.";
            return Report(text.c_str(), E_INVALIDARG);
        }
    }
    return S_OK;
}

// Gives a plain value when each given index names a single position, and an array as soon as one
// of them is 0 or a "from here on" index, even if that axis has only one position. With no index
// given, the result is the first sample.
STDMETHODIMP CVkDataAccessor::get_Value(VARIANT* value)
{
    VK_CHECK_POINTER(value);
    // The incoming content is overwritten without being freed, as for any out parameter. From here
    // on a failure leaves the caller an empty VARIANT.
    VariantInit(value);
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    VK_TRY
    {
        if (!doc->m_pDataHolder)
            return lw::VkReportErrorId(GetObjectCLSID(), "CVkDataDocument::GetImageData", GUID_NULL);
        lw::StoreRange range;
        int given = 0;
        if (HRESULT hr = Selection(doc, range, given); FAILED(hr))
            return hr;
        bool scalar = true;
        for (int a = 1; a <= given; ++a)
            scalar = scalar && m_aIndex[a] >= 1;
        return scalar ? ReadScalar(doc, range, value) : ReadArray(doc, range, given, value);
    }
    VK_CATCH_ERROR_ID_TEXT_OF("CVkDataDocument::GetImageData", GUID_NULL)
}

HRESULT CVkDataAccessor::ReadScalar(CLumwiseDoc* doc, const lw::StoreRange& range, VARIANT* value)
{
    const VARTYPE vt = ValueVarType(doc);
    // A pixel type without a script element type gives an empty value and success, whereas
    // ReadArray reports an error for it.
    if (vt == VT_EMPTY)
        return S_OK;
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // The value members of a VARIANT share one address, so whatever vt is, the element lands in
    // the matching member. The 8-byte step is not used to move on, since each axis has a count of
    // 1.
    if (FAILED(ReadInto(doc, range, vt, DenseWindow(&v.dblVal, range, 8))))
        return E_UNEXPECTED;
    *value = v;
    return S_OK;
}

// Builds a safe array with lower bound 1 and axis 1 as its fastest dimension, the order
// DenseWindow lays out. The caller's VARIANT is filled only after the read has succeeded; until
// then the array belongs to this method.
HRESULT CVkDataAccessor::ReadArray(CLumwiseDoc* doc, const lw::StoreRange& range, int given, VARIANT* value)
{
    int64_t elements = 1;
    for (int a = 1; a <= given; ++a)
        elements *= range.count[a];
    if (elements > kMaxElements)
        return Report(kShortOfMemory, E_FAIL);

    int dims = given;
    // Trailing axes of one position are dropped: counts 512, 1, 1 give a one-dimensional array,
    // but 1, 1, 512 keeps all three dimensions. The memory layout is the same either way, so the
    // full range can still be read into it.
    while (dims > 1 && range.count[dims] == 1)
        --dims;
    SAFEARRAYBOUND bounds[5];
    for (int d = 1; d <= dims; ++d)
        bounds[d - 1] = {static_cast<ULONG>(range.count[d]), 1};
    const VARTYPE vt = ValueVarType(doc);
    SAFEARRAY* array = vt == VT_EMPTY ? nullptr : SafeArrayCreate(vt, dims, bounds);
    if (!array)
        return Report(kTooMuchData, E_FAIL);
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
        SafeArrayDestroy(array);
        return E_UNEXPECTED;
    }
    HRESULT hr = E_UNEXPECTED;
    try {
        hr = ReadInto(doc, range, vt, DenseWindow(data, range, array->cbElements));
    } catch (...) {
        // SafeArrayDestroy refuses an array that is still locked, so access has to end first. The
        // exception then goes on to get_Value, which reports it.
        SafeArrayUnaccessData(array);
        SafeArrayDestroy(array);
        throw;
    }
    SafeArrayUnaccessData(array);
    if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return Report(kTooMuchData, E_FAIL);
    }
    value->vt = VT_ARRAY | vt;
    value->parray = array;
    return S_OK;
}

STDMETHODIMP CVkDataAccessor::put_Value(VARIANT value){VK_TRY{return PutValue(value);
}
VK_CATCH_EXCEPTION_REPORT()
}

// Sorts the value by kind: arrays go to PutArray, another accessor to CopyFromAccessor, other
// objects are replaced by their value, and what is left is converted to a double for Fill. The
// document is made writable before any of these paths is taken.
HRESULT CVkDataAccessor::PutValue(VARIANT& value)
{
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    // The pixels of an opened file are mapped read-only until the first write.
    if (doc->IsReadOnly() && !doc->MakeWritable())
        return Report(kReadOnly, E_FAIL);
    // An array is written from where it is, without a copy.
    if (value.vt == (VT_ARRAY | (value.vt & VT_TYPEMASK)))
        return PutArray(value.vt & VT_TYPEMASK, value.parray);
    if (SAFEARRAY* array = lw::VariantArray(&value)) {
        // The element type is asked of the array itself, not taken from value.vt.
        VARTYPE element = VT_EMPTY;
        if (FAILED(SafeArrayGetVartype(array, &element)))
            return E_UNEXPECTED;
        return PutArray(element, array);
    }
    // Resolves a by-reference value, so the loop below sees the type that was referred to.
    CComVariant copy;
    if (HRESULT hr = VariantCopyInd(&copy, &value); FAILED(hr))
        return hr;
    // Objects give their values; one whose value is an object again is followed a few times only.
    for (int depth = 0; copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN; ++depth) {
        // Up to 16 objects are followed in turn. If the value is still an object after that, the
        // write fails, which also ends a chain that leads back to itself.
        if (!copy.punkVal || depth == 16)
            return E_UNEXPECTED;
        CComPtr<IDispatch> object;
        if (FAILED(copy.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object))))
            return E_UNEXPECTED;
        // An accessor of this class is copied from buffer to buffer, without first making an array
        // of its selection.
        if (auto* other = dynamic_cast<CVkDataAccessor*>(object.p))
            return CopyFromAccessor(other);
        CComVariant next;
        CComPtr<IDataAccessor1> accessor;
        if (SUCCEEDED(object->QueryInterface(IID_IDataAccessor1, reinterpret_cast<void**>(&accessor)))) {
            accessor->get_Value(&next);
        } else {
            // Any other object is asked for its default property, without arguments.
            DISPPARAMS none{};
            if (FAILED(object->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                      &none, &next, nullptr, nullptr)))
                return E_UNEXPECTED;
        }
        copy.Clear();
        if (HRESULT hr = VariantCopyInd(&copy, &next); FAILED(hr))
            return hr;
    }
    if (copy.vt & VT_ARRAY)
        return PutArray(copy.vt & VT_TYPEMASK, copy.parray);
    // Text that reads as a number is accepted too: "12" fills the selection with 12, while text
    // that is no number fails here.
    if (FAILED(VariantChangeType(&copy, &copy, 0, VT_R8)))
        return E_UNEXPECTED;
    return Fill(copy.dblVal);
}

// Describes the caller's array as a window placed at the start of the selection, then writes from
// it directly. Only the number of elements per dimension counts, so arrays with lower bound 0 and
// 1 are treated alike. An empty dimension is refused.
HRESULT CVkDataAccessor::PutArray(VARTYPE elementType, SAFEARRAY* array)
{
    if (!array)
        return E_POINTER;
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    // The empty lambda only asks whether the element type is one the dispatch knows; nothing is
    // read yet.
    if (!TypedPixels(doc->m_nDataType) || !lw::DispatchArrayElement(elementType, []<class E>() {}))
        return E_UNEXPECTED;
    if (!doc->m_pDataHolder)
        return E_POINTER;
    const UINT dims = SafeArrayGetDim(array);
    if (dims < 1)
        return E_INVALIDARG;
    if (dims > 6)
        return Report(kTooManyDimensions, E_INVALIDARG);
    lw::StoreRange range;
    int given = 0;
    if (HRESULT hr = Selection(doc, range, given); FAILED(hr))
        return hr;

    CSafeArrayLock arrayLock(array);
    lw::ArrayWindow w;
    w.data = static_cast<BYTE*>(array->pvData);
    // The first dimension of a safe array varies fastest. A 4 by 3 array of doubles therefore has
    // steps of 8 and 32 bytes.
    int64_t step = array->cbElements;
    for (UINT d = 1; d <= dims; ++d) {
        LONG lower = 0;
        LONG upper = 0;
        if (HRESULT hr = SafeArrayGetLBound(array, d, &lower); FAILED(hr))
            return hr;
        if (HRESULT hr = SafeArrayGetUBound(array, d, &upper); FAILED(hr))
            return hr;
        const int64_t count = int64_t(upper) - lower + 1;
        if (count < 1)
            return E_INVALIDARG;
        // A sixth dimension has no axis: its first elements are the ones written.
        if (d < LW_MAX_AXES - 1) {
            w.first[d] = range.first[d];
            w.count[d] = count;
            w.step[d] = step;
        }
        step *= count;
    }
    double lo = 0.0;
    double hi = 0.0;
    GetLimits(doc, lo, hi);
    HRESULT hr = E_UNEXPECTED;
    {
        // The hold ends with this block, so WriteDone invalidates the views with the buffer
        // already released.
        lw::CBufferHold lock(doc, lw::CBufferHold::kExclusive);
        lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
            lw::DispatchArrayElement(elementType, [&]<class E>() {
                hr = lw::PutArrayBlock<E, T>(doc->m_pDataHolder, range, w, lo, hi);
            });
        });
    }
    if (FAILED(hr))
        return E_UNEXPECTED;
    return WriteDone(doc);
}

// Writes one value to each sample of the selection. Both a number assigned by PutValue and Clear
// end here.
HRESULT CVkDataAccessor::Fill(double value)
{
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    if (!doc->m_pDataHolder)
        return E_POINTER;
    lw::StoreRange range;
    int given = 0;
    if (HRESULT hr = Selection(doc, range, given); FAILED(hr))
        return hr;
    double lo = 0.0;
    double hi = 0.0;
    GetLimits(doc, lo, hi);
    HRESULT hr = S_OK;
    if (TypedPixels(doc->m_nDataType)) {
        lw::CBufferHold lock(doc, lw::CBufferHold::kExclusive);
        lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
            // Converted once with the document's limits; the loop below then only copies the
            // finished bytes.
            const T stored = lw::StoreSample<T>(value, lo, hi);
            hr = lw::WalkStoreLines(doc->m_pDataHolder, range, LW_ACCESS_READ | LW_ACCESS_WRITE,
                                    lw::ArrayLineAxis(range), [&](const lw::SampleLine& line) {
                                        // Samples of a line lie line.step bytes apart, which need
                                        // not be the sample size. Copying bytes makes no demand on
                                        // their alignment.
                                        for (int64_t i = 0; i < line.count; ++i)
                                            std::memcpy(line.data + i * line.step, &stored, sizeof stored);
                                    });
        });
    }
    if (FAILED(hr))
        return E_UNEXPECTED;
    return WriteDone(doc);
}

STDMETHODIMP CVkDataAccessor::Clear()
{
    CLumwiseDoc* doc = nullptr;
    // Both failures of BoundDocument are reported as disconnected here, also the one for an
    // accessor that was never bound.
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return RPC_E_DISCONNECTED;
    VK_TRY
    {
        // 0 lies in the range of every pixel type.
        return Fill(0.0);
    }
    VK_CATCH_EXCEPTION_REPORT()
}

// Copies the part both selections have in common, each starting at its own first position. The
// samples pass through a buffer of doubles, so the two documents may have different pixel types.
HRESULT CVkDataAccessor::CopyFromAccessor(CVkDataAccessor* source)
{
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    CLumwiseDoc* sourceDoc = nullptr;
    if (!source)
        return E_UNEXPECTED;
    if (HRESULT hr = source->BoundDocument(sourceDoc); FAILED(hr))
        return hr;
    if (!TypedPixels(doc->m_nDataType) || !TypedPixels(sourceDoc->m_nDataType))
        return E_UNEXPECTED;
    if (!doc->m_pDataHolder || !sourceDoc->m_pDataHolder)
        return E_UNEXPECTED;
    lw::StoreRange target;
    lw::StoreRange from;
    int given = 0;
    if (HRESULT hr = Selection(doc, target, given); FAILED(hr))
        return hr;
    if (HRESULT hr = source->Selection(sourceDoc, from, given); FAILED(hr))
        return hr;

    // The overlap goes through memory, so selections of one document may overlap.
    int64_t elements = 1;
    for (int a = 1; a < LW_MAX_AXES; ++a) {
        // A 100 by 50 target and an 80 by 80 source copy 80 by 50 samples; the rest of the target
        // keeps its values. An axis not given on one side has a count of 1 and limits the other
        // side to 1 as well.
        target.count[a] = from.count[a] = std::min(target.count[a], from.count[a]);
        elements *= target.count[a];
    }
    if (elements > kMaxElements)
        return Report(kShortOfMemory, E_FAIL);
    std::vector<double> values;
    try {
        values.resize(static_cast<size_t>(elements));
    } catch (const std::bad_alloc&) {
        return Report(kTooMuchData, E_FAIL);
    }
    // ReadInto gives up its hold on the source before the exclusive hold on the target is taken,
    // so the two are not nested when both accessors belong to one document.
    if (FAILED(ReadInto(sourceDoc, from, VT_R8, DenseWindow(values.data(), from, sizeof(double)))))
        return E_UNEXPECTED;
    double lo = 0.0;
    double hi = 0.0;
    GetLimits(doc, lo, hi);
    HRESULT hr = E_UNEXPECTED;
    {
        lw::CBufferHold lock(doc, lw::CBufferHold::kExclusive);
        lw::DispatchPixelType(doc->m_nDataType, [&]<class T>() {
            // The counts of both ranges are now equal, so the values read for the source fit the
            // target's window one to one.
            hr = lw::PutArrayBlock<double, T>(doc->m_pDataHolder, target,
                                              DenseWindow(values.data(), target, sizeof(double)), lo, hi);
        });
    }
    if (FAILED(hr))
        return E_UNEXPECTED;
    return WriteDone(doc);
}

// Last step of PutArray, Fill and CopyFromAccessor, reached after their check for a failed write.
HRESULT CVkDataAccessor::WriteDone(CLumwiseDoc* doc)
{
    doc->SetModifiedFlag(TRUE);
    return InvalidateBlock();
}

// Reports the whole selection as changed, even when the array or the overlap written was smaller.
// The indices are not checked again, because the writers have already passed them through
// Selection.
HRESULT CVkDataAccessor::InvalidateBlock()
{
    CLumwiseDoc* doc = nullptr;
    if (HRESULT hr = BoundDocument(doc); FAILED(hr))
        return hr;
    // Axes after the given indices stay at begin 0 and end 0, which the range tests take as whole.
    CIndexRange range;
    // Unlike Selection, this starts at axis 0; a -1 there ends the loop at once and leaves every
    // axis whole.
    for (int a = 0; a < 6; ++a) {
        const int64_t v = m_aIndex[a];
        if (v == -1)
            break;
        const int size = a == 0 ? doc->m_aSize[0] : static_cast<int>(AxisSize(doc, a));
        if (v == 0) {
            range.m_end[a] = size;
        } else if (v >= 1) {
            // Begins are zero-based and ends exclusive: index 3 becomes 2 to 3, and -5 on an axis
            // of 10 becomes 3 to 10.
            range.m_begin[a] = static_cast<int>(v - 1);
            range.m_end[a] = static_cast<int>(v);
        } else {
            range.m_begin[a] = static_cast<int>(-v - 2);
            range.m_end[a] = size;
        }
    }
    doc->OnInvalidate(&range, 0);
    return S_OK;
}

VK_OBJECT_ENTRY_AUTO(CLSID_DataAccessor, CVkDataAccessor, "LumCore.DataAccessor.1", "LumCore.DataAccessor");
