/*
 * Declares the binary contract between scripts and the annotation objects: identities, abstract
 * interfaces and the functions that describe them. The interfaces form two inheritance chains, one
 * for a single annotation and one for the collection, in which a later interface appends its
 * members after those of its base. A caller bound to an early interface therefore finds its
 * members in the same slots of an object that implements the last one. The collection hands out
 * annotations as IDispatch pointers, from Item, New and the active annotation. At the end, every
 * interface type is joined to its identity and to its description function.
 */
#pragma once
// The annotations' part of the type library VarnokDataDocuments: the identities of the Annotation
// and Annotations classes, their interfaces in slot order. The descriptions are in
// VarnokAnnotations.cpp; the library lists them with the other classes.

#include "LumcoreExport.h"
#include "VarnokSpots.h"

#include "com/typedesc.h"

#include <vector>

// Compiled clients carry these identities in their own binaries, so a changed digit cuts them off.
// Being inline constexpr, the constants can be included by many sources and are ready before
// dynamic initialisation starts.
inline constexpr CLSID CLSID_Annotation = {
    0x78188BC7, 0x426B, 0x47E9, {0xAA, 0xA4, 0x36, 0xBC, 0x51, 0x91, 0x52, 0xDA}};
inline constexpr CLSID CLSID_Annotations = {
    0x6514D4EE, 0x3ADB, 0x4C58, {0x9C, 0x37, 0xD3, 0x18, 0xF5, 0xB9, 0x8C, 0x16}};
inline constexpr CLSID CLSID_EventAnnotation = {
    0x20733CAA, 0x8680, 0x45E5, {0xBB, 0x85, 0xBE, 0x99, 0xCE, 0x79, 0x1B, 0x96}};
inline constexpr IID IID_IEventAnnotation = {
    0xCFAB4E97, 0x5973, 0x4E32, {0x92, 0x65, 0x14, 0xD0, 0xE0, 0xA6, 0x5C, 0x6E}};
inline constexpr IID IID_IAnnotations1 = {
    0x82640B59, 0x5088, 0x47F5, {0xA6, 0x02, 0x3F, 0x77, 0xB2, 0x9B, 0xB6, 0xBC}};
inline constexpr IID IID_IAnnotations2 = {
    0x356D480F, 0x1885, 0x4A59, {0x9D, 0xE9, 0xB5, 0x22, 0xA9, 0xBE, 0x7F, 0x36}};
inline constexpr IID IID_IAnnotations3 = {
    0x3527EB11, 0x1DC3, 0x4029, {0x94, 0x9C, 0x84, 0x7B, 0x15, 0x30, 0xC8, 0x0A}};
inline constexpr IID IID_IAnnotations = {
    0x76934C72, 0x8E1D, 0x4D6E, {0x99, 0xA6, 0x43, 0x23, 0xCF, 0x4A, 0xA4, 0x45}};
inline constexpr IID IID_IAnnotation1 = {
    0x905A4013, 0x728C, 0x4C6C, {0x86, 0x9F, 0x58, 0x35, 0x9C, 0x89, 0xE0, 0xCC}};
inline constexpr IID IID_IAnnotation = {
    0x7B2A0F54, 0xBB2D, 0x419E, {0x89, 0xCC, 0x3A, 0x4A, 0x8D, 0xCF, 0x15, 0xA8}};

// The same names and numbers are written out again for scripts in the enumeration list of
// VarnokDataDocuments.cpp; the two have to change together. The int base fixes the size in which
// the value crosses the interface.
enum VkAnnotationType : int {
    vkEventAnnotation = 0,
    vkCustomAnnotation = 1,
    vkBaseTracker = 2,
    vkBaseAnnotation = 3,
    vkSpotAnnotation = 4,
};

// Annotation. IAnnotation1 slots 7 to 26, IAnnotation 27. Positions and sizes are the tracker's.
struct IAnnotation1 : IDispatch {
    // IUnknown takes slots 0 to 2 and IDispatch 3 to 6, so this member lands in slot 7. Inserting
    // or moving a line shifts the slots after it and breaks callers compiled against them.
    STDMETHOD(get_Type)(VkAnnotationType* pVal) = 0;
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
    STDMETHOD(get_Top)(LONG* pVal) = 0;
    STDMETHOD(put_Top)(LONG newVal) = 0;
    STDMETHOD(get_Left)(LONG* pVal) = 0;
    STDMETHOD(put_Left)(LONG newVal) = 0;
    STDMETHOD(get_Width)(LONG* pVal) = 0;
    STDMETHOD(put_Width)(LONG newVal) = 0;
    STDMETHOD(get_Height)(LONG* pVal) = 0;
    STDMETHOD(put_Height)(LONG newVal) = 0;
    STDMETHOD(get_Text)(BSTR* pVal) = 0;
    STDMETHOD(put_Text)(BSTR newVal) = 0;
    STDMETHOD(Move)(LONG x, LONG y) = 0;
    STDMETHOD(Delete)() = 0;
    STDMETHOD(get_Color)(OLE_COLOR* pVal) = 0;
    STDMETHOD(put_Color)(OLE_COLOR newVal) = 0;
    STDMETHOD(get_BackgroundColor)(OLE_COLOR* pVal) = 0;
    STDMETHOD(put_BackgroundColor)(OLE_COLOR newVal) = 0;
    STDMETHOD(Activate)() = 0;
};
struct IAnnotation : IAnnotation1 {
    STDMETHOD(get_Object)(IDispatch** pVal) = 0;
};

// EventAnnotation: the members of IAnnotation, then AbsoluteDateTime (slots 28 and 29).
struct IEventAnnotation : IAnnotation {
    // An automation date counts days, with the time of day as the fraction: 2.25 is six in the
    // morning of day 2.
    STDMETHOD(get_AbsoluteDateTime)(DATE* pVal) = 0;
    STDMETHOD(put_AbsoluteDateTime)(DATE newVal) = 0;
};

// Annotations. IAnnotations1 slots 7 to 11, IAnnotations2 12 to 14 (hidden), IAnnotations3 15 and
// 16, IAnnotations 17.
struct IAnnotations1 : IDispatch {
    // The index is a VARIANT, so the method receives whatever type the script passes and has to
    // sort it out itself.
    STDMETHOD(get_Item)(VARIANT index, IDispatch** pVal) = 0;
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(New)(VkAnnotationType Type, LONG x, LONG y, IDispatch** pVal) = 0;
    STDMETHOD(get__ActiveAnnotation)(IDispatch** pVal) = 0;
};
struct IAnnotations2 : IAnnotations1 {
    STDMETHOD(Add)(IDispatch* Annotation) = 0;
    STDMETHOD(Remove)(IDispatch* Annotation) = 0;
    STDMETHOD(put__ActiveAnnotation)(IDispatch* newVal) = 0;
};
struct IAnnotations3 : IAnnotations2 {
    STDMETHOD(put_ActiveAnnotation)(IDispatch* newVal) = 0;
    STDMETHOD(get_ActiveAnnotation)(IDispatch** pVal) = 0;
};
struct IAnnotations : IAnnotations3 {
    STDMETHOD(Copy)() = 0;
};

// A new interface needs an entry here besides its IID constant, and one in the description list at
// the end of the header.
QZ_INTERFACE_ID(IAnnotation1, IID_IAnnotation1);
QZ_INTERFACE_ID(IAnnotation, IID_IAnnotation);
QZ_INTERFACE_ID(IEventAnnotation, IID_IEventAnnotation);
QZ_INTERFACE_ID(IAnnotations1, IID_IAnnotations1);
QZ_INTERFACE_ID(IAnnotations2, IID_IAnnotations2);
QZ_INTERFACE_ID(IAnnotations3, IID_IAnnotations3);
QZ_INTERFACE_ID(IAnnotations, IID_IAnnotations);

// The functions return references to descriptions that are built once, so callers do not free
// them.
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotation1();
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotation();
LUMCORE_API const lw::InterfaceDesc& DescribeIEventAnnotation();
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotations1();
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotations2();
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotations3();
LUMCORE_API const lw::InterfaceDesc& DescribeIAnnotations();
// The interfaces and the coclasses Annotation, Annotations and EventAnnotation, in the library's order.
LUMCORE_API std::vector<const lw::InterfaceDesc*> DescribeAnnotationInterfaces();
LUMCORE_API std::vector<const lw::CoClassDesc*> DescribeAnnotationClasses();

// QZ_INTERFACE_DESCRIPTION supplies the head of a function for the interface type and the braces
// its body, which forwards to F. Asking by type and calling the function by name thus lead to the
// same description object.
#define QZ_ANNOTATION_DESCRIPTION(I, F)                                                                      \
    QZ_INTERFACE_DESCRIPTION(I)                                                                              \
    {                                                                                                        \
        return F();                                                                                          \
    }
// The macro is undefined after the last entry, so sources that include the header do not see it.
QZ_ANNOTATION_DESCRIPTION(IAnnotation1, DescribeIAnnotation1)
QZ_ANNOTATION_DESCRIPTION(IAnnotation, DescribeIAnnotation)
QZ_ANNOTATION_DESCRIPTION(IEventAnnotation, DescribeIEventAnnotation)
QZ_ANNOTATION_DESCRIPTION(IAnnotations1, DescribeIAnnotations1)
QZ_ANNOTATION_DESCRIPTION(IAnnotations2, DescribeIAnnotations2)
QZ_ANNOTATION_DESCRIPTION(IAnnotations3, DescribeIAnnotations3)
QZ_ANNOTATION_DESCRIPTION(IAnnotations, DescribeIAnnotations)
#undef QZ_ANNOTATION_DESCRIPTION
