// The library's creators, its class table and its type library.

#include "DebugCapture.h"
#include "DialogClasses.h"
#include "DialogTestUtil.h"

#include "TintsetDlg/TintsetDlg.h"

#include "com/comptr.h"
#include "com/dispatch.h"
#include "com/olewindow.h"

#include <set>
#include <string>

namespace
{

using lw::tintsetdlg::kDialogClassCount;
using lw::tintsetdlg::kDialogClasses;
using tintsetdlg_test::DialogTest;

using ModuleTest = DialogTest;

// Checks that the exported creators, the class table and the registered type library agree on
// every dialog class. An export's name in kCreators leads through FindDialogClassByCreator to a
// table entry, whose create member tells whether the class is built and so which answer the
// creator must give. The table test compares the same member with the coclass flags and then makes
// the built classes through COM. The last test starts from scheme objects instead and asks their
// controls for ITintsetPage.
struct CreatorCase {
    const char* name;
    TintsetDlgCreator create;
};
const CreatorCase kCreators[] = {
    {"CreateLutColorDlg", &CreateLutColorDlg},   {"CreateTintColorDlg", &CreateTintColorDlg},
    {"CreateSchemeDlg", &CreateSchemeDlg},       {"CreateSchemeTDDlg", &CreateSchemeTDDlg},
    {"CreateTrueColorDlg", &CreateTrueColorDlg}, {"CreateWfcColorDlg", &CreateWfcColorDlg},
};

TEST_F(ModuleTest, EveryCreatorRefusesANullOutPointer)
{
    for (const CreatorCase& c : kCreators)
        EXPECT_EQ(c.create(nullptr), E_POINTER) << c.name;
}

// A built class hands out a dialog object with ITintsetPage and IOleWindow on one identity; a class
// not built yet answers E_NOTIMPL with null.
TEST_F(ModuleTest, CreatorsHandOutTheirClassOrSayItIsNotBuilt)
{
    for (const CreatorCase& c : kCreators) {
        const lw::tintsetdlg::DialogClass* entry = lw::tintsetdlg::FindDialogClassByCreator(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        // The junk start value proves that the creator itself writes null when it answers
        // E_NOTIMPL; with a null start the check would pass even if it left the pointer alone.
        IDispatch* disp = reinterpret_cast<IDispatch*>(1);
        const LONG result = c.create(&disp);
        if (!entry->create) {
            EXPECT_EQ(result, E_NOTIMPL) << c.name;
            EXPECT_EQ(disp, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(result, 0) << c.name;
        ASSERT_NE(disp, nullptr) << c.name;
        CComPtr<ITintsetPage> page;
        EXPECT_EQ(disp->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)), S_OK) << c.name;
        CComPtr<IOleWindow> window;
        EXPECT_EQ(disp->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window)), S_OK) << c.name;
        // Junk again, so that the null read below must have been written by GetWindow.
        HWND hwnd = reinterpret_cast<HWND>(1);
        EXPECT_EQ(window->GetWindow(&hwnd), S_OK);
        EXPECT_EQ(hwnd, nullptr) << "no window before CreateDialog";
        EXPECT_EQ(window->GetWindow(nullptr), E_POINTER);
        // disp is a raw pointer that holds the creator's reference; page and window give up their
        // own references at the end of the round.
        disp->Release();
    }
}

TEST_F(ModuleTest, EachClassHasOneIdentifierInTheTableAndTheTypeLibrary)
{
    std::set<std::string> ids;
    CComPtr<ITypeLib> lib;
    ASSERT_EQ(LoadRegTypeLib(LIBID_TintsetDlg, 1, 0, 1033, &lib), S_OK);
    for (size_t i = 0; i < kDialogClassCount; ++i) {
        const lw::tintsetdlg::DialogClass& c = kDialogClasses[i];
        // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
        OLECHAR text[40] = {};
        StringFromGUID2(*c.clsid, text, 40);
        // insert reports false for a text already in the set, so two entries sharing an identifier
        // fail here.
        EXPECT_TRUE(ids.insert(lw::NarrowText(text)).second) << c.name;
        CComPtr<ITypeInfo> info;
        ASSERT_EQ(lib->GetTypeInfoOfGuid(*c.clsid, &info), S_OK) << c.name;
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_COCLASS) << c.name;
        // The mask leaves other type flags out of the comparison: the coclass must be creatable
        // exactly when the table has a create function.
        EXPECT_EQ(attr->wTypeFlags & TYPEFLAG_FCANCREATE, c.create ? TYPEFLAG_FCANCREATE : 0) << c.name;
        info->ReleaseTypeAttr(attr);
        // A built class is made by its identifier and its ProgID as by its export.
        if (c.create) {
            CComPtr<IDispatch> made = Create<IDispatch>(*c.clsid);
            EXPECT_TRUE(made) << c.name;
            CLSID byName{};
            const std::u16string progId(c.progId, c.progId + std::char_traits<char>::length(c.progId));
            EXPECT_EQ(CLSIDFromProgID(progId.c_str(), &byName), S_OK) << c.name;
            EXPECT_TRUE(byName == *c.clsid) << c.name;
        }
    }
    // The identifier is spelled out here, so changing the constant and the table together would
    // still be noticed.
    const CLSID tdChooser = {0x3F67C7FD, 0xDF62, 0x4741, {0x8F, 0x54, 0x41, 0xFA, 0x60, 0x74, 0x90, 0xBF}};
    EXPECT_TRUE(CLSID_SchemeTDDlg == tdChooser);
}

// The server reaches the creators by name: every kind's control is a dialog of this library.
TEST_F(ModuleTest, TheServersControlsOfEveryKindAreThisLibrarysDialogs)
{
    tintsetdlg_test::CHostWindow host;
    const CLSID* kinds[] = {&CLSID_SingleColorScheme, &CLSID_MultiColorScheme, &CLSID_TrueColorScheme,
                            &CLSID_WfcColorScheme};
    for (const CLSID* kind : kinds) {
        CComPtr<IColorScheme> s = Create<IColorScheme>(*kind);
        ASSERT_TRUE(s);
        CComPtr<IDispatch> control;
        EXPECT_EQ(s->CreateControl(reinterpret_cast<LONG_PTR>(host.m_hWnd), &control), S_OK);
        CComPtr<ITintsetPage> page;
        ASSERT_TRUE(control);
        EXPECT_EQ(control->QueryInterface(IID_ITintsetPage, reinterpret_cast<void**>(&page)), S_OK);
    }
}

} // namespace
