/*
 * Turns Win32 error codes into English sentences from a fixed table built into the program. The
 * public calls are layered: SystemErrorText asks FormatMessageA, which looks the code up through
 * TextOf and adds the line ending Windows callers expect. SystemErrorText then strips that ending
 * again and supplies a numbered text for codes the table lacks. There is no shared state apart
 * from the thread's last error, which FormatMessageA sets on failure and leaves alone on success.
 */
#include "win32/errortext.h"

#include "win32/error.h"

#include <cstring>

namespace
{

// Returns a string literal, so the pointer stays valid for the life of the program and must not be
// freed. The texts carry no line ending because FormatMessageA appends it. A new text must also
// fit the 256 byte buffer of SystemErrorText together with that ending and the terminator.
const char* TextOf(DWORD code)
{
    switch (code) {
    case ERROR_INVALID_FUNCTION:
        return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND:
        return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
        return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "The system cannot open the file: too many files are open.";
    case ERROR_ACCESS_DENIED:
        return "Access is denied.";
    case ERROR_INVALID_HANDLE:
        return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_DATA:
        return "The data are invalid.";
    case ERROR_NOT_SAME_DEVICE:
        return "The system cannot move the file to a different disk drive.";
    case ERROR_NO_MORE_FILES:
        return "There are no more files.";
    case ERROR_WRITE_PROTECT:
        return "The disk is read-only (write protected).";
    case ERROR_WRITE_FAULT:
        return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT:
        return "The system cannot read from the specified device.";
    case ERROR_SHARING_VIOLATION:
        return "The file is being used by another process.";
    case ERROR_HANDLE_EOF:
        return "Reached the end of the file.";
    case ERROR_NOT_SUPPORTED:
        return "The request is not supported.";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return "The file exists.";
    case ERROR_INVALID_PARAMETER:
        return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE:
        return "The pipe has been ended.";
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_FILENAME_EXCED_RANGE:
        return "The file name is too long.";
    case ERROR_DISK_FULL:
        return "There is not enough space on the disk.";
    case ERROR_CALL_NOT_IMPLEMENTED:
        return "This function is not supported on this system.";
    case ERROR_INSUFFICIENT_BUFFER:
        return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND:
        return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
        return "The specified procedure could not be found.";
    case ERROR_NEGATIVE_SEEK:
        return "An attempt was made to move the file pointer before the beginning of the file.";
    case ERROR_DIR_NOT_EMPTY:
        return "The directory is not empty.";
    case ERROR_NOT_LOCKED:
        return "The segment is already unlocked.";
    case ERROR_BAD_EXE_FORMAT:
        return "The file is not a valid program or library.";
    case ERROR_ENVVAR_NOT_FOUND:
        return "The system could not find the environment option that was entered.";
    case ERROR_MORE_DATA:
        return "More data is available.";
    // A timed-out wait and a timed-out operation have different codes but share one sentence, so
    // the text alone cannot tell them apart.
    case WAIT_TIMEOUT:
    case ERROR_TIMEOUT:
        return "The wait operation timed out.";
    case ERROR_NO_MORE_ITEMS:
        return "No more data is available.";
    case ERROR_DIRECTORY:
        return "The name is that of a folder, or the folder name is invalid.";
    case ERROR_NOT_OWNER:
        return "Attempt to release mutex not owned by caller.";
    case ERROR_TOO_MANY_POSTS:
        return "Too many posts were made to a semaphore.";
    case ERROR_BADKEY:
        return "The configuration registry key is invalid.";
    case ERROR_CANTOPEN:
        return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD:
        return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
        return "The configuration registry key could not be written.";
    case ERROR_CANCELLED:
        return "The operation was canceled by the user.";
    case ERROR_KEY_DELETED:
        return "The configuration registry key has been marked for deletion.";
    case ERROR_INVALID_WINDOW_HANDLE:
        return "Invalid window handle.";
    case ERROR_INVALID_THREAD_ID:
        return "The thread identifier is invalid.";
    case ERROR_PRIVILEGE_NOT_HELD:
        return "A required privilege is not held by the client.";
    case ERROR_UNSUPPORTED_TYPE:
        return "The data of this type are not supported.";
    case ERROR_RESOURCE_DATA_NOT_FOUND:
        return "The specified image file did not contain a resource section.";
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
        return "The specified resource type cannot be found in the image file.";
    case ERROR_RESOURCE_NAME_NOT_FOUND:
        return "The specified resource name cannot be found in the image file.";
    case ERROR_NOT_ENOUGH_QUOTA:
        return "Not enough quota is available to process this command.";
    // A null result marks the code as unknown. FormatMessageA turns it into a failure instead of
    // inventing a text.
    default:
        return nullptr;
    }
}

} // namespace

// Supports just the system message form: the source, language and argument parameters are ignored.
// Returns the number of characters written without the terminator, or 0 with the last error set.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*)
{
    // Ignoring inserts is the one extra flag accepted, since no text here has inserts. Any other
    // bit, such as a request to allocate the buffer, would give the buffer parameter another
    // meaning and is refused.
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = TextOf(messageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // The two extra characters are the carriage return and line feed. "Access is denied." has 17
    // characters, so length becomes 19 and the buffer must hold at least 20.
    size_t length = std::strlen(text) + 2;
    if (length + 1 > size) {
        // A buffer that is too small gets an empty string, not a cut-off text. With size 0 not
        // even the terminator may be written.
        if (size > 0)
            buffer[0] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length - 2);
    // Copies three bytes: the line ending and the literal's own terminator, which ends the whole
    // message.
    std::memcpy(buffer + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
}

namespace lw
{

// Gives a text for any code, known or not. An unknown code also changes the thread's last error
// through FormatMessageA, so a caller that still needs the old value must save it first.
std::string SystemErrorText(DWORD code)
{
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, text, sizeof text, nullptr);
    // Strips the line ending so the sentence can be placed inside other text. The length test
    // comes first and keeps the index from going below zero when the lookup failed.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        --length;
    // Reached when the lookup failed. An unlisted code 12345 becomes "Error 12345."; DWORD is
    // unsigned, so high codes do not print as negative numbers.
    if (length == 0)
        return "Error " + std::to_string(code) + ".";
    return std::string(text, length);
}

} // namespace lw
