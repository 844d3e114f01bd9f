#pragma once
// The metadata component: a COM class (in-process, entered in the class table when this library
// loads) that keeps the descriptive items of one image document or description.
//
// How items are kept:
//  - Names. Every item has a name ("history.date", "sensor.s_params.LambdaEx") and an identifier.
//    The table of names is one for the whole process: a name has the same identifier in every
//    metadata object, so identifiers may be cached and copied between objects. Identifiers start at
//    1 and run without gaps; a name, once known, keeps its identifier for the life of the process.
//    Names are compared exactly (case matters). Identifiers 1 to 7 are reserved for the axis
//    description (lw::kMetaAxisLabel ... lw::kMetaAxisColor below); the first free one is 8.
//  - Values. An object holds, per identifier, values bound to a dimension (0 bits, 1 channels, 2 x,
//    3 y, 4 and 5 the further axes; up to lw::kMetaMaxDimension) or not bound (dimension -1). On one
//    dimension an item holds a whole value (sample 0), values per element (samples from 1), or a
//    linear rule (offset + (sample - 1) x increment); an element without its own value reads the
//    whole value or the rule. A sample below 1 means "not bound to an element" (0 and -1 alike).
//    Each binding may carry a unit text.
//  - Reading dimension d, sample 0 gives the whole value; when the dimension has values per element
//    it gives them as a one-dimensional VT_ARRAY | VT_VARIANT with lower bound 0 (element k is
//    sample k + 1, gaps read as the whole value, the rule or VT_EMPTY). Reading dimension -1 reads
//    the unbound value, or, when the item has none, the lowest dimension it is bound to.
//  - Base. An object may be based on another (BaseMetaData): what it does not hold itself it reads
//    from its base, live, with the per-dimension sample offsets of _BaseMetaDataOffset. Writing a
//    dimension of an item that comes from the base first copies that dimension from the base;
//    ClearByID hides the base's values of that item (dimension) as well.
//  - Order: identifiers in ascending order; elements by sample.
//
// Results: E_POINTER for null out pointers; E_INVALIDARG for an identifier that names nothing, an
// empty name, a dimension outside -1..kMetaMaxDimension or a sample above kMetaMaxSample;
// TYPE_E_ELEMENTNOTFOUND (out value VT_EMPTY) where an item has no value at the place asked, a name
// is unknown, or FindNameFromID is asked past the last identifier; E_OUTOFMEMORY.
// THREAD-SAFETY: every member may be called from any thread; one process-wide lock guards the name
// table and every object.

#include "com/dispatch.h"
#include "com/unknown.h"

#define QZMETADATA_API __attribute__((visibility("default")))

// {9B9910EC-E1B9-4098-BFFA-3928304EC0C5}
inline constexpr CLSID CLSID_MetaData = {
    0x9B9910EC, 0xE1B9, 0x4098, {0xBF, 0xFA, 0x39, 0x28, 0x30, 0x4E, 0xC0, 0xC5}};
// {13D90FFB-1F77-4E14-BE29-0F0B680FE195}
inline constexpr IID IID_IMetaData = {
    0x13D90FFB, 0x1F77, 0x4E14, {0xBE, 0x29, 0x0F, 0x0B, 0x68, 0x0F, 0xE1, 0x95}};
// {C929C487-14C6-47D9-95F0-509CB976496B}
inline constexpr GUID GUID_MetaDataItem = {
    0xC929C487, 0x14C6, 0x47D9, {0x95, 0xF0, 0x50, 0x9C, 0xB9, 0x76, 0x49, 0x6B}};

// One item as get_MetaDataItem describes it. The caller clears the three variants.
struct MetaDataItem {
    LONG ID;
    LONG Dimension; // -1: the unbound value, else the lowest dimension with values
    LONG Sample;    // always 0: the record describes the item as a whole
    LONG Flags;     // lw::kMetaItemFromBase when any of it is read from the base
    VARIANT Unit;   // VT_BSTR, or VT_EMPTY without a unit
    VARIANT Value;  // as get_ValueByID (ID, -1, 0); VT_EMPTY without a value
    VARIANT Type;   // VT_I4: one of lw::MetaItemType
};

struct IMetaData : IDispatch {
    // Value by name; dimension -1 = not bound to a dimension, sample 0 = not bound to an element.
    STDMETHOD(get_Value)(BSTR name, LONG dim, LONG sample, VARIANT* value) = 0;
    // Stores a copy of value, creating the name when it is new.
    STDMETHOD(put_Value)(BSTR name, LONG dim, LONG sample, VARIANT value) = 0;
    // The item record of an identifier; an identifier without values gives Dimension -1, type 0.
    STDMETHOD(get_MetaDataItem)(LONG id, MetaDataItem* item) = 0;
    // The identifier of a name; 0 and S_FALSE when the name is not known.
    STDMETHOD(FindIDFromName)(BSTR name, LONG* id) = 0;
    // The identifier of a name, created when new.
    STDMETHOD(AddID)(BSTR name, LONG* id) = 0;
    STDMETHOD(get_ValueByID)(LONG id, LONG dim, LONG sample, VARIANT* value) = 0;
    // Sample below 1: the whole value of the dimension (its element values and rule go); else one
    // element. With dimension -1 the sample is not used.
    STDMETHOD(put_ValueByID)(LONG id, LONG dim, LONG sample, VARIANT value) = 0;
    // Removes the item's values (and units) on one dimension, or all of them with dimension -1.
    STDMETHOD(ClearByID)(LONG id, LONG dim) = 0;
    // The same value for every element of the dimension (the whole value); dimension -1: unbound.
    STDMETHOD(put_ConstantValueByID)(LONG id, LONG dim, VARIANT value) = 0;
    // One element (sample from 1) of a dimension (from 0); the other elements stay.
    STDMETHOD(put_IndexedValueByID)(LONG id, LONG dim, LONG sample, VARIANT value) = 0;
    // The name of an identifier; TYPE_E_ELEMENTNOTFOUND past the last one.
    STDMETHOD(FindNameFromID)(LONG id, BSTR* name) = 0;
    // As AddID.
    STDMETHOD(FindOrAdd)(BSTR name, LONG* id) = 0;
    // The unit of the item on a dimension; an empty string when it has none.
    STDMETHOD(get_UnitByID)(LONG id, LONG dim, BSTR* unit) = 0;
    STDMETHOD(put_UnitByID)(LONG id, LONG dim, BSTR unit) = 0;
    // The object this one reads through; null for none.
    STDMETHOD(get_BaseMetaData)(IMetaData** base) = 0;
    // Null removes the base. A base must be of this component and must not lead back to this object.
    STDMETHOD(putref_BaseMetaData)(IMetaData* base) = 0;
    // Per-dimension sample offsets into the base: VT_ARRAY of numbers, element k for dimension k;
    // negative entries count as 0. Reading sample s of dimension k reads the base's s + offset[k].
    STDMETHOD(get__BaseMetaDataOffset)(VARIANT* offsets) = 0;
    STDMETHOD(put__BaseMetaDataOffset)(VARIANT offsets) = 0;
    // Empties the object: every value, the base and its offsets.
    STDMETHOD(ClearAll)() = 0;
    // Copies every item of other (as other reads it, base included) into this object; each bound
    // dimension of an item replaces the same dimension here, everything else stays.
    STDMETHOD(Merge)(IMetaData* other) = 0;
    // A linear rule on a dimension (from 0): sample s reads offset + (s - 1) x increment.
    STDMETHOD(SetLinearValueByID)(LONG id, LONG dim, double offset, double increment) = 0;
};
QZ_INTERFACE_ID(IMetaData, IID_IMetaData);

namespace lw
{

// The reserved identifiers of the axis description, written per dimension.
constexpr LONG kMetaAxisLabel = 1; // "axis.label"
constexpr LONG kMetaAxisUnit = 2;  // "axis.unit"
constexpr LONG kMetaAxisSize = 3;  // "axis.size": the size of the axis (sample 0)
constexpr LONG kMetaAxisValue = 4; // "axis.value": element values (per element or linear)
constexpr LONG kMetaAxisWidth = 5; // "axis.width": element widths
constexpr LONG kMetaAxisName = 6;  // "axis.name": element names
constexpr LONG kMetaAxisColor = 7; // "axis.color": element colours
constexpr LONG kMetaFirstItem = 8;

constexpr LONG kMetaMaxDimension = 63;
constexpr LONG kMetaMaxSample = 1 << 24;

constexpr LONG kMetaItemFromBase = 1;

// The Type of a MetaDataItem. Only kMetaNone and kMetaScalar on dimension -1 are plain scalars.
enum MetaItemType : LONG {
    kMetaNone = 0,     // no value (a unit at most)
    kMetaScalar = 1,   // one whole value
    kMetaElements = 2, // values per element
    kMetaLinear = 3,   // a linear rule
};

// A new, empty metadata object with one reference, as CoCreateInstance(CLSID_MetaData) makes it.
QZMETADATA_API HRESULT CreateMetaData(IMetaData** metaData);

// Every user of this header references the library, so the linker keeps it and its class is in
// the class table before anyone creates it by class identifier.
[[gnu::used]] static HRESULT (*const kMetaDataLink)(IMetaData**) = &CreateMetaData;

} // namespace lw
