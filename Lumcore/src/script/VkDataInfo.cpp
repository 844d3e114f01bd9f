// CVkDataInfo: the DataInfo object, its defaults, reading a document's description, and the
// conversions between pixel types and the scripts' data kinds.

#include "VkDataInfo.h"

#include "DocumentObjects.h"
#include "LumwiseDoc.h"
#include "SafeArrayHelpers.h"
#include "ScriptText.h"

#include "VkString.h"

namespace
{

// The three tables share one index: 0 is the value axis, whose size is in bits, and 1 to 5 are the
// dimensions. A new description thus means 8 bits, 3 channels and 256 by 256 pixels, with size 0
// for z and t.
const char* const kDefaultLabels[6] = {"intensity", "ch", "x", "y", "z", "t"};
const char* const kDefaultUnits[6] = {"ADC-units", "channels", "pixels", "lines", "frames", "volumes"};
const LONG kDefaultSizes[6] = {8, 3, 256, 256, 0, 0};

} // namespace

CVkDataInfo::CVkDataInfo()
{
    for (int a = 0; a < 6; ++a) {
        m_aSize[a] = kDefaultSizes[a];
        m_aIncrement[a] = 0;
        m_aStartIndex[a] = 0;
        // kFieldUnset says that no extent was given, which is different from 0.0: that value means
        // the positions are kept as texts.
        m_aField[a] = kFieldUnset;
        m_aOrigin[a] = 0.0;
        m_strLabel[a] = kDefaultLabels[a];
        m_strUnit[a] = kDefaultUnits[a];
    }
}

CVkDataInfo::~CVkDataInfo() = default;

// Creates the MetaData object that belongs to this description and holds one reference to it until
// FinalRelease. A failure is returned to whoever is constructing the object.
HRESULT CVkDataInfo::FinalConstruct()
{
    return ::CoCreateInstance(CLSID_MetaData, nullptr,
                              CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                              IID_IMetaData, reinterpret_cast<void**>(&m_pMetaData));
}

void CVkDataInfo::FinalRelease()
{
    if (m_pMetaData)
        m_pMetaData->Release();
    m_pMetaData = nullptr;
}

// Axis 0 is accepted, although the error text calls it reserved, because the tables keep the value
// axis there. With a maximum of 5, axes 0 to 5 pass and 6 is refused. The tables have six entries,
// so this test has to come before any access by axis.
HRESULT CVkDataInfo::CheckAxis(VkDimension axis) const
{
    if (axis < 0 || axis > m_nMaxDimensions) {
        CString text;
        text.Format("Dimension between 0 and %i, 0 is reserved for bits.",
                    static_cast<int>(m_nMaxDimensions));
        return Error(static_cast<LPCSTR>(text), GUID_NULL, E_FAIL);
    }
    return S_OK;
}

// The field is the extent of the whole axis, not the step between samples. When unset it equals
// the size, which makes the step 1: 256 samples over an extent of 256. A result of 0.0 means the
// positions are texts.
double CVkDataInfo::FieldOf(int axis) const
{
    return m_aField[axis] == kFieldUnset ? static_cast<double>(m_aSize[axis]) : m_aField[axis];
}

// Returns from the method that uses it when the axis is out of range, so it must stand before the
// first table access.
#define DATAINFO_AXIS(axis)                                                                                  \
    do {                                                                                                     \
        HRESULT axisResult = CheckAxis(axis);                                                                \
        if (FAILED(axisResult))                                                                              \
            return axisResult;                                                                               \
    } while (0)

// The parameter is a reference to an array of exactly six, so a table of another length does not
// compile. The axis is tested before the pointer, so a wrong axis is reported even when value is
// null.
template <class T> HRESULT CVkDataInfo::GetAxisValue(VkDimension axis, const T (&table)[6], T* value) const
{
    DATAINFO_AXIS(axis);
    VK_CHECK_POINTER(value);
    *value = table[axis];
    return S_OK;
}

template <class T> HRESULT CVkDataInfo::PutAxisValue(VkDimension axis, T (&table)[6], T value)
{
    DATAINFO_AXIS(axis);
    table[axis] = value;
    return S_OK;
}

HRESULT CVkDataInfo::PutAxisCount(VkDimension axis, LONG (&table)[6], LONG value)
{
    DATAINFO_AXIS(axis);
    // Lets 0 through as "none given" along with every positive count; only negative values are
    // refused.
    if (value < 1 && value != 0)
        return E_INVALIDARG;
    table[axis] = value;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_Label(VkDimension axis, BSTR* label)
{
    DATAINFO_AXIS(axis);
    VK_CHECK_POINTER(label);
    VK_TRY
    {
        *label = lw::ToBstr(m_strLabel[axis]);
    }
    VK_CATCH_ERROR_ID(CVkDataInfo, get_Label)
    return S_OK;
}

STDMETHODIMP CVkDataInfo::put_Label(VkDimension axis, BSTR label)
{
    DATAINFO_AXIS(axis);
    VK_TRY
    {
        m_strLabel[axis] = lw::FromBstr(label);
    }
    VK_CATCH_ERROR_ID(CVkDataInfo, put_Label)
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_Size(VkDimension axis, LONG* size)
{
    return GetAxisValue(axis, m_aSize, size);
}

// Size 0 is allowed. Position texts already stored are not resized here, which is why the readers
// compare with the number of texts and put_Position adjusts it.
STDMETHODIMP CVkDataInfo::put_Size(VkDimension axis, LONG size)
{
    DATAINFO_AXIS(axis);
    if (size < 0)
        return Error("Negative values are not allowed.", GUID_NULL, E_FAIL);
    m_aSize[axis] = size;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_StartIndex(VkDimension axis, LONG* index)
{
    return GetAxisValue(axis, m_aStartIndex, index);
}

// The start and the increment of a new description are 0 (none given); a script may put them back,
// and a value below 1 counts from nothing: E_INVALIDARG.
STDMETHODIMP CVkDataInfo::put_StartIndex(VkDimension axis, LONG index)
{
    return PutAxisCount(axis, m_aStartIndex, index);
}

STDMETHODIMP CVkDataInfo::get_Increment(VkDimension axis, LONG* increment)
{
    return GetAxisValue(axis, m_aIncrement, increment);
}

STDMETHODIMP CVkDataInfo::put_Increment(VkDimension axis, LONG increment)
{
    return PutAxisCount(axis, m_aIncrement, increment);
}

STDMETHODIMP CVkDataInfo::get_Field(VkDimension axis, double* field)
{
    DATAINFO_AXIS(axis);
    VK_CHECK_POINTER(field);
    *field = FieldOf(axis);
    return S_OK;
}

STDMETHODIMP CVkDataInfo::put_Field(VkDimension axis, double field)
{
    return PutAxisValue(axis, m_aField, field);
}

STDMETHODIMP CVkDataInfo::get_Origin(VkDimension axis, double* origin)
{
    return GetAxisValue(axis, m_aOrigin, origin);
}

STDMETHODIMP CVkDataInfo::put_Origin(VkDimension axis, double origin)
{
    return PutAxisValue(axis, m_aOrigin, origin);
}

// Samples count from 1. For Sample 3 with origin 2, an unset field gives 2 + 2 = "4", while a
// field of 10 over 5 samples gives 2 * 10 / 5 + 2 = "6". A field of 0.0 returns the stored text. A
// sample outside the size gives E_FAIL.
STDMETHODIMP CVkDataInfo::get_Position(VkDimension axis, LONG Sample, BSTR* position)
{
    DATAINFO_AXIS(axis);
    const LONG i = Sample - 1;
    if (i < 0 || i >= m_aSize[axis])
        return E_FAIL;
    VK_CHECK_POINTER(position);
    *position = nullptr;
    if (m_aField[axis] == kFieldUnset) {
        *position = lw::ToBstr(FormatCString("%g", m_aOrigin[axis] + i));
    } else if (m_aField[axis] != 0.0) {
        *position = lw::ToBstr(FormatCString("%g", i * m_aField[axis] / m_aSize[axis] + m_aOrigin[axis]));
    } else {
        // The axis may have grown through put_Size since the texts were stored; a sample without a
        // text gives a null string and S_FALSE.
        if (m_aPositions[axis].GetSize() < i + 1)
            return S_FALSE;
        *position = lw::ToBstr(m_aPositions[axis][i]);
    }
    return S_OK;
}

// Stores one position as text and turns a computed axis into a text axis first. With size 4,
// origin 0 and no field, the texts become "0", "1", "2", "3"; setting Sample 2 to "1.5" then
// leaves "0", "1.5", "2", "3".
STDMETHODIMP CVkDataInfo::put_Position(VkDimension axis, LONG Sample, BSTR position)
{
    DATAINFO_AXIS(axis);
    const LONG i = Sample - 1;
    const LONG size = m_aSize[axis];
    if (i < 0 || i >= size)
        return E_FAIL;
    CStringArray& texts = m_aPositions[axis];
    if (texts.GetSize() != size)
        texts.SetSize(size);
    const double x = FieldOf(axis);
    // True on the first text for an axis, also when the field is unset, because the size is at
    // least 1 here. Later calls find 0.0 and keep the texts set before.
    if (x != 0.0) {
        // One text freezes the whole axis as texts.
        for (LONG k = 0; k < size; ++k)
            texts[k] = FormatCString("%g", x * k / size + m_aOrigin[axis]);
        // Set only after the loop has worked the old positions out with x. From here on the
        // readers use the texts, which already include the origin.
        m_aField[axis] = 0.0;
    }
    texts[i] = lw::FromBstr(position);
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_Dimensions(LONG* dimensions)
{
    VK_CHECK_POINTER(dimensions);
    *dimensions = m_nDimensions;
    return S_OK;
}

// Changes only the count; the sizes, labels and other values of each axis stay as they were.
STDMETHODIMP CVkDataInfo::put_Dimensions(LONG dimensions)
{
    if (dimensions < 1 || dimensions > kMaxDimensions)
        return Error("Dimension between 1 And 5. 0 is not allowed and reserved for bits. ", GUID_NULL,
                     E_FAIL);
    m_nDimensions = dimensions;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_MaxDimensions(LONG* dimensions)
{
    VK_CHECK_POINTER(dimensions);
    *dimensions = m_nMaxDimensions;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_DataType(VkDataType* type)
{
    VK_CHECK_POINTER(type);
    *type = m_nDataType;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::put_DataType(VkDataType type)
{
    m_nDataType = type;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_Unit(VkDimension axis, BSTR* unit)
{
    DATAINFO_AXIS(axis);
    VK_CHECK_POINTER(unit);
    *unit = lw::ToBstr(m_strUnit[axis]);
    return S_OK;
}

STDMETHODIMP CVkDataInfo::put_Unit(VkDimension axis, BSTR unit)
{
    DATAINFO_AXIS(axis);
    m_strUnit[axis] = lw::FromBstr(unit);
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_ViewCount(LONG* count)
{
    VK_CHECK_POINTER(count);
    *count = m_nViewCount;
    return S_OK;
}

// Kept as given. CVkDataDocuments::New reads it back through get_ViewCount and passes it to the
// template as the number of views.
STDMETHODIMP CVkDataInfo::put_ViewCount(LONG count)
{
    m_nViewCount = count;
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_Title(BSTR* title)
{
    VK_CHECK_POINTER(title);
    VK_TRY
    {
        *title = lw::ToBstr(m_strTitle);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataInfo::put_Title(BSTR title)
{
    VK_TRY
    {
        m_strTitle = lw::FromBstr(title);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_FilePath(BSTR* path)
{
    VK_CHECK_POINTER(path);
    VK_TRY
    {
        *path = lw::ToBstr(m_strFilePath);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

STDMETHODIMP CVkDataInfo::get_StoragePath(BSTR* path)
{
    VK_CHECK_POINTER(path);
    VK_TRY
    {
        *path = lw::ToBstr(m_strStoragePath);
    }
    VK_CATCH_EXCEPTION_REPORT()
    return S_OK;
}

// Returns all positions of an axis as an array of variants with lower bound 1, so element n
// belongs to Sample n. Stored texts come first whatever the field says; samples beyond them get
// computed doubles, or stay empty when the field is 0.0. An axis of size 0 gives an error, not an
// empty array.
STDMETHODIMP CVkDataInfo::get_Positions(VkDimension axis, VARIANT* positions)
{
    DATAINFO_AXIS(axis);
    VK_CHECK_POINTER(positions);
    const LONG size = m_aSize[axis];
    SAFEARRAYBOUND bound{static_cast<ULONG>(size > 0 ? size : 0), 1};
    CComVariant result;
    if (size <= 0 || FAILED(CreateVariantSafeArray(&result, VT_VARIANT, 1, &bound)))
        return Error("failure to allocate array", GUID_NULL, E_FAIL);
    SAFEARRAY* array = result.parray;
    const CStringArray& texts = m_aPositions[axis];
    for (LONG i = 0; i < size; ++i) {
        CComVariant element;
        if (i < texts.GetSize()) {
            // The element takes over this string and frees it at the end of each turn. That is
            // correct because SafeArrayPutElement stores a copy of its own.
            BSTR text = lw::ToBstr(texts[i]);
            if (text) {
                element.vt = VT_BSTR;
                element.bstrVal = text;
            } else {
                // A string that could not be allocated marks only its own element as an error; the
                // remaining positions are still delivered.
                element.vt = VT_ERROR;
                element.scode = E_OUTOFMEMORY;
            }
        } else if (m_aField[axis] == kFieldUnset) {
            element = m_aOrigin[axis] + i;
        } else if (m_aField[axis] != 0.0) {
            // The same formula as in get_Position, but the number stays a double and is not
            // rounded by "%g".
            element = i * m_aField[axis] / size + m_aOrigin[axis];
        }
        LONG index = i + 1;
        SafeArrayPutElement(array, &index, &element);
    }
    ::VariantClear(positions);
    // Detach moves the array to the caller without copying it and leaves result empty, so its
    // destructor frees nothing. The caller's old content was cleared just before.
    return result.Detach(positions);
}

STDMETHODIMP CVkDataInfo::put_Positions(VkDimension, VARIANT)
{
    return E_NOTIMPL;
}

STDMETHODIMP CVkDataInfo::get_MetaData(IMetaData** metaData)
{
    VK_CHECK_POINTER(metaData);
    *metaData = m_pMetaData;
    // The caller gets a reference of its own, so the MetaData object can outlive this description.
    if (m_pMetaData)
        m_pMetaData->AddRef();
    return S_OK;
}

// Fills the description from an open document. The document counts the value axis as a dimension,
// so m_nDims 4 gives 3 dimensions here and axes 0 to 3 are copied. The failure returns all come
// before the first axis is changed, though the view count has been taken over by then if doc is
// not null.
HRESULT CVkDataInfo::InitFromDocument(CLumwiseDoc* doc, int relative)
{
    if (!doc)
        return E_POINTER;
    m_nViewCount = doc->GetViewCount();
    // Keeps the copy loop inside the tables, as its last index is m_nDims - 1.
    if (doc->m_nDims - 1 > m_nMaxDimensions)
        return E_FAIL;
    if (!doc->m_pDataHolder)
        return E_FAIL;
    SDataLayout* layout = nullptr;
    if (FAILED(doc->m_pDataHolder->GetLayout(&layout)) || !layout)
        return E_FAIL;
    m_nDimensions = doc->m_nDims - 1;
    m_nDataType = static_cast<VkDataType>(PixelTypeToDataType(doc->m_nDataType));
    for (int a = 0; a <= m_nDimensions; ++a) {
        m_aSize[a] = doc->m_aSize[a];
        if (relative) {
            // The layout counts from 0 and the description from 1: nFirst 4 becomes start index 5,
            // and nReserved 1 becomes increment 2. Without relative both are simply 1.
            m_aStartIndex[a] = 1 + static_cast<int32_t>(layout->axes[a].nFirst);
            m_aIncrement[a] = 1 + static_cast<int32_t>(layout->axes[a].nReserved);
        } else {
            m_aStartIndex[a] = 1;
            m_aIncrement[a] = 1;
        }
        m_aField[a] = doc->m_dScale[a];
        m_aOrigin[a] = doc->m_dOrigin[a];
        m_strLabel[a] = doc->m_strLabel[a];
        m_strUnit[a] = doc->m_strUnit[a];
        m_aPositions[a].RemoveAll();
        // A scale of 0.0 means that the positions are listed one by one. Numbers in m_aPosition
        // take precedence over m_aPositionText. If the list is shorter than the axis, the
        // remaining texts stay empty, and a longer one is cut at the size.
        if (doc->m_dScale[a] == 0.0) {
            const LONG size = m_aSize[a];
            m_aPositions[a].SetSize(size);
            if (doc->m_aPosition[a].GetSize() > 0) {
                for (LONG i = 0; i < size && i < doc->m_aPosition[a].GetSize(); ++i)
                    m_aPositions[a][i] = FormatCString("%lf", static_cast<double>(doc->m_aPosition[a][i]));
            } else {
                for (LONG i = 0; i < size && i < doc->m_aPositionText[a].GetSize(); ++i)
                    m_aPositions[a][i] = doc->m_aPositionText[a][i];
            }
        }
    }
    // Resets the axes the document does not have, so nothing from the constructor or an earlier
    // call remains. With 3 dimensions these are axes 4 and 5, each given size 1.
    for (int a = m_nDimensions + 1; a < 6; ++a) {
        m_aSize[a] = 1;
        m_aStartIndex[a] = 1;
        m_aIncrement[a] = 1;
        m_aField[a] = kFieldUnset;
        m_aOrigin[a] = 0.0;
        m_strLabel[a].Empty();
        m_strUnit[a].Empty();
        m_aPositions[a].RemoveAll();
    }
    m_strTitle = doc->GetTitle();
    m_strFilePath = lw::DocumentFilename(doc);
    m_strStoragePath = doc->m_strDataFile;
    if (m_pMetaData) {
        // Cleared before merging so that entries of an earlier document do not mix with the new
        // ones. The object itself is kept, so a script that already holds it sees the new content.
        m_pMetaData->ClearAll();
        if (doc->m_pMetaData)
            m_pMetaData->Merge(doc->m_pMetaData);
    }
    return S_OK;
}

VK_OBJECT_ENTRY_AUTO(CLSID_DataInfo, CVkDataInfo, "LumCore.DataInfo.1", "LumCore.DataInfo");
