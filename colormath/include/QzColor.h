#pragma once
// Colour maths: RGB <-> HSB/HSL on the 0 to 240 scale, wavelength and spectrum colours, and the
// process-wide colour settings (ini section "QzColor" and the hue-only event).
// THREAD-SAFETY: the conversions are pure; the tables are built when the library loads. The
// hue-only flag may be read and changed from any thread.

#include "com/variant.h"
#include "gdi/types.h"
#include "win32/types.h"

#include <cstdint>
#include <string>

#define QZCOLOR_API __attribute__((visibility("default")))

// Hue, saturation, brightness: bytes in this order in one word, the fourth byte 0.
class QZCOLOR_API HSB
{
  public:
    static constexpr int32_t HSBMAX = 240;
    HSB() : HSB(0, 240, 240) {}
    HSB(BYTE hue, BYTE saturation, BYTE brightness)
        : m_value(hue | (DWORD(saturation) << 8) | (DWORD(brightness) << 16))
    {
    }
    HSB& operator=(const HSB& other) = default;
    operator uint32_t&() { return m_value; }
    BYTE Hue() const { return BYTE(m_value); }
    BYTE Saturation() const { return BYTE(m_value >> 8); }
    BYTE Brightness() const { return BYTE(m_value >> 16); }
    BYTE Reserved() const { return BYTE(m_value >> 24); }
    DWORD Value() const { return m_value; }
    static HSB FromValue(DWORD value)
    {
        HSB h;
        h.m_value = value;
        return h;
    }

  private:
    uint32_t m_value;
};

// Hue, saturation, lightness: bytes in this order in one word, the fourth byte 0.
class QZCOLOR_API HSL
{
  public:
    static constexpr int32_t HSLMAX = 240;
    HSL() : HSL(0, 240, 120) {}
    HSL(BYTE hue, BYTE saturation, BYTE lightness)
        : m_value(hue | (DWORD(saturation) << 8) | (DWORD(lightness) << 16))
    {
    }
    HSL& operator=(const HSL& other) = default;
    operator uint32_t&() { return m_value; }
    BYTE Hue() const { return BYTE(m_value); }
    BYTE Saturation() const { return BYTE(m_value >> 8); }
    BYTE Lightness() const { return BYTE(m_value >> 16); }
    DWORD Value() const { return m_value; }
    static HSL FromValue(DWORD value)
    {
        HSL h;
        h.m_value = value;
        return h;
    }

  private:
    uint32_t m_value;
};

// A colour system: primaries and white point as chromaticities; gamma 0 means ITU-R BT.709.
struct sColorSystem {
    const char* name;
    double xRed, yRed, xGreen, yGreen, xBlue, yBlue, xWhite, yWhite;
    double gamma;
};

class QZCOLOR_API CQzColor
{
  public:
    static constexpr int32_t HSBMAX = 240;
    static constexpr int32_t HSLMAX = 240;
    static constexpr int32_t RGBMAX = 255;
    static constexpr int32_t HUEUNDEFINED = 160;
    static constexpr int32_t UV_WAVELENGTH_LIMIT = 380;
    static constexpr int32_t IR_WAVELENGTH_LIMIT = 780;
    static constexpr int32_t WAVELENGHT_STEP = 1;
    static constexpr int32_t WAVELENGHT_STEPS = 401;

    // Id of the registered message "ColorSystemChanged"; 0 until the program sets it through
    // lw::SetColorSystemChangedMessage (the hook "ColorSystemChangedMessage"). This library never
    // sends it.
    static UINT g_uWmColorSystemChanged;

    using NotifyFunction = void (*)();

    static RGBQUAD HsbToRgbq(HSB hsb);
    static COLORREF HsbToRgb(HSB hsb);
    static HSB RgbqToHsb(RGBQUAD rgb);
    static HSB RgbToHsb(COLORREF rgb);
    static RGBQUAD HslToRgbq(HSL hsl);
    static COLORREF HslToRgb(HSL hsl);
    static HSL RgbqToHsl(RGBQUAD rgb);
    static HSL RgbToHsl(COLORREF rgb);
    static HSL HsbToHsl(HSB hsb);
    static HSB HslToHsb(HSL hsl);
    static COLORREF HueToRgb(BYTE hue);
    static RGBQUAD HueToRgbq(BYTE hue);
    static LONG RgbToHue(COLORREF rgb);
    static LONG RgbqToHue(RGBQUAD rgb);
    static RGBQUAD RgbToRgbq(COLORREF rgb);
    static COLORREF RgbqToRgb(RGBQUAD rgb);

    static COLORREF WavelengthToRgb(double nm);
    static COLORREF WavelengthRangeToRgb(double from, double to);
    static COLORREF SpectrumToRgb(VARIANT* wavelengths, VARIANT* intensities);
    static COLORREF WavelengthToColor(double nm);

    // Returns the hue; fill and text colours that read well together.
    static int GetContrastingColors(COLORREF colour, COLORREF& fill, COLORREF& text);
    static int GetContrastingColors(double nm, COLORREF& fill, COLORREF& text);

    static LONG GetHueOnly();
    static void SetHueOnly(LONG on);
    // The one function told of changes of the hue-only flag (the hook "CQzColor::NotifyFunction",
    // reported when a change finds none); returns the one it replaces.
    static NotifyFunction SetNotifyFunction(NotifyFunction function);
    static NotifyFunction GetNotifyFunction();

  private:
    static WORD ScaleHslToRgb(WORD low, WORD high, WORD hue);
};

// For callers that declare external functions (macro languages).
extern "C" {
QZCOLOR_API LONG WINAPI HslToRgb(VARIANT* hsl);
QZCOLOR_API LONG WINAPI RgbToHsl(VARIANT* rgb);
QZCOLOR_API LONG WINAPI WavelengthToRgb(VARIANT* nm);
QZCOLOR_API LONG WINAPI WavelengthRangeToRgb(VARIANT* from, VARIANT* to);
QZCOLOR_API LONG WINAPI SpectrumToRgb(VARIANT* wavelengths, VARIANT* intensities);
QZCOLOR_API LONG WINAPI WavelengthToColor(double nm);
QZCOLOR_API LONG WINAPI GetHueOnly();
QZCOLOR_API void WINAPI SetHueOnly(LONG on);
}

namespace lw
{

inline constexpr const char* kColorSystemChangedMessage = "ColorSystemChanged";
inline constexpr const char* kHueOnlyEventPrefix = "QzK7QzColorTableHueOnly";

// The window layer registers "ColorSystemChanged" and hands the id over here.
QZCOLOR_API void SetColorSystemChangedMessage(UINT id);

// The program's ini: its file name with the extension replaced by ".ini" (or ".ini" appended),
// beside the program when its folder takes files, else in the per-user configuration folder
// (lw::SettingsFolder), so an installed program keeps its colour settings.
QZCOLOR_API std::string ColorIniPath();
// The same for the program at programPath.
QZCOLOR_API std::string ColorIniPath(const std::string& programPath);
// Runs the load steps again with the settings of iniPath (null: the program's ini). Done once when
// the library loads; called again only while nothing else uses the library (tests).
QZCOLOR_API void LoadColorSettings(LPCSTR iniPath = nullptr);
// Writes "HueOnly" to the ini of the last load and closes the event; done when the library unloads.
QZCOLOR_API void SaveColorSettings();
// The selected colour system (index 0 to 5) and whether wavelength colours are gamma-corrected.
QZCOLOR_API int ColorSystemIndex();
QZCOLOR_API const sColorSystem& ColorSystem(int index);
QZCOLOR_API bool ColorGammaCorrect();

} // namespace lw
