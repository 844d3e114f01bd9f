/*
 * Checks the colour conversions, the wavelength and spectrum functions, the plain exports and the
 * settings with their hue-only event. The library keeps its settings in one global state, so tests
 * that change them use the QzColorSettings fixture, which loads a temporary settings file and puts
 * the defaults back afterwards. Expected colours are exact channel values, so a change in rounding
 * or in the order of the steps shows up here.
 */
#include "QzColor.h"

#include "TempDir.h"
#include "com/safearray.h"
#include "win32/handle.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/profile.h"
#include "win32/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace
{

struct HsbCase {
    HSB hsb;
    COLORREF rgb;
};

TEST(QzColor, HsbToRgb)
{
    // Brightness 120 gives 127, because 120 * 255 / 240 is 127.5 and is cut. Hue 240 is the same
    // point as hue 0.
    const HsbCase cases[] = {
        {HSB(0, 240, 240), RGB(255, 0, 0)},   {HSB(80, 240, 240), RGB(0, 255, 0)},
        {HSB(160, 240, 240), RGB(0, 0, 255)}, {HSB(0, 0, 120), RGB(127, 127, 127)},
        {HSB(240, 240, 240), RGB(255, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CQzColor::HsbToRgb(c.hsb), c.rgb) << c.hsb.Hue();
    EXPECT_EQ(CQzColor::HueToRgb(40), RGB(255, 255, 0));
}

struct HueCase {
    COLORREF rgb;
    int hsbHue, hslHue;
};

// With red the maximum, a negative hue wraps modulo 240 in both conversions.
TEST(QzColor, RgbToHsbAndHslHues)
{
    // The grey case pins the hue that stands for undefined, 160, the same as pure blue. Saturation
    // 0 is what tells the two apart.
    const HueCase cases[] = {
        {RGB(255, 0, 0), 0, 0},     {RGB(255, 0, 10), 238, 238},    {RGB(255, 0, 128), 220, 220},
        {RGB(0, 0, 255), 160, 160}, {RGB(128, 128, 128), 160, 160},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CQzColor::RgbToHsb(c.rgb).Hue(), c.hsbHue) << std::hex << c.rgb;
        EXPECT_EQ(CQzColor::RgbToHsl(c.rgb).Hue(), c.hslHue) << std::hex << c.rgb;
    }
    HSB red = CQzColor::RgbToHsb(RGB(255, 0, 0));
    // Pins the packed layout: hue in the low byte, then saturation, then brightness. Callers of
    // the plain exports pass such values as plain numbers.
    EXPECT_EQ(static_cast<uint32_t&>(red), 0x00F0F000u);
    HSL redL = CQzColor::RgbToHsl(RGB(255, 0, 0));
    EXPECT_EQ(redL.Saturation(), 240);
    EXPECT_EQ(redL.Lightness(), 120);
    EXPECT_EQ(CQzColor::HslToRgb(HSL(0, 240, 120)), RGB(255, 0, 0));
    EXPECT_EQ(CQzColor::HslToRgb(HSL(160, 240, 120)), RGB(0, 0, 255));
}

TEST(QzColor, ContrastingColors)
{
    struct Case {
        COLORREF colour;
        int hue;
        COLORREF fill, text;
    } cases[] = {
        {RGB(0, 0, 255), 160, RGB(117, 117, 255), 0},
        {RGB(255, 0, 0), 0, RGB(255, 0, 0), 0xFFFFFF},
        {RGB(0, 255, 0), 80, RGB(0, 255, 0), 0},
    };
    for (const auto& c : cases) {
        // 7 is not an expected result, so a fill or text that is left unwritten fails the test.
        COLORREF fill = 7, text = 7;
        EXPECT_EQ(CQzColor::GetContrastingColors(c.colour, fill, text), c.hue);
        EXPECT_EQ(fill, c.fill) << std::hex << c.colour;
        EXPECT_EQ(text, c.text) << std::hex << c.colour;
    }
}

// Gives a test its own settings file in a temporary folder. Load writes the section and reloads
// the library from it, which also clears the notify function.
class QzColorSettings : public ::testing::Test
{
  protected:
    void Load(const std::string& lines)
    {
        lw::test::WriteFile(m_ini, "[QzColor]\n" + lines);
        lw::LoadColorSettings(m_ini.c_str());
    }
    // The save closes the event and writes to the test's file while its folder still exists.
    // Loading a file that is not there then brings the defaults back for the tests that follow.
    void TearDown() override
    {
        lw::SaveColorSettings();
        lw::LoadColorSettings(m_dir.file("none.ini").c_str());
    }

    // Must be declared before m_ini, whose initialiser asks it for a path.
    lw::test::TempDir m_dir;
    std::string m_ini = m_dir.file("prog.ini");
};

struct WaveCase {
    int system;
    int gamma;
    double nm;
    COLORREF rgb;
};

TEST_F(QzColorSettings, WavelengthColoursInTwoSystems)
{
    // System 9 is out of range and must behave as system 5. The cases with gamma 0 switch the
    // correction off and so pin the uncorrected table.
    const WaveCase cases[] = {
        {0, 1, 450, RGB(118, 0, 252)}, {0, 1, 488, RGB(0, 130, 145)}, {0, 1, 600, RGB(238, 85, 0)},
        {0, 0, 550, RGB(49, 215, 0)},  {5, 1, 450, RGB(91, 0, 229)},  {5, 1, 488, RGB(0, 140, 156)},
        {5, 1, 650, RGB(146, 0, 36)},  {5, 0, 600, RGB(251, 22, 0)},  {9, 1, 550, RGB(25, 203, 0)},
    };
    for (const auto& c : cases) {
        Load("ColorSystem=" + std::to_string(c.system) + "\nGammaCorrect=" + std::to_string(c.gamma) + "\n");
        EXPECT_EQ(lw::ColorSystemIndex(), c.system > 5 ? 5 : c.system);
        EXPECT_EQ(CQzColor::WavelengthToRgb(c.nm), c.rgb) << c.system << " " << c.nm;
    }
}

TEST_F(QzColorSettings, WavelengthClampsAndRanges)
{
    Load("");
    // 379.4 gives an index just below 0 and is held at entry 0, like 200. At the other end 780.6
    // and 1000 both land on the last entry, which holds the fixed value 1.
    EXPECT_EQ(CQzColor::WavelengthToRgb(379.4), CQzColor::WavelengthToRgb(380));
    EXPECT_EQ(CQzColor::WavelengthToRgb(200), CQzColor::WavelengthToRgb(380));
    EXPECT_EQ(CQzColor::WavelengthToRgb(780.6), 1u);
    EXPECT_EQ(CQzColor::WavelengthToRgb(1000), 1u);
    EXPECT_EQ(CQzColor::WavelengthToColor(400), CQzColor::WavelengthToRgb(430));
    EXPECT_EQ(CQzColor::WavelengthToColor(700), CQzColor::WavelengthToRgb(625));
    EXPECT_EQ(CQzColor::WavelengthRangeToRgb(500, 500), CQzColor::WavelengthToRgb(500));
    EXPECT_EQ(CQzColor::WavelengthRangeToRgb(750, 760), 1u);
    // The ends may come in either order.
    EXPECT_EQ(CQzColor::WavelengthRangeToRgb(520, 480), CQzColor::WavelengthRangeToRgb(480, 520));

    CQzColor::SetHueOnly(1);
    const HSB full = CQzColor::RgbToHsb(CQzColor::WavelengthToRgb(488));
    // With the flag on, the colour keeps the hue and saturation of the table entry but has full
    // brightness. 488 lies within 430 to 625, so no clamping interferes.
    EXPECT_EQ(CQzColor::WavelengthToColor(488), CQzColor::HsbToRgb(HSB(full.Hue(), full.Saturation(), 240)));
}

TEST_F(QzColorSettings, SpectrumOfOneWavelength)
{
    for (int system : {0, 5}) {
        Load("ColorSystem=" + std::to_string(system) + "\n");
        for (double intensity : {0.5, 20.0}) {
            VARIANT w, in;
            VariantInit(&w);
            VariantInit(&in);
            w.vt = VT_ARRAY | VT_R8;
            w.parray = SafeArrayCreateVector(VT_R8, 0, 1);
            in.vt = VT_ARRAY | VT_I4;
            // This array starts at 1 and holds integers, while the wavelengths start at 0 and are
            // doubles. The pair must still match up by position and be converted.
            in.parray = SafeArrayCreateVector(VT_I4, 1, 1);
            LONG i0 = 0, i1 = 1, value = static_cast<LONG>(intensity);
            double nm = 550;
            ASSERT_EQ(SafeArrayPutElement(w.parray, &i0, &nm), S_OK);
            ASSERT_EQ(SafeArrayPutElement(in.parray, &i1, &value), S_OK);
            // Green is 255 although the intensity is 20, because the result is scaled to its
            // strongest channel.
            const COLORREF expected = system == 0 ? RGB(59, 255, 0) : RGB(6, 255, 0);
            if (value > 0) {
                EXPECT_EQ(CQzColor::SpectrumToRgb(&w, &in), expected) << system;
                EXPECT_EQ(SpectrumToRgb(&w, &in), LONG(expected));
            }
            VariantClear(&w);
            VariantClear(&in);
        }
    }
    VARIANT notArray;
    VariantInit(&notArray);
    notArray.vt = VT_R8;
    notArray.dblVal = 500;
    // A plain number is not an array and gives 0 instead of being read as a single wavelength.
    EXPECT_EQ(CQzColor::SpectrumToRgb(&notArray, &notArray), 0u);
    EXPECT_EQ(SpectrumToRgb(nullptr, nullptr), 0);
}

// A spectrum of (wavelength, intensity) pairs.
COLORREF Spectrum(std::initializer_list<std::pair<double, double>> lines)
{
    VARIANT w, in;
    VariantInit(&w);
    VariantInit(&in);
    w.vt = in.vt = VT_ARRAY | VT_R8;
    w.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(lines.size()));
    in.parray = SafeArrayCreateVector(VT_R8, 0, ULONG(lines.size()));
    LONG i = 0;
    for (auto [nm, intensity] : lines) {
        SafeArrayPutElement(w.parray, &i, &nm);
        SafeArrayPutElement(in.parray, &i, &intensity);
        ++i;
    }
    const COLORREF c = CQzColor::SpectrumToRgb(&w, &in);
    VariantClear(&w);
    VariantClear(&in);
    return c;
}

// The entry of a wavelength is (wavelength - 380 + 0.5) cut towards zero; only entries 0 to 400 count.
TEST_F(QzColorSettings, SpectrumWavelengthsNearTheEnds)
{
    Load("");
    const COLORREF at380 = Spectrum({{380, 1}}), at381 = Spectrum({{381, 1}});
    ASSERT_NE(at380, 0u);
    struct Case {
        double nm;
        COLORREF expected;
    } lower[] = {
        {378.4, 0},      {378.5, 0},     {378.51, at380}, {379.0, at380},
        {379.49, at380}, {379.5, at380}, {380.49, at380}, {380.5, at381},
    };
    for (const Case& c : lower)
        EXPECT_EQ(Spectrum({{c.nm, 1}}), c.expected) << c.nm;

    // The 780 nm entry is zero: strong lines from 779.5 nm on add nothing to a green line.
    const COLORREF green = Spectrum({{550, 1}});
    EXPECT_NE(Spectrum({{550, 1}, {779.49, 1e6}}), green);
    // 779.5 to 780.49 fall on entry 400; 780.5 does too, as its index is 400.5, while 781 gives
    // 401 and is skipped. The huge weight makes a wrong entry visible.
    for (double nm : {779.5, 780.49, 780.5, 781.0})
        EXPECT_EQ(Spectrum({{550, 1}, {nm, 1e6}}), green) << nm;
}

TEST(QzColor, PlainExports)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = LONG(HSL(0, 240, 120).Value());
    EXPECT_EQ(HslToRgb(&v), LONG(RGB(255, 0, 0)));
    v.lVal = LONG(RGB(255, 0, 10));
    // The low byte of the packed result is the hue: -2 wrapped to 238.
    EXPECT_EQ(RgbToHsl(&v) & 0xFF, 238);
    EXPECT_EQ(HslToRgb(nullptr), 0);
    VARIANT nm;
    VariantInit(&nm);
    nm.vt = VT_R8;
    nm.dblVal = 500;
    EXPECT_EQ(WavelengthToRgb(&nm), LONG(CQzColor::WavelengthToRgb(500)));
    VARIANT empty;
    VariantInit(&empty);
    // An empty or null end must give 0; it must not be taken as wavelength 0 and clamped to the
    // start of the table.
    EXPECT_EQ(WavelengthRangeToRgb(&nm, &empty), 0);
    EXPECT_EQ(WavelengthRangeToRgb(&nm, nullptr), 0);
}

int g_notified = 0;
void Notified()
{
    ++g_notified;
}

TEST_F(QzColorSettings, HueOnlyFlagIsOneNamedEvent)
{
    Load("HueOnly=0\n");
    EXPECT_EQ(CQzColor::GetNotifyFunction(), nullptr);
    const std::string name = lw::kHueOnlyEventPrefix + std::to_string(GetCurrentProcessId());
    // A second handle to the same event, opened by name as another module would do it. Building
    // the name from the prefix and process id pins that convention.
    HANDLE other = OpenEventA(EVENT_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);

    g_notified = 0;
    EXPECT_EQ(CQzColor::SetNotifyFunction(&Notified), nullptr);
    // 5 counts as on, so the following call with 1 changes nothing and the count stays at 1.
    CQzColor::SetHueOnly(5);
    EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_OBJECT_0);
    CQzColor::SetHueOnly(1);
    EXPECT_EQ(g_notified, 1);

    ResetEvent(other); // another module switches it off
    EXPECT_EQ(GetHueOnly(), 0);
    // The flag is already off through the other handle, so this is no change and sends no
    // notification.
    SetHueOnly(0);
    EXPECT_EQ(g_notified, 1);
    CloseHandle(other);
}

TEST_F(QzColorSettings, AChangeNobodyHearsIsReported)
{
    Load("HueOnly=0\n");
    const CQzColor::NotifyFunction old = CQzColor::SetNotifyFunction(nullptr);
    // The count runs on across tests, so the check compares with the value before the change.
    const unsigned reports = lw::MissingHookReports("CQzColor::NotifyFunction");
    CQzColor::SetHueOnly(1);
    EXPECT_EQ(CQzColor::GetHueOnly(), 1) << "the change is made all the same";
    CQzColor::SetHueOnly(1); // no change, nothing to tell
    EXPECT_EQ(lw::MissingHookReports("CQzColor::NotifyFunction"), reports + 1);
    // The flag goes off before the old function is put back, so that function does not hear of
    // this change.
    CQzColor::SetHueOnly(0);
    CQzColor::SetNotifyFunction(old);

    auto listed = [](const char* name) {
        const std::vector<std::string> missing = lw::MissingHooks();
        return std::find(missing.begin(), missing.end(), name) != missing.end();
    };
    // The message id is not part of what a load resets, so the test has to restore it itself.
    const UINT message = CQzColor::g_uWmColorSystemChanged;
    lw::SetColorSystemChangedMessage(0);
    EXPECT_TRUE(listed("ColorSystemChangedMessage"));
    lw::SetColorSystemChangedMessage(0xC123);
    EXPECT_FALSE(listed("ColorSystemChangedMessage"));
    lw::SetColorSystemChangedMessage(message);
}

TEST_F(QzColorSettings, IniRoundTrip)
{
    Load("ColorSystem=-1\nGammaCorrect=0\nHueOnly=1\n");
    EXPECT_EQ(lw::ColorSystemIndex(), 5);
    EXPECT_FALSE(lw::ColorGammaCorrect());
    EXPECT_EQ(CQzColor::GetHueOnly(), 1);
    CQzColor::SetHueOnly(0);
    // The save closes the event, so the flag can be neither read nor set until the next load.
    lw::SaveColorSettings();
    EXPECT_EQ(GetPrivateProfileIntA("QzColor", "HueOnly", 7, m_ini.c_str()), 0u);

    lw::LoadColorSettings(m_ini.c_str());
    EXPECT_EQ(CQzColor::GetHueOnly(), 0);
    CQzColor::SetHueOnly(1);
    lw::SaveColorSettings();
    EXPECT_EQ(lw::GetProfileValue("QzColor", "HueOnly", "", m_ini.c_str()), "1");
    // Still the -1 from the start: an out-of-range system is replaced in memory, and the save
    // leaves the key as it was.
    EXPECT_EQ(GetPrivateProfileIntA("QzColor", "ColorSystem", 7, m_ini.c_str()), UINT(-1));

    lw::LoadColorSettings(m_ini.c_str());
    EXPECT_EQ(CQzColor::GetHueOnly(), 1);
}

TEST(QzColor, ProgramIni)
{
    const std::string path = lw::ColorIniPath();
    ASSERT_GE(path.size(), 4u);
    // The 18 characters are the slash, the test program's name and the new extension.
    EXPECT_EQ(path.substr(path.size() - 18), "/qzcolor_tests.ini");

    lw::test::TempDir dir;
    EXPECT_EQ(lw::ColorIniPath(dir.file("QzK7_2.exe")), dir.file("QzK7_2.ini"));
    EXPECT_EQ(lw::ColorIniPath(dir.file("QzK7_2")), dir.file("QzK7_2.ini"));
}

// An installed program's folder takes no files: the settings go to the per-user folder and stay.
TEST_F(QzColorSettings, AnInstalledProgramKeepsItsSettingsPerUser)
{
    // XDG_CONFIG_HOME has to be set in the test's environment, since a null pointer cannot make a
    // string.
    const std::string user = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Varnok/QzK7_2.ini";
    const std::string ini = lw::ColorIniPath("/proc/QzK7_2");
    ASSERT_EQ(ini, user);
    lw::LoadColorSettings(ini.c_str());
    CQzColor::SetHueOnly(1);
    lw::SaveColorSettings();
    char text[8] = "";
    GetPrivateProfileStringA("QzColor", "HueOnly", "", text, sizeof text, user.c_str());
    EXPECT_STREQ(text, "1");
    lw::LoadColorSettings(ini.c_str());
    EXPECT_EQ(CQzColor::GetHueOnly(), 1);
    // TearDown saves to the path loaded last, which here is the per-user file. Switching the flag
    // off first leaves 0 there, as that file lies outside the fixture's temporary folder.
    CQzColor::SetHueOnly(0);
}

} // namespace
