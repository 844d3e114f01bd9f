// The ColorSettings object as scripts use it: colour modes, visibility, levels, stretches, colours by
// name, number, hue and wavelength, and the colour lists.

#include "ViewScript.h"

#include "VkColorSettings.h"

#include "QzColor.h"

#include "com/safearray.h"

#include <cmath>

namespace
{

using lw::test::Arg;
using lw::test::CallResult;
using lw::test::Do;
using lw::test::Get;
using lw::test::Put;

// Drives a view's ColorSettings object by member name, as a script would, and checks results
// through the same object, the view and the document. A test calls OpenColors first; until then
// view is null and colors is empty. Get, Put and Do then take the arguments in script order, so an
// indexed property is written with its index first and its value last. Expectations cover both the
// HRESULT and the error text a script sees.
class ColorSettingsTest : public lw::test::ViewScriptTest
{
  protected:
    CLumwiseView* view = nullptr;
    CComPtr<IDispatch> colors;

    // A document of the channel count with the library's colour schemes, and its ColorSettings.
    void OpenColors(int channels, int type = ptByte)
    {
        // The sizes are bits per sample, channels, x and y. ASSERT macros need a function
        // returning void, so the results go to the members rather than to the caller.
        view = Open(type, {type == ptByte ? 8 : 16, channels, 16, 12}, true);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->GetDocument()->m_pColorSchemes);
        colors = Get(ObjectOf(view), "ColorSettings").object();
        ASSERT_TRUE(colors);
    }

    // The index is zero-based, unlike the script's channel numbers: Stretch(0) is the stretch
    // scripts reach as channel 1. The result is null if the view gives no collection or the
    // collection gives no item.
    CComPtr<IChannelStretch> Stretch(LONG channel)
    {
        CComPtr<IChannelStretchCollection> stretches;
        view->get_ChannelStretches(-1, &stretches);
        CComPtr<IChannelStretch> s;
        if (stretches)
            stretches->get_Item(channel, &s);
        return s;
    }
};

TEST_F(ColorSettingsTest, ColorModesAreTheCollectionsSchemes)
{
    OpenColors(3);
    LONG count = 0;
    view->GetDocument()->m_pColorSchemes->get_Count(&count);
    // Mode 2 is used below, so at least two schemes must exist.
    ASSERT_GE(count, 2);
    EXPECT_EQ(Get(colors, "ColorMode").lng(), 1);
    ASSERT_TRUE(Put(colors, "ColorMode", {2}).ok());
    EXPECT_EQ(Get(colors, "ColorMode").lng(), 2);
    // Modes count from 1, so count + 1 is the first number past the end. A refused write must
    // leave mode 2 in place.
    CallResult r = Put(colors, "ColorMode", {count + 1});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "color mode should be between 1 and " + std::to_string(count));
    EXPECT_EQ(Get(colors, "ColorMode").lng(), 2);
    EXPECT_EQ(Put(colors, "ColorMode", {0}).hr, E_FAIL);
}

TEST_F(ColorSettingsTest, VisibilityPerChannel)
{
    OpenColors(3);
    ASSERT_TRUE(Put(colors, "ColorMode", {1}).ok());
    // Booleans read as VARIANT_BOOL numbers here: -1 is true and 0 is false.
    EXPECT_EQ(Get(colors, "Visible", {2}).lng(), -1);
    ASSERT_TRUE(Put(colors, "Visible", {2, 0}).ok());
    EXPECT_EQ(Get(colors, "Visible", {2}).lng(), 0);
    EXPECT_EQ(Get(colors, "Visible", {1}).lng(), -1);
    // Index 0 is accepted although channels count from 1, which is why the error text below gives
    // a range from 0 to 3 for three channels.
    EXPECT_TRUE(Get(colors, "Visible", {0}).ok());
    CallResult r = Get(colors, "Visible", {4});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "the channel argument should be between 0 and 3");

    // The single-channel mode shows one channel: showing another makes it current.
    ASSERT_TRUE(Put(colors, "ColorMode", {2}).ok());
    ASSERT_TRUE(Put(colors, "Visible", {2, -1}).ok());
    // m_current is zero-based, so the script's channel 2 is stored as 1.
    EXPECT_EQ(view->m_current[1], 1);
    EXPECT_EQ(Get(colors, "Visible", {2}).lng(), -1);
    EXPECT_EQ(Get(colors, "Visible", {1}).lng(), 0);
    // Hiding is refused with DISP_E_EXCEPTION, whereas a bad channel number gives E_FAIL.
    r = Put(colors, "Visible", {2, 0});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.error, "In the single channel color mode it is not possible to hide a channel");
}

TEST_F(ColorSettingsTest, DarkLevelAndSaturationLeaveOnePercent)
{
    OpenColors(2);
    ASSERT_TRUE(Put(colors, "Saturation", {1, 50}).ok());
    // Dark level and saturation share 100 percent, of which one must remain. With saturation at
    // 50, the 60 written here is cut to 49, since 49 + 50 = 99.
    ASSERT_TRUE(Put(colors, "DarkLevel", {1, 60}).ok());
    EXPECT_EQ(Get(colors, "DarkLevel", {1}).lng(), 49);
    // A number outside -100 to 100 is an error, while one inside the range that merely collides
    // with the saturation is cut silently, as above.
    CallResult r = Put(colors, "DarkLevel", {1, 101});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "Range is from -100 to 100");

    // All channels shift together and keep their differences.
    ASSERT_TRUE(Put(colors, "Saturation", {0, 0}).ok());
    ASSERT_TRUE(Put(colors, "DarkLevel", {1, 10}).ok());
    ASSERT_TRUE(Put(colors, "DarkLevel", {2, 20}).ok());
    // Index 0 addresses the channels together. The levels 10 and 20 average 15, so writing 20
    // moves both by 5, to 15 and 25, and reading index 0 gives the average, 20.
    ASSERT_TRUE(Put(colors, "DarkLevel", {0, 20}).ok());
    EXPECT_EQ(Get(colors, "DarkLevel", {1}).lng(), 15);
    EXPECT_EQ(Get(colors, "DarkLevel", {2}).lng(), 25);
    EXPECT_EQ(Get(colors, "DarkLevel", {0}).lng(), 20);

    // Reads truncate toward zero.
    Stretch(0)->put_DarkLevel(-12.9);
    // The stretch holds a fraction that the script property returns as a whole number. Rounding
    // down would give -13 here.
    EXPECT_EQ(Get(colors, "DarkLevel", {1}).lng(), -12);

    // Gamma keeps five decimals within 0.1 .. 4.1.
    ASSERT_TRUE(Put(colors, "Gamma", {1, 1.234567}).ok());
    // 1.234567 is 123456.7 steps of 0.00001 and is rounded to 123457 steps. The expected value is
    // written as that product so that the doubles agree.
    EXPECT_DOUBLE_EQ(Get(colors, "Gamma", {1}).dbl(), 123457 * 0.00001);
    // Both values lie one step of 0.00001 outside the range; the two ends themselves are accepted
    // below.
    for (double g : {0.09999, 4.10001}) {
        r = Put(colors, "Gamma", {1, g});
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.error, "Range is from 0.10000 to 4.10000");
    }
    EXPECT_TRUE(Put(colors, "Gamma", {1, 0.1}).ok());
    EXPECT_TRUE(Put(colors, "Gamma", {1, 4.1}).ok());

    // Channel 1 still has the dark level -12 from above, so reading 0 afterwards shows that Reset
    // changed it.
    ASSERT_TRUE(Do(colors, "Reset").ok());
    EXPECT_EQ(Get(colors, "DarkLevel", {1}).lng(), 0);
    EXPECT_DOUBLE_EQ(Get(colors, "Gamma", {2}).dbl(), 1.0);

    double slope = 0, offset = 0;
    CComPtr<IColorSettings> settings;
    // GetSlopeOffset is called through the interface rather than by name. QueryInterface hands
    // over a reference, which the CComPtr releases.
    colors->QueryInterface(IID_IColorSettings, reinterpret_cast<void**>(&settings));
    EXPECT_EQ(settings->GetSlopeOffset(1, &slope, &offset), S_OK);
    // Index 0, which stands for the channels together in DarkLevel, is refused here: slope and
    // offset belong to a single channel.
    EXPECT_EQ(settings->GetSlopeOffset(0, &slope, &offset), E_FAIL);
}

TEST_F(ColorSettingsTest, CoarseLevelsStayWithinThePixelType)
{
    OpenColors(1);
    // The document holds 8-bit samples, hence the range 0 to 255. The two levels treat 300
    // differently: the dark level refuses it, the saturation level accepts it and is limited to
    // 255.
    CallResult r = Put(colors, "CoarseDarkLevel", {300.0});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "Range is from 0.000000 to 255.000000");
    ASSERT_TRUE(Put(colors, "CoarseSaturationLevel", {300.0}).ok());
    EXPECT_DOUBLE_EQ(Get(colors, "CoarseSaturationLevel").dbl(), 255.0);
    ASSERT_TRUE(Put(colors, "CoarseDarkLevel", {40.0}).ok());
    EXPECT_DOUBLE_EQ(Get(colors, "CoarseDarkLevel").dbl(), 40.0);
    // Saturation must stay above the dark level. With dark at 40, writing 10 gives 41, one above
    // it.
    ASSERT_TRUE(Put(colors, "CoarseSaturationLevel", {10.0}).ok());
    EXPECT_DOUBLE_EQ(Get(colors, "CoarseSaturationLevel").dbl(), 41.0);
    // The coarse dark level is kept in the document, not just in the script object.
    EXPECT_DOUBLE_EQ(view->GetDocument()->m_dLimitMin, 40.0);
}

TEST_F(ColorSettingsTest, WavelengthsSharingAndIndicators)
{
    OpenColors(2);
    // The script gets a signed number, so it is cast to COLORREF before the comparison with the
    // library's colour.
    EXPECT_EQ(static_cast<COLORREF>(Do(colors, "WavelengthToRGB", {400.0}).lng()),
              CQzColor::WavelengthToRgb(400));
    EXPECT_TRUE(Do(colors, "WavelengthToRGB", {800.0}).ok());
    // Different wavelengths can give the same colour near the long end: 780 and 790 do.
    EXPECT_EQ(Do(colors, "WavelengthToRGB", {790.0}).lng(), Do(colors, "WavelengthToRGB", {780.0}).lng());
    // Each value is 0.1 nm outside the range; the ends 400 and 800 are accepted above.
    for (double nm : {399.9, 800.1}) {
        CallResult r = Do(colors, "WavelengthToRGB", {nm});
        EXPECT_EQ(r.hr, E_FAIL);
        EXPECT_EQ(r.error, "Only wavelength values between 400 nm and 800 nm are valid.");
    }
    ASSERT_TRUE(Put(colors, "ApplyToAllViews", {false}).ok());
    EXPECT_EQ(Get(colors, "ApplyToAllViews").lng(), 0);
    ASSERT_TRUE(Put(colors, "ApplyToAllViews", {true}).ok());
    // Setting a value that is already set must succeed and change nothing.
    ASSERT_TRUE(Put(colors, "ApplyToAllViews", {true}).ok());
    EXPECT_EQ(Get(colors, "ApplyToAllViews").lng(), -1);
    for (const char* name : {"SaturationIndicator", "BlackLevelIndicator"}) {
        // Switching on before off shows that both writes take effect, whatever the indicator's
        // first state was.
        for (bool on : {true, false}) {
            CallResult r = Put(colors, name, {on});
            ASSERT_TRUE(r.ok()) << name << ": " << r.error;
            EXPECT_EQ(Get(colors, name).lng(), on ? -1 : 0) << name;
        }
    }

    // A detached object still converts wavelengths.
    windows.clear();
    // The conversion needs no view. The test's own reference in colors keeps the object alive
    // after its window is gone.
    EXPECT_TRUE(Do(colors, "WavelengthToRGB", {500.0}).ok());
    EXPECT_EQ(Get(colors, "ApplyToAllViews").hr, E_FAIL);
    EXPECT_EQ(Get(colors, "SaturationIndicator").hr, E_FAIL);
    // Members differ in how they report the lost view: the two above return E_FAIL, ColorMode and
    // Color return RPC_E_DISCONNECTED.
    EXPECT_EQ(Get(colors, "ColorMode").hr, RPC_E_DISCONNECTED);
    EXPECT_EQ(Get(colors, "Color", {1}).hr, RPC_E_DISCONNECTED);
}

// Parsing a colour text needs no document or view, so this test runs without the fixture.
TEST(ColorTexts, NamesNumbersHuesAndWavelengths)
{
    // One text, the colour it must give, and the name the map reports, which is a normalised form
    // of the text.
    struct Case {
        const char* text;
        COLORREF color;
        const char* name;
    };
    const auto hue = [](int h) { return CQzColor::HsbToRgb(HSB(static_cast<BYTE>(h), 240, 240)); };
    // Hex digits become upper case, and seven digits keep the last six. Hues wrap at 240: 250
    // becomes 10 and -10 becomes 230. For rgb the low 24 bits count: 16777471 is 16777216 + 255,
    // leaving 255, which is pure red because COLORREF keeps red in its low byte. The wavelength
    // 523 goes to 520.
    const Case cases[] = {
        {"#FF8000", RGB(0xFF, 0x80, 0), "#FF8000"},
        {"#ff8000", RGB(0xFF, 0x80, 0), "#FF8000"},
        {"#1234567", RGB(0x23, 0x45, 0x67), "#234567"},
        {"hue=250", hue(10), "hue=10"},
        {"hue=-10", hue(230), "hue=230"},
        {"rgb=16777471", RGB(0xFF, 0, 0), "rgb=255"},
        {"523", CQzColor::WavelengthToRgb(520), "520 nm"},
        {"520nm", CQzColor::WavelengthToRgb(520), "520 nm"},
        {"800", CQzColor::WavelengthToRgb(800), "800 nm"},
    };
    for (const Case& c : cases) {
        CComPtr<IMultiChannelColorMap> map = lw::ColorMapOfText(c.text);
        ASSERT_TRUE(map) << c.text;
        COLORREF color = 0;
        map->get_Color(&color);
        EXPECT_EQ(color, c.color) << c.text;
        CComBSTR name;
        map->get_Name(&name);
        EXPECT_EQ(lw::Utf16ToUtf8(name, name.Length()), c.name) << c.text;
    }
    // The wavelengths are one outside 400 to 800. "Hue=3" fails because the prefix must be lower
    // case, although hex digits may have either case.
    for (const char* text : {"399", "801", "Hue=3", "#", "nothing"})
        EXPECT_FALSE(lw::ColorMapOfText(text)) << text;
}

TEST_F(ColorSettingsTest, ColorsOfTheCurrentListAndOfTheLookupTable)
{
    OpenColors(3);
    ASSERT_TRUE(Put(colors, "ColorMode", {1}).ok());
    const LONG count = Get(colors, "ColorCount").lng();
    // The test writes colours 1 and 2, so the list must have both.
    ASSERT_GE(count, 2);
    ASSERT_TRUE(Put(colors, "Color", {2, "#FF8000"}).ok());
    EXPECT_EQ(Get(colors, "Color", {2}).str(), "#FF8000");
    ASSERT_TRUE(Put(colors, "Color", {1, "hue=250"}).ok());
    EXPECT_EQ(Get(colors, "Color", {1}).str(), "hue=10");
    // In this mode the index counts the colours of the list from 1, and 0 has no special meaning.
    CallResult r = Put(colors, "Color", {0, "#FF0000"});
    EXPECT_EQ(r.hr, E_FAIL);
    EXPECT_EQ(r.error, "ColorIndex argument must be between 1 and " + std::to_string(count));
    EXPECT_EQ(Put(colors, "Color", {1, "399"}).hr, E_FAIL);
    EXPECT_EQ(Put(colors, "Color", {1, ""}).hr, E_INVALIDARG);
    // Reading past the end fails with another code and text than writing outside the range does.
    r = Get(colors, "Color", {count + 1});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.error, "ColorIndex argument exceeds number of colors");
    EXPECT_EQ(Put(colors, "ColorCount", {0}).error, "Number must be larger than 0");
    // The count may grow beyond what the list held when it was opened.
    ASSERT_TRUE(Put(colors, "ColorCount", {count + 1}).ok());
    EXPECT_EQ(Get(colors, "ColorCount").lng(), count + 1);

    // The single-channel mode names lookup tables.
    ASSERT_TRUE(Put(colors, "ColorMode", {2}).ok());
    // The index may be left out in this mode.
    ASSERT_TRUE(Put(colors, "Color", {"grey-scale"}).ok());
    EXPECT_EQ(Get(colors, "Color").str(), "grey-scale");
    // Index 0, refused in the multichannel mode, is accepted here, and channel 3 then reads the
    // new table. The index now counts channels, so 4 is too large for this document.
    ASSERT_TRUE(Put(colors, "Color", {0, "false-color"}).ok());
    EXPECT_EQ(Get(colors, "Color", {3}).str(), "false-color");
    EXPECT_EQ(Get(colors, "Color", {4}).error, "ColorIndex argument exceeds number of channels");
    EXPECT_EQ(Put(colors, "Color", {"no such table"}).hr, E_FAIL);
    r = Get(colors, "ColorCount");
    EXPECT_EQ(r.error, "Reading the color count is only possible in the vkMultiChannelPseudoColor mode.");
    // This mode has no group borders, so the permitted range in the text is empty: 1 to 0.
    r = Get(colors, "GroupBorder", {1});
    EXPECT_EQ(r.error, "Index must be between 1 and 0");
    EXPECT_EQ(Do(colors, "NewColorList", {"x"}).error,
              "the new color list is only possible in the vkMultiChannelPseudoColor mode.");
}

TEST_F(ColorSettingsTest, ColorListsAreMadeRenamedAndDeleted)
{
    OpenColors(3);
    ASSERT_TRUE(Put(colors, "ColorMode", {1}).ok());
    // The library decides how many lists exist at the start, so later numbers are relative to this
    // one.
    const LONG lists = Get(colors, "ColorListCount").lng();
    ASSERT_GE(lists, 1);
    ASSERT_TRUE(Do(colors, "NewColorList", {"mine"}).ok());
    ASSERT_TRUE(Do(colors, "NewColorList", {"theirs"}).ok());
    EXPECT_EQ(Get(colors, "ColorListCount").lng(), lists + 2);
    // A new list is appended and becomes the active one: "mine" is at lists + 1 and "theirs" at
    // lists + 2.
    EXPECT_EQ(Get(colors, "ActiveColorListIndex").lng(), lists + 2);
    // For a name, index 0 means the active list. DeleteColorList below does not accept 0.
    EXPECT_EQ(Get(colors, "ColorListName", {0}).str(), "theirs");
    EXPECT_EQ(Get(colors, "ColorListName", {lists + 1}).str(), "mine");
    ASSERT_TRUE(Put(colors, "ColorListName", {lists + 1, "renamed"}).ok());
    EXPECT_EQ(Get(colors, "ColorListName", {lists + 1}).str(), "renamed");
    EXPECT_EQ(Get(colors, "ColorListName", {lists + 3}).error, "ColorList index is out of bounds");
    EXPECT_EQ(Put(colors, "ActiveColorListIndex", {lists + 3}).error, "ActiveColorListIndex out of range");

    // The list named goes; the current one stays current.
    ASSERT_TRUE(Do(colors, "DeleteColorList", {lists + 1}).ok());
    // "theirs" moves down from lists + 2 to lists + 1 when the list before it goes, and the active
    // index must follow it.
    EXPECT_EQ(Get(colors, "ColorListCount").lng(), lists + 1);
    EXPECT_EQ(Get(colors, "ColorListName", {0}).str(), "theirs");
    EXPECT_EQ(Get(colors, "ActiveColorListIndex").lng(), lists + 1);
    // Deleting the current list makes the one before it current.
    ASSERT_TRUE(Do(colors, "DeleteColorList", {lists + 1}).ok());
    EXPECT_EQ(Get(colors, "ActiveColorListIndex").lng(), lists);
    ASSERT_TRUE(Do(colors, "NewColorList", {"again"}).ok());
    // One list was added to the original ones, so lists + 2 is just past the end.
    EXPECT_EQ(Do(colors, "DeleteColorList", {lists + 2}).error, "ColorList index is out of bounds");
    EXPECT_EQ(Do(colors, "DeleteColorList", {0}).error, "ColorList index is out of bounds");
    // Deleting the first list repeatedly works down to one; the assertion ends the loop if a
    // deletion fails.
    while (Get(colors, "ColorListCount").lng() > 1)
        ASSERT_TRUE(Do(colors, "DeleteColorList", {1}).ok());
    EXPECT_EQ(Do(colors, "DeleteColorList", {1}).error, "not allowed to delete the last color list");
}

TEST_F(ColorSettingsTest, GroupBordersAssignChannelsToColours)
{
    OpenColors(4);
    ASSERT_TRUE(Put(colors, "ColorMode", {1}).ok());
    ASSERT_TRUE(Put(colors, "ColorCount", {2}).ok());
    ASSERT_TRUE(Put(colors, "Group", {true}).ok());
    EXPECT_EQ(Get(colors, "Group").lng(), -1);
    SAFEARRAY* array = ::SafeArrayCreateVector(VT_R8, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
        // The values are 2 and 1, a falling order that must be refused.
        double v = 2.0 - i;
        ::SafeArrayPutElement(array, &i, &v);
    }
    CComVariant wrong;
    wrong.vt = VT_ARRAY | VT_R8;
    // From here the variant owns the array and destroys it, so there is no SafeArrayDestroy.
    wrong.parray = array;
    CallResult r = Put(colors, "GroupBorders", {Arg(wrong)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.error, "Each group border should be larger than the previous one");
    EXPECT_EQ(Put(colors, "GroupBorders", {5}).error,
              "The GroupBorder should be initialized with an array of channel indices");

    SAFEARRAY* rising = ::SafeArrayCreateVector(VT_R8, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        // The values are 1, 2 and 3: one more than the two colours of the list, which is accepted.
        double v = 1.0 + i;
        ::SafeArrayPutElement(rising, &i, &v);
    }
    CComVariant right;
    right.vt = VT_ARRAY | VT_R8;
    right.parray = rising;
    ASSERT_TRUE(Put(colors, "GroupBorders", {Arg(right)}).ok());
    CallResult borders = Get(colors, "GroupBorders");
    ASSERT_TRUE(borders.ok());
    SAFEARRAY* read = lw::VariantArray(&borders.value);
    ASSERT_TRUE(read);
    LONG lower = 0, upper = 0;
    ::SafeArrayGetLBound(read, 1, &lower);
    ::SafeArrayGetUBound(read, 1, &upper);
    // The array read back counts from 1 and has one element per colour, whatever the bounds of the
    // array written.
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 2);
    double first = 0, second = 0;
    LONG at = 1;
    ::SafeArrayGetElement(read, &at, &first);
    at = 2;
    ::SafeArrayGetElement(read, &at, &second);
    // The last colour's border is the last channel.
    EXPECT_NEAR(first, 1.0, 1e-9);
    // Borders are zero-based channels: the last of four channels is 3, so the second border reads
    // 3 and not the 2 that was written.
    EXPECT_NEAR(second, 3.0, 1e-9);
    // A colour's channel is the middle of its group.
    EXPECT_EQ(Get(colors, "GroupBorder", {1}).lng(), 1);
    EXPECT_EQ(Put(colors, "GroupBorder", {1, 0}).error,
              "The border conflicts with existing borders: it should be between 1 and 1\n");
    // With the range at 1 to 1, the present border is the one value that can be written.
    EXPECT_TRUE(Put(colors, "GroupBorder", {1, 1}).ok());
}

} // namespace

namespace
{

TEST_F(ColorSettingsTest, AScriptsColoursShowInThePicture)
{
    OpenColors(2);
    lw::test::Fill(view->GetDocument());
    // Fill has changed the samples, so the document's extremes are marked as out of date before
    // Best is asked to set the levels.
    view->GetDocument()->m_bMaxMinValid = FALSE;
    ASSERT_TRUE(Put(colors, "ColorMode", {1}).ok());
    ASSERT_TRUE(Put(colors, "ColorCount", {2}).ok());
    ASSERT_TRUE(Put(colors, "Color", {1, "#FF0000"}).ok());
    ASSERT_TRUE(Put(colors, "Color", {2, "#0000FF"}).ok());
    ASSERT_TRUE(Do(colors, "Best").ok());
    lw::test::Picture picture(200, 160);
    windows.back()->Draw(picture);
    picture.SavePng(lw::uitest::PicturePath("script_colours"));
    // Red and blue only: the script's colours, no green.
    int coloured = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t p = picture.At(x, y);
            // The masks pick red and blue, then green. A pixel such as 0x800080 counts, a grey
            // such as 0x404040 does not, so text and frames in neutral colours add nothing.
            if ((p & 0xFF00FF) && !(p & 0x00FF00))
                ++coloured;
        }
    }
    // The picture has 32000 pixels. A low threshold is enough to show the colours without fixing
    // the layout of the window.
    EXPECT_GT(coloured, 100);

    // Hiding the second channel leaves red alone.
    ASSERT_TRUE(Put(colors, "Visible", {2, 0}).ok());
    // A fresh picture is used so that nothing of the first drawing can remain in it.
    lw::test::Picture red(200, 160);
    windows.back()->Draw(red);
    int blue = 0;
    for (int y = 0; y < red.height; ++y)
        for (int x = 0; x < red.width; ++x)
            blue += (red.At(x, y) & 0xFF) != 0;
    // The whole picture is counted, background included, so one white or grey pixel anywhere would
    // fail the test.
    EXPECT_EQ(blue, 0);
}

} // namespace
