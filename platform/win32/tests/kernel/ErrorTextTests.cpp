// The text of system error codes.

#include "win32/error.h"
#include "win32/errortext.h"
#include "win32/muldiv.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Inserts are ignored because these tests pass no argument list for them.
constexpr DWORD kFromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

TEST(ErrorText, SystemTextEndsWithLineEnd)
{
    char text[128];
    DWORD length = FormatMessageA(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, text, sizeof text, nullptr);
    EXPECT_EQ(std::string("Access is denied.\r\n"), text);
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(std::strlen(text), length);
}

TEST(ErrorText, FailuresSetTheLastError)
{
    struct Case {
        DWORD flags;
        DWORD code;
        DWORD size;
        DWORD error;
    };
    // The access-denied text is 17 characters plus the line end, 19 in all, so a buffer of 19
    // fails and one of 20 just fits. The last two rows leave out the system source and add a
    // further flag; both are refused as invalid parameters.
    const Case cases[] = {
        {kFromSystem, 99999, 128, ERROR_MR_MID_NOT_FOUND},
        {kFromSystem, ERROR_ACCESS_DENIED, 19, ERROR_INSUFFICIENT_BUFFER}, // no room for the zero
        {FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_ACCESS_DENIED, 128, ERROR_INVALID_PARAMETER},
        {kFromSystem | 0x100, ERROR_ACCESS_DENIED, 128, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        char text[128] = "unchanged";
        // Cleared first, so that the code checked below must come from this call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(0u, FormatMessageA(c.flags, nullptr, c.code, 0, text, c.size, nullptr)) << c.code;
        EXPECT_EQ(c.error, GetLastError()) << c.code;
    }
    char text[20];
    EXPECT_EQ(19u, FormatMessageA(kFromSystem, nullptr, ERROR_ACCESS_DENIED, 0, text, sizeof text, nullptr));
}

TEST(ErrorText, SystemErrorTextDropsTheLineEndAndNamesUnknownCodes)
{
    EXPECT_EQ("The system cannot find the file specified.", lw::SystemErrorText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ("The file exists.", lw::SystemErrorText(ERROR_ALREADY_EXISTS));
    EXPECT_EQ("Error 99999.", lw::SystemErrorText(99999));
}

// Whatever a failed system call becomes is told in words, never as a number.
TEST(ErrorText, EveryCodeAFailedCallGivesHasWords)
{
    // rfind with position 0 finds "Error " only at the very start, so it returns 0 just for the
    // fallback text of an unknown code.
    for (int err = 1; err < 256; ++err) {
        const DWORD code = lw::Win32ErrorFromErrno(err);
        const std::string text = lw::SystemErrorText(code);
        EXPECT_NE(0u, text.rfind("Error ", 0)) << "errno " << err << ": " << text;
    }
    EXPECT_EQ("The disk is read-only (write protected).",
              lw::SystemErrorText(lw::Win32ErrorFromErrno(EROFS)));
    EXPECT_EQ("The name is that of a folder, or the folder name is invalid.",
              lw::SystemErrorText(lw::Win32ErrorFromErrno(EISDIR)));
}

} // namespace

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesWhatDoesNotFit)
{
    // 3*1/2 is 1.5 and becomes 2, while -1.5 becomes -2. A zero divisor gives -1, and so does
    // 0x7FFFFFFF*4/2, which does not fit an int. A result of -1 alone therefore does not prove
    // failure.
    struct Case {
        int a, b, c, result;
    } cases[] = {{12, 96, 72, 16}, {9, 96, 72, 12}, {3, 1, 2, 2},  {-3, 1, 2, -2},
                 {3, -1, -2, 2},   {1, 1, 3, 0},    {5, 7, 0, -1}, {0x7FFFFFFF, 4, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " " << c.b << " " << c.c;
}
