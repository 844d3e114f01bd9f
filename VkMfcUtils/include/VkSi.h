#pragma once
// Values with a decimal prefix and a unit ("1.500 kHz"), and the prefix table behind them.

#include "VkExport.h"
#include "mfc/CString.h"
#include "win32/types.h"

// The exponent of a prefix letter (n u m c d D h k M G); 0 when the character is no prefix.
VKMFCUTILS_API int IsSiPrefix(char prefix);
// The prefix character of exponent + step: 'a' where the exponent has none, a blank for 0, NUL
// outside the table.
VKMFCUTILS_API char SiGetPrefix(int exponent, int step);
// Splits an optional prefix from the unit; TRUE when the rest is "s", "m" or "Hz".
VKMFCUTILS_API BOOL IsSiUnit(const char* text, const char** unit, int* exponent);

// A value formatted with the decimals its resolution calls for, a prefix and a unit; durations
// ("us", "ms", "s", "min", "hr") as clock-style texts, which carry the unit only while they are a
// plain count of it ("45 s", but "4:30").
class VKMFCUTILS_API CFSi : public CString
{
  public:
    CFSi(double value, double resolution, const char* unit, char separator = ' ', int extraDigits = 0);
    CFSi(const CFSi& other) = default;
    CFSi& operator=(const CFSi& other) = default;
};
