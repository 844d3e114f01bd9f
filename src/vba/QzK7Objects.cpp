// The type library of the main program as type descriptions, registered while the program runs.

#include "QzK7Objects.h"

namespace
{

using lw::Param;

// Meant for _NewEnum in the two collections: restricted keeps macro code from calling it by name,
// hidden keeps it out of object browsers, and For Each still reaches it through its DISPID.
constexpr WORD kRestrictedHidden = FUNCFLAG_FRESTRICTED | FUNCFLAG_FHIDDEN;

} // namespace

// Enable and Brightness each use one DISPID for reading and writing; the kind of call tells the
// two apart. VARIANT_BOOL is a typedef of short, so the C++ signature cannot show that Enable is a
// Boolean, and VT_BOOL says so on the getter and on the setter's parameter. Brightness is a plain
// LONG and needs no such note.
const lw::InterfaceDesc& DescribeIDarkRoomMode()
{
    // AddBrightRect lists four names for five C++ parameters: the last one, the index pointer,
    // carries the result. GetBrightRect hands back four values at once, so each of its pointers is
    // named and marked Out.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IDarkRoomMode>("IDarkRoomMode")
            .Help("IDarkRoomMode Interface")
            .Get<&IDarkRoomMode::get_Enable>(1, "Enable", {}, VT_BOOL)
            .Put<&IDarkRoomMode::put_Enable>(1, "Enable", {Param("v", VT_BOOL)})
            .Get<&IDarkRoomMode::get_Brightness>(2, "Brightness")
            .Put<&IDarkRoomMode::put_Brightness>(2, "Brightness")
            .Method<&IDarkRoomMode::AddBrightRect>(3, "AddBrightRect", {"Left", "Top", "Right", "Bottom"})
            .Method<&IDarkRoomMode::RemoveBrightRect>(4, "RemoveBrightRect", {"Index"})
            .Method<&IDarkRoomMode::SetBrightRect>(5, "SetBrightRect",
                                                   {"Index", "Left", "Top", "Right", "Bottom"})
            .Method<&IDarkRoomMode::GetBrightRect>(6, "GetBrightRect",
                                                   {"Index", Param("Left").Out(), Param("Top").Out(),
                                                    Param("Right").Out(), Param("Bottom").Out()});
    return desc;
}

// The position, the size and WindowState have a getter and a setter under one number, while
// Caption has a getter only, so a script cannot assign it.
const lw::InterfaceDesc& DescribeIMainWindow()
{
    // The static reference is bound on the first call and later calls answer the same description,
    // so the library, the MainWindow class entry and the interface's own hook can ask for it in
    // any order.
    static const lw::InterfaceDesc& desc =
        lw::Describe<IMainWindow>("IMainWindow")
            .Help("IMainWindow Interface")
            .Get<&IMainWindow::get_Top>(1, "Top")
            .Put<&IMainWindow::put_Top>(1, "Top")
            .Get<&IMainWindow::get_Left>(2, "Left")
            .Put<&IMainWindow::put_Left>(2, "Left")
            .Get<&IMainWindow::get_Width>(3, "Width")
            .Put<&IMainWindow::put_Width>(3, "Width")
            .Get<&IMainWindow::get_Height>(4, "Height")
            .Put<&IMainWindow::put_Height>(4, "Height")
            .Get<&IMainWindow::get_WindowState>(5, "WindowState")
            .Put<&IMainWindow::put_WindowState>(5, "WindowState")
            .Get<&IMainWindow::get_Caption>(6, "Caption")
            .Get<&IMainWindow::get_Visible>(7, "Visible", {}, VT_BOOL)
            .Put<&IMainWindow::put_Visible>(7, "Visible", {Param("v", VT_BOOL)})
            .Method<&IMainWindow::Update>(8, "Update")
            .Method<&IMainWindow::Move>(9, "Move", {"Left", "Top"});
    return desc;
}

// Two standard DISPIDs give the collection its script syntax: DISPID_NEWENUM serves For Each, and
// DISPID_VALUE makes Item the default member, so Windows(1) means Windows.Item(1). The ordinary
// members are numbered from 1 beside them.
const lw::InterfaceDesc& DescribeIWindows1()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IWindows1>("IWindows1", lw::kDualHidden)
            .Help("IWindows1 Interface")
            .Get<&IWindows1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, kRestrictedHidden)
            .Get<&IWindows1::get_Item>(DISPID_VALUE, "Item", {"Index"})
            .Get<&IWindows1::get_Count>(1, "Count")
            .Get<&IWindows1::get_ActiveWindow>(2, "ActiveWindow")
            .Get<&IWindows1::get_Height>(3, "Height")
            .Get<&IWindows1::get_Width>(4, "Width")
            .Get<&IWindows1::get_FreezeLayout>(5, "FreezeLayout", {}, VT_BOOL)
            .Put<&IWindows1::put_FreezeLayout>(5, "FreezeLayout", {Param("v", VT_BOOL)});
    return desc;
}

// Naming IWindows1 as the base brings in its members, so the numbering goes on at 6 after
// FreezeLayout's 5. Reusing a number from 1 to 5 would leave two members answering to one DISPID.
const lw::InterfaceDesc& DescribeIWindows()
{
    static const lw::InterfaceDesc& desc = lw::Describe<IWindows, IWindows1>("IWindows")
                                               .Help("IWindows Interface")
                                               .Method<&IWindows::Next>(6, "Next")
                                               .Method<&IWindows::Previous>(7, "Previous")
                                               .Get<&IWindows::get_Top>(8, "Top")
                                               .Get<&IWindows::get_Left>(9, "Left");
    return desc;
}

// FreezeLayout is 2 here but 5 in IWindows1. A DISPID has meaning only within its own interface,
// and late-bound callers look the number up by name on the object they hold.
const lw::InterfaceDesc& DescribeIToolBars1()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IToolBars1>("IToolBars1", lw::kDualHidden)
            .Help("IToolBars1 Interface")
            .Get<&IToolBars1::get__NewEnum>(DISPID_NEWENUM, "_NewEnum", {}, VT_EMPTY, kRestrictedHidden)
            .Get<&IToolBars1::get_Item>(DISPID_VALUE, "Item", {"Index"})
            .Get<&IToolBars1::get_Count>(1, "Count")
            .Get<&IToolBars1::get_FreezeLayout>(2, "FreezeLayout", {}, VT_BOOL)
            .Put<&IToolBars1::put_FreezeLayout>(2, "FreezeLayout", {Param("v", VT_BOOL)});
    return desc;
}

// Goes on at 3, after the inherited FreezeLayout at 2. ToolBarStates can only be read; states are
// removed by name through DeleteToolBarState.
const lw::InterfaceDesc& DescribeIToolBars()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IToolBars, IToolBars1>("IToolBars")
            .Help("IToolBars Interface")
            .Get<&IToolBars::get_ToolBarStates>(3, "ToolBarStates")
            .Get<&IToolBars::get_ToolBarState>(4, "ToolBarState")
            .Put<&IToolBars::put_ToolBarState>(4, "ToolBarState")
            .Method<&IToolBars::DeleteToolBarState>(5, "DeleteToolBarState", {"Name"})
            .Get<&IToolBars::get_HideAll>(6, "HideAll", {}, VT_BOOL)
            .Put<&IToolBars::put_HideAll>(6, "HideAll", {Param("v", VT_BOOL)});
    return desc;
}

// Recorder has three entries under DISPID 14. Put and PutRef lead to the same put_Recorder, so a
// script may write the assignment with or without Set; dropping PutRef would lose the form with
// Set.
const lw::InterfaceDesc& DescribeIApplication1()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IApplication1>("IApplication1", lw::kDualHidden)
            .Help("IApplication1 Interface")
            .Get<&IApplication1::get_Application>(1, "Application")
            .Get<&IApplication1::get_Parent>(2, "Parent")
            .Get<&IApplication1::get_Name>(3, "Name")
            .Get<&IApplication1::get_VbaVersion>(4, "VbaVersion")
            .Get<&IApplication1::get_VbaHost>(5, "VbaHost")
            .Method<&IApplication1::Run>(6, "Run", {"MacroName"})
            .Get<&IApplication1::get_MacroBarVisible>(7, "MacroBarVisible", {}, VT_BOOL)
            .Put<&IApplication1::put_MacroBarVisible>(7, "MacroBarVisible", {Param("v", VT_BOOL)})
            .Method<&IApplication1::GetAcquireSetting>(8, "GetAcquireSetting", {"Setting", "What"})
            .Get<&IApplication1::get_ProfileName>(9, "ProfileName")
            .Get<&IApplication1::get_AcquireBarState>(10, "AcquireBarState")
            .Get<&IApplication1::get_Modules>(11, "Modules")
            .Get<&IApplication1::get_DataDocuments>(12, "DataDocuments")
            .Get<&IApplication1::get_VbaProject>(13, "VbaProject")
            .Get<&IApplication1::get_Recorder>(14, "Recorder")
            .Put<&IApplication1::put_Recorder>(14, "Recorder")
            .PutRef<&IApplication1::put_Recorder>(14, "Recorder");
    return desc;
}

// Data has a default, so Help 3 is the same call as Help 3, 0; the default is a LONG to match the
// method's parameter. Acquisition and Acquisition2 take assignment with and without Set, as
// Recorder does.
const lw::InterfaceDesc& DescribeIApplication2()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IApplication2, IApplication1>("IApplication2", lw::kDualHidden)
            .Help("IApplication2 Interface")
            .Get<&IApplication2::get_Acquisition>(15, "Acquisition")
            .Put<&IApplication2::put_Acquisition>(15, "Acquisition")
            .PutRef<&IApplication2::put_Acquisition>(15, "Acquisition")
            .Method<&IApplication2::Help>(16, "Help",
                                          {"Command", Param("Data").Default(CComVariant(LONG{0}))})
            .Get<&IApplication2::get_Acquisition2>(17, "Acquisition2")
            .Put<&IApplication2::put_Acquisition2>(17, "Acquisition2")
            .PutRef<&IApplication2::put_Acquisition2>(17, "Acquisition2");
    return desc;
}

// Horizontal defaults to True, so PointsToPixels(72) converts horizontally and the other direction
// has to be asked for with False. CComVariant(true) makes a VT_BOOL variant, which agrees with the
// type given for the parameter.
const lw::InterfaceDesc& DescribeIApplication3()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IApplication3, IApplication2>("IApplication3", lw::kDualHidden)
            .Help("IApplication3 Interface")
            .Get<&IApplication3::get_Windows>(18, "Windows")
            .Get<&IApplication3::get_ToolBars>(19, "ToolBars")
            .Get<&IApplication3::get_MainWindow>(20, "MainWindow")
            .Method<&IApplication3::PointsToPixels>(
                21, "PointsToPixels", {"Points", Param("Horizontal", VT_BOOL).Default(CComVariant(true))})
            .Method<&IApplication3::PixelsToPoints>(
                22, "PixelsToPoints", {"Pixels", Param("Horizontal", VT_BOOL).Default(CComVariant(true))});
    return desc;
}

// The last of four chained interfaces: their DISPIDs run 1 to 14, 15 to 17, 18 to 22 and here 23
// to 26, without a gap or an overlap. Unlike the three before it, this one is described without
// kDualHidden.
const lw::InterfaceDesc& DescribeIApplication()
{
    static const lw::InterfaceDesc& desc =
        lw::Describe<IApplication, IApplication3>("IApplication")
            .Help("IApplication Interface")
            .Get<&IApplication::get_OutsideObject>(23, "OutsideObject")
            .Get<&IApplication::get_StartupProfile>(24, "StartupProfile")
            .Method<&IApplication::SaveStartupProfileAs>(25, "SaveStartupProfileAs", {"Path"})
            .Get<&IApplication::get_DarkRoomMode>(26, "DarkRoomMode");
    return desc;
}

const lw::TypeLibDesc& QzK7Library()
{
    // The lambda runs once, on the first call. It describes the classes first and then adds them
    // to the library after the interfaces they name; each interface is added after the one it
    // derives from, as IWindows1 before IWindows.
    static const lw::TypeLibDesc& lib = []() -> const lw::TypeLibDesc& {
        // The default interface is the newest, which is what a variable declared As Application
        // gets. The three older ones are listed as well, so a client bound to one of them finds it
        // on the class.
        const lw::CoClassDesc& application = lw::DescribeClass("Application", CLSID_Application)
                                                 .Help("Application Class")
                                                 .Default(DescribeIApplication())
                                                 .Implements(DescribeIApplication3())
                                                 .Implements(DescribeIApplication2())
                                                 .Implements(DescribeIApplication1());
        // Passed for the four classes whose objects a script gets from properties of Application;
        // Application itself leaves this argument to its default.
        constexpr WORD noCreate = 0;
        const lw::CoClassDesc& mainWindow = lw::DescribeClass("MainWindow", CLSID_MainWindow, noCreate)
                                                .Help("MainWindow Class")
                                                .Default(DescribeIMainWindow());
        const lw::CoClassDesc& darkRoom = lw::DescribeClass("DarkRoomMode", CLSID_DarkRoomMode, noCreate)
                                              .Help("DarkRoomMode Class")
                                              .Default(DescribeIDarkRoomMode());
        const lw::CoClassDesc& windows = lw::DescribeClass("Windows", CLSID_Windows, noCreate)
                                             .Help("Windows Class")
                                             .Default(DescribeIWindows())
                                             .Implements(DescribeIWindows1());
        const lw::CoClassDesc& toolBars = lw::DescribeClass("ToolBars", CLSID_ToolBars, noCreate)
                                              .Help("ToolBars Class")
                                              .Default(DescribeIToolBars())
                                              .Implements(DescribeIToolBars1());
        return lw::DescribeLibrary("QzK7Lib", LIBID_QzK7, 1, 0)
            .Help("Varnok Qz-K7 1.0 Type Library")
            .Add(DescribeIApplication1())
            .Add(DescribeIApplication2())
            .Add(DescribeIApplication3())
            .Add(DescribeIApplication())
            .Add(DescribeIMainWindow())
            .Add(DescribeIDarkRoomMode())
            .Add(DescribeIWindows1())
            .Add(DescribeIWindows())
            .Add(DescribeIToolBars1())
            .Add(DescribeIToolBars())
            .Add(application)
            .Add(mainWindow)
            .Add(darkRoom)
            .Add(windows)
            .Add(toolBars);
    }();
    return lib;
}

namespace
{
// This is constructed during static initialisation, and the call to QzK7Library builds the
// descriptions at that moment. The start-up order of the source files does not matter to them,
// because each one is a function-local static made on demand and the GUIDs are compile-time
// constants.
const lw::AutoTypeLibrary g_qzK7Library(QzK7Library());
} // namespace
