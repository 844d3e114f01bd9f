// The recent spot colours: defaults, the registry list, unique colours and names of new spots,
// and the recorded colour statement.

#include "AnnPoint.h"
#include "AnnotateTool.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseView.h"
#include "RecentColors.h"
#include "Rois.h"

#include "DocTestUtil.h"
#include "RecorderTestUtil.h"
#include "TemplateTestUtil.h"

#include "gdi/dib.h"
#include "mfc/CWinApp.h"
#include "win32/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks the list of recent spot colours twice: first by itself, against the registry and a set of
// used colours, then through a document whose new spots take their colour and name from it. The
// tests share this key under HKEY_CURRENT_USER, and the spot tests also share the global
// g_RecentUsedColors. The key is therefore deleted before a list is read, since stored values
// would otherwise replace the expected defaults.
const char* const kKey = "Software\\Varnok\\Qz2000\\LastUsedColors";

// HSLtoRGB takes hue, saturation and lightness in the red, green and blue bytes of an RGBQUAD.
// With 240 and 120 fixed, hue 0 gives RGB(255, 0, 0).
COLORREF Hue(int h)
{
    RGBQUAD q{};
    q.rgbRed = static_cast<BYTE>(h);
    q.rgbGreen = 240;
    q.rgbBlue = 120;
    return CxDib::RGBQUAD2RGB(CxDib::HSLtoRGB(q));
}

TEST(RecentColors, WithoutTheKeyTheSixtyDefaultsAreTakenAndWrittenAtTheSave)
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    CRecentUsedColors colours;
    colours.ReadFromProfile();
    ASSERT_EQ(colours.GetSize(), 60);
    const int hues[] = {0, 120, 180, 60, 30, 150, 210, 90, 45, 165, 225, 105, 52, 172, 232, 112};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(colours[i], Hue(hues[i])) << i;
    EXPECT_EQ(colours[0], RGB(255, 0, 0));
    EXPECT_EQ(colours[59], Hue(60));
    // The defaults came from no stored value, so the list counts as modified until SaveToProfile
    // writes it.
    EXPECT_TRUE(colours.m_bModified);
    colours.SaveToProfile();
    EXPECT_FALSE(colours.m_bModified);
    CRecentUsedColors back;
    back.ReadFromProfile();
    ASSERT_EQ(back.GetSize(), 60);
    EXPECT_EQ(back[13], colours[13]);
    EXPECT_FALSE(back.m_bModified);

    // Reading stops at the first missing value.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    // "2" is left out, so the value under "3" must not be reached and the size is 2.
    for (const char* name : {"0", "1", "3"}) {
        const DWORD v = 7;
        ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    ::RegCloseKey(key);
    // This list still holds 60 colours from the earlier read, so a size of 2 also shows that
    // reading replaces the contents.
    back.ReadFromProfile();
    EXPECT_EQ(back.GetSize(), 2);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
}

TEST(RecentColors, UniqueColoursMovesAndScriptNames)
{
    CRecentUsedColors list, used;
    for (COLORREF c : {COLORREF(1), COLORREF(2), COLORREF(3)})
        list.Add(c);
    // A wanted colour that is not in use is returned even though the list lacks it.
    EXPECT_EQ(list.FindUniqueColor(used, 9), COLORREF(9));
    used.Add(1);
    // 0xFFFFFFFF stands for no wanted colour: it is not in use either, yet the first free list
    // entry, 2, is returned.
    EXPECT_EQ(list.FindUniqueColor(used, 0xFFFFFFFFu), COLORREF(2));
    EXPECT_EQ(list.FindUniqueColor(used, 1), COLORREF(2));
    used.Add(2);
    used.Add(3);
    // With 1, 2 and 3 all in use the list has nothing left, and the result falls back to 255,
    // which is pure red.
    EXPECT_EQ(list.FindUniqueColor(used, 0xFFFFFFFFu), COLORREF(255));
    // 3 is already in the list, so it moves to the front and the size stays 3; the new colour 8
    // below is inserted and pushes 1 and 2 back.
    list.SetAt(0, 3);
    EXPECT_EQ(std::vector<COLORREF>(list.GetData(), list.GetData() + 3), (std::vector<COLORREF>{3, 1, 2}));
    list.SetAt(1, 8);
    EXPECT_EQ(std::vector<COLORREF>(list.GetData(), list.GetData() + 4), (std::vector<COLORREF>{3, 8, 1, 2}));
    EXPECT_STREQ(ColorToScriptName(0x0000FF), "vbRed");
    EXPECT_STREQ(ColorToScriptName(0xFFFF00), "vbCyan");
    // A COLORREF keeps red in its lowest byte, so 0x56, 0x34 and 0x12 are written as 86, 52 and
    // 18.
    EXPECT_STREQ(ColorToScriptName(0x123456), "RGB(86,52,18)");
}

class SpotColourTest : public ::testing::Test
{
  protected:
    CWinApp app{"QzSpotColours"};
    lw::test::TemplateWorkbench workbench;
    CLumwiseView* view = nullptr;
    CLumwiseDoc* doc = nullptr;

    void SetUp() override
    {
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
        // Must follow the deletion of the key, so that the global list starts from the defaults
        // whose order the spot test expects.
        g_RecentUsedColors.ReadFromProfile();
        workbench.Open(app, RUNTIME_CLASS(CLumwiseView), 800, 600);
        int sizes[6] = {8, 1, 64, 48, 1, 1};
        doc = IdsDocCreateDocument("colours", ptByte, 4, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
        ASSERT_NE(doc, nullptr);
        view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override { workbench.Close(app); }
    // A spot whose name comes with it (as from a pasted line) is given its colour and name.
    CAnnPoint* AddPoint(const char* name)
    {
        auto* spot = new CAnnPoint(view, CPoint(0, 0), 9);
        // The spot joins the list before it is named, because its m_nIndex is passed to
        // SetUniqueColorName below.
        spot->AddToList(-1);
        spot->m_strName = name;
        FindRois(doc)->SetUniqueColorName(spot, spot->m_nIndex);
        return spot;
    }
};

TEST_F(SpotColourTest, NewSpotsTakeTheFirstFreeRecentColourAndAFreeName)
{
    CAnnPoint* a = AddPoint("Spot9");
    CAnnPoint* b = AddPoint("Spot9");
    CAnnPoint* c = AddPoint("99");
    CAnnPoint* d = AddPoint("abc");
    CAnnPoint* e = AddPoint("abc");
    EXPECT_EQ(a->m_crColor, Hue(0));
    EXPECT_EQ(b->m_crColor, Hue(120));
    EXPECT_EQ(c->m_crColor, Hue(180));
    EXPECT_EQ(d->m_crColor, Hue(60));
    // A taken name has its trailing number raised: Spot9 becomes Spot10 and the second 99 becomes
    // 100. Without a number, abc gets a 1.
    EXPECT_STREQ(b->m_strName, "Spot10");
    EXPECT_STREQ(c->m_strName, "99");
    EXPECT_STREQ(e->m_strName, "abc1");
    AddPoint("99");
    EXPECT_STREQ(FindRois(doc)->GetRoi(5)->m_strName, "100");

    // Created only after the spots are added, so the recorded lines hold just the colour
    // statement.
    lw::test::Recorder recorder;
    FindRois(doc)->SetColor(1, 0x0000FF, TRUE, TRUE);
    EXPECT_EQ(b->m_crColor, COLORREF(0x0000FF));
    EXPECT_EQ(recorder.Lines(), std::vector<std::string>{
                                    "\tDatadocuments.ActiveDataDocument.Spots.ActiveSpot.Color = vbRed\r"});
}

} // namespace
