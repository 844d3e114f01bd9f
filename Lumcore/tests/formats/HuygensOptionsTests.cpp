// The Huygens options: values from the objective, the history and the profile, the profile keys
// they are kept under, the copy of the ICS/IDS options, and the dialog with the fields of missing
// channels off.

#include "DocTestUtil.h"
#include "HuygensOptions.h"
#include "IdsOptions.h"
#include "SaveFormat.h"
#include "TiffFormat.h"
#include "UiTestUtil.h"

#include "../../res/resource.h"

#include "VkParts.h"

#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace lw::test;

// The profile and the objective list outlive a test, so both are cleared before and after each
// one; a value left by another test would otherwise pass for a default.
class HuygensOptionsTest : public ::testing::Test
{
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        // A null key removes the whole section, while the null value in the next call removes just
        // the one key and leaves the rest of "Ids" alone.
        lw::TheAppProfile().WriteProfileString("Huygens", nullptr, nullptr);
        lw::TheAppProfile().WriteProfileString("Ids", "HuygSkipChan", nullptr);
        DeleteObjList();
    }
    static int Profile(const char* key)
    {
        // The default of -99 is a value no test stores, so getting it back means that the key is
        // absent.
        return int(lw::TheAppProfile().GetProfileInt("Huygens", key, -99));
    }
    static std::string ProfileText(const char* key)
    {
        return lw::TheAppProfile().GetProfileString("Huygens", key, "(none)");
    }
};

TEST_F(HuygensOptionsTest, PinholesComeFromTheHistoryThroughTheMagnification)
{
    // Three channels with different sources: the history numbers its lasers and filters from 1,
    // the profile keys count from 0. So laser2 belongs to channel 1 and Ex2 to channel 2.
    DocPtr doc = MakeDoc(ptByte, {8, 3, 8, 8});
    doc->m_infoList.SetText("history\tpinhole", "30");
    doc->m_infoList.SetText("history\tlaser2", "488");
    doc->m_infoList.SetText("history\tfilter1", "520");
    lw::TheAppProfile().WriteProfileInt("Huygens", "Ex2", 633);
    // Without an objective the magnification is 60; with one of 60x (600 tenths) the same.
    for (const bool objective : {false, true}) {
        SCOPED_TRACE(objective);
        DeleteObjList();
        if (objective) {
            ASSERT_EQ(lw::AddObjective("Plan 60x", 600, 1400), 1);
            ASSERT_TRUE(lw::SetCurrentObjective(1));
        }
        CHuygOpt options;
        options.InitFromDocument(doc.get());
        // The history's 30 divided by the magnification of 60 is 0.5, held in thousandths as 500.
        // All four fields get it, the one beyond the document's three channels included.
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(options.m_pinhole[n].GetValue(), 500) << n;
        EXPECT_EQ(options.m_channels.GetValue(), 3);
        // Channel 0 has neither a laser in the history nor a profile key and takes the default
        // 450; channel 1 takes laser2 from the history, channel 2 takes Ex2 from the profile.
        EXPECT_EQ(options.m_excitation[0].GetValue(), 450);
        EXPECT_EQ(options.m_excitation[1].GetValue(), 488);
        EXPECT_EQ(options.m_excitation[2].GetValue(), 633);
        // filter1 is channel 0's emission; channel 1 has no entry and falls back to 400.
        EXPECT_EQ(options.m_emission[0].GetValue(), 520);
        EXPECT_EQ(options.m_emission[1].GetValue(), 400);
        EXPECT_STREQ(options.m_micType.Text(), "confocal");
        EXPECT_STREQ(options.m_micModel.Text(), "unknown");
        EXPECT_EQ(options.m_photons.Data(), 1);
        if (objective) {
            EXPECT_NEAR(options.m_aperture.GetValue(), 1400, 1e-9);
        }
    }
    // Without a pinhole in the history each channel takes its profile value.
    lw::TheAppProfile().WriteProfileInt("Huygens", "Phr3", 77);
    DocPtr plain = MakeDoc(ptByte, {8, 1, 8, 8});
    CHuygOpt options;
    options.InitFromDocument(plain.get());
    // No key was stored for channel 0, which shows the default 100, while Phr3 reaches the fourth
    // field.
    EXPECT_EQ(options.m_pinhole[0].GetValue(), 100);
    EXPECT_EQ(options.m_pinhole[3].GetValue(), 77);
}

TEST_F(HuygensOptionsTest, WithoutAnObjectiveTheIndicesKeepTheirValues)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8});
    // The profile holds indices as whole thousandths: 1400 is read as 1.4.
    lw::TheAppProfile().WriteProfileInt("Huygens", "LensIOR", 1400);
    ASSERT_EQ(lw::AddObjective("Plan 40x", 400, 1300), 1);
    ASSERT_TRUE(lw::SetCurrentObjective(1));
    CHuygOpt options;
    options.InitFromDocument(doc.get());
    EXPECT_NEAR(options.m_lensIor.GetValue(), 1.4, 1e-9);
    // MedIOR has no key at this point, so this is the default.
    EXPECT_NEAR(options.m_medIor.GetValue(), 1.515, 1e-9);
    // Index 0 selects no objective; the one added above is number 1.
    ASSERT_TRUE(lw::SetCurrentObjective(0));
    // The stored index changes while the object is alive. The second InitFromDocument must leave
    // 1.4 in place and must not pick up 1.333, and the aperture typed in between must survive it
    // as well.
    lw::TheAppProfile().WriteProfileInt("Huygens", "LensIOR", 1333);
    options.m_aperture.SetValue(900);
    options.InitFromDocument(doc.get());
    EXPECT_NEAR(options.m_lensIor.GetValue(), 1.4, 1e-9);
    EXPECT_NEAR(options.m_aperture.GetValue(), 900, 1e-9);
    // A new object without an objective starts from the stored indices and keeps them when saved.
    lw::TheAppProfile().WriteProfileInt("Huygens", "MedIOR", 1333);
    CHuygOpt fresh;
    fresh.InitFromDocument(doc.get());
    // Saving has to turn 1.333 back into exactly 1333; a conversion that cut off the fraction
    // could lose one here.
    fresh.SaveSettings();
    EXPECT_EQ(Profile("LensIOR"), 1333);
    EXPECT_EQ(Profile("MedIOR"), 1333);
}

TEST_F(HuygensOptionsTest, SaveSettingsWritesTheProfileKeys)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 8, 8});
    CHuygOpt options;
    options.InitFromDocument(doc.get());
    ASSERT_TRUE(options.m_micType.SelectText("wide field"));
    ASSERT_TRUE(options.m_micModel.SelectText("Varnok K7"));
    ASSERT_TRUE(options.m_photons.SelectData(2));
    options.m_lensIor.SetValue(1.518);
    options.m_medIor.SetValue(1.333);
    options.m_bSkipChan = TRUE;
    // Every field of every channel gets its own number, so a key written for the wrong channel or
    // the wrong quantity shows up in the checks below.
    for (int n = 0; n < 4; ++n) {
        options.m_pinhole[n].SetValue(200 + n);
        options.m_excitation[n].SetValue(500 + n);
        options.m_emission[n].SetValue(600 + n);
    }
    options.SaveSettings();
    EXPECT_EQ(ProfileText("MicType"), "wide field");
    EXPECT_EQ(ProfileText("MicModel"), "Varnok K7");
    EXPECT_EQ(Profile("Photons"), 2);
    // 1.518 is written as 1518, in thousandths like the value read at the start.
    EXPECT_EQ(Profile("LensIOR"), 1518);
    EXPECT_EQ(Profile("MedIOR"), 1333);
    EXPECT_EQ(Profile("SkipChan"), 1);
    // The flag is kept twice, under "Huygens" and under "Ids", and both must agree after a save.
    EXPECT_EQ(int(lw::TheAppProfile().GetProfileInt("Ids", "HuygSkipChan", -99)), 1);
    for (int n = 0; n < 4; ++n) {
        const std::string i = std::to_string(n);
        EXPECT_EQ(Profile(("Phr" + i).c_str()), 200 + n);
        EXPECT_EQ(Profile(("Ex" + i).c_str()), 500 + n);
        EXPECT_EQ(Profile(("Em" + i).c_str()), 600 + n);
    }
    // Neither the aperture nor the channel count is kept.
    EXPECT_EQ(Profile("Aperture"), -99);
    // A new object reads them back.
    CHuygOpt again;
    again.InitFromDocument(doc.get());
    EXPECT_STREQ(again.m_micType.Text(), "wide field");
    EXPECT_EQ(again.m_photons.Data(), 2);
    EXPECT_EQ(again.m_excitation[3].GetValue(), 503);
    EXPECT_TRUE(again.m_bSkipChan);
}

TEST_F(HuygensOptionsTest, ACopyTakesEveryValueAndTheFirstItemOfEachData)
{
    CHuygOpt from;
    // "generic" is picked here, yet the copy shows "wide field": the selection is carried over by
    // its item data, and the copy takes the first item with that data. The microscope model below
    // keeps its own text.
    ASSERT_TRUE(from.m_micType.SelectText("generic"));
    ASSERT_TRUE(from.m_micModel.SelectText("Varnok Skarn2000"));
    ASSERT_TRUE(from.m_photons.SelectData(2));
    from.m_lensIor.SetValue(1.45);
    from.m_channels.SetValue(2);
    from.m_pinhole[1].SetValue(321);
    from.m_emission[3].SetValue(700);
    from.m_bSkipChan = TRUE;
    CHuygOpt to;
    to.CopyFrom(from);
    EXPECT_STREQ(to.m_micType.Text(), "wide field");
    EXPECT_STREQ(to.m_micModel.Text(), "Varnok Skarn2000");
    EXPECT_EQ(to.m_photons.Data(), 2);
    EXPECT_NEAR(to.m_lensIor.GetValue(), 1.45, 1e-9);
    EXPECT_EQ(to.m_channels.GetValue(), 2);
    EXPECT_EQ(to.m_pinhole[1].GetValue(), 321);
    EXPECT_EQ(to.m_emission[3].GetValue(), 700);
    EXPECT_TRUE(to.m_bSkipChan);

    // The ICS/IDS options' clone carries them.
    lw::RegisterFileFormats();
    DocPtr doc = MakeDoc(ptByte, {8, 2, 8, 8});
    // Entry 0 is used for the ICS/IDS options, so the order of registration matters here too.
    CIdsOptions ids(sfList.GetAt(0), doc.get());
    ids.m_huygensOptions.m_pinhole[2].SetValue(42);
    // Clone hands over a new object that the caller must delete. The pointer is declared after the
    // document, so the clone goes first at the end of the test.
    std::unique_ptr<CSaveOptions> clone(ids.Clone(doc.get()));
    auto* copy = dynamic_cast<CIdsOptions*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_huygensOptions.m_pinhole[2].GetValue(), 42);
}

TEST_F(HuygensOptionsTest, TheDialogShowsTheValuesAndTurnsOffMissingChannels)
{
    // An application object has to exist before the dialog's window is created.
    CWinApp app("QzHuygensOptions");
    DocPtr doc = MakeDoc(ptByte, {8, 2, 8, 8});
    doc->m_infoList.SetText("history\tlaser1", "488");
    CHuygOpt options;
    options.InitFromDocument(doc.get());
    ASSERT_TRUE(options.Create(IDD_HUYGENS_OPTIONS, nullptr));
    options.ShowWindow(SW_SHOW);
    for (int n = 0; n < 4; ++n) {
        // The four fields of a row are reached as the first identifier plus the channel, so these
        // resource identifiers must stay consecutive.
        for (int first : {IDC_HUYG_PINHOLE1, IDC_HUYG_EXCITATION1, IDC_HUYG_EMISSION1}) {
            CWnd* field = options.GetDlgItem(first + n);
            ASSERT_NE(field, nullptr);
            // The document has two channels: the fields for n = 0 and 1 are on, those for 2 and 3
            // are off.
            EXPECT_EQ(field->IsWindowEnabled() != FALSE, n < 2) << first + n;
        }
    }
    CString text;
    options.GetDlgItemText(IDC_HUYG_EXCITATION1, text);
    // laser1 of the history is channel 0's excitation, shown in the first field.
    EXPECT_EQ(std::string(text), "488");
    options.GetDlgItemText(IDC_HUYG_LENS_IOR, text);
    // The dialog shows the index itself, not the thousandths of the profile.
    EXPECT_EQ(std::string(text), "1.515");
    CComboBox* type = static_cast<CComboBox*>(options.GetDlgItem(IDC_HUYG_MIC_TYPE));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetCurSel(), 1);
    EXPECT_TRUE(lw::uitest::SaveWindowPicture(options.m_hWnd, lw::uitest::PicturePath("huygens-options")));

    // What the user types and picks is taken when the dialog closes.
    options.SetDlgItemText(IDC_HUYG_EMISSION1 + 1, "610");
    type->SetCurSel(0);
    options.CheckDlgButton(IDC_HUYG_SKIP_CHAN, BST_CHECKED);
    ASSERT_TRUE(options.UpdateData(TRUE));
    EXPECT_EQ(options.m_emission[1].GetValue(), 610);
    EXPECT_STREQ(options.m_micType.Text(), "wide field");
    EXPECT_TRUE(options.m_bSkipChan);
    // The dialog object lives on the stack, so its window is taken down before the object goes.
    options.DestroyWindow();
}

} // namespace
