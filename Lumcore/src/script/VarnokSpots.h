/*
 * Declares the binary contract through which spots are reached: class and interface GUIDs,
 * abstract COM interfaces and the links from interface types to their descriptions. The Spot and
 * Spots interfaces form inheritance chains in which a later interface places its methods after
 * those of its base, so a pointer to the newest one also serves callers of the older ones. Slots
 * follow declaration order, so inserting, removing or reordering a method shifts the slots behind
 * it and breaks callers built against the old table. At the end, an interface type is tied to its
 * IID, its exported description function and the definition that returns that description.
 */
#pragma once
// The spots' part of the type library VarnokDataDocuments: the identities of the Spots, Spot and
// SelectedSpots classes, their interfaces in slot order and the spot events. The descriptions are
// in VarnokSpots.cpp; the library lists them with the other classes.

#include "LumcoreExport.h"
#include "Rois.h"
#include "VarnokDataDocuments.h"

#include "com/typedesc.h"

#include <vector>

// An OLE colour: 0x00BBGGRR, or a system colour with the high bit set.
using OLE_COLOR = LONG;

// Class and interface GUIDs are compared by value, so changing a digit makes a different identity
// and existing clients no longer find the class. As inline constexpr variables they can sit in a
// header included by many sources without duplicate definitions.
inline constexpr CLSID CLSID_Spots = {
    0xB119E649, 0xFDD7, 0x4D9F, {0x9C, 0xA8, 0x74, 0x0A, 0xC6, 0xDD, 0x99, 0x99}};
inline constexpr CLSID CLSID_Spots2 = {
    0x98E493FB, 0x874A, 0x4858, {0xBD, 0xD1, 0xA6, 0x41, 0x43, 0xAE, 0x51, 0x41}};
inline constexpr CLSID CLSID_Spot = {
    0xD6C8FB72, 0x9DD4, 0x44F0, {0xA6, 0x34, 0x51, 0xDE, 0x7E, 0x05, 0x6F, 0xC7}};
inline constexpr CLSID CLSID_Spot2 = {
    0xB412358B, 0x29D8, 0x48CF, {0x87, 0x3D, 0xDE, 0x52, 0xFD, 0x68, 0x6E, 0x07}};
inline constexpr CLSID CLSID_Spot3 = {
    0xC4751BA1, 0xDF4C, 0x4F51, {0xA3, 0xC0, 0x58, 0x31, 0x07, 0x9D, 0xF1, 0xA8}};
inline constexpr CLSID CLSID_SelectedSpots = {
    0x492BE846, 0xA7A3, 0x4926, {0x9E, 0x2E, 0x91, 0x98, 0x4A, 0x14, 0x3C, 0xA4}};

// An interface in a chain has an IID of its own, even where it adds nothing, because
// QueryInterface tells interfaces apart by IID alone.
inline constexpr IID IID_ISpots1 = {
    0xE580048D, 0x2661, 0x41DD, {0xA8, 0x7F, 0x08, 0x5E, 0x63, 0xD2, 0x5F, 0xC3}};
inline constexpr IID IID_ISpots2 = {
    0x4C177384, 0x6AB2, 0x4071, {0x8C, 0x73, 0x9C, 0xF0, 0x50, 0x67, 0x7D, 0xB4}};
inline constexpr IID IID_ISpots3 = {
    0xAEC6AF78, 0x8513, 0x44A2, {0x8E, 0x3F, 0xEB, 0x95, 0xD5, 0x05, 0x71, 0x11}};
inline constexpr IID IID_ISpots4 = {
    0x60911DD2, 0xA3C4, 0x4582, {0x86, 0x6A, 0xBE, 0x3F, 0xBF, 0xF8, 0x83, 0xB0}};
inline constexpr IID IID_ISpots5 = {
    0x00DA729A, 0x5834, 0x4A03, {0x8C, 0x9F, 0x76, 0xE6, 0xCD, 0x48, 0x64, 0x87}};
inline constexpr IID IID_ISpots = {
    0xC94D6330, 0x9D6C, 0x49B9, {0x90, 0x70, 0x8A, 0xC0, 0xF5, 0x71, 0x34, 0x06}};
inline constexpr IID DIID__ISpotsEvents = {
    0x2AB1B530, 0xFD15, 0x4EFF, {0x84, 0xBE, 0x4E, 0x2D, 0xCA, 0x01, 0x21, 0x9F}};
inline constexpr IID IID_ISpot1 = {
    0x0DD9318E, 0x6F3F, 0x4BE7, {0x90, 0x4C, 0xC8, 0xEA, 0xCF, 0xFA, 0x19, 0x51}};
inline constexpr IID IID_ISpot2 = {
    0x9702A9CF, 0xCC70, 0x4196, {0x92, 0xD4, 0x67, 0xFC, 0x0B, 0x51, 0xE4, 0x1A}};
inline constexpr IID IID_ISpot3 = {
    0xEA0059DC, 0x7F9A, 0x445A, {0xBC, 0x64, 0xC1, 0x01, 0x8A, 0xFF, 0xA7, 0x19}};
inline constexpr IID IID_ISpot4 = {
    0xDBD547FD, 0x76B4, 0x4A5E, {0xB5, 0x31, 0x08, 0x9D, 0x2D, 0x1F, 0xA6, 0xBB}};
inline constexpr IID IID_ISpot = {
    0x1E16A13D, 0x9311, 0x4AD8, {0xA4, 0x98, 0x68, 0xEC, 0x1C, 0x4C, 0x75, 0x9D}};
inline constexpr IID IID_ISelectedSpots = {
    0xF24E1D0C, 0xF167, 0x475E, {0xB5, 0x57, 0x4C, 0xDE, 0x7E, 0x10, 0xF4, 0xDF}};

// The event numbers of _ISpotsEvents.
enum VkSpotsEventsDispId : int {
    // With no methods declared in _ISpotsEvents, these numbers are what identifies an event when a
    // sink's Invoke is called. Renumbering them would send existing sinks the wrong event.
    vkSpotsChangeEvent = 1,
    vkOnChangeSpotEvent = 2,
    vkOnNewSpotEvent = 3,
    vkOnDeleteSpotEvent = 4,
};

// Spot. ISpot1 slots 7 to 30, ISpot2 31 and 32, ISpot3 33, ISpot4 34 to 37, ISpot 38 to 40.
// Positions are data pixels counted from 1; point arrays are VARIANT arrays (1 To 2, 1 To n).
struct ISpot1 : IDispatch {
    // The first method takes slot 7 because IUnknown fills slots 0 to 2 and IDispatch 3 to 6. The
    // 24 methods here then end at 7 + 24 - 1 = 30.
    STDMETHOD(get_Type)(VkSpot* pVal) = 0;
    STDMETHOD(get_SizeX)(LONG* pVal) = 0;
    STDMETHOD(put_SizeX)(LONG newVal) = 0;
    STDMETHOD(get_SizeY)(LONG* pVal) = 0;
    STDMETHOD(put_SizeY)(LONG newVal) = 0;
    STDMETHOD(get_Angle)(double* pVal) = 0;
    STDMETHOD(put_Angle)(double newVal) = 0;
    STDMETHOD(get_CenterX)(LONG* pVal) = 0;
    STDMETHOD(put_CenterX)(LONG newVal) = 0;
    STDMETHOD(get_CenterY)(LONG* pVal) = 0;
    STDMETHOD(put_CenterY)(LONG newVal) = 0;
    // Under COM's ownership rules the caller clears the VARIANT it receives from the get with
    // VariantClear, while the one passed to the put stays the caller's, so an implementation must
    // copy what it wants to keep.
    STDMETHOD(get_Polygon)(VARIANT* pVal) = 0;
    STDMETHOD(put_Polygon)(VARIANT newVal) = 0;
    STDMETHOD(Resize)(LONG x, LONG y, double Angle) = 0;
    STDMETHOD(Move)(LONG x, LONG y) = 0;
    STDMETHOD(Delete)() = 0;
    STDMETHOD(get_Color)(OLE_COLOR* pVal) = 0;
    STDMETHOD(put_Color)(OLE_COLOR newVal) = 0;
    STDMETHOD(Activate)() = 0;
    STDMETHOD(Rescale)(double Factor) = 0;
    STDMETHOD(Average)(VARIANT* pVal) = 0;
    STDMETHOD(Area)(LONG* pVal) = 0;
    // VARIANT_BOOL is a 16-bit type whose true is -1, not 1, so implementations should write
    // VARIANT_TRUE or VARIANT_FALSE rather than a C++ bool.
    STDMETHOD(get_Bleach)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_Bleach)(VARIANT_BOOL newVal) = 0;
};
struct ISpot2 : ISpot1 {
    // The returned BSTR belongs to the caller, who frees it with SysFreeString. The same holds for
    // the other BSTR results in these interfaces.
    STDMETHOD(get_Name)(BSTR* pVal) = 0;
    STDMETHOD(put_Name)(BSTR newVal) = 0;
};
struct ISpot3 : ISpot2 {
    STDMETHOD(get_Index)(LONG* pVal) = 0;
};
struct ISpot4 : ISpot3 {
    STDMETHOD(get_Points)(VARIANT* pVal) = 0;
    STDMETHOD(put_Points)(VARIANT newVal) = 0;
    STDMETHOD(get_LineWidth)(LONG* pVal) = 0;
    STDMETHOD(put_LineWidth)(LONG newVal) = 0;
};
// Adds the last three slots of the chain, 38 to 40. A further method in any base interface would
// move these as well, which is why additions belong in a new derived interface.
struct ISpot : ISpot4 {
    STDMETHOD(get_ShowLength)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_ShowLength)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(ToString)(BSTR* pVal) = 0;
};

// Spots. ISpots1 slots 7 to 19, ISpots2 none, ISpots3 20 to 27, ISpots4 28 and 29, ISpots5 30 and
// 31, ISpots 32. Result documents are handed out as IDispatch.
struct ISpots1 : IDispatch {
    // The enumerator comes back as IUnknown, and the client asks it for IEnumVARIANT; this is the
    // property that For Each uses in automation languages.
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Item)(VARIANT vIndex, IDispatch** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(get_ActiveSpot)(IDispatch** pVal) = 0;
    STDMETHOD(Copy)() = 0;
    STDMETHOD(get_Results)(IDispatch** pVal) = 0;
    STDMETHOD(SpotArea)(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY) = 0;
    STDMETHOD(get_Enable)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_Enable)(VARIANT_BOOL newVal) = 0;
    // The dimension is the property's index and stands before the value, because automation
    // expects the new value of a property put as the last parameter.
    STDMETHOD(get_DimensionOption)(VkDimension Dimension, VkSpotDimensionOption* pVal) = 0;
    STDMETHOD(put_DimensionOption)(VkDimension Dimension, VkSpotDimensionOption newVal) = 0;
    STDMETHOD(WaitForCompletion)() = 0;
    STDMETHOD(DeleteAllSpots)() = 0;
};
// Adds no slot, so its table equals that of ISpots1 and the next interface goes on at 7 + 13 = 20.
// It must stay in the chain because it has its own IID.
struct ISpots2 : ISpots1 {
};
struct ISpots3 : ISpots2 {
    STDMETHOD(get_CalculateLineProfiles)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_CalculateLineProfiles)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_AverageResults)(IDispatch** pVal) = 0;
    STDMETHOD(get_LineProfileResults)(IDispatch** pVal) = 0;
    STDMETHOD(get_EnableAverage)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_EnableAverage)(VARIANT_BOOL newVal) = 0;
    STDMETHOD(get_EnableProfile)(VARIANT_BOOL* pVal) = 0;
    STDMETHOD(put_EnableProfile)(VARIANT_BOOL newVal) = 0;
};
struct ISpots4 : ISpots3 {
    STDMETHOD(ToString)(BSTR* pVal) = 0;
    STDMETHOD(AddFromString)(BSTR Text, LONG View) = 0;
};
struct ISpots5 : ISpots4 {
    STDMETHOD(get_UniqueColor)(OLE_COLOR* pVal) = 0;
    STDMETHOD(BleachArea)(LONG* CenterX, LONG* CenterY, LONG* SizeX, LONG* SizeY) = 0;
};
struct ISpots : ISpots5 {
    STDMETHOD(Export)(BSTR bstrFileName) = 0;
};
// The dispatch-only spot events, implemented by scripts' sinks.
struct _ISpotsEvents : IDispatch {
};

// SelectedSpots. Slots 7 to 14.
struct ISelectedSpots : IDispatch {
    // These eight methods take slots 7 to 14. The interface derives straight from IDispatch, so
    // changes to the Spots chain do not move them.
    STDMETHOD(get__NewEnum)(IUnknown** pVal) = 0;
    STDMETHOD(get_Item)(VARIANT vIndex, IDispatch** pVal) = 0;
    STDMETHOD(get_Count)(LONG* pVal) = 0;
    STDMETHOD(Delete)() = 0;
    STDMETHOD(Move)(LONG lX, LONG lY) = 0;
    STDMETHOD(Copy)() = 0;
    STDMETHOD(Paste)() = 0;
    STDMETHOD(Clone)() = 0;
};

// Pairs an interface type with its IID. A wrong pair would compile, yet would make typed lookups
// ask for another interface, so both names in a line must match.
QZ_INTERFACE_ID(ISpot1, IID_ISpot1);
QZ_INTERFACE_ID(ISpot2, IID_ISpot2);
QZ_INTERFACE_ID(ISpot3, IID_ISpot3);
QZ_INTERFACE_ID(ISpot4, IID_ISpot4);
QZ_INTERFACE_ID(ISpot, IID_ISpot);
QZ_INTERFACE_ID(ISpots1, IID_ISpots1);
QZ_INTERFACE_ID(ISpots2, IID_ISpots2);
QZ_INTERFACE_ID(ISpots3, IID_ISpots3);
QZ_INTERFACE_ID(ISpots4, IID_ISpots4);
QZ_INTERFACE_ID(ISpots5, IID_ISpots5);
QZ_INTERFACE_ID(ISpots, IID_ISpots);
QZ_INTERFACE_ID(_ISpotsEvents, DIID__ISpotsEvents);
QZ_INTERFACE_ID(ISelectedSpots, IID_ISelectedSpots);

// The descriptions are returned by reference, so the described object has to outlive the call.
LUMCORE_API const lw::InterfaceDesc& DescribeISpot1();
LUMCORE_API const lw::InterfaceDesc& DescribeISpot2();
LUMCORE_API const lw::InterfaceDesc& DescribeISpot3();
LUMCORE_API const lw::InterfaceDesc& DescribeISpot4();
LUMCORE_API const lw::InterfaceDesc& DescribeISpot();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots1();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots2();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots3();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots4();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots5();
LUMCORE_API const lw::InterfaceDesc& DescribeISpots();
LUMCORE_API const lw::InterfaceDesc& DescribeISpotsEvents();
LUMCORE_API const lw::InterfaceDesc& DescribeISelectedSpots();

// The coclasses Spots, Spot, SelectedSpots and the hidden Spot2, Spot3 and Spots2, in the
// library's order.
LUMCORE_API std::vector<const lw::CoClassDesc*> DescribeSpotClasses();

// Writes the function body behind the header that QZ_INTERFACE_DESCRIPTION supplies, returning the
// result of F. The macro is undefined after its last use, so it does not leak into files that
// include this one.
#define QZ_SPOT_DESCRIPTION(I, F)                                                                            \
    QZ_INTERFACE_DESCRIPTION(I)                                                                              \
    {                                                                                                        \
        return F();                                                                                          \
    }
QZ_SPOT_DESCRIPTION(ISpot1, DescribeISpot1)
QZ_SPOT_DESCRIPTION(ISpot2, DescribeISpot2)
QZ_SPOT_DESCRIPTION(ISpot3, DescribeISpot3)
QZ_SPOT_DESCRIPTION(ISpot4, DescribeISpot4)
QZ_SPOT_DESCRIPTION(ISpot, DescribeISpot)
QZ_SPOT_DESCRIPTION(ISpots1, DescribeISpots1)
QZ_SPOT_DESCRIPTION(ISpots2, DescribeISpots2)
QZ_SPOT_DESCRIPTION(ISpots3, DescribeISpots3)
QZ_SPOT_DESCRIPTION(ISpots4, DescribeISpots4)
QZ_SPOT_DESCRIPTION(ISpots5, DescribeISpots5)
QZ_SPOT_DESCRIPTION(ISpots, DescribeISpots)
QZ_SPOT_DESCRIPTION(_ISpotsEvents, DescribeISpotsEvents)
QZ_SPOT_DESCRIPTION(ISelectedSpots, DescribeISelectedSpots)
#undef QZ_SPOT_DESCRIPTION
