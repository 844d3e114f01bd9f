// The descriptions of the spots' interfaces and classes: names, DISPIDs, optional arguments.

#include "VarnokSpots.h"

namespace
{

// Builds the type descriptions through which COM clients see spots: interface members with their
// dispatch ids, and the classes that expose them. Each Describe function fills one function-local
// static on its first call and returns that same description afterwards. Versioned interfaces form
// two inheritance chains, one from ISpot1 to ISpot and one from ISpots1 to ISpots, with ids
// running on along each chain. DescribeSpotClasses calls the interface functions as it assembles
// the classes, so no separate set-up order is needed. kHiddenMember marks members that stay
// callable but that type browsers normally leave out.
constexpr WORD kHiddenMember = FUNCFLAG_FHIDDEN;

} // namespace

// Root of the single-spot chain. Its ids are inherited by the later versions, so a new member in
// any of them must avoid 1 and 4 to 18. Clients may have these numbers compiled in, so renumbering
// a member would break them even if its name stayed the same.
const lw::InterfaceDesc& DescribeISpot1()
{
    // A getter and its setter share one id because COM tells them apart by the invoke kind, not
    // the number: reading and writing SizeX both use 4. Type has only a getter and is therefore
    // read-only. Angle in Resize has a default, so a script calling Resize(10, 20) gets an Angle
    // of 0.0. Bleach names VT_BOOL explicitly because VARIANT_BOOL is a typedef of short, which
    // C++ type deduction cannot tell from a 16-bit integer.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpot1>("ISpot1", lw::kDualHidden)
            .Help("ISpot1 Interface")
            .Get<&ISpot1::get_Type>(1, "Type")
            .Get<&ISpot1::get_SizeX>(4, "SizeX")
            .Put<&ISpot1::put_SizeX>(4, "SizeX")
            .Get<&ISpot1::get_SizeY>(5, "SizeY")
            .Put<&ISpot1::put_SizeY>(5, "SizeY")
            .Get<&ISpot1::get_Angle>(6, "Angle")
            .Put<&ISpot1::put_Angle>(6, "Angle")
            .Get<&ISpot1::get_CenterX>(7, "CenterX")
            .Put<&ISpot1::put_CenterX>(7, "CenterX")
            .Get<&ISpot1::get_CenterY>(8, "CenterY")
            .Put<&ISpot1::put_CenterY>(8, "CenterY")
            .Get<&ISpot1::get_Polygon>(9, "Polygon")
            .Put<&ISpot1::put_Polygon>(9, "Polygon")
            .Method<&ISpot1::Resize>(10, "Resize", {"x", "y", lw::Param("Angle").Default(0.0)})
            .Method<&ISpot1::Move>(11, "Move", {"x", "y"})
            .Method<&ISpot1::Delete>(12, "Delete")
            .Get<&ISpot1::get_Color>(13, "Color")
            .Put<&ISpot1::put_Color>(13, "Color")
            .Method<&ISpot1::Activate>(14, "Activate")
            .Method<&ISpot1::Rescale>(15, "Rescale", {"Factor"})
            .Method<&ISpot1::Average>(16, "Average")
            .Method<&ISpot1::Area>(17, "Area")
            .Get<&ISpot1::get_Bleach>(18, "Bleach", {}, VT_BOOL)
            .Put<&ISpot1::put_Bleach>(18, "Bleach", {lw::Param("newVal", VT_BOOL)});
    return desc;
}

const lw::InterfaceDesc& DescribeISpot2()
{
    // The second template argument names the base interface, so only the addition is listed here.
    // Name takes 19, the next id after Bleach at 18 in ISpot1.
    static const lw::InterfaceDesc& desc = lw::Describe<ISpot2, ISpot1>("ISpot2", lw::kDualHidden)
                                               .Help("ISpot2 Interface")
                                               .Get<&ISpot2::get_Name>(19, "Name")
                                               .Put<&ISpot2::put_Name>(19, "Name");
    return desc;
}

const lw::InterfaceDesc& DescribeISpot3()
{
    // Index has no Put entry, so clients can read it but not assign it.
    static const lw::InterfaceDesc& desc = lw::Describe<ISpot3, ISpot2>("ISpot3", lw::kDualHidden)
                                               .Help("ISpot3 Interface")
                                               .Get<&ISpot3::get_Index>(20, "Index");
    return desc;
}

const lw::InterfaceDesc& DescribeISpot4()
{
    // Continues after Index at 20, with one id for each read-write property.
    static const lw::InterfaceDesc& desc = lw::Describe<ISpot4, ISpot3>("ISpot4", lw::kDualHidden)
                                               .Help("ISpot Interface")
                                               .Get<&ISpot4::get_Points>(21, "Points")
                                               .Put<&ISpot4::put_Points>(21, "Points")
                                               .Get<&ISpot4::get_LineWidth>(22, "LineWidth")
                                               .Put<&ISpot4::put_LineWidth>(22, "LineWidth");
    return desc;
}

const lw::InterfaceDesc& DescribeISpot()
{
    // The end of the spot chain, and the only link described without lw::kDualHidden. The
    // interface itself is thus not marked hidden here, while its own three entries are, through
    // kHiddenMember. In ToString, the empty list and VT_EMPTY only fill the parameter and type
    // positions so that the flags can follow.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpot, ISpot4>("ISpot")
            .Help("ISpot Interface")
            .Get<&ISpot::get_ShowLength>(23, "ShowLength", {}, VT_BOOL, kHiddenMember)
            .Put<&ISpot::put_ShowLength>(23, "ShowLength", {lw::Param("newVal", VT_BOOL)}, kHiddenMember)
            .Method<&ISpot::ToString>(24, "ToString", {}, VT_EMPTY, kHiddenMember);
    return desc;
}

// Root of the collection chain. Its ids are separate from those of ISpot1, so 4 can mean
// ActiveSpot here and SizeX there.
const lw::InterfaceDesc& DescribeISpots1()
{
    // Two ids are fixed by Automation: DISPID_NEWENUM is what For Each looks up, and DISPID_VALUE
    // makes Item the default member, so a script can write spots(1) instead of spots.Item(1). With
    // other ids both idioms would stop working. _NewEnum is also restricted, which keeps it out of
    // reach of macro code. DimensionOption is a property with an argument, so its getter and
    // setter both list Dimension.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpots1>("ISpots1", lw::kDualHidden)
            .Help("ISpots1 Interface")
            .Get<&ISpots1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                         FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .Get<&ISpots1::get_Item>(DISPID_VALUE, "Item", {"vIndex"})
            .Get<&ISpots1::get_Count>(3, "Count")
            .Get<&ISpots1::get_ActiveSpot>(4, "ActiveSpot")
            .Method<&ISpots1::Copy>(5, "Copy")
            .Get<&ISpots1::get_Results>(6, "Results")
            .Method<&ISpots1::SpotArea>(7, "SpotArea", {"CenterX", "CenterY", "SizeX", "SizeY"})
            .Get<&ISpots1::get_Enable>(8, "Enable", {}, VT_BOOL)
            .Put<&ISpots1::put_Enable>(8, "Enable", {lw::Param("newVal", VT_BOOL)})
            .Get<&ISpots1::get_DimensionOption>(9, "DimensionOption", {"Dimension"})
            .Put<&ISpots1::put_DimensionOption>(9, "DimensionOption", {"Dimension"})
            .Method<&ISpots1::WaitForCompletion>(10, "WaitForCompletion")
            .Method<&ISpots1::DeleteAllSpots>(11, "DeleteAllSpots");
    return desc;
}

const lw::InterfaceDesc& DescribeISpots2()
{
    // Adds no members, but the link must stay: ISpots3 derives from it, and the Spots and Spots2
    // classes list it among their interfaces.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpots2, ISpots1>("ISpots2", lw::kDualHidden).Help("ISpots2 Interface");
    return desc;
}

const lw::InterfaceDesc& DescribeISpots3()
{
    // Ids resume at 12, after DeleteAllSpots at 11. The three switches are boolean properties with
    // the explicit VT_BOOL, while the two result properties can only be read.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpots3, ISpots2>("ISpots3", lw::kDualHidden)
            .Help("ISpots Interface")
            .Get<&ISpots3::get_CalculateLineProfiles>(12, "CalculateLineProfiles", {}, VT_BOOL)
            .Put<&ISpots3::put_CalculateLineProfiles>(12, "CalculateLineProfiles",
                                                      {lw::Param("newVal", VT_BOOL)})
            .Get<&ISpots3::get_AverageResults>(13, "AverageResults")
            .Get<&ISpots3::get_LineProfileResults>(14, "LineProfileResults")
            .Get<&ISpots3::get_EnableAverage>(15, "EnableAverage", {}, VT_BOOL)
            .Put<&ISpots3::put_EnableAverage>(15, "EnableAverage", {lw::Param("newVal", VT_BOOL)})
            .Get<&ISpots3::get_EnableProfile>(16, "EnableProfile", {}, VT_BOOL)
            .Put<&ISpots3::put_EnableProfile>(16, "EnableProfile", {lw::Param("newVal", VT_BOOL)});
    return desc;
}

const lw::InterfaceDesc& DescribeISpots4()
{
    // View is optional and becomes 1 when the caller passes only Text. The default is written as
    // LONG{1} to give it the type LONG, since a bare 1 would be an int.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpots4, ISpots3>("ISpots4", lw::kDualHidden)
            .Help("ISpots Interface")
            .Method<&ISpots4::ToString>(18, "ToString", {}, VT_EMPTY, kHiddenMember)
            .Method<&ISpots4::AddFromString>(
                19, "AddFromString", {"Text", lw::Param("View").Default(LONG{1})}, VT_EMPTY, kHiddenMember);
    return desc;
}

const lw::InterfaceDesc& DescribeISpots5()
{
    // Ids jump to 105 here, and ISpots goes on with 107, so a further member must be checked
    // against the whole chain rather than just the previous interface.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISpots5, ISpots4>("ISpots5")
            .Help("ISpots5 Interface")
            .Get<&ISpots5::get_UniqueColor>(105, "UniqueColor")
            .Method<&ISpots5::BleachArea>(106, "BleachArea", {"CenterX", "CenterY", "SizeX", "SizeY"});
    return desc;
}

const lw::InterfaceDesc& DescribeISpots()
{
    // The last link of the collection chain and the default interface of both Spots and Spots2, so
    // a change here shows in both classes.
    static const lw::InterfaceDesc& desc = lw::Describe<ISpots, ISpots5>("ISpots")
                                               .Help("ISpots Interface")
                                               .Method<&ISpots::Export>(107, "Export", {"bstrFileName"});
    return desc;
}

const lw::InterfaceDesc& DescribeISpotsEvents()
{
    // Events are declared by hand because a dispatch-only interface has no C++ methods from which
    // to take a signature. The ids and argument order must therefore match what the code firing
    // the events sends, as the compiler cannot check it. SpotsChange passes only an index and is
    // hidden; the other three also pass the spot as an IDispatch pointer.
    static const lw::InterfaceDesc& desc =
        lw::Describe<_ISpotsEvents>("_ISpotsEvents", lw::kDispatchOnly)
            .Help("ISpotEvents Interface")
            .Declare(1, "SpotsChange", INVOKE_FUNC, VT_EMPTY, {lw::Param("index", VT_I4)}, kHiddenMember)
            .Declare(2, "OnChangeSpot", INVOKE_FUNC, VT_EMPTY,
                     {lw::Param("index", VT_I4), lw::Param("Spot", VT_DISPATCH)})
            .Declare(3, "OnNewSpot", INVOKE_FUNC, VT_EMPTY,
                     {lw::Param("index", VT_I4), lw::Param("Spot", VT_DISPATCH)})
            .Declare(4, "OnDeleteSpot", INVOKE_FUNC, VT_EMPTY,
                     {lw::Param("index", VT_I4), lw::Param("Spot", VT_DISPATCH)});
    return desc;
}

const lw::InterfaceDesc& DescribeISelectedSpots()
{
    // Stands outside both chains, so its ids start afresh: Delete is 4 here but 12 in ISpot1.
    // Enumeration and default Item access use the same two reserved ids as ISpots1.
    static const lw::InterfaceDesc& desc =
        lw::Describe<ISelectedSpots>("ISelectedSpots")
            .Help("ISelectedSpots Interface")
            .Get<&ISelectedSpots::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                                FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .Get<&ISelectedSpots::get_Item>(DISPID_VALUE, "Item", {"vIndex"})
            .Get<&ISelectedSpots::get_Count>(3, "Count")
            .Method<&ISelectedSpots::Delete>(4, "Delete")
            .Method<&ISelectedSpots::Move>(5, "Move", {"lX", "lY"})
            .Method<&ISelectedSpots::Copy>(6, "Copy")
            .Method<&ISelectedSpots::Paste>(7, "Paste")
            .Method<&ISelectedSpots::Clone>(8, "Clone");
    return desc;
}

// Returns a new vector on each call, but its pointers refer to the same six descriptions every
// time. The caller does not own them and must not delete them.
std::vector<const lw::CoClassDesc*> DescribeSpotClasses()
{
    // Explicit flags have to include TYPEFLAG_FCANCREATE as well, because TYPEFLAG_FHIDDEN alone
    // would describe a class that clients cannot create.
    constexpr WORD hiddenClass = TYPEFLAG_FCANCREATE | TYPEFLAG_FHIDDEN;
    // Default names the interface a client gets when it asks for none in particular, Implements
    // adds the older versions, and Source marks the interface through which the object sends
    // events out.
    static const lw::CoClassDesc& spots = lw::DescribeClass("Spots", CLSID_Spots)
                                              .Help("Spots Class")
                                              .Default(DescribeISpots())
                                              .Implements(DescribeISpots4())
                                              .Implements(DescribeISpots3())
                                              .Implements(DescribeISpots2())
                                              .Implements(DescribeISpots1())
                                              .Source(DescribeISpotsEvents());
    static const lw::CoClassDesc& spot = lw::DescribeClass("Spot", CLSID_Spot)
                                             .Help("Spot Class")
                                             .Default(DescribeISpot())
                                             .Implements(DescribeISpot3())
                                             .Implements(DescribeISpot2())
                                             .Implements(DescribeISpot1());
    static const lw::CoClassDesc& selected = lw::DescribeClass("SelectedSpots", CLSID_SelectedSpots)
                                                 .Help("SelectedSpots class")
                                                 .Default(DescribeISelectedSpots());
    // Hidden class whose default is the older ISpot2, so clients using this class id see members
    // only up to Name at 19.
    static const lw::CoClassDesc& spot2 =
        lw::DescribeClass("Spot2", CLSID_Spot2, hiddenClass).Help("Spot2 class").Default(DescribeISpot2());
    // Defaults to ISpot3 but also lists the newer ISpot, unlike Spot, where ISpot is the default.
    static const lw::CoClassDesc& spot3 = lw::DescribeClass("Spot3", CLSID_Spot3, hiddenClass)
                                              .Help("Spot3 class")
                                              .Default(DescribeISpot3())
                                              .Implements(DescribeISpot2())
                                              .Implements(DescribeISpot1())
                                              .Implements(DescribeISpot());
    // Lists the same interfaces and event source as Spots; only the name, class id, help text and
    // hidden flag differ. An interface added to one list probably belongs in the other too.
    static const lw::CoClassDesc& spots2 = lw::DescribeClass("Spots2", CLSID_Spots2, hiddenClass)
                                               .Help("Spots2 Class")
                                               .Default(DescribeISpots())
                                               .Implements(DescribeISpots4())
                                               .Implements(DescribeISpots3())
                                               .Implements(DescribeISpots2())
                                               .Implements(DescribeISpots1())
                                               .Source(DescribeISpotsEvents());
    return {&spots, &spot, &selected, &spot2, &spot3, &spots2};
}
