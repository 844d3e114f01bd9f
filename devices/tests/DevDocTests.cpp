// The acquire-settings document type: the document class by name, its type string and its menu.
#include "DevDoc.h"
#include "DevicesRes.h"
#include "mfc/CMenu.h"
#include "mfc/CString.h"
#include "res/resources.h"

#include <gtest/gtest.h>

namespace
{

// Makes the acquire-settings document through its registered class name and switches its modified
// flag on and off, then reads the type string, a command prompt and the menu out of the device
// library's own module.
TEST(DevDoc, MadeByNameKeepsOnlyItsModifiedFlag)
{
    CRuntimeClass* made = CRuntimeClass::FromName("CDevDoc");
    ASSERT_NE(made, nullptr);
    CObject* object = made->CreateObject();
    auto* doc = dynamic_cast<CDevDoc*>(object);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->IsModified());
    doc->SetModifiedFlag(TRUE);
    EXPECT_TRUE(doc->IsModified());
    doc->SetModifiedFlag(FALSE);
    EXPECT_FALSE(doc->IsModified());
    delete object;
}

TEST(DevDoc, TypeStringAndMenuAreInTheLibrarysResources)
{
    // LoadString is given no module here, so the library's module is made the current one for both
    // strings. The setting is shared, hence the earlier module is put back afterwards.
    const HINSTANCE previous = lw::GetCurrentResourceModule();
    lw::SetCurrentResourceModule(lw::DevicesModule());
    CString type;
    EXPECT_TRUE(type.LoadString(IDS_ACQUIRE_DOCTYPE));
    EXPECT_EQ(type,
              CString("\nQzAcq\nAcquire Settings\nAcquire Settings(*.qza)\n.QZA\nQz2000AcquireSettings\n"
                      "Qz2000 Acquire Settings"));
    CString prompt;
    EXPECT_TRUE(prompt.LoadString(ID_ACQUIRE_RESTORE));
    EXPECT_EQ(prompt, CString("Restore Acquire Settings Entry\nRestore Acquire Settings Entry"));
    lw::SetCurrentResourceModule(previous);

    HMENU menu = ::LoadMenuA(lw::DevicesModule(), MAKEINTRESOURCEA(IDR_ACQUIRE_MENU));
    ASSERT_NE(menu, nullptr);
    HMENU acquire = ::GetSubMenu(menu, 0);
    // The commands sit two levels down, in popup 0 of popup 0. Positions 0 and 4 are the first and
    // last of its five items.
    HMENU settings = ::GetSubMenu(acquire, 0);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(::GetMenuItemCount(settings), 5);
    EXPECT_EQ(::GetMenuItemID(settings, 0), static_cast<UINT>(ID_ACQUIRE_OPEN));
    EXPECT_EQ(::GetMenuItemID(settings, 4), static_cast<UINT>(ID_ACQUIRE_RESTORE));
    ::DestroyMenu(menu);
}

} // namespace
