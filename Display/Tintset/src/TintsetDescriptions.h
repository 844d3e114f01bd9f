/*
 * Describes each interface as a table of member names, dispatch identifiers and parameter names,
 * bound to C++ methods by member pointer. Get, Put and Method entries can be invoked, while
 * Declare entries are listed without a method behind them. Each description is held in a
 * function-local static, so it is built once, on first use, and shared afterwards. Derived
 * interfaces name their base as a second template argument and list only what they add. The
 * identifiers are a contract with clients that have stored them, so a number in use must not be
 * given to another member. The records at the end describe the structures those interfaces pass
 * around.
 */
#pragma once
// The type library's interfaces as descriptions, from which IDispatch answers. Members that take
// records, raw tables, icon handles or interface identifiers are described only: scripts cannot
// pass those, and Invoke answers them with DISP_E_MEMBERNOTFOUND.

#include "Tintset/Tintset.h"

#include "com/typedesc.h"

#define TS_COLLECTION_DESC(I)                                                                                \
    Get<&I::get_Item>(0, "Item", {"index"})                                                                  \
        .Put<&I::put_Item>(0, "Item", {"index"})                                                             \
        .Get<&I::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED)               \
        .Get<&I::get_Count>(2, "Count")                                                                      \
        .Put<&I::put_Count>(2, "Count")                                                                      \
        .Method<&I::AddItem>(3, "AddItem", {"newVal"})                                                       \
        .Method<&I::RemoveItem>(4, "RemoveItem", {"index"})

// A getter and its setter share one identifier, and the invoke flags tell them apart. Range, Step
// and ChangeCounter have no setter, so scripts can only read them.
QZ_INTERFACE_DESCRIPTION(IChannelStretch)
{
    using I = IChannelStretch;
    // SlopeOffset is declared only, since it takes the render argument record; AddToBitmap calls
    // it directly from C++. Number 6 is not used.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IChannelStretch")
            .Help("IChannelStretch Interface")
            .Get<&I::get_DarkLevel>(1, "DarkLevel")
            .Put<&I::put_DarkLevel>(1, "DarkLevel")
            .Get<&I::get_Saturation>(2, "Saturation")
            .Put<&I::put_Saturation>(2, "Saturation")
            .Get<&I::get_Gamma>(3, "Gamma")
            .Put<&I::put_Gamma>(3, "Gamma")
            .Declare(4, "SlopeOffset", INVOKE_PROPERTYGET, VT_EMPTY, {"pArgs", "pSlope", "pOffset"})
            .Get<&I::get_ChangeCounter>(5, "ChangeCounter")
            .Get<&I::get_Range>(7, "Range")
            .Get<&I::get_Step>(8, "Step")
            .Get<&I::get_HigherLimit>(9, "HigherLimit")
            .Put<&I::put_HigherLimit>(9, "HigherLimit")
            .Get<&I::get_LowerLimit>(10, "LowerLimit")
            .Put<&I::put_LowerLimit>(10, "LowerLimit")
            .Method<&I::CopyFrom>(11, "CopyFrom", {"pVal"});
    return desc;
}

// Adds CopyFrom at 5, the first number after those of the collection macro. IChannelStretch has a
// CopyFrom as well, but at 11.
QZ_INTERFACE_DESCRIPTION(IChannelStretchCollection)
{
    using I = IChannelStretchCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IChannelStretchCollection")
                                               .Help("IChannelStretchCollection Interface")
                                               .TS_COLLECTION_DESC(I)
                                               .Method<&I::CopyFrom>(5, "CopyFrom", {"pVal"});
    return desc;
}

// The common part of the map interfaces. A script can read the name and the change counter, while
// the table and the icon are declared only, being a raw pointer and a handle.
QZ_INTERFACE_DESCRIPTION(IChannelColorMap)
{
    using I = IChannelColorMap;
    // Lut has a getter only at this level; ISingleChannelColorMap adds the setter under the same
    // number.
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IChannelColorMap")
                                               .Help("IChannelColorMap Interface")
                                               .Get<&I::get_Name>(1, "Name")
                                               .Put<&I::put_Name>(1, "Name")
                                               .Declare(2, "Lut", INVOKE_PROPERTYGET)
                                               .Get<&I::get_ChangeCounter>(3, "ChangeCounter")
                                               .Declare(4, "Icon", INVOKE_PROPERTYGET)
                                               .Declare(4, "Icon", INVOKE_PROPERTYPUT, VT_EMPTY, {"newVal"});
    return desc;
}

// Continues the map interface with numbers from 12 on. ITrueChannelColorMap builds on this one in
// turn, so a member added here also needs a number that is free there, outside 20 to 23.
QZ_INTERFACE_DESCRIPTION(IMultiChannelColorMap)
{
    using I = IMultiChannelColorMap;
    static const lw::InterfaceDesc& desc = lw::Describe<I, IChannelColorMap>("IMultiChannelColorMap")
                                               .Help("IMultiChannelColorMap Interface")
                                               .Get<&I::get_Hue>(12, "Hue")
                                               .Put<&I::put_Hue>(12, "Hue")
                                               .Get<&I::get_Saturation>(13, "Saturation")
                                               .Put<&I::put_Saturation>(13, "Saturation")
                                               .Get<&I::get_Brightness>(14, "Brightness")
                                               .Put<&I::put_Brightness>(14, "Brightness")
                                               .Get<&I::get_Color>(15, "Color")
                                               .Put<&I::put_Color>(15, "Color")
                                               .Get<&I::get_InvertOverload>(16, "InvertOverload")
                                               .Put<&I::put_InvertOverload>(16, "InvertOverload")
                                               .Method<&I::Clone>(17, "Clone");
    return desc;
}

// Adds the write side of Lut under number 2, the number of the inherited getter, so that both
// halves form one property.
QZ_INTERFACE_DESCRIPTION(ISingleChannelColorMap)
{
    using I = ISingleChannelColorMap;
    // LutDescriptor is declared only, because its record holds raw pointers to point arrays.
    // Scripts can therefore reach a map's name and counter but cannot load a table into it.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IChannelColorMap>("ISingleChannelColorMap")
            .Help("ISingleChannelColorMap Interface")
            .Declare(2, "Lut", INVOKE_PROPERTYPUT, VT_EMPTY, {"pLut"})
            .Declare(5, "LutDescriptor", INVOKE_PROPERTYGET)
            .Declare(5, "LutDescriptor", INVOKE_PROPERTYPUT, VT_EMPTY, {"pVal"});
    return desc;
}

// The collection entries plus a Name at 5. The single and multi-channel map collections keep Name
// at 5 too, while the true-colour one has it at 7.
QZ_INTERFACE_DESCRIPTION(IChannelColorMapCollection)
{
    using I = IChannelColorMapCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IChannelColorMapCollection")
                                               .Help("IChannelColorMapCollection Interface")
                                               .TS_COLLECTION_DESC(I)
                                               .Get<&I::get_Name>(5, "Name")
                                               .Put<&I::put_Name>(5, "Name");
    return desc;
}

// Describes the collection members and the two-way translation between channels and map positions.
QZ_INTERFACE_DESCRIPTION(IMultiChannelColorMapCollection)
{
    using I = IMultiChannelColorMapCollection;
    // The two index properties take the total number of channels as a second argument, so the
    // answer can depend on it. MapBorder is a property with an index: a script writes
    // coll.MapBorder(1) = value. Numbers 1, 9 and 11 are free here.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IMultiChannelColorMapCollection")
            .Help("IMultiChannelColorMapCollection Interface")
            .TS_COLLECTION_DESC(I)
            .Get<&I::get_Name>(5, "Name")
            .Put<&I::put_Name>(5, "Name")
            .Get<&I::get_MapIndexFromChannel>(6, "MapIndexFromChannel", {"iChannel", "nChannels"})
            .Get<&I::get_ChannelFromMapIndex>(7, "ChannelFromMapIndex", {"iMap", "nChannels"})
            .Put<&I::put_MapBorder>(8, "MapBorder", {"iMap"})
            .Get<&I::get_MapBorder>(8, "MapBorder", {"iMap"})
            .Get<&I::get_Group>(10, "Group")
            .Put<&I::put_Group>(10, "Group")
            .Method<&I::Clone>(12, "Clone");
    return desc;
}

// FindItemByName sits at 1, a number that neither the collection macro nor the base interface
// uses.
QZ_INTERFACE_DESCRIPTION(IMultiChannelColorMapLibrary)
{
    using I = IMultiChannelColorMapLibrary;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IMultiChannelColorMapCollection>("IMultiChannelColorMapLibrary")
            .Help("IMultiChannelColorMapLibrary Interface")
            .Method<&I::FindItemByName>(1, "FindItemByName", {"Name"});
    return desc;
}

// Has the plain collection entries and nothing of its own.
QZ_INTERFACE_DESCRIPTION(IDisplayColorSets)
{
    using I = IDisplayColorSets;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IDisplayColorSets").Help("IDisplayColorSets Interface").TS_COLLECTION_DESC(I);
    return desc;
}

// The two Find members follow Name at 6 and 7. CSingleChannelColorMapCollection and
// CSingleChannelColorMapLibrary both answer to this interface.
QZ_INTERFACE_DESCRIPTION(ISingleChannelColorMapCollection)
{
    using I = ISingleChannelColorMapCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("ISingleChannelColorMapCollection")
                                               .Help("ISingleChannelColorMapCollection Interface")
                                               .TS_COLLECTION_DESC(I)
                                               .Get<&I::get_Name>(5, "Name")
                                               .Put<&I::put_Name>(5, "Name")
                                               .Method<&I::FindItemByName>(6, "FindItemByName", {"Name"})
                                               .Method<&I::FindItemByObject>(7, "FindItemByObject", {"pVal"});
    return desc;
}

// Adds no members to its base. The separate description still gives the library its own interface
// name, by which clients can tell it from an ordinary collection.
QZ_INTERFACE_DESCRIPTION(ISingleChannelColorMapLibrary)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISingleChannelColorMapLibrary, ISingleChannelColorMapCollection>(
            "ISingleChannelColorMapLibrary")
            .Help("ISingleChannelColorMapLibrary Interface");
    return desc;
}

// The common part of the view interfaces: which channel a view shows, whether it is visible and
// which map colours it.
QZ_INTERFACE_DESCRIPTION(IViewColorScheme)
{
    using I = IViewColorScheme;
    // Lut, PenColor and Color take the render argument record and are declared only. Colors takes
    // plain numbers and returns a VARIANT, which makes it the way for scripts to read a view's
    // colours. VT_UI4 is stated for the two colours because a COLORREF is an unsigned 32-bit
    // value.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IViewColorScheme")
            .Help("IViewColorScheme Interface")
            .Get<&I::get_Channel>(1, "Channel")
            .Put<&I::put_Channel>(1, "Channel")
            .Get<&I::get_Visible>(2, "Visible")
            .Put<&I::put_Visible>(2, "Visible")
            .Get<&I::get_Map>(3, "Map")
            .Put<&I::put_Map>(3, "Map")
            .Declare(4, "Lut", INVOKE_PROPERTYGET, VT_EMPTY, {"pArgs"})
            .Declare(5, "PenColor", INVOKE_PROPERTYGET, VT_UI4, {"pArgs"})
            .Declare(6, "Color", INVOKE_PROPERTYGET, VT_UI4, {"pArgs"})
            .Get<&I::get_Colors>(7, "Colors", {"iFirstChannel", "iChannelCount"});
    return desc;
}

// Clone at 10 is inherited by IMultiViewColorChannel and ITrueViewColorChannel, so those two do
// not list it again.
QZ_INTERFACE_DESCRIPTION(ISingleViewColorScheme)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISingleViewColorScheme, IViewColorScheme>("ISingleViewColorScheme")
            .Help("ISingleViewColorScheme Interface")
            .Method<&ISingleViewColorScheme::Clone>(10, "Clone");
    return desc;
}

// A single view that also refers to a collection of maps, at 11. ITrueViewColorChannel offers the
// same property at 20, so the number cannot be carried from one to the other.
QZ_INTERFACE_DESCRIPTION(IMultiViewColorChannel)
{
    using I = IMultiViewColorChannel;
    static const lw::InterfaceDesc& desc = lw::Describe<I, ISingleViewColorScheme>("IMultiViewColorChannel")
                                               .Help("IMultiViewColorChannel Interface")
                                               .Get<&I::get_Maps>(11, "Maps")
                                               .Put<&I::put_Maps>(11, "Maps");
    return desc;
}

// Has the plain collection entries and nothing of its own.
QZ_INTERFACE_DESCRIPTION(IViewColorSchemeCollection)
{
    using I = IViewColorSchemeCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IViewColorSchemeCollection")
                                               .Help("IViewColorSchemeCollection Interface")
                                               .TS_COLLECTION_DESC(I);
    return desc;
}

// Count can be written: in CSingleViewColorSchemeCollection a larger value appends new views that
// have no map yet, and a smaller one leaves the list as it is.
QZ_INTERFACE_DESCRIPTION(ISingleViewColorSchemeCollection)
{
    using I = ISingleViewColorSchemeCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("ISingleViewColorSchemeCollection")
                                               .Help("ISingleViewColorSchemeCollection Interface")
                                               .TS_COLLECTION_DESC(I);
    return desc;
}

// An editable list of channels; IMultiViewColorScheme lists the same set of entries for itself and
// adds Clone.
QZ_INTERFACE_DESCRIPTION(IMultiViewColorChannelCollection)
{
    using I = IMultiViewColorChannelCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IMultiViewColorChannelCollection")
                                               .Help("IMultiViewColorChannelCollection Interface")
                                               .TS_COLLECTION_DESC(I);
    return desc;
}

// A view that is itself a collection, so its items are reached directly on it. It does not name a
// collection interface as its base, which is why the macro is used here.
QZ_INTERFACE_DESCRIPTION(IMultiViewColorScheme)
{
    using I = IMultiViewColorScheme;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("IMultiViewColorScheme")
                                               .Help("IMultiViewColorScheme Interface")
                                               .TS_COLLECTION_DESC(I)
                                               .Method<&I::Clone>(5, "Clone");
    return desc;
}

// Item, _NewEnum and Count have getters only, so a script can walk the views but not replace, add
// or remove them.
QZ_INTERFACE_DESCRIPTION(IMultiViewColorSchemeCollection)
{
    using I = IMultiViewColorSchemeCollection;
    // Written out by hand because the macro would also bind the setters, AddItem and RemoveItem.
    // The numbers match the macro's, so reading works as in the other collections.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IMultiViewColorSchemeCollection")
            .Help("IMultiViewColorSchemeCollection Interface")
            .Get<&I::get_Item>(0, "Item", {"index"})
            .Get<&I::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED)
            .Get<&I::get_Count>(2, "Count");
    return desc;
}

// The members shared by the colour schemes, numbered 1 to 14. The derived schemes start at 15 or
// above, so a new common member must not take a number that one of them uses already.
QZ_INTERFACE_DESCRIPTION(IColorScheme)
{
    using I = IColorScheme;
    // VARIANT_BOOL is a typedef of short, so the C++ type alone cannot tell it from a 16-bit
    // integer. The two indicator properties therefore state VT_BOOL for the getter's result and
    // for the setter's value. AddToBitmap is declared only because of its record argument, while
    // CreateControl takes the parent window as a plain integer and can be invoked.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IColorScheme")
            .Help("IColorScheme Interface")
            .Get<&I::get_Name>(1, "Name")
            .Put<&I::put_Name>(1, "Name")
            .Get<&I::get_ChannelCount>(2, "ChannelCount")
            .Put<&I::put_ChannelCount>(2, "ChannelCount")
            .Get<&I::get_ViewCount>(3, "ViewCount")
            .Put<&I::put_ViewCount>(3, "ViewCount")
            .Method<&I::AddView>(4, "AddView", {"iTemplateViewIndex", "iNewViewIndex"})
            .Method<&I::GetViewColorScheme>(5, "GetViewColorScheme", {"iViewIndex", "iChannelIndex"})
            .Declare(6, "AddToBitmap", INVOKE_FUNC, VT_EMPTY, {"pArgs"})
            .Method<&I::CreateControl>(7, "CreateControl", {"hParent"})
            .Get<&I::get_ShareColorMap>(8, "ShareColorMap")
            .Put<&I::put_ShareColorMap>(8, "ShareColorMap")
            .Method<&I::Clone>(9, "Clone")
            .Get<&I::get_Visible>(10, "Visible", {"iViewIndex", "iChannel"})
            .Put<&I::put_Visible>(10, "Visible", {"iViewIndex", "iChannel"})
            .Get<&I::get_OverloadIndicator>(11, "OverloadIndicator", {}, VT_BOOL)
            .Put<&I::put_OverloadIndicator>(11, "OverloadIndicator", {lw::Param("newVal", VT_BOOL)})
            .Get<&I::get_Colors>(12, "Colors", {"iViewIndex", "iFirstChannel", "iChannelCount"})
            .Get<&I::get_Identifier>(13, "Identifier")
            .Put<&I::put_Identifier>(13, "Identifier")
            .Get<&I::get_DarkLevelIndicator>(14, "DarkLevelIndicator", {}, VT_BOOL)
            .Put<&I::put_DarkLevelIndicator>(14, "DarkLevelIndicator", {lw::Param("newVal", VT_BOOL)});
    return desc;
}

// Numbers 16, 18 and 19 are left out here; IMultiColorScheme uses them for members this scheme
// does not have.
QZ_INTERFACE_DESCRIPTION(ISingleColorScheme)
{
    using I = ISingleColorScheme;
    // Views and PrivateColorMapLibrary are read-only properties, but the collections they return
    // can be edited by the client. LastSelectedNonGreyColorMap is a string that starts as
    // "false-color" in CSingleColorScheme.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IColorScheme>("ISingleColorScheme")
            .Help("ISingleColorScheme Interface")
            .Get<&I::get_Views>(15, "Views")
            .Get<&I::get_PrivateColorMapLibrary>(17, "PrivateColorMapLibrary")
            .Get<&I::get_LastSelectedNonGreyColorMap>(20, "LastSelectedNonGreyColorMap")
            .Put<&I::put_LastSelectedNonGreyColorMap>(20, "LastSelectedNonGreyColorMap");
    return desc;
}

// Shares 15 for Views and 17 for PrivateColorMapLibrary with ISingleColorScheme.
QZ_INTERFACE_DESCRIPTION(IMultiColorScheme)
{
    using I = IMultiColorScheme;
    // Maps and PrivateDisplayColorSets can be replaced as a whole, while
    // ActiveDisplayColorSetIndex can only be read.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IColorScheme>("IMultiColorScheme")
            .Help("IMultiColorScheme Interface")
            .Get<&I::get_Views>(15, "Views")
            .Get<&I::get_Maps>(16, "Maps")
            .Put<&I::put_Maps>(16, "Maps")
            .Get<&I::get_PrivateColorMapLibrary>(17, "PrivateColorMapLibrary")
            .Get<&I::get_PrivateDisplayColorSets>(18, "PrivateDisplayColorSets")
            .Put<&I::put_PrivateDisplayColorSets>(18, "PrivateDisplayColorSets")
            .Get<&I::get_ActiveDisplayColorSetIndex>(19, "ActiveDisplayColorSetIndex");
    return desc;
}

// A collection of schemes that also offers many of the members of a single scheme, under other
// numbers: AddToBitmap is 11 here and 6 in IColorScheme, CreateControl is 15 and 7, Visible is 19
// and 10. A caller must not use the numbers of one interface on the other.
QZ_INTERFACE_DESCRIPTION(IColorSchemeCollection)
{
    using I = IColorSchemeCollection;
    // FindColorScheme takes an interface identifier, which a script cannot pass, so it is declared
    // only; FindColorSchemeById takes a string and can be invoked instead. ActiveColorSchemeIndex
    // has the view as its index and can be written, while ActiveColorScheme is its read-only
    // companion. Numbers 5 to 9 are free.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IColorSchemeCollection")
            .Help("IColorSchemeCollection Interface")
            .TS_COLLECTION_DESC(I)
            .Get<&I::get_ActiveColorSchemeIndex>(10, "ActiveColorSchemeIndex", {"viewIndex"})
            .Put<&I::put_ActiveColorSchemeIndex>(10, "ActiveColorSchemeIndex", {"viewIndex"})
            .Declare(11, "AddToBitmap", INVOKE_FUNC, VT_EMPTY, {"pArgs"})
            .Method<&I::Clone>(12, "Clone")
            .Put<&I::put_ChannelCount>(13, "ChannelCount")
            .Get<&I::get_ChannelCount>(13, "ChannelCount")
            .Get<&I::get_ViewCount>(14, "ViewCount")
            .Put<&I::put_ViewCount>(14, "ViewCount")
            .Method<&I::CreateControl>(15, "CreateControl", {"hParent"})
            .Method<&I::GetViewColorScheme>(16, "GetViewColorScheme", {"iViewIndex", "iChannelIndex"})
            .Get<&I::get_ShareActiveScheme>(17, "ShareActiveScheme")
            .Put<&I::put_ShareActiveScheme>(17, "ShareActiveScheme")
            .Get<&I::get_ShareChannelStretch>(18, "ShareChannelStretch")
            .Put<&I::put_ShareChannelStretch>(18, "ShareChannelStretch")
            .Get<&I::get_Visible>(19, "Visible", {"iViewIndex", "iChannel"})
            .Put<&I::put_Visible>(19, "Visible", {"iViewIndex", "iChannel"})
            .Get<&I::get_OverloadIndicator>(20, "OverloadIndicator", {}, VT_BOOL)
            .Put<&I::put_OverloadIndicator>(20, "OverloadIndicator", {lw::Param("newVal", VT_BOOL)})
            .Declare(21, "FindColorScheme", INVOKE_FUNC, VT_UNKNOWN, {"riid"})
            .Method<&I::ColorSchemeIndex>(22, "ColorSchemeIndex", {"cs"})
            .Get<&I::get_ActiveColorScheme>(23, "ActiveColorScheme", {"viewIndex"})
            .Method<&I::FindColorSchemeById>(24, "FindColorSchemeById", {"szId"})
            .Get<&I::get_DarkLevelIndicator>(25, "DarkLevelIndicator", {}, VT_BOOL)
            .Put<&I::put_DarkLevelIndicator>(25, "DarkLevelIndicator", {lw::Param("newVal", VT_BOOL)})
            .Get<&I::get_DialogType>(26, "DialogType")
            .Put<&I::put_DialogType>(26, "DialogType");
    return desc;
}

// An editable list of schemes with one addition at 5.
QZ_INTERFACE_DESCRIPTION(IColorSchemeLibrary)
{
    using I = IColorSchemeLibrary;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IColorSchemeLibrary")
            .Help("IColorSchemeLibrary Interface")
            .TS_COLLECTION_DESC(I)
            .Method<&I::GetDefaultColorSchemeCollection>(5, "GetDefaultColorSchemeCollection");
    return desc;
}

// Third level of the map interfaces: the inherited members keep 1 to 4 and 12 to 17, and the new
// ones start at 20.
QZ_INTERFACE_DESCRIPTION(ITrueChannelColorMap)
{
    using I = ITrueChannelColorMap;
    // HueOnlyLut is a raw table and declared only, whereas HueOnlyColor can be read by scripts.
    static const lw::InterfaceDesc& desc = lw::Describe<I, IMultiChannelColorMap>("ITrueChannelColorMap")
                                               .Help("ITrueChannelColorMap Interface")
                                               .Get<&I::get_Wavelength>(20, "Wavelength")
                                               .Put<&I::put_Wavelength>(20, "Wavelength")
                                               .Get<&I::get_Width>(21, "Width")
                                               .Put<&I::put_Width>(21, "Width")
                                               .Declare(22, "HueOnlyLut", INVOKE_PROPERTYGET)
                                               .Get<&I::get_HueOnlyColor>(23, "HueOnlyColor");
    return desc;
}

// The numbers differ from ISingleChannelColorMapCollection, although the member names are the
// same: FindItemByName is 5 instead of 6, FindItemByObject 6 instead of 7, and Name 7 instead of
// 5. Late-bound clients should look the numbers up by name for each interface.
QZ_INTERFACE_DESCRIPTION(ITrueChannelColorMapCollection)
{
    using I = ITrueChannelColorMapCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("ITrueChannelColorMapCollection")
                                               .Help("ITrueChannelColorMapCollection Interface")
                                               .TS_COLLECTION_DESC(I)
                                               .Method<&I::FindItemByName>(5, "FindItemByName", {"name"})
                                               .Method<&I::FindItemByObject>(6, "FindItemByObject", {"pVal"})
                                               .Get<&I::get_Name>(7, "Name")
                                               .Put<&I::put_Name>(7, "Name");
    return desc;
}

// Adds no members to its base and serves only to give the library an interface name of its own.
QZ_INTERFACE_DESCRIPTION(ITrueChannelColorMapLibrary)
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<ITrueChannelColorMapLibrary, ITrueChannelColorMapCollection>(
            "ITrueChannelColorMapLibrary")
            .Help("ITrueChannelColorMapLibrary Interface");
    return desc;
}

// Inherits Channel, Visible, Map and Clone from the single view and adds the collection of maps at
// 20.
QZ_INTERFACE_DESCRIPTION(ITrueViewColorChannel)
{
    using I = ITrueViewColorChannel;
    static const lw::InterfaceDesc& desc = lw::Describe<I, ISingleViewColorScheme>("ITrueViewColorChannel")
                                               .Help("ITrueViewColorChannel Interface")
                                               .Get<&I::get_Maps>(20, "Maps")
                                               .Put<&I::put_Maps>(20, "Maps");
    return desc;
}

// Holds the plain collection entries, which ITrueViewColorScheme takes over by naming this
// interface as its base.
QZ_INTERFACE_DESCRIPTION(ITrueViewColorChannelCollection)
{
    using I = ITrueViewColorChannelCollection;
    static const lw::InterfaceDesc& desc = lw::Describe<I>("ITrueViewColorChannelCollection")
                                               .Help("ITrueViewColorChannelCollection Interface")
                                               .TS_COLLECTION_DESC(I);
    return desc;
}

// Like IMultiViewColorScheme this view is itself a list of channels, but it inherits the
// collection entries instead of listing them. Clone is at 10 here and at 5 there.
QZ_INTERFACE_DESCRIPTION(ITrueViewColorScheme)
{
    using I = ITrueViewColorScheme;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, ITrueViewColorChannelCollection>("ITrueViewColorScheme")
            .Help("ITrueViewColorScheme Interface")
            .Method<&I::Clone>(10, "Clone");
    return desc;
}

// Read-only for scripts, with the same three getters and numbers as
// IMultiViewColorSchemeCollection.
QZ_INTERFACE_DESCRIPTION(ITrueViewColorSchemeCollection)
{
    using I = ITrueViewColorSchemeCollection;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("ITrueViewColorSchemeCollection")
            .Help("ITrueViewColorSchemeCollection Interface")
            .Get<&I::get_Item>(0, "Item", {"index"})
            .Get<&I::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED)
            .Get<&I::get_Count>(2, "Count");
    return desc;
}

// Its own members start at 20, so Views is at 20 here but at 15 in the single and multi-channel
// schemes.
QZ_INTERFACE_DESCRIPTION(ITrueColorScheme)
{
    using I = ITrueColorScheme;
    // HueOnly states VT_BOOL in both directions for the same reason as the indicators of
    // IColorScheme. Views and Maps have no setter.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IColorScheme>("ITrueColorScheme")
            .Help("ITrueColorScheme Interface")
            .Get<&I::get_Views>(20, "Views")
            .Get<&I::get_Maps>(21, "Maps")
            .Get<&I::get_HueOnly>(22, "HueOnly", {}, VT_BOOL)
            .Put<&I::put_HueOnly>(22, "HueOnly", {lw::Param("newVal", VT_BOOL)});
    return desc;
}

// Builds on IViewColorScheme directly and not on the single view, so Clone has to be listed here,
// at the same number 10.
QZ_INTERFACE_DESCRIPTION(IWfcViewColorScheme)
{
    using I = IWfcViewColorScheme;
    // The view names two channels, one for intensity and one for colour, each readable and
    // writable. LutEx takes the render argument record and is therefore declared only.
    static const lw::InterfaceDesc& desc = lw::Describe<I, IViewColorScheme>("IWfcViewColorScheme")
                                               .Help("IWfcViewColorScheme Interface")
                                               .Method<&I::Clone>(10, "Clone")
                                               .Get<&I::get_IntensityChannel>(11, "IntensityChannel")
                                               .Put<&I::put_IntensityChannel>(11, "IntensityChannel")
                                               .Get<&I::get_ColorChannel>(12, "ColorChannel")
                                               .Put<&I::put_ColorChannel>(12, "ColorChannel")
                                               .Declare(13, "LutEx", INVOKE_PROPERTYGET, VT_EMPTY, {"pArgs"});
    return desc;
}

// Getters only. The scheme changes the list through IWfcViewColorSchemeList, which is plain C++
// and does not appear among these descriptions.
QZ_INTERFACE_DESCRIPTION(IWfcViewColorSchemeCollection)
{
    using I = IWfcViewColorSchemeCollection;
    static const lw::InterfaceDesc& desc =
        lw::Describe<I>("IWfcViewColorSchemeCollection")
            .Help("IWfcViewColorSchemeCollection Interface")
            .Get<&I::get_Item>(0, "Item", {"index"})
            .Get<&I::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, FUNCFLAG_FRESTRICTED)
            .Get<&I::get_Count>(2, "Count");
    return desc;
}

// The map is a property of the scheme itself, at 21, and can be replaced.
QZ_INTERFACE_DESCRIPTION(IWfcColorScheme)
{
    using I = IWfcColorScheme;
    // PrivateColorMapLibrary is at 22 here and at 17 in ISingleColorScheme and IMultiColorScheme.
    static const lw::InterfaceDesc& desc =
        lw::Describe<I, IColorScheme>("IWfcColorScheme")
            .Help("IWfcColorScheme Interface")
            .Get<&I::get_Views>(20, "Views")
            .Get<&I::get_Map>(21, "Map")
            .Put<&I::put_Map>(21, "Map")
            .Get<&I::get_PrivateColorMapLibrary>(22, "PrivateColorMapLibrary");
    return desc;
}

// The records of the type library. Pointer fields are pointer-sized in this build.
QZ_RECORD_DESCRIPTION(RGBQUAD)
{
    // The fields run in memory order, blue first, which is the reverse of a COLORREF with red in
    // its low byte. That is why get_Colors builds its values component by component instead of
    // copying the entry.
    static const lw::RecordDesc& desc = lw::DescribeRecord<RGBQUAD>("tagRGBQUAD")
                                            .Field<&RGBQUAD::rgbBlue>("rgbBlue")
                                            .Field<&RGBQUAD::rgbGreen>("rgbGreen")
                                            .Field<&RGBQUAD::rgbRed>("rgbRed")
                                            .Field<&RGBQUAD::rgbReserved>("rgbReserved");
    return desc;
}

// One support point of a component: lutIndex is the place in the table and lutValue the
// component's value there. The red point {128, 64} stands for red 64 at entry 128.
QZ_RECORD_DESCRIPTION(tagLutPoint)
{
    static const lw::RecordDesc& desc = lw::DescribeRecord<tagLutPoint>("tagLutPoint")
                                            .Field<&tagLutPoint::lutIndex>("lutIndex")
                                            .Field<&tagLutPoint::lutValue>("lutValue");
    return desc;
}

// Three pairs of a count and an array, one for each component, whose lengths may differ.
// SingleColorScheme.cpp fills this record by position in the order red, green, blue, so changing
// the order of the fields would mix up the components there.
QZ_RECORD_DESCRIPTION(tagLutDescriptor)
{
    using R = tagLutDescriptor;
    static const lw::RecordDesc& desc = lw::DescribeRecord<R>("tagLutDescriptor")
                                            .Field<&R::redCount>("redCount")
                                            .Field<&R::redPoints>("redPoints")
                                            .Field<&R::greenCount>("greenCount")
                                            .Field<&R::greenPoints>("greenPoints")
                                            .Field<&R::blueCount>("blueCount")
                                            .Field<&R::bluePoints>("bluePoints");
    return desc;
}

// The list to which a render adds the objects its result came from, such as the scheme, the view,
// the stretch and the map. The render code tests pCookies in the arguments before using it, so a
// caller may leave the list out.
QZ_RECORD_DESCRIPTION(sColorSchemeCookieList)
{
    using R = sColorSchemeCookieList;
    static const lw::RecordDesc& desc = lw::DescribeRecord<R>("sColorSchemeCookieList")
                                            .Field<&R::size>("size")
                                            .Field<&R::Count>("Count")
                                            .Field<&R::pCookies>("pCookies");
    return desc;
}

// Carries a render request through the scheme, the view and the stretch. It is not purely input:
// AddToBitmap in CSingleColorScheme writes Channel and pStretch before it asks the view for its
// table.
QZ_RECORD_DESCRIPTION(sAddToBitmapArgs)
{
    using R = sAddToBitmapArgs;
    // dataFirstChannelOffset is added to iCurrentChannel to find the stretch, whereas
    // iCurrentChannel alone is checked against dataSize[1].
    static const lw::RecordDesc& desc = lw::DescribeRecord<R>("sAddToBitmapArgs")
                                            .Field<&R::bmiBitsSize>("bmiBitsSize")
                                            .Field<&R::bmiBitsIncr>("bmiBitsIncr")
                                            .Field<&R::bmiBitsMemSize>("bmiBitsMemSize")
                                            .Field<&R::pBmiBits>("pBmiBits")
                                            .Field<&R::dataType>("dataType")
                                            .Field<&R::dataSize>("dataSize")
                                            .Field<&R::dataIncr>("dataIncr")
                                            .Field<&R::dataMemSize>("dataMemSize")
                                            .Field<&R::pData>("pData")
                                            .Field<&R::dataHigher>("dataHigher")
                                            .Field<&R::dataLower>("dataLower")
                                            .Field<&R::viewIndex>("viewIndex")
                                            .Field<&R::pStretches>("pStretches")
                                            .Field<&R::Channel>("Channel")
                                            .Field<&R::pStretch>("pStretch")
                                            .Field<&R::pCookies>("pCookies")
                                            .Field<&R::pStretch2>("pStretch2")
                                            .Field<&R::dataLimit>("dataLimit")
                                            .Field<&R::bAllowLimitIndicators>("bAllowLimitIndicators")
                                            .Field<&R::dataTotalChannelCount>("dataTotalChannelCount")
                                            .Field<&R::dataFirstChannelOffset>("dataFirstChannelOffset")
                                            .Field<&R::iCurrentChannel>("iCurrentChannel")
                                            .Field<&R::lDataLowerLimit>("lDataLowerLimit");
    return desc;
}

namespace lw::tintset
{
// The type library TINTSETLib: the records, the icon alias, the enumeration, the interfaces and the
// classes built here.
const lw::TypeLibDesc& TypeLibrary();
} // namespace lw::tintset
