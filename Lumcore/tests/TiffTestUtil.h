#pragma once
// What the TIFF tests share: a shell for libtiff's own tools, the profile's "Tiff" settings and a
// save through the TIFF format's options.

#include "TiffFormat.h"

#include "win32/appprofile.h"

#include <cstdio>
#include <memory>
#include <string>

namespace lw::test
{

// The command's standard output and error.
inline std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

inline bool HasTool(const char* name)
{
    return Shell(std::string("command -v ") + name).find(name) != std::string::npos;
}

inline void SetTiff(const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt("Tiff", key, value);
}

// The profile's "Tiff" settings as a fresh profile has them (the conversion aside).
struct TiffProfile {
    TiffProfile()
    {
        for (const char* key : {"RawSeries", "RgbSeries", "LutSeries", "GraySeries", "GraySeries16Bit"})
            SetTiff(key, 0);
        SetTiff("ByteOrder", 1);
        SetTiff("Compression", 1);
        SetTiff("GrayChannel", 1);
        SetTiff("DataConversionMode", 0);
        SetTiff("RedChannel", 0);
        SetTiff("GreenChannel", 1);
        SetTiff("BlueChannel", 2);
    }
    // A test that picked another conversion (a window snapshot) leaves the default for the next.
    ~TiffProfile() { SetTiff("Conversion", CTiffOptions::kRgb); }
    TiffProfile(const TiffProfile&) = delete;
    TiffProfile& operator=(const TiffProfile&) = delete;
};

inline BOOL SaveTiff(CLumwiseDoc* doc, const std::string& path)
{
    CSaveTiffFormat format;
    std::unique_ptr<CSaveOptions> options(format.CreateOptions(doc));
    return options->OnSave(path.c_str());
}

} // namespace lw::test
