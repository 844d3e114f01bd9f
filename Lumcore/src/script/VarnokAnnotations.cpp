// The descriptions of the annotations' interfaces and classes.

#include "VarnokAnnotations.h"

// The members stand in the slot order of the struct, get_Type at slot 7 to Activate at slot 26.
// The number in each entry is the DISPID a late-bound script calls by, so it is independent of the
// slot: a property's get and put take two slots but share one DISPID. The numbers 3, 6 and 10 are
// not used. The static reference is set up by the first call, and later calls return the same
// description.
const lw::InterfaceDesc& DescribeIAnnotation1()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IAnnotation1>("IAnnotation1")
                                               .Help("IAnnotation1 Interface")
                                               .Get<&IAnnotation1::get_Type>(1, "Type")
                                               .Get<&IAnnotation1::get_Name>(2, "Name")
                                               .Put<&IAnnotation1::put_Name>(2, "Name")
                                               .Get<&IAnnotation1::get_Top>(4, "Top")
                                               .Put<&IAnnotation1::put_Top>(4, "Top")
                                               .Get<&IAnnotation1::get_Left>(5, "Left")
                                               .Put<&IAnnotation1::put_Left>(5, "Left")
                                               .Get<&IAnnotation1::get_Width>(7, "Width")
                                               .Put<&IAnnotation1::put_Width>(7, "Width")
                                               .Get<&IAnnotation1::get_Height>(8, "Height")
                                               .Put<&IAnnotation1::put_Height>(8, "Height")
                                               .Get<&IAnnotation1::get_Text>(9, "Text")
                                               .Put<&IAnnotation1::put_Text>(9, "Text")
                                               .Method<&IAnnotation1::Move>(11, "Move", {"x", "y"})
                                               .Method<&IAnnotation1::Delete>(12, "Delete")
                                               .Get<&IAnnotation1::get_Color>(13, "Color")
                                               .Put<&IAnnotation1::put_Color>(13, "Color")
                                               .Get<&IAnnotation1::get_BackgroundColor>(14, "BackgroundColor")
                                               .Put<&IAnnotation1::put_BackgroundColor>(14, "BackgroundColor")
                                               .Method<&IAnnotation1::Activate>(15, "Activate");
    return desc;
}

// Naming IAnnotation1 as the base carries its members over, so only Object is listed. Its DISPID
// 100 stays clear of the base's 1 to 15.
const lw::InterfaceDesc& DescribeIAnnotation()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IAnnotation, IAnnotation1>("IAnnotation")
                                               .Help("IAnnotation Interface")
                                               .Get<&IAnnotation::get_Object>(100, "Object");
    return desc;
}

// VT_DATE has to be named for both directions: DATE is a typedef of double, so the C++ signature
// alone cannot tell a date from a plain number. DISPID 16 follows Activate's 15, while Object of
// the interface between them has 100.
const lw::InterfaceDesc& DescribeIEventAnnotation()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IEventAnnotation, IAnnotation>("IEventAnnotation")
            .Help("IEventAnnotation Interface")
            .Get<&IEventAnnotation::get_AbsoluteDateTime>(16, "AbsoluteDateTime", {}, VT_DATE)
            .Put<&IEventAnnotation::put_AbsoluteDateTime>(16, "AbsoluteDateTime",
                                                          {lw::Param("newVal", VT_DATE)});
    return desc;
}

// DISPID_VALUE makes Item the default member, so a script can write annotations(1) for
// annotations.Item(1). DISPID_NEWENUM is the number For Each asks for; the member is restricted
// and hidden because scripts reach it through the loop and not by name.
const lw::InterfaceDesc& DescribeIAnnotations1()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IAnnotations1>("IAnnotations1", lw::kDualHidden)
            .Help("IAnnotations1 Interface")
            .Get<&IAnnotations1::get_Item>(DISPID_VALUE, "Item", {"index"})
            .Get<&IAnnotations1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY,
                                               FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN)
            .Get<&IAnnotations1::get_Count>(1, "Count")
            .Method<&IAnnotations1::New>(2, "New", {"Type", "x", "y"})
            .Get<&IAnnotations1::get__ActiveAnnotation>(3, "_ActiveAnnotation", {}, VT_EMPTY,
                                                        FUNCFLAG_FHIDDEN);
    return desc;
}

// Add, Remove and the setter of _ActiveAnnotation are hidden from object browsers but remain
// callable. The setter has DISPID 102, not the 3 under which IAnnotations1 describes the getter of
// that name.
const lw::InterfaceDesc& DescribeIAnnotations2()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IAnnotations2, IAnnotations1>("IAnnotations2", lw::kDualHidden)
            .Help("IAnnotations2 Interface")
            .Method<&IAnnotations2::Add>(100, "Add", {"Annotation"}, VT_EMPTY, FUNCFLAG_FHIDDEN)
            .Method<&IAnnotations2::Remove>(101, "Remove", {"Annotation"}, VT_EMPTY, FUNCFLAG_FHIDDEN)
            .Put<&IAnnotations2::put__ActiveAnnotation>(102, "_ActiveAnnotation", {}, FUNCFLAG_FHIDDEN);
    return desc;
}

// The put comes before the get because that is their order in the struct, slots 15 and 16. Both
// carry DISPID 110, which makes them one readable and writable property.
const lw::InterfaceDesc& DescribeIAnnotations3()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IAnnotations3, IAnnotations2>("IAnnotations3", lw::kDualHidden)
            .Help("IAnnotations3 Interface")
            .Put<&IAnnotations3::put_ActiveAnnotation>(110, "ActiveAnnotation")
            .Get<&IAnnotations3::get_ActiveAnnotation>(110, "ActiveAnnotation");
    return desc;
}

// The visible end of the chain: the three numbered interfaces below it are described as
// kDualHidden, and their members reach scripts through this one.
const lw::InterfaceDesc& DescribeIAnnotations()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IAnnotations, IAnnotations3>("IAnnotations")
                                               .Help("IAnnotations Interface")
                                               .Method<&IAnnotations::Copy>(111, "Copy");
    return desc;
}

// Each base stands before the interfaces derived from it. The vector is new on each call, but its
// pointers lead to the static descriptions and stay valid after it is gone.
std::vector<const lw::InterfaceDesc*> DescribeAnnotationInterfaces()
{
    return {&DescribeIAnnotation1(),  &DescribeIAnnotation(),   &DescribeIEventAnnotation(),
            &DescribeIAnnotations1(), &DescribeIAnnotations2(), &DescribeIAnnotations3(),
            &DescribeIAnnotations()};
}

// Annotations also names IAnnotations2, an earlier interface of its default's own chain, as
// implemented. The class descriptions are set up once, and a later call returns the same three
// pointers in a new vector.
std::vector<const lw::CoClassDesc*> DescribeAnnotationClasses()
{
    static const lw::CoClassDesc& annotation = lw::DescribeClass("Annotation", CLSID_Annotation)
                                                   .Help("Annotation Class")
                                                   .Default(DescribeIAnnotation());
    static const lw::CoClassDesc& annotations = lw::DescribeClass("Annotations", CLSID_Annotations)
                                                    .Help("Annotations Class")
                                                    .Default(DescribeIAnnotations())
                                                    .Implements(DescribeIAnnotations2());
    static const lw::CoClassDesc& event = lw::DescribeClass("EventAnnotation", CLSID_EventAnnotation)
                                              .Help("EventAnnotation Class")
                                              .Default(DescribeIEventAnnotation());
    return {&annotation, &annotations, &event};
}
