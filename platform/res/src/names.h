#pragma once
// The standard names a script may use without defining them: styles, virtual keys, dialog ids.

#include <cstdint>
#include <string_view>

namespace lw::res
{

// The value of a built-in name; false when the name is not one.
bool BuiltinValue(std::string_view name, int64_t& value);

} // namespace lw::res
