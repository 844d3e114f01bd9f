#pragma once
// The built-in file formats, one entry each: the save-format list's strings, the extensions and
// their MIME types, the scripts' format value. The format classes, the desktop registration, the
// default applications and the scriptable documents read it; no other table lists the formats.
//
// THREAD-SAFETY: constant data.

#include "LumcoreExport.h"

#include "mfc/CString.h"

namespace lw
{

// A format's position in sfList, which is also its value to scripts (VkFormat).
inline constexpr int kFormatNone = -1;
inline constexpr int kFormatIds = 0;
inline constexpr int kFormatTiff = 1;
inline constexpr int kFormatAvi = 2;
inline constexpr int kFormatBmp = 3;
inline constexpr int kFormatXls = 4;

// A MIME type the desktop entry names; comment and magic are set for the program's own types only
// (the system knows the others).
struct MimeTypeEntry {
    const char* type;
    const char* comment;
    // The text a header starts with, or null.
    const char* magic;
};

// In the order the desktop entry names them.
inline constexpr MimeTypeEntry kMimeTypes[] = {
    {"application/x-ids-image-data", "Image Cytometry Standard Data File", nullptr},
    {"application/x-ics-image-comment", "Image Cytometry Standard Comment File", "ics_version"},
    {"application/x-image-series-list", "Image Series List", nullptr},
    {"image/tiff", nullptr, nullptr},
    {"image/bmp", nullptr, nullptr},
    {"video/x-msvideo", nullptr, nullptr},
};

// One extension of a format (no dot) and its MIME type (null: none).
struct FileExtensionEntry {
    const char* ext;
    const char* mime;
};

struct FileFormatEntry {
    // The position in sfList and the scripts' VkFormat value.
    int position;
    // The scripts' name of the value ("vkIds").
    const char* scriptName;
    const char* typeName;
    // The file dialogs' entry.
    const char* filter;
    // Appended by a script's SaveAs ("." first); names the format to scripts with positionExt.
    const char* defaultExt;
    // The extension a format position maps to when a save names a position, not a file.
    const char* positionExt;
    bool canOpen;
    // The file holds less than the document (CSaveFormat::m_bExport).
    bool isExport;
    // The patterns, in order; the first one's extension is appended by Save As.
    FileExtensionEntry extensions[3];
};

// In registration order. ".ics" stays among the IDS patterns: headers are opened by their own name.
inline constexpr FileFormatEntry kFileFormats[] = {
    {kFormatIds,
     "vkIds",
     "Image Cytometric Data",
     "Image Cytometric Data (*.ids)",
     "ids",
     "ids",
     true,
     false,
     {{"ids", "application/x-ids-image-data"},
      {"ics", "application/x-ics-image-comment"},
      {"isr", "application/x-image-series-list"}}},
    {kFormatTiff,
     "vkTiff",
     "Tagged Image File Format",
     "Adobe Tagged Image File Format (*.tiff)",
     "tif",
     "tiff",
     true,
     false,
     {{"tif", "image/tiff"}, {"tiff", "image/tiff"}, {"tsr", "application/x-image-series-list"}}},
    {kFormatAvi,
     "vkAvi",
     "Audio Video Interleaved (AVI)",
     "Audio Video Interleaved (*.avi)",
     "avi",
     "avi",
     true,
     true,
     {{"avi", "video/x-msvideo"}}},
    {kFormatBmp,
     "vkBmp",
     "Windows Bitmap",
     "Windows Bitmap (*.bmp)",
     "bmp",
     "bmp",
     true,
     true,
     {{"bmp", "image/bmp"}}},
    {kFormatXls,
     "vkXls",
     "Excel Worksheet 2.1",
     "Excel Worksheet 2.1 (*.xls)",
     "xls",
     "xls",
     false,
     true,
     {{"xls", nullptr}}},
};

inline constexpr int kFileFormatCount = static_cast<int>(sizeof kFileFormats / sizeof kFileFormats[0]);

constexpr bool PositionsInOrder()
{
    for (int i = 0; i < kFileFormatCount; ++i)
        if (kFileFormats[i].position != i)
            return false;
    return true;
}
static_assert(PositionsInOrder(), "a format's entry sits at its position");

// The entry of a position; null for any other value.
LUMCORE_API const FileFormatEntry* FileFormatAt(int position);
// "*.ids;*.ics;*.isr".
LUMCORE_API CString FileFormatPatterns(const FileFormatEntry& format);
// The position a script's extension names (no dot, any case): a format's default or position
// extension ("ids" 0, "tif"/"tiff" 1, "avi" 2, "bmp" 3, "xls" 4); kFormatNone for any other.
LUMCORE_API int FormatOfExtension(const char* ext);

} // namespace lw
