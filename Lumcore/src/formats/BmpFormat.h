#pragma once
// Windows bitmaps: saving writes what the document's view shows as an uncompressed 24-bit bitmap;
// opening reads uncompressed bitmaps of 1 to 32 bits per pixel into a three-channel byte document
// (blue, green, red). Files go through the platform's safe save.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"
#include "SaveFormat.h"
#include "VkPropPage.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The page "BMP Options" (dialog 196, no settings).
class LUMCORE_API CBmpOptions : public CLwPropPage, public CSaveOptions
{
  public:
    CBmpOptions(CSaveFormat* format, CLumwiseDoc* doc);
    BOOL OnSave(const char* path) override;
    CSaveOptions* Clone(CLumwiseDoc* doc) override;
};

class LUMCORE_API CSaveBmpFormat : public CSaveFormat
{
  public:
    CSaveBmpFormat();
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override;
    BOOL ReadDocument(CLumwiseDoc* doc, const char* path) override;
};

namespace lw
{

// A decoded bitmap: width x height pixels of blue, green, red, the top row first.
struct BmpPicture {
    int width = 0, height = 0;
    // The rows the file fills, from firstRow down (top row first); the picture's others are zero.
    int firstRow = 0;
    std::vector<BYTE> pixels;
    int Rows() const { return width ? static_cast<int>(pixels.size() / (size_t(width) * 3)) : 0; }
};

// Asked when the file holds fewer pixel bytes than its header says (found, expected): true reads
// what is there and leaves the rest zero.
using BmpShortDataQuestion = std::function<bool(int64_t found, int64_t expected)>;

// A bitmap file's picture as CheckBmp found it; the pointers are into the file's bytes.
struct BmpLayout {
    int width = 0, height = 0, bits = 0;
    bool bottomUp = true;
    int64_t stride = 0;    // bytes of one row in the file
    int64_t available = 0; // pixel bytes the file holds
    const BYTE* pixels = nullptr;
    const BYTE* table = nullptr;
    uint64_t colours = 0;
    int rowsInFile = 0; // rows that begin inside the file (in file order); the others stay zero
};

// Checks a bitmap file's header: every size, offset and count is checked against the file's
// length before a pixel is read, and a file shorter than its rows asks. Empty on success, else the
// message (path in it), "\x01" when the user declined.
LUMCORE_API std::string CheckBmp(const BYTE* data, size_t size, const char* path, BmpLayout& out,
                                 const BmpShortDataQuestion& ask);
// File row r (in file order) as width pixels of blue, green, red; pixels the file lacks are left.
LUMCORE_API void DecodeBmpRow(const BmpLayout& layout, int r, BYTE* dst);

// Decodes a bitmap file's bytes into a picture (CheckBmp and every row). Empty on success, else the
// message.
LUMCORE_API std::string DecodeBmp(const BYTE* data, size_t size, const char* path, BmpPicture& out,
                                  const BmpShortDataQuestion& ask);

// The file's bytes for a bottom-up 24-bit picture: the 58-byte header block and the rows.
LUMCORE_API std::vector<BYTE> BmpFileHeader(int width, int height, size_t imageBytes);

} // namespace lw
