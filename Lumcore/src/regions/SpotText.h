#pragma once
// Reading the fields of the spots' text lines (view info lines, the clipboard, scripts): numbers
// after any white space, the name between tabs, and the bounds every line is checked against, so
// that no line from a file or the clipboard sets a count, width or position the spots cannot
// hold. A line outside them is skipped as a whole and traced.
//
// THREAD-SAFETY: plain functions.

#include "LumcoreExport.h"

#include "mfc/CString.h"

namespace lw::spots
{

// Corners of a polygon or poly-line line (the closing repeat counted).
constexpr int kMaxCorners = 65536;
// Positions of a line, data pixels either way from 0.
constexpr int kMaxPosition = 1 << 24;
constexpr int kMaxBorderWidth = 2048;
constexpr int kMaxNameLength = 255;

class LUMCORE_API CFieldReader
{
  public:
    explicit CFieldReader(const char* text) : m_p(text ? text : "") {}
    // A decimal int after any white space; false (nothing consumed) when none stands there. A
    // number beyond the int range is read and marks the line out of bounds.
    bool Int(int& value);
    // A decimal real after any white space.
    bool Double(double& value);
    // One separator character (any), then the name up to the next tab, cut to its room.
    bool Name(CString& name);
    // One separator character, then an int.
    bool SeparatedInt(int& value);
    bool OutOfBounds() const { return m_bOut; }
    void MarkOutOfBounds() { m_bOut = true; }
    const char* Rest() const { return m_p; }

  private:
    const char* m_p;
    bool m_bOut = false;
};

inline bool PositionInBounds(long long v)
{
    return v >= -kMaxPosition && v <= kMaxPosition;
}

// The bleach, bleach mode and border width fields as a spot holds them.
LUMCORE_API bool TailInBounds(int bleach, int bleachMode, int borderWidth);

// Traces that a spot line was skipped, and why.
LUMCORE_API void ReportSkippedLine(const char* type, const char* why);

} // namespace lw::spots
