#pragma once
// The render's vector path for 8- and 16-bit channels. On processors with 512-bit byte permutes
// (AVX-512 VBMI) each colour component of 64 samples at a time is looked up in registers; on AVX2
// the levels of 32 samples at a time become bytes, and each component is computed from them by its
// ramp or looked up by 16 byte shuffles (a row's last pixels gather the packed colours). 8-bit
// samples look their colours up by bit pattern; 16-bit samples first get their levels from the
// stretch line, in 16-bit integers when an integer form of the line gives every level (32 lanes),
// else in single precision from a shifted form of the line (16 lanes) or, when that misses a level,
// in double precision as the table does (8 lanes). A channel takes the path only when it gives the
// table's colour for every bit pattern, so the picture is the table's byte for byte; 16-bit
// channels then need no table.

#include <cstddef>
#include <cstdint>

namespace lw::tintset::vec
{

// How a channel's samples become the indexes of its components.
enum class Form : uint8_t {
    Single,  // (v - base) x slope + offset in single precision
    Double,  // slopeDouble x v + offsetDouble in double precision
    Integer, // 16-bit lanes, see Channel
    Pattern, // 8-bit samples: the components are by bit pattern
};

// One channel in the vector path's form.
struct Channel {
    alignas(64) uint8_t components[3][256]; // blue, green and red of every level (or bit pattern)
    alignas(64) uint32_t packed[257];       // the same packed (blue | green << 8 | red << 16), 256 overload
    uint8_t overloadColour[3];
    // Where component k comes from: its own look-up (k), an earlier component's (j < k) or none
    // (kZero: zero for every sample).
    static constexpr int8_t kZero = 3;
    int8_t source[3] = {0, 1, 2};
    Form form = Form::Single;
    int32_t base = 0; // the line is read as (v - base) x slope + offset, terms near the levels
    float slope = 0;
    float offset = 0;
    double slopeDouble = 0;
    double offsetDouble = 0;
    // The integer form: with u = bit pattern ^ flip (rising with the level), w = u - down (or
    // u + up) limited to 0..65535, the level is ((w x multiplier) >> 16 + add, limited to 65535)
    // >> shift, limited to 255.
    uint16_t flip = 0;
    uint16_t down = 0, up = 0;
    uint16_t multiplier = 0, add = 0;
    uint8_t shift = 1;
    int32_t limitOrdered = 65536; // the integer form's limit on bit pattern ^ sign bit (65536: none)
    bool overload = false;        // samples at or above limit take overloadColour
    int32_t limit = 0;
    // The AVX2 form of each component with a look-up of its own: a ramp, component =
    // (level x rampMultiplier + rampAdd) >> 8 for every level, or else 16 rows of 16 bytes for the
    // shuffles: rows 0 and 8 are the table's entries 0..15 and 128..143, each other row j the XOR of
    // the table's rows j and j - 1, so that XOR-ing rows 0..h (or 8..h) gives row h.
    bool ramp[3] = {false, false, false};
    uint16_t rampMultiplier[3] = {0, 0, 0};
    uint16_t rampAdd[3] = {0, 0, 0};
    alignas(16) uint8_t rows[3][16][16];
};

// A run of samples first..last (values, first <= last) of one level.
struct Run {
    int32_t first, last;
    int32_t level;
};

// Whether this processor has a path that the process allows (SetRenderVectorPath, the vector
// level cap).
bool Available();
// Whether the AVX-512 path would draw now (else the AVX2 one).
bool WideAvailable();
// Counts a render's channels: drawn by the path when none of them was refused
// (RenderVectorPathCounts).
void NoteChannels(const Channel* const* channels, size_t count, size_t refused);

// The channel's form of the line level(v) = round(v x slope + offset), halves to even, within
// 0..255, with colours of the levels (packed blue | green << 8 | red << 16) and the overload colour
// colours[256] for samples at or above limit when overload is set. False when the line has no
// such form (a slope or offset that is not finite).
bool MakeChannel(Channel& c, double slope, double offset, const uint32_t* colours, bool overload,
                 int64_t limit);
// The 8-bit channel whose colours by bit pattern are table[0..255] (Form::Pattern).
void MakePatternChannel(Channel& c, const uint32_t* table);

// Whether the channel made by MakeChannel gives the line's level for every value of T (a 16-bit
// type) below the overload limit, in the integer form, else in single precision, else in double
// precision (it keeps the first that does). runs are the line's runs of one level there, in order,
// covering every value below the limit. Every form is monotone, as the line is, so a form that
// gives a run's level at both its ends gives it over the whole run.
template <class T> bool Reproduces(Channel& c, const Run* runs, size_t runCount);

// Adds the sum of the channels' colours of samples 0..n-1 (rows[i] holds channel i's samples side
// by side) into pixels pixelStep (3 or 4) bytes apart, with byte saturation, 64 pixels (AVX2: 8)
// at a time; the fourth byte of 4-byte pixels is left alone (a row's last pixels go through
// buffers).
template <class T>
void AddRow(const Channel* const* channels, const unsigned char* const* rows, size_t count,
            unsigned char* dst, std::ptrdiff_t pixelStep, long n);

} // namespace lw::tintset::vec
