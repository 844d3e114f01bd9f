/*
 * Declares the COM side of the scripting objects: fixed identifiers, dual interfaces built on
 * IDispatch, and the hooks that link each interface to its identifier and its description. A
 * caller reaches a member either directly through the vtable or by DISPID through IDispatch, and
 * the descriptions supply the names and numbers for the second way. Newer interfaces derive from
 * older ones, so a pointer to the newer serves where the older is expected. The order matters: the
 * description functions have to be declared before the hooks that call them.
 */
#pragma once
// The type library of the main program: the identities and interfaces (in slot order) of the
// Application, MainWindow, Windows and ToolBars objects. The descriptions (names, DISPIDs, optional
// arguments) are in QzK7Objects.cpp; the library registers itself while the program runs.

#include "com/typedesc.h"

// {E2F420E0-773A-47D8-B98A-7C9AB7A76633}
inline constexpr GUID LIBID_QzK7 = {
    0xE2F420E0, 0x773A, 0x47D8, {0xB9, 0x8A, 0x7C, 0x9A, 0xB7, 0xA7, 0x66, 0x33}};

// inline constexpr gives the program one copy of each identifier however many files include this
// header. The value is fixed at compile time, so the library object in QzK7Objects.cpp can use it
// during static initialisation.
inline constexpr CLSID CLSID_Application = {
    0x50365DE1, 0x1351, 0x4490, {0xA8, 0x82, 0x10, 0x69, 0x99, 0xDC, 0x30, 0x67}};
inline constexpr GUID APPID_QzK7 = {
    0xFF4BE7DA, 0x49ED, 0x40CA, {0x8B, 0x5C, 0xB5, 0x7C, 0xE6, 0x12, 0x15, 0xB9}};
inline constexpr CLSID CLSID_DarkRoomMode = {
    0x0D8122A2, 0x9D69, 0x4688, {0x99, 0xE3, 0x20, 0x16, 0xA0, 0x99, 0x40, 0x11}};
inline constexpr CLSID CLSID_OutsideObject = {
    0xCD93D2C3, 0x94B8, 0x4E36, {0xAD, 0x32, 0xAE, 0x15, 0xEC, 0xA5, 0x33, 0x14}};
inline constexpr CLSID CLSID_MainWindow = {
    0x27C58CEC, 0x7379, 0x491B, {0x8A, 0x07, 0x66, 0x7B, 0xA0, 0xF8, 0x15, 0xC9}};
inline constexpr CLSID CLSID_Windows = {
    0xBAA6BF45, 0xBC81, 0x4E93, {0xA3, 0x53, 0x7F, 0x56, 0x16, 0x92, 0xEB, 0x23}};
inline constexpr CLSID CLSID_ToolBars = {
    0x1BDE2189, 0x80F3, 0x4373, {0x8D, 0x94, 0x31, 0x9B, 0x0A, 0xB7, 0x8C, 0xF2}};

// Each Application interface has an identifier of its own, because a compiled client holds on to
// one IID together with the vtable layout that belongs to it.
inline constexpr IID IID_IApplication1 = {
    0x40E619F0, 0x9948, 0x4C64, {0xAF, 0xFD, 0x33, 0x59, 0xDF, 0x1F, 0xF5, 0xEF}};
inline constexpr IID IID_IApplication2 = {
    0xDC66E6AB, 0xA440, 0x4A74, {0x82, 0x17, 0x9C, 0xB4, 0x54, 0xC6, 0xE3, 0xAB}};
inline constexpr IID IID_IApplication3 = {
    0xA2298710, 0x041F, 0x49B1, {0xA1, 0x1A, 0xC3, 0x1A, 0x75, 0x55, 0xE5, 0xF9}};
inline constexpr IID IID_IApplication = {
    0x3005F621, 0x7AE4, 0x4F7D, {0xAA, 0xC0, 0xF0, 0x29, 0xE3, 0x5A, 0x3E, 0x24}};
inline constexpr IID IID_IDarkRoomMode = {
    0xF9FDE175, 0x28BB, 0x422E, {0x8F, 0x63, 0x1A, 0xAE, 0x56, 0xBA, 0x78, 0xA0}};
inline constexpr IID IID_IMainWindow = {
    0x662D8785, 0xEE73, 0x40CF, {0xB7, 0x94, 0x7E, 0xE5, 0xBD, 0x9F, 0x6A, 0xE8}};
inline constexpr IID IID_IWindows1 = {
    0x52802A19, 0x1B0A, 0x4BAD, {0xBD, 0x0B, 0x35, 0x3C, 0x75, 0xDE, 0x0D, 0x04}};
inline constexpr IID IID_IWindows = {
    0x5E04949B, 0xD58C, 0x4FB2, {0xB6, 0x40, 0x4D, 0xB2, 0x4E, 0x97, 0x97, 0x15}};
// The earlier version's identifier is the description's only; the object does not answer it.
inline constexpr IID IID_IToolBars1 = {
    0x3ACDD48E, 0x4A78, 0x40F8, {0x80, 0xE5, 0x9A, 0x51, 0xB7, 0xCA, 0xF1, 0xBC}};
inline constexpr IID IID_IToolBars = {
    0xD3985A35, 0x1DF9, 0x41FA, {0xB1, 0x63, 0x25, 0x10, 0x34, 0x17, 0xA8, 0xA1}};

// MainWindow: members 0 to 14.
// The dark-room mode of the main frame: on/off, brightness and the scripts' bright rectangles
// (screen positions in points).
struct IDarkRoomMode : IDispatch {
    // VARIANT_BOOL is 16 bits wide and VARIANT_TRUE is -1, so C++ code should pass VARIANT_TRUE
    // and VARIANT_FALSE here and not 1 or a bool.
    STDMETHOD(get_Enable)(VARIANT_BOOL* enable) = 0;
    STDMETHOD(put_Enable)(VARIANT_BOOL enable) = 0;
    STDMETHOD(get_Brightness)(LONG* brightness) = 0;
    STDMETHOD(put_Brightness)(LONG brightness) = 0;
    STDMETHOD(AddBrightRect)(double left, double top, double right, double bottom, LONG* index) = 0;
    STDMETHOD(RemoveBrightRect)(LONG index) = 0;
    STDMETHOD(SetBrightRect)(LONG index, double left, double top, double right, double bottom) = 0;
    STDMETHOD(GetBrightRect)(LONG index, double* left, double* top, double* right, double* bottom) = 0;
};

// IDispatch fills the first seven vtable slots, so member 0, get_Top, is slot 7 and member 14,
// Move, is slot 21. Inserting or reordering a line shifts the members after it and breaks clients
// compiled against the old layout.
struct IMainWindow : IDispatch {
    STDMETHOD(get_Top)(double* top) = 0;
    STDMETHOD(put_Top)(double top) = 0;
    STDMETHOD(get_Left)(double* left) = 0;
    STDMETHOD(put_Left)(double left) = 0;
    STDMETHOD(get_Width)(double* width) = 0;
    STDMETHOD(put_Width)(double width) = 0;
    STDMETHOD(get_Height)(double* height) = 0;
    STDMETHOD(put_Height)(double height) = 0;
    STDMETHOD(get_WindowState)(LONG* state) = 0;
    STDMETHOD(put_WindowState)(LONG state) = 0;
    // By COM convention the caller owns the BSTR it gets back and frees it with SysFreeString.
    STDMETHOD(get_Caption)(BSTR* caption) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    STDMETHOD(Update)() = 0;
    STDMETHOD(Move)(double left, double top) = 0;
};

// Windows: members 0 to 7, then 8 to 11.
struct IWindows1 : IDispatch {
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
    // The index is a VARIANT, so the implementation learns only at run time what kind of key it
    // was given. The object answered carries a reference that the caller releases.
    STDMETHOD(get_Item)(VARIANT index, IDispatch** window) = 0;
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_ActiveWindow)(IDispatch** window) = 0;
    STDMETHOD(get_Height)(double* height) = 0;
    STDMETHOD(get_Width)(double* width) = 0;
    STDMETHOD(get_FreezeLayout)(VARIANT_BOOL* frozen) = 0;
    STDMETHOD(put_FreezeLayout)(VARIANT_BOOL frozen) = 0;
};
// The eight inherited members keep their slots and Next follows as member 8, which is vtable slot
// 15.
struct IWindows : IWindows1 {
    STDMETHOD(Next)() = 0;
    STDMETHOD(Previous)() = 0;
    STDMETHOD(get_Top)(double* top) = 0;
    STDMETHOD(get_Left)(double* left) = 0;
};

// ToolBars: members 0 to 4, then 5 to 10.
struct IToolBars1 : IDispatch {
    STDMETHOD(get__NewEnum)(IUnknown** enumerator) = 0;
    STDMETHOD(get_Item)(VARIANT index, IDispatch** bar) = 0;
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_FreezeLayout)(VARIANT_BOOL* frozen) = 0;
    STDMETHOD(put_FreezeLayout)(VARIANT_BOOL frozen) = 0;
};
struct IToolBars : IToolBars1 {
    // The names come back in a VARIANT, which the caller clears with VariantClear when done.
    STDMETHOD(get_ToolBarStates)(VARIANT* names) = 0;
    STDMETHOD(get_ToolBarState)(BSTR* name) = 0;
    STDMETHOD(put_ToolBarState)(BSTR name) = 0;
    STDMETHOD(DeleteToolBarState)(BSTR name) = 0;
    STDMETHOD(get_HideAll)(VARIANT_BOOL* hidden) = 0;
    STDMETHOD(put_HideAll)(VARIANT_BOOL hidden) = 0;
};

// Application: members 0 to 15, 16 to 20, 21 to 25, 26 to 29.
struct IApplication1 : IDispatch {
    STDMETHOD(get_Application)(IDispatch** application) = 0;
    STDMETHOD(get_Parent)(IDispatch** parent) = 0;
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(get_VbaVersion)(BSTR* version) = 0;
    STDMETHOD(get_VbaHost)(IDispatch** host) = 0;
    STDMETHOD(Run)(BSTR name) = 0;
    STDMETHOD(get_MacroBarVisible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_MacroBarVisible)(VARIANT_BOOL visible) = 0;
    STDMETHOD(GetAcquireSetting)(LONG setting, LONG what, BSTR* value) = 0;
    STDMETHOD(get_ProfileName)(BSTR* name) = 0;
    STDMETHOD(get_AcquireBarState)(LONG* state) = 0;
    STDMETHOD(get_Modules)(IDispatch** modules) = 0;
    STDMETHOD(get_DataDocuments)(IDispatch** documents) = 0;
    STDMETHOD(get_VbaProject)(IDispatch** project) = 0;
    STDMETHOD(get_Recorder)(IUnknown** recorder) = 0;
    // One C++ setter serves both the Put and the PutRef entry of the description. The pointer
    // passed in stays the caller's, so an implementation that keeps it has to add its own
    // reference.
    STDMETHOD(put_Recorder)(IUnknown* recorder) = 0;
};
struct IApplication2 : IApplication1 {
    STDMETHOD(get_Acquisition)(IDispatch** object) = 0;
    STDMETHOD(put_Acquisition)(IDispatch* object) = 0;
    // A C++ caller has to pass data itself; its default of 0 is given only in the description.
    STDMETHOD(Help)(LONG command, LONG data) = 0;
    STDMETHOD(get_Acquisition2)(IDispatch** object) = 0;
    STDMETHOD(put_Acquisition2)(IDispatch* object) = 0;
};
struct IApplication3 : IApplication2 {
    STDMETHOD(get_Windows)(IDispatch** windows) = 0;
    STDMETHOD(get_ToolBars)(IDispatch** bars) = 0;
    // Typed as IMainWindow, unlike the two getters before it, so a C++ caller can use the members
    // without a QueryInterface.
    STDMETHOD(get_MainWindow)(IMainWindow** window) = 0;
    STDMETHOD(PointsToPixels)(double points, VARIANT_BOOL horizontal, double* pixels) = 0;
    STDMETHOD(PixelsToPoints)(double pixels, VARIANT_BOOL horizontal, double* points) = 0;
};
// Members 26 to 29 take vtable slots 33 to 36. Adding to one of the interfaces below instead would
// push these four out of place.
struct IApplication : IApplication3 {
    STDMETHOD(get_OutsideObject)(IDispatch** object) = 0;
    STDMETHOD(get_StartupProfile)(BSTR* path) = 0;
    STDMETHOD(SaveStartupProfileAs)(BSTR path) = 0;
    STDMETHOD(get_DarkRoomMode)(IDispatch** mode) = 0;
};

// Each line pairs an interface with its own IID. A wrong pairing would still compile, since the
// identifiers all have the same type.
QZ_INTERFACE_ID(IDarkRoomMode, IID_IDarkRoomMode);
QZ_INTERFACE_ID(IMainWindow, IID_IMainWindow);
QZ_INTERFACE_ID(IWindows1, IID_IWindows1);
QZ_INTERFACE_ID(IWindows, IID_IWindows);
QZ_INTERFACE_ID(IToolBars1, IID_IToolBars1);
QZ_INTERFACE_ID(IToolBars, IID_IToolBars);
QZ_INTERFACE_ID(IApplication1, IID_IApplication1);
QZ_INTERFACE_ID(IApplication2, IID_IApplication2);
QZ_INTERFACE_ID(IApplication3, IID_IApplication3);
QZ_INTERFACE_ID(IApplication, IID_IApplication);

const lw::InterfaceDesc& DescribeIDarkRoomMode();
const lw::InterfaceDesc& DescribeIMainWindow();
const lw::InterfaceDesc& DescribeIWindows1();
const lw::InterfaceDesc& DescribeIWindows();
const lw::InterfaceDesc& DescribeIToolBars1();
const lw::InterfaceDesc& DescribeIToolBars();
const lw::InterfaceDesc& DescribeIApplication1();
const lw::InterfaceDesc& DescribeIApplication2();
const lw::InterfaceDesc& DescribeIApplication3();
const lw::InterfaceDesc& DescribeIApplication();
// The whole library, registered with the automation layer while the program runs.
const lw::TypeLibDesc& QzK7Library();

// The macro opens a function whose body is the braces that follow. It only forwards, so the tables
// themselves stay in QzK7Objects.cpp and code that includes this header needs no more than the
// declarations above.
QZ_INTERFACE_DESCRIPTION(IDarkRoomMode)
{
    return DescribeIDarkRoomMode();
}
QZ_INTERFACE_DESCRIPTION(IMainWindow)
{
    return DescribeIMainWindow();
}
QZ_INTERFACE_DESCRIPTION(IWindows1)
{
    return DescribeIWindows1();
}
QZ_INTERFACE_DESCRIPTION(IWindows)
{
    return DescribeIWindows();
}
QZ_INTERFACE_DESCRIPTION(IToolBars1)
{
    return DescribeIToolBars1();
}
QZ_INTERFACE_DESCRIPTION(IToolBars)
{
    return DescribeIToolBars();
}
// Each version forwards to its own table: the one for IApplication1 ends at Recorder and does not
// promise members that its vtable lacks.
QZ_INTERFACE_DESCRIPTION(IApplication1)
{
    return DescribeIApplication1();
}
QZ_INTERFACE_DESCRIPTION(IApplication2)
{
    return DescribeIApplication2();
}
QZ_INTERFACE_DESCRIPTION(IApplication3)
{
    return DescribeIApplication3();
}
QZ_INTERFACE_DESCRIPTION(IApplication)
{
    return DescribeIApplication();
}
