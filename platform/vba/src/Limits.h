#pragma once
// What a macro may take of the process: the stack left to the engine's recursion and the memory one
// string or array may hold. Past either, a macro gets an error (28 or 7), never the process's end.

#include <cstddef>
#include <cstdint>

namespace lw::vba
{

// Expressions nest at most this deep (parentheses, operators, calls and members), and so do blocks
// of statements; deeper is a compile error 28.
constexpr int kMaxExpressionDepth = 1000;
// The longest string, in characters (a BSTR's length is a 32-bit count of bytes).
constexpr size_t kMaxStringLength = 0x7FFFFFFF;

// True when less than the engine's reserve is left of the calling thread's stack.
bool StackLow();
// The lowest address of the calling thread's stack that the engine's recursion may reach.
uintptr_t StackFloor();
// Error 28 "Out of stack space" when the stack is low.
void CheckStack();
// As CheckStack with the floor known (the running engine keeps its thread's).
[[noreturn]] void ThrowOutOfStack();
inline void CheckStack(uintptr_t floor)
{
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < floor)
        ThrowOutOfStack();
}
// Error 7 "Out of memory" when bytes for one string or array cannot be had: past the engine's limits
// or past the memory the system has free for the process.
void CheckAllocation(size_t bytes);
// Error 7 when a string of this many characters is past the limit or cannot be had.
void CheckStringLength(size_t characters);

// Long work inside one statement (a long string built, copied or filled, many elements set up)
// calls this between pieces: the host's poll hook runs when its time has come, and a stop asked
// for ends the run with error 18 there, as between statements. Outside a run it does nothing.
void PollWithinStatement();
// The piece of such work between two polls, in characters or elements.
constexpr size_t kPollPiece = size_t(1) << 20;

} // namespace lw::vba
