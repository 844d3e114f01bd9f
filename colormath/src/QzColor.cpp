/*
 * Converts between RGB, HSB and HSL on scales that end at 240, and turns wavelengths, wavelength
 * ranges and spectra into screen colours. LoadColorSettings picks the colour system and gamma
 * flag, then has BuildWavelengthTable fill 401 entries for 380 to 780 nm, which the wavelength
 * functions look up or average. Settings, tables and callback share one file-wide object, so a
 * load must come before lookups; a static object loads at start-up and saves at exit. The hue-only
 * flag is kept in a named event, which other modules can open. The plain exports unpack VARIANTs
 * and call the class.
 */
#include "QzColor.h"

#include "ColorPrivate.h"
#include "com/safearray.h"
#include "win32/handle.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/module.h"
#include "win32/profile.h"
#include "win32/thread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

// Zero stands for not set: the matching entry of g_expectedHooks tests for it until
// SetColorSystemChangedMessage stores an id.
UINT CQzColor::g_uWmColorSystemChanged = 0;

namespace
{

const char kSection[] = "QzColor";
constexpr int kSteps = 401;

// The row number is the ColorSystem value in the settings file, so rows must keep their places.
// The closing 0 is the gamma, which makes GammaCorrect use its two-part curve instead of a plain
// power.
const sColorSystem kSystems[6] = {
    {"NTSC", 0.67, 0.33, 0.21, 0.71, 0.14, 0.08, 0.3101, 0.3162, 0},
    {"EBU (PAL/SECAM)", 0.64, 0.33, 0.29, 0.60, 0.15, 0.06, 0.3127, 0.3291, 0},
    {"SMPTE", 0.63, 0.34, 0.31, 0.595, 0.155, 0.07, 0.3127, 0.3291, 0},
    {"HDTV", 0.67, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3291, 0},
    {"CIE", 0.7355, 0.2645, 0.2658, 0.7243, 0.1669, 0.0085, 0.33333333, 0.33333333, 0},
    {"CIE REC 709", 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3291, 0},
};

struct Rgb3 {
    double r, g, b;
};

struct State {
    int systemIndex = 5;
    // Must point at kSystems[systemIndex]. After a change of system or of gammaCorrect,
    // BuildWavelengthTable has to run again, or the tables keep the old colours.
    const sColorSystem* system = &kSystems[5];
    bool gammaCorrect = true;
    // The signalled state of this event is the flag itself. It is null before the first load and
    // after a save; the flag then reads 0 and SetHueOnly does nothing.
    HANDLE hueOnly = nullptr;
    double scale = 1;
    std::atomic<CQzColor::NotifyFunction> notify{nullptr};
    std::string iniPath;
    // Entry i stands for 380 + i nm, here and in the three tables below.
    double xyz[kSteps][3] = {};
    Rgb3 rgb[kSteps] = {};
    COLORREF colours[kSteps] = {};
    COLORREF hueOnlyColours[kSteps] = {};
};

State g;

constexpr const char* kNotifyHook = "CQzColor::NotifyFunction";
// The program installs both at start-up.
const lw::ExpectedHook g_expectedHooks[] = {
    {kNotifyHook, [] { return g.notify.load() != nullptr; }},
    {"ColorSystemChangedMessage", [] { return CQzColor::g_uWmColorSystemChanged != 0; }},
};

// The cross products of the primaries' chromaticities, with z taken as 1 - x - y, are the rows of
// the inverse primary matrix up to a factor. Dividing a row by its response to the white point at
// Y = 1 makes that white come out as (1, 1, 1). Colours outside the triangle of primaries give
// negative channels, which callers pass to ConstrainRgb. The primaries must not lie on one line
// and yWhite must not be 0, or a divisor is 0.
Rgb3 XyzToRgb(const sColorSystem& cs, double x, double y, double z)
{
    const double xr = cs.xRed, yr = cs.yRed, zr = 1 - xr - yr;
    const double xg = cs.xGreen, yg = cs.yGreen, zg = 1 - xg - yg;
    const double xb = cs.xBlue, yb = cs.yBlue, zb = 1 - xb - yb;
    const double xw = cs.xWhite, yw = cs.yWhite, zw = 1 - xw - yw;

    double rx = yg * zb - yb * zg, ry = xb * zg - xg * zb, rz = xg * yb - xb * yg;
    double gx = yb * zr - yr * zb, gy = xr * zb - xb * zr, gz = xb * yr - xr * yb;
    double bx = yr * zg - yg * zr, by = xg * zr - xr * zg, bz = xr * yg - xg * yr;

    const double rw = (rx * xw + ry * yw + rz * zw) / yw;
    const double gw = (gx * xw + gy * yw + gz * zw) / yw;
    const double bw = (bx * xw + by * yw + bz * zw) / yw;
    rx /= rw, ry /= rw, rz /= rw;
    gx /= gw, gy /= gw, gz /= gw;
    bx /= bw, by /= bw, bz /= bw;

    return {rx * x + ry * y + rz * z, gx * x + gy * y + gz * z, bx * x + by * y + bz * z};
}

// Adds the same amount to the three channels so that the lowest becomes 0: (0.5, -0.2, 0.1) turns
// into (0.7, 0, 0.3). The colour gets paler but becomes displayable. Returns true if it had to
// change anything.
bool ConstrainRgb(Rgb3& c)
{
    const double w = std::min({0.0, c.r, c.g, c.b});
    if (-w > 0) {
        c.r -= w, c.g -= w, c.b -= w;
        return true;
    }
    return false;
}

// With gamma 0, a straight line below 0.018 joins a power curve above it; the slope is chosen so
// that both give about 0.081 at the joint. With another gamma, a negative channel would generally
// give NaN from pow, so ConstrainRgb has to run first.
double GammaCorrect(const sColorSystem& cs, double c)
{
    if (cs.gamma != 0)
        return std::pow(c, 1 / cs.gamma);
    const double cc = 0.018;
    if (c >= cc)
        return 1.099 * std::pow(c, 0.45) - 0.099;
    return c * ((1.099 * std::pow(cc, 0.45)) - 0.099) / cc;
}

void GammaCorrectRgb(const sColorSystem& cs, Rgb3& c)
{
    c.r = GammaCorrect(cs, c.r);
    c.g = GammaCorrect(cs, c.g);
    c.b = GammaCorrect(cs, c.b);
}

void NormaliseRgb(Rgb3& c)
{
    const double m = std::max({c.r, c.g, c.b});
    if (m > 0)
        c.r /= m, c.g /= m, c.b /= m;
}

// Cuts rather than rounds: 254.9 gives 254, so callers that want rounding add 0.5 themselves. The
// test is written as !(v > 0) so that NaN gives 0 too and does not reach the cast.
BYTE Cut8(double v)
{
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : static_cast<BYTE>(v);
}

void BuildWavelengthTable()
{
    // Spreads the 5 nm steps linearly over 1 nm steps. For 432 nm, k is 10 and i is 2, so the
    // entry lies 2/5 of the way from the 430 nm row to the 435 nm row. The loop reads row k + 1,
    // so it must stop at 79, and the last row is copied separately.
    for (int k = 0; k < 80; ++k)
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 3; ++c)
                g.xyz[5 * k + i][c] = lw::color::kCieXyz[k][c] +
                                      i / 5.0 * (lw::color::kCieXyz[k + 1][c] - lw::color::kCieXyz[k][c]);
    for (int c = 0; c < 3; ++c)
        g.xyz[400][c] = lw::color::kCieXyz[80][c];

    // Two passes are needed because the divisor is the largest channel of the whole table, known
    // after the first. One common divisor keeps the brightness of the wavelengths relative to one
    // another.
    double largest = 0;
    for (int i = 0; i < kSteps; ++i) {
        g.rgb[i] = XyzToRgb(*g.system, g.xyz[i][0], g.xyz[i][1], g.xyz[i][2]);
        ConstrainRgb(g.rgb[i]);
        if (g.gammaCorrect)
            GammaCorrectRgb(*g.system, g.rgb[i]);
        largest = std::max({largest, g.rgb[i].r, g.rgb[i].g, g.rgb[i].b});
    }
    g.scale = largest / 255;
    for (int i = 0; i < kSteps; ++i) {
        const Rgb3& c = g.rgb[i];
        g.colours[i] = g.scale > 0 ? RGB(Cut8(c.r / g.scale), Cut8(c.g / g.scale), Cut8(c.b / g.scale)) : 0;
    }
    // From 740 nm on the table holds the fixed value 1, that is RGB(1, 0, 0). WavelengthRangeToRgb
    // returns the same for a range that starts there.
    for (int i = 360; i < kSteps; ++i)
        g.colours[i] = 1;
    for (int i = 0; i < kSteps; ++i) {
        const HSB hsb = CQzColor::RgbToHsb(g.colours[i]);
        g.hueOnlyColours[i] = CQzColor::HsbToRgb(HSB(hsb.Hue(), hsb.Saturation(), 240));
    }
}

// Index 0 to 400 of nm + 0.5 cut towards zero, less 380; NaN gives 0.
int ClampIndex(double shifted)
{
    if (!(shifted > 0))
        return 0;
    return shifted >= 400 ? 400 : static_cast<int>(shifted);
}

// Ties loading and saving to the life of one static object. SaveColorSettings does nothing if an
// explicit save has already closed the event.
struct Lifetime {
    Lifetime() { lw::LoadColorSettings(nullptr); }
    ~Lifetime() { lw::SaveColorSettings(); }
};

} // namespace

namespace lw
{

void SetColorSystemChangedMessage(UINT id)
{
    CQzColor::g_uWmColorSystemChanged = id;
}

// Drops the folder and the last extension, then puts the name in the folder that SettingsFolder
// picks: QzK7_2.exe and QzK7_2 both give QzK7_2.ini. The parts are joined without a separator, so
// the folder must end in one. An empty name or folder gives an empty path, which means no settings
// file.
std::string ColorIniPath(const std::string& programPath)
{
    const size_t slash = programPath.rfind('/');
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    if (name.empty())
        return {};
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    const std::string folder =
        lw::SettingsFolder(slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1));
    return folder.empty() ? std::string() : folder + name + ".ini";
}

std::string ColorIniPath()
{
    std::vector<char> buffer(4096);
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), DWORD(buffer.size()));
    // A full buffer means the name was cut short, so it is treated like a failure.
    if (n == 0 || n >= buffer.size())
        return {};
    return ColorIniPath(std::string(buffer.data(), n));
}

// Can be called again at run time: it closes the old event, drops the notify function and returns
// to the defaults before it reads the file. A null path means the program's own settings file.
// With no file the defaults stand: system 5, gamma on, hue-only off.
void LoadColorSettings(LPCSTR iniPath)
{
    if (g.hueOnly) {
        CloseHandle(g.hueOnly);
        g.hueOnly = nullptr;
    }
    g.notify = nullptr;
    g.scale = 1;
    g.systemIndex = 5;
    g.gammaCorrect = true;
    g.iniPath = iniPath ? std::string(iniPath) : ColorIniPath();

    const char* file = g.iniPath.empty() ? nullptr : g.iniPath.c_str();
    int hueOnly = 0;
    if (file) {
        // The cast turns a stored -1, which arrives as a large unsigned number, back into a
        // negative one, so the range check sends it to 5.
        int index = static_cast<int>(GetPrivateProfileIntA(kSection, "ColorSystem", 5, file));
        g.systemIndex = index < 0 || index > 5 ? 5 : index;
        g.gammaCorrect = static_cast<int>(GetPrivateProfileIntA(kSection, "GammaCorrect", 1, file)) != 0;
        hueOnly = static_cast<int>(GetPrivateProfileIntA(kSection, "HueOnly", 0, file));
    }
    g.system = &kSystems[g.systemIndex];

    const std::string name = kHueOnlyEventPrefix + std::to_string(GetCurrentProcessId());
    g.hueOnly = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
    if (g.hueOnly) {
        // CreateEventA opens the event if the name already exists and then ignores the initial
        // state, so the state is set explicitly both ways.
        if (hueOnly)
            SetEvent(g.hueOnly);
        else
            ResetEvent(g.hueOnly);
    }
    BuildWavelengthTable();
}

// Writes HueOnly and leaves the other keys alone. The flag has to be read before the handle is
// closed, because GetHueOnly gives 0 without it. A second call returns at once until the next
// load.
void SaveColorSettings()
{
    if (!g.hueOnly)
        return;
    if (!g.iniPath.empty())
        WritePrivateProfileStringA(kSection, "HueOnly", CQzColor::GetHueOnly() ? "1" : "0",
                                   g.iniPath.c_str());
    CloseHandle(g.hueOnly);
    g.hueOnly = nullptr;
}

int ColorSystemIndex()
{
    return g.systemIndex;
}

const sColorSystem& ColorSystem(int index)
{
    return kSystems[index < 0 || index > 5 ? 5 : index];
}

bool ColorGammaCorrect()
{
    return g.gammaCorrect;
}

} // namespace lw

namespace
{
// Must stay below g and the constants: objects of one source file are built in order of definition
// and destroyed in reverse, so g still exists when the destructor saves.
Lifetime g_lifetime;
}

// ---- RGB, HSB and HSL ----

RGBQUAD CQzColor::HsbToRgbq(HSB hsb)
{
    int h = hsb.Hue();
    if (h >= 240)
        h = BYTE(h - 240);
    const int s = hsb.Saturation();
    const int v = hsb.Brightness() * 255 / 240;
    int r, gr, b;
    if (s == 0) {
        r = gr = b = v;
    } else {
        // The circle has six sectors of 40, and f is the place within one. p is the lowest
        // channel, q falls and t rises through the sector. Hue 40 is sector 1 with f = 0, so q
        // equals v; at full saturation and brightness that gives yellow, (255, 255, 0).
        const int f = h % 40;
        const int p = (240 - s) * v / 240;
        const int q = (240 - s * f / 40) * v / 240;
        const int t = (240 - (40 - f) * s / 40) * v / 240;
        switch (h / 40) {
        case 0:
            r = v, gr = t, b = p;
            break;
        case 1:
            r = q, gr = v, b = p;
            break;
        case 2:
            r = p, gr = v, b = t;
            break;
        case 3:
            r = p, gr = q, b = v;
            break;
        case 4:
            r = t, gr = p, b = v;
            break;
        default:
            r = v, gr = p, b = q;
            break;
        }
    }
    return RGBQUAD{BYTE(b), BYTE(gr), BYTE(r), hsb.Reserved()};
}

COLORREF CQzColor::HsbToRgb(HSB hsb)
{
    return RgbqToRgb(HsbToRgbq(hsb));
}

namespace
{

// The hue of both conversions: negative hues wrap modulo 240.
int HueOf(int r, int gr, int b, int mx, int mn)
{
    // d must not be 0; both callers return early for greys. For RGB(255, 0, 10), gd is 40 and bd
    // is 38, so h is -2 and wraps to 238.
    const int d = mx - mn;
    const int rd = ((mx - r) * 40 + d / 2) / d;
    const int gd = ((mx - gr) * 40 + d / 2) / d;
    const int bd = ((mx - b) * 40 + d / 2) / d;
    int h;
    if (r == mx)
        h = bd - gd;
    else if (gr == mx)
        h = rd - bd + 80;
    else
        h = gd - rd + 160;
    if (h < 0)
        h += 240;
    if (h > 240)
        h -= 240;
    return h;
}

} // namespace

HSB CQzColor::RgbqToHsb(RGBQUAD rgb)
{
    const int r = rgb.rgbRed, gr = rgb.rgbGreen, b = rgb.rgbBlue;
    const int mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    const int v = mx * 240 / 255;
    // Greys have no hue. Leaving here also keeps d in HueOf and the divisor mx below from being 0.
    if (mx == mn)
        return HSB(HUEUNDEFINED, 0, BYTE(v));
    return HSB(BYTE(HueOf(r, gr, b, mx, mn)), BYTE((mx - mn) * 240 / mx), BYTE(v));
}

HSB CQzColor::RgbToHsb(COLORREF rgb)
{
    return RgbqToHsb(RgbToRgbq(rgb));
}

// One channel's course round the circle: it rises from low to high over 0 to 40, stays high to
// 120, falls until 160 and is low for the rest. Adding 20 before dividing by 40 rounds to nearest.
WORD CQzColor::ScaleHslToRgb(WORD low, WORD high, WORD hue)
{
    if (hue > 240)
        hue = WORD(hue - 240);
    if (hue < 40)
        return WORD(low + ((high - low) * hue + 20) / 40);
    if (hue < 120)
        return high;
    if (hue < 160)
        return WORD(low + ((high - low) * (160 - hue) + 20) / 40);
    return low;
}

RGBQUAD CQzColor::HslToRgbq(HSL hsl)
{
    const WORD h = hsl.Hue(), s = hsl.Saturation(), l = hsl.Lightness();
    if (s == 0) {
        const BYTE v = BYTE(l * 255 / 240);
        return RGBQUAD{v, v, v, 0};
    }
    // high and low are the largest and smallest channel, with l halfway between. For HSL(160, 240,
    // 175) high is 240 and low is 110, which end up as 255 and 117.
    const WORD high = l <= 120 ? WORD((l * (240 + s) + 120) / 240) : WORD(l + s - (l * s + 120) / 240);
    const WORD low = WORD(2 * l - high);
    const int r = (ScaleHslToRgb(low, high, WORD(h + 80)) * 255 + 120) / 240;
    const int gr = (ScaleHslToRgb(low, high, h) * 255 + 120) / 240;
    // For h below 80 the subtraction wraps to a large WORD. ScaleHslToRgb then returns low, which
    // is also its answer for the intended hues 160 to 239.
    const int b = (ScaleHslToRgb(low, high, WORD(h - 80)) * 255 + 120) / 240;
    return RGBQUAD{BYTE(b), BYTE(gr), BYTE(r), 0};
}

COLORREF CQzColor::HslToRgb(HSL hsl)
{
    return RgbqToRgb(HslToRgbq(hsl));
}

HSL CQzColor::RgbqToHsl(RGBQUAD rgb)
{
    const int r = rgb.rgbRed, gr = rgb.rgbGreen, b = rgb.rgbBlue;
    const int mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    const int l = ((mx + mn) * 240 + 255) / 510;
    if (mx == mn)
        return HSL(HUEUNDEFINED, 0, BYTE(l));
    const int d = mx - mn, sum = mx + mn;
    // Neither divisor can be 0: sum is 0 or 510 only when the channels are equal, and that case
    // has returned above.
    const int s = l <= 120 ? (d * 240 + sum / 2) / sum : (d * 240 + (510 - sum) / 2) / (510 - sum);
    return HSL(BYTE(HueOf(r, gr, b, mx, mn)), BYTE(s), BYTE(l));
}

HSL CQzColor::RgbToHsl(COLORREF rgb)
{
    return RgbqToHsl(RgbToRgbq(rgb));
}

// Goes through 8-bit RGB, so values can shift by rounding, and a grey loses its hue to
// HUEUNDEFINED.
HSL CQzColor::HsbToHsl(HSB hsb)
{
    return RgbToHsl(HsbToRgb(hsb));
}

HSB CQzColor::HslToHsb(HSL hsl)
{
    return RgbToHsb(HslToRgb(hsl));
}

COLORREF CQzColor::HueToRgb(BYTE hue)
{
    return HsbToRgb(HSB(hue, 240, 240));
}

RGBQUAD CQzColor::HueToRgbq(BYTE hue)
{
    return HsbToRgbq(HSB(hue, 240, 240));
}

LONG CQzColor::RgbToHue(COLORREF rgb)
{
    return RgbToHsb(rgb).Hue();
}

LONG CQzColor::RgbqToHue(RGBQUAD rgb)
{
    return RgbqToHsb(rgb).Hue();
}

RGBQUAD CQzColor::RgbToRgbq(COLORREF rgb)
{
    return RGBQUAD{GetBValue(rgb), GetGValue(rgb), GetRValue(rgb), 0};
}

COLORREF CQzColor::RgbqToRgb(RGBQUAD rgb)
{
    return RGB(rgb.rgbRed, rgb.rgbGreen, rgb.rgbBlue);
}

// ---- wavelengths ----

COLORREF CQzColor::WavelengthToRgb(double nm)
{
    return g.colours[ClampIndex(nm - 380 + 0.5)];
}

COLORREF CQzColor::WavelengthToColor(double nm)
{
    const double shifted = nm + 0.5;
    // Rounds to the nearest nm and holds it within 430 to 625, so 400 gives the colour of 430. NaN
    // also gives 430.
    const int n = !(shifted > 430) ? 430 : shifted >= 625 ? 625 : static_cast<int>(shifted);
    return GetHueOnly() ? g.hueOnlyColours[n - 380] : g.colours[n - 380];
}

COLORREF CQzColor::WavelengthRangeToRgb(double from, double to)
{
    // (x + 0.5) cut towards zero, less 380: the same as cutting x - 380 + 0.5 for x >= 380.
    auto index = [](double nm) {
        const double shifted = nm + 0.5;
        if (!(shifted > 380))
            return 0;
        return shifted >= 780 ? 400 : static_cast<int>(shifted) - 380;
    };
    int a = index(from), b = index(to);
    if (a > b)
        std::swap(a, b);
    if (a == b)
        return WavelengthToRgb(from);
    // Compares the lower end, so a range that merely reaches past 740 nm is still averaged.
    if (a + 380 >= 740)
        return 1;
    double x = 0, y = 0, z = 0;
    for (int i = a; i <= b; ++i)
        x += g.xyz[i][0], y += g.xyz[i][1], z += g.xyz[i][2];
    // Both ends count: 480 to 520 nm averages 41 entries. Dividing by the table's scale, not by
    // the range's own maximum, keeps the result comparable with single wavelengths.
    const int n = b - a + 1;
    Rgb3 c = XyzToRgb(*g.system, x / n, y / n, z / n);
    ConstrainRgb(c);
    GammaCorrectRgb(*g.system, c);
    if (!(g.scale > 0))
        return 0;
    return RGB(Cut8(c.r / g.scale), Cut8(c.g / g.scale), Cut8(c.b / g.scale));
}

namespace
{

SAFEARRAY* ArrayOf(VARIANT* v)
{
    SAFEARRAY* psa = lw::VariantArray(v);
    return psa && SafeArrayGetDim(psa) >= 1 ? psa : nullptr;
}

// Element i along the first dimension (other dimensions at their lower bound) as a double.
bool ElementAsDouble(SAFEARRAY* psa, LONG i, double& out)
{
    const UINT dims = SafeArrayGetDim(psa);
    std::vector<LONG> indices(dims);
    for (UINT d = 0; d < dims; ++d)
        if (FAILED(SafeArrayGetLBound(psa, d + 1, &indices[d])))
            return false;
    // i counts from the array's own lower bound, so an array starting at 0 pairs up with one
    // starting at 1.
    indices[0] += i;
    return SUCCEEDED(lw::SafeArrayGetDouble(psa, indices.data(), &out));
}

LONG CountOf(SAFEARRAY* psa)
{
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(psa, 1, &lo)) || FAILED(SafeArrayGetUBound(psa, 1, &hi)))
        return 0;
    return hi < lo ? 0 : hi - lo + 1;
}

} // namespace

COLORREF CQzColor::SpectrumToRgb(VARIANT* wavelengths, VARIANT* intensities)
{
    SAFEARRAY* w = ArrayOf(wavelengths);
    SAFEARRAY* in = ArrayOf(intensities);
    if (!w || !in)
        return 0;
    // Surplus elements of the longer array are ignored, and a pair that cannot be read as numbers
    // is skipped without ending the sum.
    const LONG n = std::min(CountOf(w), CountOf(in));
    double x = 0, y = 0, z = 0;
    for (LONG i = 0; i < n; ++i) {
        double nm = 0, weight = 0;
        if (!ElementAsDouble(w, i, nm) || !ElementAsDouble(in, i, weight))
            continue;
        // Cut towards zero: anything above -1 (from 378.5 nm on) is the 380 nm entry.
        const double shifted = nm - 380 + 0.5;
        if (!(shifted > -1) || shifted >= 401)
            continue;
        const int k = static_cast<int>(shifted);
        x += weight * g.xyz[k][0], y += weight * g.xyz[k][1], z += weight * g.xyz[k][2];
    }
    const double sum = x + y + z;
    if (sum == 0 || !std::isfinite(sum))
        return 0;
    // Dividing by the sum and then by the largest channel removes the overall strength: doubling
    // the intensities leaves the colour as it was, and their proportions decide it.
    Rgb3 c = XyzToRgb(*g.system, x / sum, y / sum, z / sum);
    ConstrainRgb(c);
    NormaliseRgb(c);
    return RGB(Cut8(c.r * 255 + 0.5), Cut8(c.g * 255 + 0.5), Cut8(c.b * 255 + 0.5));
}

// Keeps just the hue of the input. Hues above 133 get a lighter fill (lightness 175) with black
// text; the others get lightness 120, with white text below 19 and black from there on. Returns
// the hue.
int CQzColor::GetContrastingColors(COLORREF colour, COLORREF& fill, COLORREF& text)
{
    const BYTE h = RgbToHsl(colour).Hue();
    if (h > 133) {
        fill = HslToRgb(HSL(h, 240, 175));
        text = 0;
    } else {
        fill = HslToRgb(HSL(h, 240, 120));
        text = h < 19 ? 0xFFFFFF : 0;
    }
    return h;
}

int CQzColor::GetContrastingColors(double nm, COLORREF& fill, COLORREF& text)
{
    return GetContrastingColors(WavelengthToRgb(nm), fill, text);
}

// ---- hue-only flag ----

LONG CQzColor::GetHueOnly()
{
    // A zero timeout reads the state without waiting. The event is created as manual-reset, so
    // this wait does not clear the flag.
    return g.hueOnly && WaitForSingleObject(g.hueOnly, 0) == WAIT_OBJECT_0 ? 1 : 0;
}

void CQzColor::SetHueOnly(LONG on)
{
    // Compares truth values, so going from 1 to 5 is no change and sends no notification.
    if (!g.hueOnly || (on != 0) == (GetHueOnly() != 0))
        return;
    if (on)
        SetEvent(g.hueOnly);
    else
        ResetEvent(g.hueOnly);
    // Called after the event has changed, so the function already sees the new flag. Changes made
    // directly on the event by other modules do not come through here.
    if (NotifyFunction f = lw::CheckedHook(g.notify.load(), kNotifyHook))
        f();
}

CQzColor::NotifyFunction CQzColor::SetNotifyFunction(NotifyFunction function)
{
    return g.notify.exchange(function);
}

CQzColor::NotifyFunction CQzColor::GetNotifyFunction()
{
    return g.notify.load();
}

// ---- plain exports ----

namespace
{

bool As(VARIANT* v, VARTYPE vt, VARIANT& out)
{
    // VariantChangeType clears its destination, so out must be initialised first. The types asked
    // for here, VT_I4 and VT_R8, own no memory and need no clearing afterwards.
    VariantInit(&out);
    return v && SUCCEEDED(VariantChangeType(&out, v, 0, vt));
}

bool Missing(VARIANT* v)
{
    if (!v)
        return true;
    // Looks through one level of reference, as script callers may pass variables. An omitted
    // optional argument arrives as VT_ERROR; VT_EMPTY has to be caught here because conversion
    // would turn it into 0.
    if (V_VT(v) == (VT_VARIANT | VT_BYREF))
        v = v->pvarVal;
    return !v || V_VT(v) == VT_EMPTY || V_VT(v) == VT_ERROR;
}

} // namespace

extern "C" {

// The exports share names with the class's methods, so the CQzColor:: prefix is what keeps the
// call from recursing. A value that cannot be converted gives 0.
LONG WINAPI HslToRgb(VARIANT* hsl)
{
    VARIANT v;
    if (!As(hsl, VT_I4, v))
        return 0;
    return LONG(CQzColor::HslToRgb(HSL::FromValue(DWORD(v.lVal))));
}

LONG WINAPI RgbToHsl(VARIANT* rgb)
{
    VARIANT v;
    if (!As(rgb, VT_I4, v))
        return 0;
    return LONG(CQzColor::RgbToHsl(COLORREF(v.lVal)).Value());
}

LONG WINAPI WavelengthToRgb(VARIANT* nm)
{
    VARIANT v;
    if (!As(nm, VT_R8, v))
        return 0;
    return LONG(CQzColor::WavelengthToRgb(v.dblVal));
}

LONG WINAPI WavelengthRangeToRgb(VARIANT* from, VARIANT* to)
{
    VARIANT a, b;
    if (Missing(from) || Missing(to) || !As(from, VT_R8, a) || !As(to, VT_R8, b))
        return 0;
    return LONG(CQzColor::WavelengthRangeToRgb(a.dblVal, b.dblVal));
}

LONG WINAPI SpectrumToRgb(VARIANT* wavelengths, VARIANT* intensities)
{
    return LONG(CQzColor::SpectrumToRgb(wavelengths, intensities));
}

LONG WINAPI WavelengthToColor(double nm)
{
    return LONG(CQzColor::WavelengthToColor(nm));
}

LONG WINAPI GetHueOnly()
{
    return CQzColor::GetHueOnly();
}

void WINAPI SetHueOnly(LONG on)
{
    CQzColor::SetHueOnly(on);
}
}
