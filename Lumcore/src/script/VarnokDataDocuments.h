/*
 * Defines the binary contract through which scripts and compiled COM clients work with data
 * documents, their views and the views' colour settings. A client starts at the documents
 * collection, gets a document by opening, creating or indexing, and goes on from there to its data
 * info, data accessor and views; a view in turn leads to its colour settings. Compiled clients
 * call by vtable slot, so method order and parameter types are fixed, while late-bound callers go
 * through IDispatch and depend on the interface descriptions. Families that have grown did so by
 * derivation, with new methods placed in a derived interface behind the inherited slots. The
 * macros near the end of both halves tie a C++ interface type to its IID and to its description.
 */
#pragma once
// The type library VarnokDataDocuments: the identities of the document objects, their interfaces in
// slot order, the enumerations and records. The descriptions (names, DISPIDs, optional arguments
// and defaults) are in VarnokDataDocuments.cpp; the library registers itself when Lumcore loads.

#include "DocAxes.h"
#include "FileFormats.h"
#include "LumcoreExport.h"
#include "MetaData.h"

#include "com/typedesc.h"

#include <cstdint>

// {A6917BBC-B348-4A73-AE36-E90F25D171B5}
inline constexpr GUID LIBID_VarnokDataDocuments = {
    0xA6917BBC, 0xB348, 0x4A73, {0xAE, 0x36, 0xE9, 0x0F, 0x25, 0xD1, 0x71, 0xB5}};

// Coclasses.
inline constexpr CLSID CLSID_DataDocuments = {
    0xD126C59C, 0x30FF, 0x4958, {0xA1, 0xF9, 0xF2, 0x5D, 0xB4, 0x29, 0x3E, 0xD1}};
// Class identities are separate from the interface identities below: a CLSID names something to
// create, an IID names a method table to ask for. Clients keep copies of both, so changing a value
// here cuts off the clients that hold the old one.
inline constexpr CLSID CLSID_DataDocument = {
    0xDC26919B, 0x0D68, 0x4BB7, {0x9A, 0xF0, 0xA0, 0x84, 0xF8, 0xC0, 0x59, 0x11}};
inline constexpr CLSID CLSID_DataInfo = {
    0xCAC903A9, 0x3C9F, 0x43EF, {0x80, 0x4A, 0x0D, 0xBE, 0x06, 0x00, 0x6D, 0xD5}};
inline constexpr CLSID CLSID_DataInfo2 = {
    0x571BA757, 0xAA99, 0x43BC, {0xAA, 0x81, 0x51, 0x5B, 0x83, 0xC5, 0xD8, 0xD4}};
inline constexpr CLSID CLSID_DataDocument2 = {
    0x09232D20, 0x7AB1, 0x49DD, {0x93, 0x3E, 0x19, 0xC9, 0xC6, 0xAE, 0x15, 0xCB}};
inline constexpr CLSID CLSID_DataDocument3 = {
    0x3349B523, 0x42A9, 0x43F7, {0x84, 0xFF, 0xA5, 0xF6, 0xC4, 0x9D, 0xF8, 0xF8}};
inline constexpr CLSID CLSID_DataAccessor = {
    0x37B24E15, 0x8A99, 0x4931, {0x81, 0xFD, 0xF6, 0x13, 0x64, 0xF9, 0x0B, 0x17}};

// Interfaces.
inline constexpr IID IID_IDataDocuments1 = {
    0x72DA97A3, 0xFAE6, 0x49E7, {0xAD, 0x3F, 0xD5, 0xAE, 0xB7, 0x16, 0x77, 0x1F}};
// In the versioned families the name without a number belongs to the most derived interface, and
// the numbered names are its bases. IDataDocuments, for example, derives from IDataDocuments1, so
// an object that implements the former has to answer QueryInterface for both IIDs.
inline constexpr IID IID_IDataDocuments = {
    0xB375473C, 0x1594, 0x43C0, {0xAE, 0x4A, 0x9F, 0x41, 0x04, 0x2C, 0x78, 0x14}};
inline constexpr IID IID_IDataDocument1 = {
    0x1F76A63D, 0xFF51, 0x409D, {0xB2, 0x97, 0x9D, 0xBF, 0xF2, 0x0E, 0xB6, 0x7B}};
inline constexpr IID IID_IDataDocument2 = {
    0xC7385984, 0xF783, 0x40EA, {0xA0, 0x2B, 0x26, 0xA0, 0xC1, 0x16, 0x06, 0x18}};
inline constexpr IID IID_IDataDocument3 = {
    0x46E89DDD, 0xBFD0, 0x444F, {0x9A, 0x5E, 0xF6, 0x42, 0x0C, 0x1A, 0xF1, 0x75}};
inline constexpr IID IID_IDataDocument4 = {
    0x2F156B6B, 0xE719, 0x4AE1, {0xA5, 0x70, 0x0F, 0x60, 0xB4, 0x6F, 0x2D, 0xB6}};
inline constexpr IID IID_IDataDocument = {
    0x1FE9EB94, 0xB507, 0x44FE, {0xBF, 0xE9, 0xDB, 0x49, 0x5E, 0xCC, 0x46, 0x62}};
// The DIID prefix is the usual COM mark for a dispatch-only interface, whose calls arrive through
// Invoke rather than through slots of its own.
inline constexpr IID DIID__IDataDocumentEvents = {
    0xCC968E12, 0x0F8F, 0x41BA, {0xBB, 0x10, 0xAB, 0x9D, 0x62, 0xD2, 0x0E, 0xA4}};
inline constexpr IID IID_IDataInfo1 = {
    0x0EF8D9CD, 0x93DE, 0x47EC, {0xA1, 0xA7, 0x16, 0xC1, 0x08, 0x9C, 0xBB, 0xB0}};
inline constexpr IID IID_IDataInfo2 = {
    0xEA04DC0E, 0x6AC5, 0x42E2, {0x83, 0xB8, 0x76, 0xDF, 0x27, 0xDE, 0xC0, 0xC3}};
inline constexpr IID IID_IDataInfo = {
    0xC22C8BB3, 0x2416, 0x48B1, {0xB3, 0x63, 0x8F, 0xBD, 0xE4, 0xCD, 0x25, 0x83}};
inline constexpr IID IID_IDataAccessor1 = {
    0xDB94E77A, 0xD252, 0x4946, {0xA5, 0x7E, 0xEE, 0x11, 0xF2, 0x9B, 0x6E, 0xC7}};
inline constexpr IID IID_IDataAccessor = {
    0x58D7CAF1, 0xDE50, 0x4391, {0x9D, 0x2C, 0x0C, 0x21, 0xB6, 0xFF, 0x74, 0x43}};

// Enumerations used in signatures (VkDimension is the document's own, DocAxes.h).
enum VkDataType : int { vkSignedInteger = 0, vkUnsignedInteger = 1, vkFloatingPoint = 2 };
// The values are taken from the lw constants, so a format code passes between scripts and the file
// code without a translation table. Renumbering those constants would therefore also change the
// numbers that scripts see.
enum VkFormat : int {
    vkNon = lw::kFormatNone,
    vkIds = lw::kFormatIds,
    vkTiff = lw::kFormatTiff,
    vkAvi = lw::kFormatAvi,
    vkBmp = lw::kFormatBmp,
    vkXls = lw::kFormatXls
};
// Passed as the argument of the DataInfo property of a document, for reading as well as for
// writing.
enum VkDataInfoOptions : int { vkAbsoluteDataInfo = 0, vkRelativeToParentDataInfo = 1 };
enum VkIndexMode : int { vkGlobalIndexMode = 0, vkTemplateIndexMode = 1 };
// The numbers are visible to scripts, which may use them as plain literals, so new members need
// new values and existing ones must keep theirs.
enum VkPromptForFileNameMode : int {
    vkPromptForFileNameModeAlways = 0,
    vkPromptForFileNameModeOnce = 1,
    vkPromptForFileNameModeNever = 2,
};

// The records of the library (hidden).
struct ViewPaneInfo {
    // The rectangles are ordered left, top, right, bottom, as in a Win32 RECT. With four-byte
    // LONGs the clip rectangle starts at byte 0, the pane at 16, the horizontal axis at 32, the
    // vertical axis at 48 and iDataSize at 64.
    LONG iClipLeft, iClipTop, iClipRight, iClipBottom;
    LONG iPaneLeft, iPaneTop, iPaneRight, iPaneBottom;
    LONG iHorizontalDimension, iHorizontalStart, iHorizontalSkipFactor, iHorizontalSize;
    LONG iVerticalDimension, iVerticalStart, iVerticalSkipFactor, iVerticalSize;
    LONG iDataSize;
};
// 17 LONGs of 4 bytes make 68. The caller provides the memory and the callee fills it, so both
// sides must agree on this size; the check stops the build if a field is added or a type changes.
static_assert(sizeof(ViewPaneInfo) == 68);
struct ViewPaneInfo2 {
    // The first 17 fields repeat ViewPaneInfo in the same order, so both records agree up to byte
    // 68. A separate type is needed because writing 92 bytes into a caller's 68-byte ViewPaneInfo
    // would overrun it by 24.
    LONG iClipLeft, iClipTop, iClipRight, iClipBottom;
    LONG iPaneLeft, iPaneTop, iPaneRight, iPaneBottom;
    LONG iHorizontalDimension, iHorizontalStart, iHorizontalSkipFactor, iHorizontalSize;
    LONG iVerticalDimension, iVerticalStart, iVerticalSkipFactor, iVerticalSize;
    LONG iDataSize;
    // The array lies inside the record, from byte 68 to byte 92, so there is no pointer to free
    // and a plain copy of the record is complete.
    LONG iIndex[6];
};
// 23 LONGs of 4 bytes: the 17 shared with ViewPaneInfo plus the six indices.
static_assert(sizeof(ViewPaneInfo2) == 92);
// MetaDataItem is the metadata component's own record (MetaData.h).

// DataAccessor. Slots 7 and 8, then 9.
struct IDataAccessor1 : IDispatch {
    // The result comes back in a VARIANT, which can hold a single number as well as an array. By
    // the COM rules for output values the caller releases it with VariantClear.
    STDMETHOD(get_Value)(VARIANT* value) = 0;
    // The VARIANT is passed by value, but whatever it refers to still belongs to the caller, who
    // clears it after the call.
    STDMETHOD(put_Value)(VARIANT value) = 0;
};
struct IDataAccessor : IDataAccessor1 {
    // Slot 9 directly follows the two inherited slots. Another method added to IDataAccessor1
    // would push Clear to slot 10, and clients built earlier would call the wrong function.
    STDMETHOD(Clear)() = 0;
};

// DataInfo. Slots 7 to 33, then 34 to 36.
struct IDataInfo1 : IDispatch {
    // Properties with an axis argument take it first and the value or result pointer last, as
    // Automation expects of indexed properties. A returned BSTR is the caller's to release with
    // SysFreeString; a BSTR passed in stays with the caller.
    STDMETHOD(get_Label)(VkDimension axis, BSTR* label) = 0;
    STDMETHOD(put_Label)(VkDimension axis, BSTR label) = 0;
    STDMETHOD(get_Size)(VkDimension axis, LONG* size) = 0;
    STDMETHOD(put_Size)(VkDimension axis, LONG size) = 0;
    STDMETHOD(get_StartIndex)(VkDimension axis, LONG* index) = 0;
    STDMETHOD(put_StartIndex)(VkDimension axis, LONG index) = 0;
    STDMETHOD(get_Increment)(VkDimension axis, LONG* increment) = 0;
    STDMETHOD(put_Increment)(VkDimension axis, LONG increment) = 0;
    STDMETHOD(get_Field)(VkDimension axis, double* field) = 0;
    STDMETHOD(put_Field)(VkDimension axis, double field) = 0;
    STDMETHOD(get_Origin)(VkDimension axis, double* origin) = 0;
    STDMETHOD(put_Origin)(VkDimension axis, double origin) = 0;
    // A position is exchanged as text and needs two indices, the axis and the sample along it. The
    // parameter names are part of what is described to scripts, hence the capital in Sample.
    STDMETHOD(get_Position)(VkDimension axis, LONG Sample, BSTR* position) = 0;
    STDMETHOD(put_Position)(VkDimension axis, LONG Sample, BSTR position) = 0;
    STDMETHOD(get_Dimensions)(LONG* dimensions) = 0;
    STDMETHOD(put_Dimensions)(LONG dimensions) = 0;
    // The maximum can only be read; the number of dimensions in the two slots before it can also
    // be set.
    STDMETHOD(get_MaxDimensions)(LONG* dimensions) = 0;
    STDMETHOD(get_DataType)(VkDataType* type) = 0;
    STDMETHOD(put_DataType)(VkDataType type) = 0;
    STDMETHOD(get_Unit)(VkDimension axis, BSTR* unit) = 0;
    STDMETHOD(put_Unit)(VkDimension axis, BSTR unit) = 0;
    STDMETHOD(get_ViewCount)(LONG* count) = 0;
    STDMETHOD(put_ViewCount)(LONG count) = 0;
    STDMETHOD(get_Title)(BSTR* title) = 0;
    STDMETHOD(put_Title)(BSTR title) = 0;
    // Both paths are read-only here, unlike the title before them.
    STDMETHOD(get_FilePath)(BSTR* path) = 0;
    STDMETHOD(get_StoragePath)(BSTR* path) = 0;
};
struct IDataInfo2 : IDataInfo1 {
    // Handles the positions of an axis in one VARIANT, where the inherited Position property takes
    // one sample per call.
    STDMETHOD(get_Positions)(VkDimension axis, VARIANT* positions) = 0;
    STDMETHOD(put_Positions)(VkDimension axis, VARIANT positions) = 0;
    STDMETHOD(get_MetaData)(IMetaData** metaData) = 0;
};
// Adds no methods, so its table ends at slot 36 like that of IDataInfo2. It is still a type with
// its own IID, and QueryInterface has to recognise that IID separately.
struct IDataInfo : IDataInfo2 {
};

// DataDocument. IDataDocument1 slots 7 to 23, IDataDocument2 24, IDataDocument3 25 to 27,
// IDataDocument4 28 and 29, IDataDocument 30.
struct IDataDocument1 : IDispatch {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(Save)() = 0;
    // A call through the vtable must pass all 16 arguments, since the C++ declaration has no
    // defaults; those exist only in the description that late-bound calls use. The order matters
    // for both kinds of caller, because scripts may pass arguments by position.
    STDMETHOD(SaveAs)
    (BSTR Filename, VARIANT_BOOL Replace, VARIANT_BOOL UseCount, VARIANT_BOOL UnixCompatible,
     VARIANT_BOOL HuygensCompatible, VARIANT_BOOL SeparateChannel, VkFormat Format, LONG D3, LONG Red,
     LONG Green, LONG Blue, LONG ByteOrder, LONG TiffFormat, VkDimension AxisToAnimate, LONG FrameRate,
     VARIANT_BOOL DataRowsInColumns) = 0;
    STDMETHOD(get_Filename)(BSTR* path) = 0;
    STDMETHOD(put_Filename)(BSTR path) = 0;
    STDMETHOD(Close)() = 0;
    // Returned as a plain IDispatch, which is enough for scripts. A C++ caller that wants the
    // typed slots has to query the result for IID_IViews.
    STDMETHOD(get_Views)(IDispatch** views) = 0;
    STDMETHOD(get_DataInfo)(VkDataInfoOptions options, IDataInfo1** info) = 0;
    // The indices come as a pointer to a SAFEARRAY pointer, the form in which Automation passes an
    // array by reference. The array remains the caller's.
    STDMETHOD(get_Data)(SAFEARRAY** Indices, IDispatch** accessor) = 0;
    STDMETHOD(get_Spots)(IDispatch** spots) = 0;
    STDMETHOD(get_SaveStatus)(VARIANT_BOOL* status) = 0;
    STDMETHOD(get_CreationDate)(DATE* date) = 0;
    STDMETHOD(put_CreationDate)(DATE date) = 0;
    // The setter sits in slot 21, six behind its getter in slot 15. Moving the two together would
    // look tidier but would shift the slots between them and break compiled clients.
    STDMETHOD(put_DataInfo)(VkDataInfoOptions options, IDataInfo1* info) = 0;
    STDMETHOD(get_IsModified)(VARIANT_BOOL* modified) = 0;
    STDMETHOD(put_IsModified)(VARIANT_BOOL modified) = 0;
};
struct IDataDocument2 : IDataDocument1 {
    // Slot 24. A caller holding only an IDataDocument1 pointer must query for IDataDocument2 or a
    // later version first, because a cast would not check that the object has this slot.
    STDMETHOD(get_MetaData)(IMetaData** metaData) = 0;
};
struct IDataDocument3 : IDataDocument2 {
    STDMETHOD(get_Frame)(LONG Z, LONG T, IDispatch** accessor) = 0;
    STDMETHOD(get_DataHolder)(IDispatch** holder) = 0;
    // The extents are 64-bit and passed by pointer, while sizes and indices in IDataInfo1 are
    // LONG. Code that takes values from there has to widen them into int64_t variables first, not
    // cast the address of a LONG.
    STDMETHOD(FireDataChanged)(LONG Dimensions, int64_t* first, int64_t* Size) = 0;
};
struct IDataDocument4 : IDataDocument3 {
    STDMETHOD(get_DefaultFileFormat)(VkFormat* format) = 0;
    STDMETHOD(put_DefaultFileFormat)(VkFormat format) = 0;
};
struct IDataDocument : IDataDocument4 {
    // Hands out the most derived document interface, so the caller can use the slots up to 30
    // without another query. Like other COM output pointers, a returned interface carries a
    // reference that the caller releases.
    STDMETHOD(get_Transmitted)(IDataDocument** partner) = 0;
};
// The dispatch-only events of a document (OnClose, DISPID 2), implemented by scripts' sinks.
struct _IDataDocumentEvents : IDispatch {
};

// DataDocuments. IDataDocuments1 slots 7 to 16, IDataDocuments 17 to 31.
struct IDataDocuments1 : IDispatch {
    // The double underscore arises from the get_ prefix and the property name _NewEnum, the
    // conventional name of the enumerator behind For Each. The enumerator is returned as IUnknown
    // and is then queried for IEnumVARIANT.
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
    // Taking the index as a VARIANT leaves the kind of key open in the signature. The result is
    // typed as the first document version, so later methods need a QueryInterface.
    STDMETHOD(get_Item)(VARIANT vIndex, IDataDocument1** document) = 0;
    STDMETHOD(CloseAllDocuments)() = 0;
    STDMETHOD(Open)(BSTR Filename, IDataDocument1** document) = 0;
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_ActiveDataDocument)(IDataDocument1** document) = 0;
    STDMETHOD(get_ActiveView)(IDispatch** view) = 0;
    // Success has two levels: the HRESULT reports on the call itself, and the flag carries the
    // answer about saving. A caller has to look at both.
    STDMETHOD(SaveAllModified)(VARIANT_BOOL* saved) = 0;
    // Accepting the base type IDataInfo1 lets callers pass any later data info interface too,
    // since IDataInfo2 and IDataInfo derive from it.
    STDMETHOD(New)(IDataInfo1* DataInfo, BSTR StoragePath, IDataDocument1** document) = 0;
    STDMETHOD(Tile)() = 0;
};
struct IDataDocuments : IDataDocuments1 {
    STDMETHOD(get_TemporaryFolder)(BSTR* folder) = 0;
    STDMETHOD(put_TemporaryFolder)(BSTR folder) = 0;
    STDMETHOD(get_NameTemplate)(BSTR* text) = 0;
    STDMETHOD(put_NameTemplate)(BSTR text) = 0;
    STDMETHOD(get_IndexMode)(VkIndexMode* mode) = 0;
    STDMETHOD(put_IndexMode)(VkIndexMode mode) = 0;
    STDMETHOD(get_ShowWarningLowerIndex)(VARIANT_BOOL* show) = 0;
    STDMETHOD(put_ShowWarningLowerIndex)(VARIANT_BOOL show) = 0;
    STDMETHOD(get_ShowFileSavedMessage)(VARIANT_BOOL* show) = 0;
    STDMETHOD(put_ShowFileSavedMessage)(VARIANT_BOOL show) = 0;
    // Here, and for PromptForFileName below, the setter comes before the getter: slots 27 and 28,
    // then 29 and 30. Swapping them into the usual order would make a compiled client's setter
    // call land in the getter, which would treat the flag as a pointer.
    STDMETHOD(put_ShowDeviceFileInfoOnStartup)(VARIANT_BOOL show) = 0;
    STDMETHOD(get_ShowDeviceFileInfoOnStartup)(VARIANT_BOOL* show) = 0;
    STDMETHOD(put_PromptForFileName)(VkPromptForFileNameMode mode) = 0;
    STDMETHOD(get_PromptForFileName)(VkPromptForFileNameMode* mode) = 0;
    STDMETHOD(get_MostRecentUsed)(LONG index, BSTR* path) = 0;
};

// Ties each interface type to its IID so that code can get the identity from the type. The type
// and the constant on a line must match: a mismatch still compiles, but a query would then return
// a pointer used with the wrong method table.
QZ_INTERFACE_ID(IDataAccessor1, IID_IDataAccessor1);
QZ_INTERFACE_ID(IDataAccessor, IID_IDataAccessor);
QZ_INTERFACE_ID(IDataInfo1, IID_IDataInfo1);
QZ_INTERFACE_ID(IDataInfo2, IID_IDataInfo2);
QZ_INTERFACE_ID(IDataInfo, IID_IDataInfo);
QZ_INTERFACE_ID(IDataDocument1, IID_IDataDocument1);
QZ_INTERFACE_ID(IDataDocument2, IID_IDataDocument2);
QZ_INTERFACE_ID(IDataDocument3, IID_IDataDocument3);
QZ_INTERFACE_ID(IDataDocument4, IID_IDataDocument4);
QZ_INTERFACE_ID(IDataDocument, IID_IDataDocument);
QZ_INTERFACE_ID(_IDataDocumentEvents, DIID__IDataDocumentEvents);
QZ_INTERFACE_ID(IDataDocuments1, IID_IDataDocuments1);
QZ_INTERFACE_ID(IDataDocuments, IID_IDataDocuments);

// The descriptions are returned by const reference, so callers neither own nor change them. A
// change to a signature above has to be repeated in the matching description, because late-bound
// calls go by the description and not by the C++ declaration.
LUMCORE_API const lw::InterfaceDesc& DescribeIDataAccessor1();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataAccessor();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataInfo1();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataInfo2();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataInfo();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocument1();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocument2();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocument3();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocument4();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocument();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocumentEvents();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocuments1();
LUMCORE_API const lw::InterfaceDesc& DescribeIDataDocuments();
// The whole library, registered with the automation layer while Lumcore is loaded.
LUMCORE_API const lw::TypeLibDesc& VarnokDataDocumentsLibrary();

// The macro supplies the function head and the braces below supply its body, so these blocks only
// forward from an interface type to its Describe function. They must follow the declarations of
// those functions, and a new interface needs its own block as well as its IID line.
QZ_INTERFACE_DESCRIPTION(IDataAccessor1)
{
    return DescribeIDataAccessor1();
}
QZ_INTERFACE_DESCRIPTION(IDataAccessor)
{
    return DescribeIDataAccessor();
}
QZ_INTERFACE_DESCRIPTION(IDataInfo1)
{
    return DescribeIDataInfo1();
}
QZ_INTERFACE_DESCRIPTION(IDataInfo2)
{
    return DescribeIDataInfo2();
}
QZ_INTERFACE_DESCRIPTION(IDataInfo)
{
    return DescribeIDataInfo();
}
QZ_INTERFACE_DESCRIPTION(IDataDocument1)
{
    return DescribeIDataDocument1();
}
QZ_INTERFACE_DESCRIPTION(IDataDocument2)
{
    return DescribeIDataDocument2();
}
QZ_INTERFACE_DESCRIPTION(IDataDocument3)
{
    return DescribeIDataDocument3();
}
QZ_INTERFACE_DESCRIPTION(IDataDocument4)
{
    return DescribeIDataDocument4();
}
QZ_INTERFACE_DESCRIPTION(IDataDocument)
{
    return DescribeIDataDocument();
}
// The type name starts with an underscore but the Describe function's name does not.
QZ_INTERFACE_DESCRIPTION(_IDataDocumentEvents)
{
    return DescribeIDataDocumentEvents();
}
QZ_INTERFACE_DESCRIPTION(IDataDocuments1)
{
    return DescribeIDataDocuments1();
}
QZ_INTERFACE_DESCRIPTION(IDataDocuments)
{
    return DescribeIDataDocuments();
}

// --- Views, View and ColorSettings ---

inline constexpr CLSID CLSID_Views = {
    0x5830F7B2, 0x890C, 0x4863, {0xA1, 0x33, 0x65, 0x01, 0xC9, 0x0F, 0x7A, 0x60}};
// The identities of the view half follow the same rules as those above: they are fixed once
// clients use them, and CLSIDs and IIDs are not interchangeable.
inline constexpr CLSID CLSID_View = {
    0xEA4B3C73, 0x1B66, 0x4125, {0x8E, 0x22, 0x46, 0x42, 0x5F, 0x55, 0xF6, 0x44}};
inline constexpr CLSID CLSID_ColorSettings = {
    0xE9A2C8DC, 0xDA10, 0x4416, {0x96, 0xDF, 0x0A, 0xB7, 0xCD, 0xF0, 0xC7, 0x40}};
inline constexpr CLSID CLSID_ColorSettings2 = {
    0x5EDC298F, 0xD583, 0x401A, {0x84, 0xFA, 0x04, 0xCB, 0xB3, 0x16, 0xD0, 0x36}};
inline constexpr IID IID_IViews = {
    0xB97895A6, 0xA51B, 0x4FAF, {0x86, 0xA6, 0xB8, 0x8D, 0x34, 0xF8, 0xC9, 0xA7}};
inline constexpr IID IID_IView1 = {
    0x9CB44364, 0xCF1D, 0x494C, {0xA4, 0xE9, 0xB2, 0x71, 0x5D, 0xDC, 0xA4, 0xDA}};
inline constexpr IID IID_IView2 = {
    0x1AA5BA4D, 0x87E8, 0x41FD, {0x98, 0xD0, 0x73, 0xBE, 0x8F, 0xA1, 0x9E, 0x1D}};
inline constexpr IID IID_IView3 = {
    0xA5C19406, 0x1AE6, 0x426A, {0x81, 0x72, 0x01, 0x9C, 0x8F, 0xF5, 0xB7, 0xA9}};
inline constexpr IID IID_IView4 = {
    0x7B6767A7, 0x2261, 0x4D1C, {0xAC, 0xA2, 0x56, 0x65, 0x4B, 0xEA, 0x73, 0xE2}};
inline constexpr IID IID_IView = {
    0xB2F5CD2F, 0x6F85, 0x4B25, {0x88, 0x33, 0x9D, 0xC7, 0xC0, 0x39, 0x2A, 0x2D}};
inline constexpr IID DIID__IViewEvents = {
    0xB32C8425, 0xB4EF, 0x4987, {0x80, 0x75, 0xDB, 0xCD, 0xB5, 0x4C, 0x98, 0x44}};
inline constexpr IID IID_IColorSettings1 = {
    0xD538D6F2, 0xAE77, 0x4B7C, {0x91, 0xF3, 0xC3, 0x5B, 0x07, 0x14, 0xF0, 0x7D}};
inline constexpr IID IID_IColorSettings2 = {
    0xF16D152C, 0xA322, 0x42EC, {0xA7, 0xFC, 0x5D, 0xB7, 0xCD, 0x99, 0x70, 0x28}};
inline constexpr IID IID_IColorSettings3 = {
    0x8288FB56, 0x7FAC, 0x4650, {0xB5, 0xA4, 0x44, 0x69, 0x22, 0x92, 0xD6, 0x13}};
inline constexpr IID IID_IColorSettings4 = {
    0x29E89388, 0x6460, 0x427A, {0xB3, 0xCA, 0x1E, 0x23, 0x05, 0xA4, 0xD3, 0x18}};
inline constexpr IID IID_IColorSettings = {
    0xE2AA1A53, 0x3E89, 0x4B8E, {0xB9, 0x50, 0x67, 0x5E, 0x6E, 0x97, 0xAA, 0x84}};

// Scripts read and set these numbers through the ViewMode property, so a new mode goes at the end
// with the next free value, as vk2DChannelTiled has 4 after 3.
enum VkViewMode : int {
    vk1DGraph = 0,
    vk2DImage = 1,
    vk3DOrthogonal = 2,
    vk3DTiled = 3,
    vk2DChannelTiled = 4,
};
// The values choose the shape in NewSpot.
enum VkSpot : int { vkEllipse = 0, vkPoint = 1, vkPolygon = 2, vkRectangle = 3, vkPolyLine = 4 };

// View. IView1 slots 7 to 44, IView2 45 to 50, IView3 51 to 54, IView4 55, IView 56 to 58. The
// picture, spot, annotation, window and selected-spots objects are handed out as IDispatch (or,
// for the picture, IUnknown).
struct IView1 : IDispatch {
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(get_ViewMode)(VkViewMode* pVal) = 0;
    STDMETHOD(put_ViewMode)(VkViewMode newVal) = 0;
    // There is no setter; colours are changed through the object returned here. It comes as
    // IDispatch, so typed access needs a query for one of the IColorSettings interfaces.
    STDMETHOD(get_ColorSettings)(IDispatch** pVal) = 0;
    STDMETHOD(get_Picture)(IUnknown** pVal) = 0;
    STDMETHOD(get_CursorPosition)(VkDimension axis, LONG* pVal) = 0;
    STDMETHOD(put_CursorPosition)(VkDimension axis, LONG newVal) = 0;
    STDMETHOD(get_UpdatePosition)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_UpdatePosition)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ShowCursor)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ShowCursor)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_IgnoreAspectRatio)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_IgnoreAspectRatio)(VARIANT_BOOL newVal) = 0;
    // Read-only, so its slot 20 is not followed by a setter. The slots after it count on that, and
    // a put_Zoom could only be added in a later interface.
    STDMETHOD(get_Zoom)(LONG* pVal) = 0;
    STDMETHOD(get_SynchronizePosition)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_SynchronizePosition)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_AxisOrder)(BSTR* pVal) = 0;
    STDMETHOD(put_AxisOrder)(BSTR newVal) = 0;
    STDMETHOD(get_UseUnits)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_UseUnits)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ForceWindowHeightToImageHeight)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ForceWindowHeightToImageHeight)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ForceIntegralZoomFactor)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ForceIntegralZoomFactor)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ShowHorizontalScale)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ShowHorizontalScale)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_ShowVerticalScale)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ShowVerticalScale)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_TilesToSkip)(LONG* pVal) = 0;
    STDMETHOD(put_TilesToSkip)(LONG newVal) = 0;
    STDMETHOD(get_ShowIndexPosition)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ShowIndexPosition)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(Activate)() = 0;
    STDMETHOD(PrintView)() = 0;
    STDMETHOD(PrintPreview)() = 0;
    STDMETHOD(NewSpot)(VkSpot Type, LONG x, LONG y, IDispatch** newVal) = 0;
    STDMETHOD(DeleteAllSpots)() = 0;
    STDMETHOD(Close)() = 0;
};
struct IView2 : IView1 {
    STDMETHOD(get_Annotations)(IDispatch** pVal) = 0;
    // The window geometry, from Top to Height, can be read here but not set.
    STDMETHOD(get_Top)(LONG* pVal) = 0;
    STDMETHOD(get_Left)(LONG* pVal) = 0;
    STDMETHOD(get_Width)(LONG* pVal) = 0;
    STDMETHOD(get_Height)(LONG* pVal) = 0;
    STDMETHOD(get_Window)(IDispatch** pVal) = 0;
};
struct IView3 : IView2 {
    STDMETHOD(Invalidate)() = 0;
    // Goes from screen coordinates to a pane and a data position, and the next method goes the
    // other way. Pane is therefore an output here and an input there, while the array is passed by
    // reference in both.
    STDMETHOD(PointToDataIndex)(LONG ScreenX, LONG ScreenY, LONG* Pane, SAFEARRAY** DataPosition) = 0;
    STDMETHOD(DataIndexToPoint)(LONG Pane, SAFEARRAY** DataPosition, LONG* ScreenX, LONG* ScreenY) = 0;
    // The caller allocates the record and the method fills in 68 bytes. The larger record has its
    // own method in IView4, so this one keeps its size for existing callers.
    STDMETHOD(GetViewPaneInfo)(LONG Pane, ViewPaneInfo* pVal) = 0;
};
struct IView4 : IView3 {
    STDMETHOD(GetViewPaneInfo2)(LONG Pane, ViewPaneInfo2* pVal) = 0;
};
struct IView : IView4 {
    STDMETHOD(get_SelectedSpots)(IDispatch** pVal) = 0;
    STDMETHOD(DeleteAllAnnotations)() = 0;
    STDMETHOD(Paste)() = 0;
};
// The dispatch-only events of a view (Click, DISPID 1), implemented by scripts' sinks.
struct _IViewEvents : IDispatch {
};

// Views. Slots 7 to 10.
struct IViews : IDispatch {
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    // Returns the most derived IView, unlike the documents collection, which returns its first
    // version. Callers can thus use view slots up to 58 without a further query.
    STDMETHOD(get_Item)(VARIANT vIndex, IView** pVal) = 0;
    STDMETHOD(New)(IView** pVal) = 0;
};

// ColorSettings. IColorSettings1 slots 7 to 28, IColorSettings2 29 to 44, IColorSettings3 45,
// IColorSettings4 46, IColorSettings 47 and 48. Colours are OLE colours (0x00BBGGRR).
struct IColorSettings1 : IDispatch {
    STDMETHOD(get_ColorMode)(LONG* pVal) = 0;
    STDMETHOD(put_ColorMode)(LONG newVal) = 0;
    // Visibility is a LONG, not a VARIANT_BOOL as for the other switches, so the type does not
    // promise that "on" is VARIANT_TRUE, which is -1.
    STDMETHOD(get_Visible)(LONG Channel, LONG* pVal) = 0;
    STDMETHOD(put_Visible)(LONG Channel, LONG newVal) = 0;
    STDMETHOD(Reset)(LONG Channel) = 0;
    STDMETHOD(Best)(LONG Channel) = 0;
    // The coarse levels take no channel and are doubles, whereas DarkLevel and Saturation below
    // are LONGs set per channel.
    STDMETHOD(get_CoarseDarkLevel)(double* pVal) = 0;
    STDMETHOD(put_CoarseDarkLevel)(double newVal) = 0;
    STDMETHOD(get_CoarseSaturationLevel)(double* pVal) = 0;
    STDMETHOD(put_CoarseSaturationLevel)(double newVal) = 0;
    STDMETHOD(get_DarkLevel)(LONG Channel, LONG* pVal) = 0;
    STDMETHOD(put_DarkLevel)(LONG Channel, LONG newVal) = 0;
    STDMETHOD(get_Saturation)(LONG Channel, LONG* pVal) = 0;
    STDMETHOD(put_Saturation)(LONG Channel, LONG newVal) = 0;
    STDMETHOD(get_Gamma)(LONG Channel, double* pVal) = 0;
    STDMETHOD(put_Gamma)(LONG Channel, double newVal) = 0;
    // The colour travels as a string, selected by colour index and not by channel.
    STDMETHOD(get_Color)(LONG ColorIndex, BSTR* pVal) = 0;
    STDMETHOD(put_Color)(LONG ColorIndex, BSTR newVal) = 0;
    STDMETHOD(get_ApplyToAllViews)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ApplyToAllViews)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_SaturationIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_SaturationIndicator)(VARIANT_BOOL newVal) = 0;
};
struct IColorSettings2 : IColorSettings1 {
    // Belongs with Reset and Best in purpose of signature, one channel and no result, but sits in
    // slot 29 because the slots of IColorSettings1 were already laid out up to 28.
    STDMETHOD(Bright)(LONG Channel) = 0;
    STDMETHOD(get_ColorCount)(LONG* pVal) = 0;
    STDMETHOD(put_ColorCount)(LONG newVal) = 0;
    STDMETHOD(get_ActiveColorListIndex)(LONG* pVal) = 0;
    STDMETHOD(put_ActiveColorListIndex)(LONG newVal) = 0;
    STDMETHOD(get_ColorListCount)(LONG* pVal) = 0;
    STDMETHOD(get_Group)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_Group)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_GroupBorder)(LONG iMap, LONG* pVal) = 0;
    STDMETHOD(put_GroupBorder)(LONG iMap, LONG newVal) = 0;
    STDMETHOD(get_ColorListName)(LONG iCurSel, BSTR* pVal) = 0;
    STDMETHOD(put_ColorListName)(LONG iCurSel, BSTR newVal) = 0;
    STDMETHOD(NewColorList)(BSTR NewName) = 0;
    STDMETHOD(DeleteColorList)(LONG ColorListIndex) = 0;
    // Carries the borders in a single VARIANT, where GroupBorder above reads or writes one of them
    // by iMap.
    STDMETHOD(get_GroupBorders)(VARIANT* pVal) = 0;
    STDMETHOD(put_GroupBorders)(VARIANT newVal) = 0;
};
struct IColorSettings3 : IColorSettings2 {
    // In the OLE layout red is the lowest byte: pure red is 0x000000FF and pure blue 0x00FF0000.
    // Code that expects red in the high byte has to swap the two.
    STDMETHOD(WavelengthToRGB)(double Wavelength, ULONG* pVal) = 0;
};
struct IColorSettings4 : IColorSettings3 {
    // Two results are returned through separate pointers, so this is a method and not a property,
    // which could return only one value.
    STDMETHOD(GetSlopeOffset)(LONG Channel, double* Slope, double* Offset) = 0;
};
struct IColorSettings : IColorSettings4 {
    STDMETHOD(get_BlackLevelIndicator)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_BlackLevelIndicator)(VARIANT_BOOL newVal) = 0;
};

// The same binding of type to IID as in the document half; it has to come after both the
// interfaces and their IID constants.
QZ_INTERFACE_ID(IView1, IID_IView1);
QZ_INTERFACE_ID(IView2, IID_IView2);
QZ_INTERFACE_ID(IView3, IID_IView3);
QZ_INTERFACE_ID(IView4, IID_IView4);
QZ_INTERFACE_ID(IView, IID_IView);
QZ_INTERFACE_ID(_IViewEvents, DIID__IViewEvents);
QZ_INTERFACE_ID(IViews, IID_IViews);
QZ_INTERFACE_ID(IColorSettings1, IID_IColorSettings1);
QZ_INTERFACE_ID(IColorSettings2, IID_IColorSettings2);
QZ_INTERFACE_ID(IColorSettings3, IID_IColorSettings3);
QZ_INTERFACE_ID(IColorSettings4, IID_IColorSettings4);
QZ_INTERFACE_ID(IColorSettings, IID_IColorSettings);

LUMCORE_API const lw::InterfaceDesc& DescribeIView1();
LUMCORE_API const lw::InterfaceDesc& DescribeIView2();
LUMCORE_API const lw::InterfaceDesc& DescribeIView3();
LUMCORE_API const lw::InterfaceDesc& DescribeIView4();
LUMCORE_API const lw::InterfaceDesc& DescribeIView();
LUMCORE_API const lw::InterfaceDesc& DescribeIViewEvents();
LUMCORE_API const lw::InterfaceDesc& DescribeIViews();
LUMCORE_API const lw::InterfaceDesc& DescribeIColorSettings1();
LUMCORE_API const lw::InterfaceDesc& DescribeIColorSettings2();
LUMCORE_API const lw::InterfaceDesc& DescribeIColorSettings3();
LUMCORE_API const lw::InterfaceDesc& DescribeIColorSettings4();
LUMCORE_API const lw::InterfaceDesc& DescribeIColorSettings();

// Forwards to the Describe functions just declared, in the same way as the blocks of the document
// half.
QZ_INTERFACE_DESCRIPTION(IView1)
{
    return DescribeIView1();
}
QZ_INTERFACE_DESCRIPTION(IView2)
{
    return DescribeIView2();
}
QZ_INTERFACE_DESCRIPTION(IView3)
{
    return DescribeIView3();
}
QZ_INTERFACE_DESCRIPTION(IView4)
{
    return DescribeIView4();
}
QZ_INTERFACE_DESCRIPTION(IView)
{
    return DescribeIView();
}
QZ_INTERFACE_DESCRIPTION(_IViewEvents)
{
    return DescribeIViewEvents();
}
QZ_INTERFACE_DESCRIPTION(IViews)
{
    return DescribeIViews();
}
QZ_INTERFACE_DESCRIPTION(IColorSettings1)
{
    return DescribeIColorSettings1();
}
QZ_INTERFACE_DESCRIPTION(IColorSettings2)
{
    return DescribeIColorSettings2();
}
QZ_INTERFACE_DESCRIPTION(IColorSettings3)
{
    return DescribeIColorSettings3();
}
QZ_INTERFACE_DESCRIPTION(IColorSettings4)
{
    return DescribeIColorSettings4();
}
QZ_INTERFACE_DESCRIPTION(IColorSettings)
{
    return DescribeIColorSettings();
}

// Conversions between the document's pixel types, the scripts' data kinds and variant types.
// 2, 4, 6: unsigned; 8, 9: floating point; any other code signed.
LUMCORE_API int PixelTypeToDataType(int pixelType);
// The inverse direction needs the width as well, because the data kind alone is ambiguous: codes
// 2, 4 and 6 all count as vkUnsignedInteger, so only the bits can tell them apart.
LUMCORE_API int DataTypeToPixelType(int bits, int dataType);
// The element type scripts see; doubleword samples of more than 24 significant bits are doubles, so
// no value beyond the range of a signed long loses precision. VT_EMPTY for codes outside 2 to 9.
LUMCORE_API VARTYPE PixelTypeToVarType(int pixelType, int significantBits = 32);
