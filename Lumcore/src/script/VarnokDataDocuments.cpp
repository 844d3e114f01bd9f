// The type library VarnokDataDocuments as type descriptions: interfaces, coclasses, enumerations
// and records, and its registration with the automation layer while the library is loaded.

#include "VarnokDataDocuments.h"
#include "VarnokAnnotations.h"
#include "VarnokSpots.h"

#include "PixelTypes.h"
#include "VkWindow.h"

namespace
{

using lw::Param;

// A member flag, held as WORD for the flags argument of Get, Put and Method. It keeps a member out
// of object browsers and leaves it callable. Types are hidden with a different flag,
// TYPEFLAG_FHIDDEN, which has another value.
constexpr WORD kHidden = FUNCFLAG_FHIDDEN;

// Builds one enumeration description with its values in the order given. The object is allocated
// here and not deleted, so the reference handed back stays valid to the end of the process. Every
// call makes a new object, which is why the calls sit inside the one-time construction of the
// library. A null guid describes an enumeration without an identity of its own.
const lw::EnumDesc& EnumOf(const char* name, const GUID* guid, WORD flags,
                           std::initializer_list<std::pair<const char*, LONG>> values,
                           const char* help = nullptr)
{
    auto* desc = new lw::EnumDesc(name, guid, flags);
    // Without a help text the setter is not called at all, so the description keeps whatever it
    // starts with.
    if (help)
        desc->SetHelp(help);
    // Nothing here rejects a repeated number, and the window states rely on that:
    // vkWindowStateHide and vkHidden are both added with the value 0.
    for (const auto& [text, value] : values)
        desc->Add(text, value, nullptr);
    return *desc;
}

// Takes the eight trailing bytes as plain arguments, which spares the inner braces of a GUID. The
// first two of them form the fourth group of the printed form: arguments ending in 0xBC, 0x31,
// 0x99, 0x27 and so on read as BC31-9927... in a registry listing.
constexpr GUID G(uint32_t a, uint16_t b, uint16_t c, uint8_t d0, uint8_t d1, uint8_t d2, uint8_t d3,
                 uint8_t d4, uint8_t d5, uint8_t d6, uint8_t d7)
{
    return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

// GUIDs of the enumerations and records.
constexpr GUID kVkSpot = G(0x6420060E, 0x28E6, 0x4605, 0x92, 0x8B, 0xB7, 0x5A, 0x4D, 0xBC, 0xE9, 0x35);
// The descriptions are given the addresses of these constants, so they stand at namespace scope
// and not inside a function. Being constexpr, they have their values before dynamic initialisation
// begins, and the library object at the end of the source is constructed during just that phase.
constexpr GUID kVkDataType = G(0x2CD76F8A, 0x7019, 0x402B, 0xBC, 0x31, 0x99, 0x27, 0xEA, 0xF7, 0xC2, 0xD0);
constexpr GUID kVkFormat = G(0xC2F5ABA2, 0x2F81, 0x40F2, 0x97, 0x02, 0x22, 0x5A, 0x9C, 0xD5, 0x24, 0x39);

constexpr GUID kVkConvertScaling =
    G(0xD87B705E, 0x68B1, 0x47CC, 0xAA, 0xC9, 0x88, 0x6F, 0x91, 0xE6, 0x21, 0xDC);
constexpr GUID kVkTiffSubFormat =
    G(0x6347A743, 0x3E9D, 0x4ECC, 0x99, 0x6B, 0x8F, 0x7E, 0x0A, 0x1F, 0x5B, 0xDF);
constexpr GUID kVkViewMode = G(0x272B1398, 0x0112, 0x44E2, 0xB3, 0xE4, 0x86, 0x27, 0x6C, 0x7C, 0xCA, 0x9B);
constexpr GUID kVkDataInfoOptions =
    G(0x5236E755, 0xD86F, 0x4BAA, 0xBE, 0x8E, 0x1E, 0xDE, 0x9A, 0xBF, 0x7C, 0x45);
constexpr GUID kVkIndices = G(0x2222B3B7, 0x77F9, 0x443D, 0x8A, 0x0B, 0xB6, 0x5A, 0x3B, 0x4C, 0xBB, 0x92);
constexpr GUID kVkDimension = G(0xAD5E433F, 0xA1FC, 0x4EE2, 0x81, 0x57, 0xB4, 0xFD, 0x03, 0xF2, 0x57, 0x7D);
constexpr GUID kVkSpotDimensionOption =
    G(0x68915780, 0x05BF, 0x4874, 0x82, 0x65, 0x2B, 0x7D, 0x86, 0x1A, 0xFA, 0xE4);
constexpr GUID kVkDimViewOption =
    G(0x545E5530, 0xA616, 0x4AB3, 0x98, 0xC3, 0xBD, 0xF9, 0x70, 0xED, 0x09, 0x16);
constexpr GUID kVkSpotsEventsDispId =
    G(0xDE1C4FCB, 0xF709, 0x4D25, 0xB7, 0x7E, 0x1F, 0x6E, 0x7D, 0x85, 0x13, 0xFC);
constexpr GUID kVkCustomAnnotationFlags =
    G(0xC1B3AFF8, 0xED4C, 0x4FA9, 0xAB, 0x0C, 0xBA, 0xB9, 0x2B, 0x9C, 0x2C, 0x19);
constexpr GUID kVkAxisOrder = G(0x3B29F4B0, 0x69CB, 0x4F10, 0xBE, 0xF9, 0x14, 0xD4, 0xFB, 0x09, 0x2B, 0x7F);
// The two pane records have separate identities because their layouts differ: the second holds one
// field more. A record's identity stands for its exact layout, so a further field calls for a new
// record and a new GUID, not a change to these.
constexpr GUID kViewPaneInfo = G(0xA401208D, 0xFDE9, 0x4F7E, 0x9B, 0x71, 0x18, 0x0C, 0x4B, 0xB5, 0x79, 0x18);
constexpr GUID kViewPaneInfo2 = G(0xD87F9747, 0xF1C8, 0x4A08, 0x8F, 0x05, 0x1B, 0x58, 0x0F, 0x46, 0xD9, 0x5D);

// The values of the file formats' registry, "vkNon" first.
const lw::EnumDesc& FormatEnum()
{
    // The enumeration is filled from the format table, so an entry added to lw::kFileFormats
    // reaches scripts without an edit here. Each value is the entry's position number and not its
    // index in this loop; renumbering a position changes what existing scripts ask for. As in
    // EnumOf, the object is not deleted, and one call per process is intended.
    auto* desc = new lw::EnumDesc("VkFormat", &kVkFormat, 0);
    desc->Add("vkNon", lw::kFormatNone, nullptr);
    for (const lw::FileFormatEntry& format : lw::kFileFormats)
        desc->Add(format.scriptName, format.position, nullptr);
    return *desc;
}

} // namespace

QZ_RECORD_DESCRIPTION(ViewPaneInfo)
{
    // Seventeen fields: four edges each for clip and pane, four values each for the horizontal and
    // vertical direction, and the data size. Each entry names its field twice, once as a member
    // pointer and once as text; the text is what a script sees, so the compiler cannot notice when
    // the two drift apart.
    static const lw::RecordDesc& desc =
        lw::DescribeRecord<ViewPaneInfo>("ViewPaneInfo", &kViewPaneInfo)
            .Field<&ViewPaneInfo::iClipLeft>("iClipLeft")
            .Field<&ViewPaneInfo::iClipTop>("iClipTop")
            .Field<&ViewPaneInfo::iClipRight>("iClipRight")
            .Field<&ViewPaneInfo::iClipBottom>("iClipBottom")
            .Field<&ViewPaneInfo::iPaneLeft>("iPaneLeft")
            .Field<&ViewPaneInfo::iPaneTop>("iPaneTop")
            .Field<&ViewPaneInfo::iPaneRight>("iPaneRight")
            .Field<&ViewPaneInfo::iPaneBottom>("iPaneBottom")
            .Field<&ViewPaneInfo::iHorizontalDimension>("iHorizontalDimension")
            .Field<&ViewPaneInfo::iHorizontalStart>("iHorizontalStart")
            .Field<&ViewPaneInfo::iHorizontalSkipFactor>("iHorizontalSkipFactor")
            .Field<&ViewPaneInfo::iHorizontalSize>("iHorizontalSize")
            .Field<&ViewPaneInfo::iVerticalDimension>("iVerticalDimension")
            .Field<&ViewPaneInfo::iVerticalStart>("iVerticalStart")
            .Field<&ViewPaneInfo::iVerticalSkipFactor>("iVerticalSkipFactor")
            .Field<&ViewPaneInfo::iVerticalSize>("iVerticalSize")
            .Field<&ViewPaneInfo::iDataSize>("iDataSize");
    return desc;
}

QZ_RECORD_DESCRIPTION(ViewPaneInfo2)
{
    // Repeats the seventeen fields of ViewPaneInfo under the same names and in the same order,
    // then adds iIndex at the end. The list is written out in full because the second record is
    // described on its own, without reference to the first; a renamed field has to be changed in
    // both.
    static const lw::RecordDesc& desc =
        lw::DescribeRecord<ViewPaneInfo2>("ViewPaneInfo2", &kViewPaneInfo2)
            .Field<&ViewPaneInfo2::iClipLeft>("iClipLeft")
            .Field<&ViewPaneInfo2::iClipTop>("iClipTop")
            .Field<&ViewPaneInfo2::iClipRight>("iClipRight")
            .Field<&ViewPaneInfo2::iClipBottom>("iClipBottom")
            .Field<&ViewPaneInfo2::iPaneLeft>("iPaneLeft")
            .Field<&ViewPaneInfo2::iPaneTop>("iPaneTop")
            .Field<&ViewPaneInfo2::iPaneRight>("iPaneRight")
            .Field<&ViewPaneInfo2::iPaneBottom>("iPaneBottom")
            .Field<&ViewPaneInfo2::iHorizontalDimension>("iHorizontalDimension")
            .Field<&ViewPaneInfo2::iHorizontalStart>("iHorizontalStart")
            .Field<&ViewPaneInfo2::iHorizontalSkipFactor>("iHorizontalSkipFactor")
            .Field<&ViewPaneInfo2::iHorizontalSize>("iHorizontalSize")
            .Field<&ViewPaneInfo2::iVerticalDimension>("iVerticalDimension")
            .Field<&ViewPaneInfo2::iVerticalStart>("iVerticalStart")
            .Field<&ViewPaneInfo2::iVerticalSkipFactor>("iVerticalSkipFactor")
            .Field<&ViewPaneInfo2::iVerticalSize>("iVerticalSize")
            .Field<&ViewPaneInfo2::iDataSize>("iDataSize")
            .Field<&ViewPaneInfo2::iIndex>("iIndex");
    return desc;
}

QZ_RECORD_DESCRIPTION(MetaDataItem)
{
    // The identity GUID_MetaDataItem is not among the constants above, unlike those of the two
    // pane records.
    static const lw::RecordDesc& desc = lw::DescribeRecord<MetaDataItem>("MetaDataItem", &GUID_MetaDataItem)
                                            .Field<&MetaDataItem::ID>("ID")
                                            .Field<&MetaDataItem::Dimension>("Dimension")
                                            .Field<&MetaDataItem::Sample>("Sample")
                                            .Field<&MetaDataItem::Flags>("Flags")
                                            .Field<&MetaDataItem::Unit>("Unit")
                                            .Field<&MetaDataItem::Value>("Value")
                                            .Field<&MetaDataItem::Type>("Type");
    return desc;
}

// DataInfo. The DISPIDs number the properties in slot order.
const lw::InterfaceDesc& DescribeIDataInfo1()
{
    // A property with arguments is used with them in parentheses, as in info.Size(axis) = 512. The
    // names in braces label the leading parameters: get_Size and put_Size both list "axis", and
    // the new value of the put comes after it without a name. Position takes two such arguments,
    // the axis and then the sample. MaxDimensions, FilePath and StoragePath have a get only, so
    // scripts cannot assign them.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataInfo1>("IDataInfo1", lw::kDualHidden)
            .Help("IDataInfo1 Interface")
            .Get<&IDataInfo1::get_Label>(1, "Label", {"axis"})
            .Put<&IDataInfo1::put_Label>(1, "Label", {"axis"})
            .Get<&IDataInfo1::get_Size>(2, "Size", {"axis"})
            .Put<&IDataInfo1::put_Size>(2, "Size", {"axis"})
            .Get<&IDataInfo1::get_StartIndex>(3, "StartIndex", {"axis"})
            .Put<&IDataInfo1::put_StartIndex>(3, "StartIndex", {"axis"})
            .Get<&IDataInfo1::get_Increment>(4, "Increment", {"axis"})
            .Put<&IDataInfo1::put_Increment>(4, "Increment", {"axis"})
            .Get<&IDataInfo1::get_Field>(5, "Field", {"axis"})
            .Put<&IDataInfo1::put_Field>(5, "Field", {"axis"})
            .Get<&IDataInfo1::get_Origin>(6, "Origin", {"axis"})
            .Put<&IDataInfo1::put_Origin>(6, "Origin", {"axis"})
            .Get<&IDataInfo1::get_Position>(7, "Position", {"axis", "Sample"})
            .Put<&IDataInfo1::put_Position>(7, "Position", {"axis", "Sample"})
            .Get<&IDataInfo1::get_Dimensions>(8, "Dimensions")
            .Put<&IDataInfo1::put_Dimensions>(8, "Dimensions")
            .Get<&IDataInfo1::get_MaxDimensions>(9, "MaxDimensions")
            .Get<&IDataInfo1::get_DataType>(10, "DataType")
            .Put<&IDataInfo1::put_DataType>(10, "DataType")
            .Get<&IDataInfo1::get_Unit>(11, "Unit", {"axis"})
            .Put<&IDataInfo1::put_Unit>(11, "Unit", {"axis"})
            .Get<&IDataInfo1::get_ViewCount>(12, "ViewCount")
            .Put<&IDataInfo1::put_ViewCount>(12, "ViewCount")
            .Get<&IDataInfo1::get_Title>(13, "Title")
            .Put<&IDataInfo1::put_Title>(13, "Title")
            .Get<&IDataInfo1::get_FilePath>(14, "FilePath")
            .Get<&IDataInfo1::get_StoragePath>(15, "StoragePath");
    return desc;
}

// Goes on with DISPIDs 16 and 17 after the 15 of the base. Numbers must not repeat along a chain,
// because a late-bound call on the last interface chooses among the members of all of them.
// MetaData is read-only and hidden.
const lw::InterfaceDesc& DescribeIDataInfo2()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataInfo2, IDataInfo1>("IDataInfo2", lw::kDualHidden)
            .Help("IDataInfo2 Interface")
            .Get<&IDataInfo2::get_Positions>(16, "Positions", {"axis"})
            .Put<&IDataInfo2::put_Positions>(16, "Positions", {"axis"})
            .Get<&IDataInfo2::get_MetaData>(17, "MetaData", {}, VT_EMPTY, kHidden);
    return desc;
}

// Lists no member of its own: a caller gets the members of IDataInfo2 under another identity. The
// difference lies in the flags, since this one is described without kDualHidden and is therefore
// the one scripts see.
const lw::InterfaceDesc& DescribeIDataInfo()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataInfo, IDataInfo2>("IDataInfo").Help("IDataInfo2 Interface");
    return desc;
}

// DataAccessor.
const lw::InterfaceDesc& DescribeIDataAccessor1()
{
    // DISPID 0 is DISPID_VALUE, which makes Value the default member. A script can leave the name
    // out and read or assign the accessor itself, for instance x = doc.Data(i) where a plain value
    // is expected.
    static const lw::InterfaceDesc& desc = lw::Describe<IDataAccessor1>("IDataAccessor1", lw::kDualHidden)
                                               .Help("IDataAccessor1 Interface")
                                               .Get<&IDataAccessor1::get_Value>(0, "Value")
                                               .Put<&IDataAccessor1::put_Value>(0, "Value");
    return desc;
}

// Value keeps the default DISPID 0 from the base, and Clear takes the next free number.
const lw::InterfaceDesc& DescribeIDataAccessor()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IDataAccessor, IDataAccessor1>("IDataAccessor")
                                               .Help("IDataAccessor Interface")
                                               .Method<&IDataAccessor::Clear>(1, "Clear");
    return desc;
}

// DataDocument.
const lw::InterfaceDesc& DescribeIDataDocument1()
{
    // All sixteen parameters of SaveAs have defaults, so a script may pass none, or only the
    // leading ones: doc.SaveAs("a.tif", True) leaves fourteen to the list. The defaults are part
    // of the interface, and changing one alters scripts that omit the argument. LONG{...} turns an
    // enumerator into a 32-bit integer for the variant. VT_BOOL is named throughout because
    // VARIANT_BOOL is a typedef of short and would otherwise look like a number. The put of
    // DataInfo stands apart from its get, yet shares DISPID 19 and the same default option.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocument1>("IDataDocument1", lw::kDualHidden)
            .Help("IDataDocument1 Interface")
            .Get<&IDataDocument1::get_Name>(1, "Name")
            .Put<&IDataDocument1::put_Name>(1, "Name")
            .Method<&IDataDocument1::Save>(3, "Save")
            .Method<&IDataDocument1::SaveAs>(
                4, "SaveAs",
                {Param("Filename").Default(CComVariant("")),
                 Param("Replace", VT_BOOL).Default(CComVariant(false)),
                 Param("UseCount", VT_BOOL).Default(CComVariant(false)),
                 Param("UnixCompatible", VT_BOOL).Default(CComVariant(false)),
                 Param("HuygensCompatible", VT_BOOL).Default(CComVariant(false)),
                 Param("SeparateChannel", VT_BOOL).Default(CComVariant(false)),
                 Param("Format").Default(CComVariant(LONG{vkNon})),
                 Param("D3").Default(CComVariant(LONG{-1})), Param("Red").Default(CComVariant(LONG{-1})),
                 Param("Green").Default(CComVariant(LONG{-1})), Param("Blue").Default(CComVariant(LONG{-1})),
                 Param("ByteOrder").Default(CComVariant(LONG{-1})),
                 Param("TiffFormat").Default(CComVariant(LONG{-1})),
                 Param("AxisToAnimate").Default(CComVariant(LONG{vkDimThird})),
                 Param("FrameRate").Default(CComVariant(LONG{1})),
                 Param("DataRowsInColumns", VT_BOOL).Default(CComVariant(true))})
            .Get<&IDataDocument1::get_Filename>(5, "Filename")
            .Put<&IDataDocument1::put_Filename>(5, "Filename", {}, kHidden)
            .Method<&IDataDocument1::Close>(6, "Close")
            .Get<&IDataDocument1::get_Views>(7, "Views")
            .Get<&IDataDocument1::get_DataInfo>(
                19, "DataInfo", {Param("options").Default(CComVariant(LONG{vkAbsoluteDataInfo}))})
            .Get<&IDataDocument1::get_Data>(20, "Data", {"Indices"})
            .Get<&IDataDocument1::get_Spots>(21, "Spots")
            .Get<&IDataDocument1::get_SaveStatus>(22, "SaveStatus", {}, VT_BOOL)
            .Get<&IDataDocument1::get_CreationDate>(23, "CreationDate", {}, VT_DATE)
            .Put<&IDataDocument1::put_CreationDate>(23, "CreationDate", {Param("date", VT_DATE)})
            .Put<&IDataDocument1::put_DataInfo>(
                19, "DataInfo", {Param("options").Default(CComVariant(LONG{vkAbsoluteDataInfo}))})
            .Get<&IDataDocument1::get_IsModified>(24, "IsModified", {}, VT_BOOL)
            .Put<&IDataDocument1::put_IsModified>(24, "IsModified", {Param("modified", VT_BOOL)});
    return desc;
}

// MetaData takes DISPID 25, directly after the 24 of IsModified. The interface adds nothing else,
// so callers bound to IDataDocument1 are unaffected by it.
const lw::InterfaceDesc& DescribeIDataDocument2()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocument2, IDataDocument1>("IDataDocument2", lw::kDualHidden)
            .Help("IDataDocument2 Interface")
            .Get<&IDataDocument2::get_MetaData>(25, "MetaData", {}, VT_EMPTY, kHidden);
    return desc;
}

// The numbers restart at 200, well clear of the 25 reached below. Both arguments of Frame default
// to 1, so doc.Frame means doc.Frame(1, 1) and doc.Frame(3) means plane 3 at T = 1. DataHolder and
// FireDataChanged are hidden but can still be called by name.
const lw::InterfaceDesc& DescribeIDataDocument3()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocument3, IDataDocument2>("IDataDocument3", lw::kDualHidden)
            .Help("IDataDocument3 Interface")
            .Get<&IDataDocument3::get_Frame>(
                200, "Frame",
                {Param("Z").Default(CComVariant(LONG{1})), Param("T").Default(CComVariant(LONG{1}))})
            .Get<&IDataDocument3::get_DataHolder>(201, "DataHolder", {}, VT_EMPTY, kHidden)
            .Method<&IDataDocument3::FireDataChanged>(202, "FireDataChanged", {"Dimensions", "first", "Size"},
                                                      VT_EMPTY, kHidden);
    return desc;
}

// The first interface of this chain without kDualHidden, so object browsers show it, with the same
// help text as the last one. DefaultFileFormat can be read and set under the one DISPID 203.
const lw::InterfaceDesc& DescribeIDataDocument4()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocument4, IDataDocument3>("IDataDocument4")
            .Help("IDataDocument Interface")
            .Get<&IDataDocument4::get_DefaultFileFormat>(203, "DefaultFileFormat")
            .Put<&IDataDocument4::put_DefaultFileFormat>(203, "DefaultFileFormat");
    return desc;
}

// Transmitted has a get only. The class DataDocument names this interface as its default, which
// makes it the one a script works with, including the members of the four interfaces below it.
const lw::InterfaceDesc& DescribeIDataDocument()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IDataDocument, IDataDocument4>("IDataDocument")
                                               .Help("IDataDocument Interface")
                                               .Get<&IDataDocument::get_Transmitted>(204, "Transmitted");
    return desc;
}

// An event interface is implemented by the listener and called by the document. Being
// dispatch-only it has no slots of its own to describe, so Declare gives just a number and a name.
// A handler is found by DISPID 2, which has to equal the number the document passes when it fires
// the event.
const lw::InterfaceDesc& DescribeIDataDocumentEvents()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<_IDataDocumentEvents>("_IDataDocumentEvents", lw::kDispatchOnly)
            .Help("_IDataDocumentEvents Interface")
            .Declare(2, "OnClose");
    return desc;
}

// DataDocuments.
const lw::InterfaceDesc& DescribeIDataDocuments1()
{
    // Item is the default member, so documents(1) and documents.Item(1) are the same call, and
    // _NewEnum serves For Each. In New the DataInfo argument has no default and must be passed,
    // while StoragePath may be left out; Open can be called without a file name. In the other
    // entries the numbers 1, 4 and 9 are unused. SaveAllModified names VT_BOOL as its result type,
    // which comes before any flags in the argument list.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocuments1>("IDataDocuments1", lw::kDualHidden)
            .Help("IDataDocuments1 Interface")
            .Get<&IDataDocuments1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                                 FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .Get<&IDataDocuments1::get_Item>(DISPID_VALUE, "Item", {"vIndex"})
            .Method<&IDataDocuments1::CloseAllDocuments>(2, "CloseAllDocuments")
            .Method<&IDataDocuments1::Open>(3, "Open", {Param("Filename").Default(CComVariant(""))})
            .Get<&IDataDocuments1::get_Count>(5, "Count")
            .Get<&IDataDocuments1::get_ActiveDataDocument>(6, "ActiveDataDocument")
            .Get<&IDataDocuments1::get_ActiveView>(7, "ActiveView")
            .Method<&IDataDocuments1::SaveAllModified>(8, "SaveAllModified", {}, VT_BOOL)
            .Method<&IDataDocuments1::New>(10, "New",
                                           {"DataInfo", Param("StoragePath").Default(CComVariant(""))})
            .Method<&IDataDocuments1::Tile>(11, "Tile");
    return desc;
}

// Settings that apply to the collection as a whole, with DISPIDs 20 to 27. The boolean puts name
// their value parameter "show" only to be able to attach VT_BOOL to it; the gets state the same
// type as the result. For two properties the put is listed before the get, which changes nothing
// for late-bound callers, as both halves have the same number. MostRecentUsed takes an index and
// is read-only.
const lw::InterfaceDesc& DescribeIDataDocuments()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDataDocuments, IDataDocuments1>("IDataDocuments")
            .Help("IDataDocuments Interface")
            .Get<&IDataDocuments::get_TemporaryFolder>(20, "TemporaryFolder")
            .Put<&IDataDocuments::put_TemporaryFolder>(20, "TemporaryFolder")
            .Get<&IDataDocuments::get_NameTemplate>(21, "NameTemplate")
            .Put<&IDataDocuments::put_NameTemplate>(21, "NameTemplate")
            .Get<&IDataDocuments::get_IndexMode>(22, "IndexMode")
            .Put<&IDataDocuments::put_IndexMode>(22, "IndexMode")
            .Get<&IDataDocuments::get_ShowWarningLowerIndex>(23, "ShowWarningLowerIndex", {}, VT_BOOL)
            .Put<&IDataDocuments::put_ShowWarningLowerIndex>(23, "ShowWarningLowerIndex",
                                                             {Param("show", VT_BOOL)})
            .Get<&IDataDocuments::get_ShowFileSavedMessage>(24, "ShowFileSavedMessage", {}, VT_BOOL)
            .Put<&IDataDocuments::put_ShowFileSavedMessage>(24, "ShowFileSavedMessage",
                                                            {Param("show", VT_BOOL)})
            .Put<&IDataDocuments::put_ShowDeviceFileInfoOnStartup>(25, "ShowDeviceFileInfoOnStartup",
                                                                   {Param("show", VT_BOOL)})
            .Get<&IDataDocuments::get_ShowDeviceFileInfoOnStartup>(25, "ShowDeviceFileInfoOnStartup", {},
                                                                   VT_BOOL)
            .Put<&IDataDocuments::put_PromptForFileName>(26, "PromptForFileName")
            .Get<&IDataDocuments::get_PromptForFileName>(26, "PromptForFileName")
            .Get<&IDataDocuments::get_MostRecentUsed>(27, "MostRecentUsed", {"index"});
    return desc;
}

// Views.
const lw::InterfaceDesc& DescribeIViews()
{
    // A single interface without numbered forerunners, so it is described without kDualHidden from
    // the start. Item is the default member and _NewEnum supports For Each, as in the documents'
    // collection; New takes the number 2 and has no arguments.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IViews>("IViews")
            .Help("IViews Interface")
            .Get<&IViews::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                        FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .Get<&IViews::get_Count>(1, "Count")
            .Get<&IViews::get_Item>(DISPID_VALUE, "Item", {"vIndex"})
            .Method<&IViews::New>(2, "New");
    return desc;
}

// View: a property's get and put share one DISPID.
const lw::InterfaceDesc& DescribeIView1()
{
    // MemberHelp describes the member added just before it, so the two lines of a pair must stay
    // together; a member put between them would receive the wrong text. The get and the put of a
    // property each need their own. Name, ColorSettings, Picture and Zoom have no put and are
    // read-only. The parameter name "pVal" in the boolean puts is there to carry VT_BOOL. DISPIDs
    // 2 to 6, 11 to 13, 19, 26 and 33 are not assigned; the numbers in use must not be closed up,
    // since late-bound clients may have stored them.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IView1>("IView1", lw::kDualHidden)
            .Help("IView1 Interface")
            .Get<&IView1::get_Name>(1, "Name")
            .MemberHelp("property Name")
            .Get<&IView1::get_ViewMode>(7, "ViewMode")
            .MemberHelp("property ViewMode")
            .Put<&IView1::put_ViewMode>(7, "ViewMode")
            .MemberHelp("property ViewMode")
            .Get<&IView1::get_ColorSettings>(8, "ColorSettings")
            .MemberHelp("property ColorSettings")
            .Get<&IView1::get_Picture>(9, "Picture")
            .MemberHelp("property Picture")
            .Get<&IView1::get_CursorPosition>(10, "CursorPosition", {"axis"})
            .MemberHelp("property CursorPosition")
            .Put<&IView1::put_CursorPosition>(10, "CursorPosition", {"axis"})
            .MemberHelp("property CursorPosition")
            .Get<&IView1::get_UpdatePosition>(14, "UpdatePosition", {}, VT_BOOL)
            .MemberHelp("property UpdatePosition")
            .Put<&IView1::put_UpdatePosition>(14, "UpdatePosition", {Param("pVal", VT_BOOL)})
            .MemberHelp("property UpdatePosition")
            .Get<&IView1::get_ShowCursor>(15, "ShowCursor", {}, VT_BOOL)
            .MemberHelp("property ShowCursor")
            .Put<&IView1::put_ShowCursor>(15, "ShowCursor", {Param("pVal", VT_BOOL)})
            .MemberHelp("property ShowCursor")
            .Get<&IView1::get_IgnoreAspectRatio>(16, "IgnoreAspectRatio", {}, VT_BOOL)
            .MemberHelp("property IgnoreAspectRatio")
            .Put<&IView1::put_IgnoreAspectRatio>(16, "IgnoreAspectRatio", {Param("pVal", VT_BOOL)})
            .MemberHelp("property IgnoreAspectRatio")
            .Get<&IView1::get_Zoom>(17, "Zoom")
            .MemberHelp("property Zoom")
            .Get<&IView1::get_SynchronizePosition>(18, "SynchronizePosition", {}, VT_BOOL)
            .MemberHelp("property SynchronizePosition")
            .Put<&IView1::put_SynchronizePosition>(18, "SynchronizePosition", {Param("pVal", VT_BOOL)})
            .MemberHelp("property SynchronizePosition")
            .Get<&IView1::get_AxisOrder>(20, "AxisOrder")
            .MemberHelp("property AxisOrder")
            .Put<&IView1::put_AxisOrder>(20, "AxisOrder")
            .MemberHelp("property AxisOrder")
            .Get<&IView1::get_UseUnits>(21, "UseUnits", {}, VT_BOOL)
            .MemberHelp("property UseUnits")
            .Put<&IView1::put_UseUnits>(21, "UseUnits", {Param("pVal", VT_BOOL)})
            .MemberHelp("property UseUnits")
            .Get<&IView1::get_ForceWindowHeightToImageHeight>(22, "ForceWindowHeightToImageHeight", {},
                                                              VT_BOOL)
            .MemberHelp("property ForceWindowHeightToImageHeight")
            .Put<&IView1::put_ForceWindowHeightToImageHeight>(22, "ForceWindowHeightToImageHeight",
                                                              {Param("pVal", VT_BOOL)})
            .MemberHelp("property ForceWindowHeightToImageHeight")
            .Get<&IView1::get_ForceIntegralZoomFactor>(23, "ForceIntegralZoomFactor", {}, VT_BOOL)
            .MemberHelp("property ForceIntegralZoomFactor")
            .Put<&IView1::put_ForceIntegralZoomFactor>(23, "ForceIntegralZoomFactor",
                                                       {Param("pVal", VT_BOOL)})
            .MemberHelp("property ForceIntegralZoomFactor")
            .Get<&IView1::get_ShowHorizontalScale>(24, "ShowHorizontalScale", {}, VT_BOOL)
            .MemberHelp("property ShowHorizontalScale")
            .Put<&IView1::put_ShowHorizontalScale>(24, "ShowHorizontalScale", {Param("pVal", VT_BOOL)})
            .MemberHelp("property ShowHorizontalScale")
            .Get<&IView1::get_ShowVerticalScale>(25, "ShowVerticalScale", {}, VT_BOOL)
            .MemberHelp("property ShowVerticalScale")
            .Put<&IView1::put_ShowVerticalScale>(25, "ShowVerticalScale", {Param("pVal", VT_BOOL)})
            .MemberHelp("property ShowVerticalScale")
            .Get<&IView1::get_TilesToSkip>(27, "TilesToSkip")
            .MemberHelp("property TilesToSkip")
            .Put<&IView1::put_TilesToSkip>(27, "TilesToSkip")
            .MemberHelp("property TilesToSkip")
            .Get<&IView1::get_ShowIndexPosition>(28, "ShowIndexPosition", {}, VT_BOOL)
            .MemberHelp("property ShowIndexPosition")
            .Put<&IView1::put_ShowIndexPosition>(28, "ShowIndexPosition", {Param("pVal", VT_BOOL)})
            .MemberHelp("property ShowIndexPosition")
            .Method<&IView1::Activate>(29, "Activate")
            .MemberHelp("method Activate")
            .Method<&IView1::PrintView>(30, "PrintView")
            .MemberHelp("method Print")
            .Method<&IView1::PrintPreview>(31, "PrintPreview")
            .MemberHelp("method PrintPreview")
            .Method<&IView1::NewSpot>(32, "NewSpot", {"Type", "x", "y"})
            .MemberHelp("method NewSpot")
            .Method<&IView1::DeleteAllSpots>(34, "DeleteAllSpots")
            .MemberHelp("method DeleteAllSpots")
            .Method<&IView1::Close>(35, "Close")
            .MemberHelp("method Close");
    return desc;
}

// The six members are gets without a put: a script can read the view's position and size here but
// not set them. The numbers 36 to 41 follow on from the 35 of Close.
const lw::InterfaceDesc& DescribeIView2()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IView2, IView1>("IView2", lw::kDualHidden)
                                               .Help("IView2 Interface")
                                               .Get<&IView2::get_Annotations>(36, "Annotations")
                                               .MemberHelp("method Annotations")
                                               .Get<&IView2::get_Top>(37, "Top")
                                               .MemberHelp("property Top")
                                               .Get<&IView2::get_Left>(38, "Left")
                                               .MemberHelp("property Left")
                                               .Get<&IView2::get_Width>(39, "Width")
                                               .MemberHelp("property Width")
                                               .Get<&IView2::get_Height>(40, "Height")
                                               .MemberHelp("property Height")
                                               .Get<&IView2::get_Window>(41, "Window")
                                               .MemberHelp("property Window");
    return desc;
}

// The pane-info members take their records by reference.
const lw::InterfaceDesc& DescribeIView3()
{
    // Out marks a parameter that the method fills in through a reference to the caller's variable.
    // PointToDataIndex takes screen coordinates and fills in the pane and the data position;
    // DataIndexToPoint goes the other way, so the same four names appear with their directions
    // exchanged. The members are all hidden, and only Invalidate has a help text of its own.
    // Without the Out mark a caller working from the description would treat the parameter as
    // input and lose the result.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IView3, IView2>("IView3", lw::kDualHidden)
            .Help("IView Interface")
            .Method<&IView3::Invalidate>(42, "Invalidate", {}, VT_EMPTY, kHidden)
            .MemberHelp("method Invalidate")
            .Method<&IView3::PointToDataIndex>(
                43, "PointToDataIndex",
                {"ScreenX", "ScreenY", Param("Pane").Out(), Param("DataPosition").Out()}, VT_EMPTY, kHidden)
            .Method<&IView3::DataIndexToPoint>(
                44, "DataIndexToPoint",
                {"Pane", "DataPosition", Param("ScreenX").Out(), Param("ScreenY").Out()}, VT_EMPTY, kHidden)
            .Method<&IView3::GetViewPaneInfo>(45, "GetViewPaneInfo", {"Pane", Param("pVal").Out()}, VT_EMPTY,
                                              kHidden);
    return desc;
}

// A separate method GetViewPaneInfo2 stands beside GetViewPaneInfo, whose signature has to remain
// as it is for callers already bound to it. DISPID 50 leaves 46 to 49 unassigned. The interface
// itself is visible, its one member hidden.
const lw::InterfaceDesc& DescribeIView4()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IView4, IView3>("IView4")
            .Help("IView4 Interface")
            .Method<&IView4::GetViewPaneInfo2>(50, "GetViewPaneInfo2", {"Pane", Param("pVal").Out()},
                                               VT_EMPTY, kHidden);
    return desc;
}

// Completes the chain with 51 to 53 and is the default interface of the class View. Scripts
// therefore find the members of IView1 to IView4 here too, apart from those marked hidden, which a
// browser does not list.
const lw::InterfaceDesc& DescribeIView()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IView, IView4>("IView")
            .Help("IView Interface")
            .Get<&IView::get_SelectedSpots>(51, "SelectedSpots")
            .MemberHelp("property SelectedSpots")
            .Method<&IView::DeleteAllAnnotations>(52, "DeleteAllAnnotations")
            .MemberHelp("method DeleteAllAnnotations")
            .Method<&IView::Paste>(53, "Paste")
            .MemberHelp("method Paste");
    return desc;
}

// Like the document's events, this is called through Invoke by number. Click is event 1, the
// number the view has to use when it fires.
const lw::InterfaceDesc& DescribeIViewEvents()
{
    static const lw::InterfaceDesc& desc = lw::Describe<_IViewEvents>("_IViewEvents", lw::kDispatchOnly)
                                               .Help("_IViewEvents Interface")
                                               .Declare(1, "Click");
    return desc;
}

// ColorSettings.
const lw::InterfaceDesc& DescribeIColorSettings1()
{
    // Makes a new parameter description for each use, so Reset and Best get one each and do not
    // share an object. The default 0 lets a script call settings.Reset() in place of
    // settings.Reset(0). Only the first call of the function uses the lambda, while the static
    // below is being set up.
    const auto channel = [] { return Param("Channel").Default(CComVariant(LONG{0})); };
    // Channel is optional for the two methods but required for the indexed properties: Visible,
    // DarkLevel, Saturation and Gamma give it no default. ColorIndex of Color does have one, so
    // settings.Color stands for settings.Color(0). The coarse levels take no channel at all.
    // DISPID 11 is not assigned.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IColorSettings1>("IColorSettings1", lw::kDualHidden)
            .Help("IColorSettings1 Interface")
            .Get<&IColorSettings1::get_ColorMode>(1, "ColorMode")
            .Put<&IColorSettings1::put_ColorMode>(1, "ColorMode")
            .Get<&IColorSettings1::get_Visible>(2, "Visible", {"Channel"})
            .Put<&IColorSettings1::put_Visible>(2, "Visible", {"Channel"})
            .Method<&IColorSettings1::Reset>(3, "Reset", {channel()})
            .Method<&IColorSettings1::Best>(4, "Best", {channel()})
            .Get<&IColorSettings1::get_CoarseDarkLevel>(5, "CoarseDarkLevel")
            .Put<&IColorSettings1::put_CoarseDarkLevel>(5, "CoarseDarkLevel")
            .Get<&IColorSettings1::get_CoarseSaturationLevel>(6, "CoarseSaturationLevel")
            .Put<&IColorSettings1::put_CoarseSaturationLevel>(6, "CoarseSaturationLevel")
            .Get<&IColorSettings1::get_DarkLevel>(7, "DarkLevel", {"Channel"})
            .Put<&IColorSettings1::put_DarkLevel>(7, "DarkLevel", {"Channel"})
            .Get<&IColorSettings1::get_Saturation>(8, "Saturation", {"Channel"})
            .Put<&IColorSettings1::put_Saturation>(8, "Saturation", {"Channel"})
            .Get<&IColorSettings1::get_Gamma>(9, "Gamma", {"Channel"})
            .Put<&IColorSettings1::put_Gamma>(9, "Gamma", {"Channel"})
            .Get<&IColorSettings1::get_Color>(10, "Color",
                                              {Param("ColorIndex").Default(CComVariant(LONG{0}))})
            .Put<&IColorSettings1::put_Color>(10, "Color",
                                              {Param("ColorIndex").Default(CComVariant(LONG{0}))})
            .Get<&IColorSettings1::get_ApplyToAllViews>(12, "ApplyToAllViews", {}, VT_BOOL)
            .Put<&IColorSettings1::put_ApplyToAllViews>(12, "ApplyToAllViews", {Param("pVal", VT_BOOL)})
            .Get<&IColorSettings1::get_SaturationIndicator>(13, "SaturationIndicator", {}, VT_BOOL)
            .Put<&IColorSettings1::put_SaturationIndicator>(13, "SaturationIndicator",
                                                            {Param("pVal", VT_BOOL)});
    return desc;
}

// The hidden GroupBorder reads or sets one border by index, while GroupBorders takes no index. The
// two calls for GroupBorder show how the argument lists differ: a get has a result type before the
// flags, so VT_EMPTY fills that place, and a put has no result and takes the flags directly after
// the names. ColorListCount is read-only, in contrast to ColorCount.
const lw::InterfaceDesc& DescribeIColorSettings2()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IColorSettings2, IColorSettings1>("IColorSettings2", lw::kDualHidden)
            .Help("IColorSettings2 Interface")
            .Method<&IColorSettings2::Bright>(14, "Bright", {Param("Channel").Default(CComVariant(LONG{0}))})
            .Get<&IColorSettings2::get_ColorCount>(15, "ColorCount")
            .Put<&IColorSettings2::put_ColorCount>(15, "ColorCount")
            .Get<&IColorSettings2::get_ActiveColorListIndex>(16, "ActiveColorListIndex")
            .Put<&IColorSettings2::put_ActiveColorListIndex>(16, "ActiveColorListIndex")
            .Get<&IColorSettings2::get_ColorListCount>(17, "ColorListCount")
            .Get<&IColorSettings2::get_Group>(18, "Group", {}, VT_BOOL)
            .Put<&IColorSettings2::put_Group>(18, "Group", {Param("pVal", VT_BOOL)})
            .Get<&IColorSettings2::get_GroupBorder>(19, "GroupBorder", {"iMap"}, VT_EMPTY, kHidden)
            .Put<&IColorSettings2::put_GroupBorder>(19, "GroupBorder", {"iMap"}, kHidden)
            .Get<&IColorSettings2::get_ColorListName>(20, "ColorListName", {"iCurSel"})
            .Put<&IColorSettings2::put_ColorListName>(20, "ColorListName", {"iCurSel"})
            .Method<&IColorSettings2::NewColorList>(21, "NewColorList", {"NewName"})
            .Method<&IColorSettings2::DeleteColorList>(22, "DeleteColorList", {"ColorListIndex"})
            .Get<&IColorSettings2::get_GroupBorders>(23, "GroupBorders")
            .Put<&IColorSettings2::put_GroupBorders>(23, "GroupBorders");
    return desc;
}

// One method with DISPID 25; the number 24 remains unassigned. Wavelength has no default and must
// be passed.
const lw::InterfaceDesc& DescribeIColorSettings3()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IColorSettings3, IColorSettings2>("IColorSettings3", lw::kDualHidden)
            .Help("IColorSettings3 Interface")
            .Method<&IColorSettings3::WavelengthToRGB>(25, "WavelengthToRGB", {"Wavelength"});
    return desc;
}

// Slope and Offset are both filled in by the method, which is why they are out parameters and not
// a single return value. The channel has no default here, unlike in Reset, Best and Bright.
const lw::InterfaceDesc& DescribeIColorSettings4()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IColorSettings4, IColorSettings3>("IColorSettings4")
            .Help("IColorSettings4 Interface")
            .Method<&IColorSettings4::GetSlopeOffset>(
                30, "GetSlopeOffset", {"Channel", Param("Slope").Out(), Param("Offset").Out()}, VT_EMPTY,
                kHidden);
    return desc;
}

// The visible default interface of ColorSettings. The setting has the same shape as
// SaturationIndicator in the first interface, with VT_BOOL named as the result of the get and for
// the value of the put.
const lw::InterfaceDesc& DescribeIColorSettings()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IColorSettings, IColorSettings4>("IColorSettings")
            .Help("IColorSettings Interface")
            .Get<&IColorSettings::get_BlackLevelIndicator>(31, "BlackLevelIndicator", {}, VT_BOOL)
            .Put<&IColorSettings::put_BlackLevelIndicator>(31, "BlackLevelIndicator",
                                                           {Param("pVal", VT_BOOL)});
    return desc;
}

// The whole description is built by the first call and returned unchanged afterwards. C++ runs the
// initialiser of a local static once, even if several threads arrive together, so the enumerations
// made by EnumOf are allocated a single time. All the steps are wrapped in a lambda because the
// static needs one expression as its initialiser.
const lw::TypeLibDesc& VarnokDataDocumentsLibrary()
{
    static const lw::TypeLibDesc& lib = []() -> const lw::TypeLibDesc& {
        // Default names the interface a script gets when it creates or receives the object;
        // Implements lists earlier ones that clients may still ask for by their own identity. An
        // interface must be listed with its class here as well as added to the library further
        // down.
        const lw::CoClassDesc& dataDocuments = lw::DescribeClass("DataDocuments", CLSID_DataDocuments)
                                                   .Help("DataDocuments Class")
                                                   .Default(DescribeIDataDocuments())
                                                   .Implements(DescribeIDataDocuments1());
        // Source marks the events as outgoing: the document calls them and does not implement
        // them. Scripting hosts look for this entry when they connect handlers to an object. The
        // earlier interfaces are listed from the newest to the oldest.
        const lw::CoClassDesc& dataDocument = lw::DescribeClass("DataDocument", CLSID_DataDocument)
                                                  .Help("DataDocument Class")
                                                  .Default(DescribeIDataDocument())
                                                  .Implements(DescribeIDataDocument3())
                                                  .Implements(DescribeIDataDocument2())
                                                  .Implements(DescribeIDataDocument1())
                                                  .Source(DescribeIDataDocumentEvents());
        const lw::CoClassDesc& dataInfo = lw::DescribeClass("DataInfo", CLSID_DataInfo)
                                              .Help("DataInfo Class")
                                              .Default(DescribeIDataInfo())
                                              .Implements(DescribeIDataInfo2())
                                              .Implements(DescribeIDataInfo1());
        const lw::CoClassDesc& dataAccessor = lw::DescribeClass("DataAccessor", CLSID_DataAccessor)
                                                  .Help("DataAccessor Class")
                                                  .Default(DescribeIDataAccessor())
                                                  .Implements(DescribeIDataAccessor1());
        const lw::CoClassDesc& views =
            lw::DescribeClass("Views", CLSID_Views).Help("Views Class").Default(DescribeIViews());
        // Two interfaces with different directions: callers use IView on the view, and the view
        // calls _IViewEvents on its listeners, here for Click.
        const lw::CoClassDesc& view = lw::DescribeClass("View", CLSID_View)
                                          .Help("View Class")
                                          .Default(DescribeIView())
                                          .Implements(DescribeIView1())
                                          .Source(DescribeIViewEvents());
        const lw::CoClassDesc& colorSettings = lw::DescribeClass("ColorSettings", CLSID_ColorSettings)
                                                   .Help("ColorSettings Class")
                                                   .Default(DescribeIColorSettings())
                                                   .Implements(DescribeIColorSettings4())
                                                   .Implements(DescribeIColorSettings3())
                                                   .Implements(DescribeIColorSettings2())
                                                   .Implements(DescribeIColorSettings1());
        // Naming flags explicitly replaces the default ones, so TYPEFLAG_FCANCREATE has to be
        // repeated beside the hidden flag. Without it the type library would no longer mark the
        // classes as ones a client can create.
        constexpr WORD hiddenClass = TYPEFLAG_FCANCREATE | TYPEFLAG_FHIDDEN;
        // The four hidden classes have an earlier numbered interface as their default. A client
        // that creates ColorSettings2 is described as getting IColorSettings2, members up to
        // DISPID 23, whereas ColorSettings leads to the end of the chain with 31.
        const lw::CoClassDesc& colorSettings2 =
            lw::DescribeClass("ColorSettings2", CLSID_ColorSettings2, hiddenClass)
                .Help("ColorSettings2 class")
                .Default(DescribeIColorSettings2());
        const lw::CoClassDesc& dataInfo2 = lw::DescribeClass("DataInfo2", CLSID_DataInfo2, hiddenClass)
                                               .Help("DataInfo2 class")
                                               .Default(DescribeIDataInfo2());
        const lw::CoClassDesc& dataDocument2 =
            lw::DescribeClass("DataDocument2", CLSID_DataDocument2, hiddenClass)
                .Help("DataDocument2 class")
                .Default(DescribeIDataDocument2());
        const lw::CoClassDesc& dataDocument3 =
            lw::DescribeClass("DataDocument3", CLSID_DataDocument3, hiddenClass)
                .Help("DataDocument3 class")
                .Default(DescribeIDataDocument3());

        // The flag for types, used for whole enumerations. kHidden is the corresponding flag for
        // members and must not be put in its place, as the bits differ.
        constexpr WORD hidden = TYPEFLAG_FHIDDEN;
        // The numbers are typed out, so they have to be kept equal to the C++ enumerators of the
        // same names. Some follow a pattern: in VkTiffSubFormat a full-scale variant is its plain
        // form plus 256, the value of vkConvertToFullScale, so 1 becomes 257, 4 becomes 260 and 5
        // becomes 261. The window states 0 to 11 match the ShowWindow constants of Win32, and
        // several names share a number, three of them the 3 for maximized. Four enumerations have
        // no GUID. The array is local, but the descriptions it points to are not.
        const lw::EnumDesc* enums[] = {
            &EnumOf(
                "VkSpot", &kVkSpot, 0,
                {{"vkEllipse", 0}, {"vkPoint", 1}, {"vkPolygon", 2}, {"vkRectangle", 3}, {"vkPolyLine", 4}}),
            &EnumOf("VkDataType", &kVkDataType, 0,
                    {{"vkSignedInteger", 0}, {"vkUnsignedInteger", 1}, {"vkFloatingPoint", 2}}),
            &FormatEnum(),
            &EnumOf("VkConvertScaling", &kVkConvertScaling, 0,
                    {{"vkConvertToBrigthestPixel", 0}, {"vkConvertToFullScale", 256}}),
            &EnumOf("VkTiffSubFormat", &kVkTiffSubFormat, 0,
                    {{"vkTiffDataRaw", 0},
                     {"vkTiffDataRgb", 1},
                     {"vkTiffWindowBitmap", 3},
                     {"vkTiffData1Channel8Bits", 4},
                     {"vkTiffData1Channel16Bits", 5},
                     {"vkTiffDataRgbFullScale", 257},
                     {"vkTiffData1Channel8BitsFullScale", 260},
                     {"vkTiffData1Channel16BitsFullScale", 261}}),
            &EnumOf("VkViewMode", &kVkViewMode, 0,
                    {{"vk1DGraph", 0},
                     {"vk2DImage", 1},
                     {"vk3DOrthogonal", 2},
                     {"vk3DTiled", 3},
                     {"vk2DChannelTiled", 4}}),
            &EnumOf("VkDataInfoOptions", &kVkDataInfoOptions, 0,
                    {{"vkAbsoluteDataInfo", 0}, {"vkRelativeToParentDataInfo", 1}}),
            &EnumOf("VkIndices", &kVkIndices, 0, {{"vkAll", 0}}),
            &EnumOf("VkDimension", &kVkDimension, 0,
                    {{"vkDimBits", 0},
                     {"vkDimChannels", 1},
                     {"vkDimFirst", 2},
                     {"vkDimSecond", 3},
                     {"vkDimThird", 4},
                     {"vkDimFourth", 5}}),
            &EnumOf("VkSpotDimensionOption", &kVkSpotDimensionOption, 0,
                    {{"vkCurrentSlice", 0}, {"vkCreateGraph", 1}, {"vkIntegrateAll", 2}}),
            &EnumOf("VkDimViewOption", &kVkDimViewOption, hidden,
                    {{"vkDimShowCurrent", 0}, {"vkDimMergeAll", 1}, {"vkDimTileAll", 2}}),
            &EnumOf("VkAnnotationType", nullptr, 0,
                    {{"vkEventAnnotation", 0},
                     {"vkCustomAnnotation", 1},
                     {"vkBaseTracker", 2},
                     {"vkBaseAnnotation", 3},
                     {"vkSpotAnnotation", 4}}),
            &EnumOf("VkIndexMode", nullptr, 0, {{"vkGlobalIndexMode", 0}, {"vkTemplateIndexMode", 1}}),
            &EnumOf("VkPromptForFileNameMode", nullptr, 0,
                    {{"vkPromptForFileNameModeAlways", 0},
                     {"vkPromptForFileNameModeOnce", 1},
                     {"vkPromptForFileNameModeNever", 2}}),
            &EnumOf("VkSpotsEventsDispId", &kVkSpotsEventsDispId, hidden,
                    {{"vkSpotsChangeEvent", 1},
                     {"vkOnChangeSpotEvent", 2},
                     {"vkOnNewSpotEvent", 3},
                     {"vkOnDeleteSpotEvent", 4}}),
            &EnumOf("vkWindowState", nullptr, 0,
                    {{"vkWindowStateHide", 0},
                     {"vkHidden", 0},
                     {"vkWindowStateShowNormal", 1},
                     {"vkNormal", 1},
                     {"vkWindowStateMinimized", 2},
                     {"vkIconized", 2},
                     {"vkWindowStateMaximized", 3},
                     {"vkMaximized", 3},
                     {"vkWindowStateMaximize", 3},
                     {"vkWindowStateShowNoActivate", 4},
                     {"vkWindowStateShow", 5},
                     {"vkWindowStateMinimize", 6},
                     {"vkWindowStateShowMinNoActive", 7},
                     {"vkWindowStateNA", 8},
                     {"vkWindowStateRestore", 9},
                     {"vkWindowStateShowDefault", 10},
                     {"vkWindowStateForceMinimize", 11}}),
            &EnumOf("VkCustomAnnotationFlags", &kVkCustomAnnotationFlags, hidden,
                    {{"vkIsActiveAnnotation", 1}}),
            &EnumOf("VkAxisOrder", &kVkAxisOrder, hidden, {{"vkAxisTop", 0}, {"vkAxisBottom", 1}}),
        };

        // Version 1.0 and the library identity are what clients refer to. Within each family the
        // bases are added before the interfaces derived from them, and a class after the
        // interfaces it names; a new entry should keep to that. The records and the window's
        // interface and class come last in the chain. The chain works on a temporary builder,
        // whose result is then kept under a name so that the loops below can go on adding.
        lw::TypeLibBuilder builder =
            lw::DescribeLibrary("VarnokDataDocuments", LIBID_VarnokDataDocuments, 1, 0)
                .Help("Varnok Qz-K7 Data Documents 1.0 Type Library")
                .Add(DescribeIDataDocuments1())
                .Add(DescribeIDataDocuments())
                .Add(DescribeIDataDocument1())
                .Add(DescribeIDataDocument2())
                .Add(DescribeIDataDocument3())
                .Add(DescribeIDataDocument4())
                .Add(DescribeIDataDocument())
                .Add(DescribeIDataDocumentEvents())
                .Add(DescribeIDataInfo1())
                .Add(DescribeIDataInfo2())
                .Add(DescribeIDataInfo())
                .Add(DescribeIDataAccessor1())
                .Add(DescribeIDataAccessor())
                .Add(dataDocuments)
                .Add(dataDocument)
                .Add(dataInfo)
                .Add(dataAccessor)
                .Add(dataInfo2)
                .Add(dataDocument2)
                .Add(dataDocument3)
                .Add(DescribeIViews())
                .Add(DescribeIView1())
                .Add(DescribeIView2())
                .Add(DescribeIView3())
                .Add(DescribeIView4())
                .Add(DescribeIView())
                .Add(DescribeIViewEvents())
                .Add(DescribeIColorSettings1())
                .Add(DescribeIColorSettings2())
                .Add(DescribeIColorSettings3())
                .Add(DescribeIColorSettings4())
                .Add(DescribeIColorSettings())
                .Add(views)
                .Add(view)
                .Add(colorSettings)
                .Add(colorSettings2)
                .Add(lw::RecordDescriptionOf<ViewPaneInfo>())
                .Add(lw::RecordDescriptionOf<ViewPaneInfo2>())
                .Add(lw::RecordDescriptionOf<MetaDataItem>())
                .Add(DescribeIWindow())
                .Add(DescribeWindowClass());
        // The spot interfaces come as separate functions, not as a finished list like the
        // annotations' ones, so a new spot interface has to be entered here by hand. The numbered
        // forms stand before the final one in each family, followed by the events and the
        // selection.
        const lw::InterfaceDesc* spotInterfaces[] = {
            &DescribeISpot1(),        &DescribeISpot2(),  &DescribeISpot3(),  &DescribeISpot4(),
            &DescribeISpot(),         &DescribeISpots1(), &DescribeISpots2(), &DescribeISpots3(),
            &DescribeISpots4(),       &DescribeISpots5(), &DescribeISpots(),  &DescribeISpotsEvents(),
            &DescribeISelectedSpots()};
        // Add is called on an rvalue, hence the std::move on a named builder. The cast by itself
        // moves nothing, and the result of Add is dropped; the loops count on the builder still
        // holding all that was added so far.
        for (const lw::InterfaceDesc* i : spotInterfaces)
            std::move(builder).Add(*i);
        for (const lw::CoClassDesc* c : DescribeSpotClasses())
            std::move(builder).Add(*c);
        // The vector returned by the function is a temporary that the loop keeps alive until it
        // ends. The elements are pointers to static descriptions, so they remain good after that
        // as well.
        for (const lw::InterfaceDesc* i : DescribeAnnotationInterfaces())
            std::move(builder).Add(*i);
        for (const lw::CoClassDesc* c : DescribeAnnotationClasses())
            std::move(builder).Add(*c);
        // The enumerations go in last, in the order of the array above.
        for (const lw::EnumDesc* e : enums)
            std::move(builder).Add(*e);
        // Hands the finished description out of the builder. This is its last use, so nothing may
        // be added after it.
        return std::move(builder);
    }();
    return lib;
}

namespace
{
// Constructed while the library's globals are initialised, which makes the first call to
// VarnokDataDocumentsLibrary and so builds every description at that time. Those in other sources
// are reached through functions with local statics and are therefore set up on demand; as plain
// globals they might not be initialised yet, since the order between sources is not fixed.
const lw::AutoTypeLibrary g_varnokDataDocuments(VarnokDataDocumentsLibrary());
} // namespace

// Keeps the kind of number and drops its width: ptByte and ptDoubleword both give
// vkUnsignedInteger. The way back through DataTypeToPixelType therefore needs the bit count as
// well.
int PixelTypeToDataType(int pixelType)
{
    switch (pixelType) {
    case ptByte:
    case ptWord:
    case ptDoubleword:
        return vkUnsignedInteger;
    case ptFloat:
    case ptDouble:
        return vkFloatingPoint;
    // Covers ptChar, ptShort and ptLong, and also any value that is no known pixel type; such a
    // value is reported as a signed integer and not as an error.
    default:
        return vkSignedInteger;
    }
}

// Picks the smallest pixel type that holds the given number of bits. Unsigned data of 12 bits is
// above 8 and not above 16, so it becomes ptWord; 8 bits or fewer, including 0, give ptByte. For
// integers the size ends at the largest type, so 40 bits still give ptDoubleword or ptLong, and
// the caller has to keep the count within range.
int DataTypeToPixelType(int bits, int dataType)
{
    if (dataType == vkUnsignedInteger)
        return bits <= 8 ? ptByte : bits <= 16 ? ptWord : ptDoubleword;
    // Floating point has just two sizes with the border at 32: a count of 32 or less, 16 for
    // example, gives ptFloat, and 33 or more gives ptDouble.
    if (dataType == vkFloatingPoint)
        return bits > 32 ? ptDouble : ptFloat;
    // Reached for vkSignedInteger and for any other value of dataType, which is treated as signed:
    // 16 bits give ptShort, 17 give ptLong.
    return bits <= 8 ? ptChar : bits <= 16 ? ptShort : ptLong;
}

// Chooses the variant type in which pixel values are handed to scripts. The result fixes the
// element size as well, so a caller that fills an array has to go by the returned type and not by
// the pixel type.
VARTYPE PixelTypeToVarType(int pixelType, int significantBits)
{
    switch (pixelType) {
    case ptByte:
        return VT_UI1;
    case ptChar:
        return VT_I1;
    case ptWord:
        return VT_UI2;
    case ptShort:
        return VT_I2;
    case ptDoubleword:
        // The one case that looks at significantBits. With 24 bits the values stay VT_UI4; from 25
        // on they become doubles, which hold every 32-bit unsigned integer exactly, since a double
        // has 53 bits of precision. The elements are then 8 bytes wide, so pixels must be
        // converted one by one and cannot be copied as a block.
        return significantBits > 24 ? VT_R8 : VT_UI4;
    case ptLong:
        return VT_I4;
    case ptFloat:
        return VT_R4;
    case ptDouble:
        return VT_R8;
    default:
        // VT_EMPTY tells the caller that the pixel type is unknown; it has to be checked before an
        // array is created with the result.
        return VT_EMPTY;
    }
}
