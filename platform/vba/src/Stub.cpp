/*
 * Gives the engine's entry points fixed, neutral results. Parsing, linking and lookups report
 * failure or nothing found, event hookup does nothing, and calling a procedure throws
 * kErrNotDefined. Text helpers pass names through unchanged or yield empty strings.
 */
#include "Internal.h"

namespace lw::vba
{
bool ParseModule(std::string_view, CompiledModule&, CompileError& error, bool)
{
    error.text = "Not built yet";
    return false;
}
bool LinkModule(CompiledModule&, Engine::Impl&, CompileError&)
{
    return false;
}
Value CallProcedure(Engine::Impl&, Procedure&, std::vector<Value>&)
{
    Throw(kErrNotDefined);
}
void ConnectEvents(Engine::Impl&, CompiledModule&, int)
{
}
void DisconnectEvents(CompiledModule&, int)
{
}
CompiledModule::~CompiledModule() = default;
int CompiledModule::FindVar(std::string_view) const
{
    return -1;
}
Procedure* CompiledModule::FindProc(std::string_view) const
{
    return nullptr;
}
// RtError is filled by position here, so the number must stay its first member and the text its
// second.
[[noreturn]] void Throw(long number)
{
    throw RtError{number, ErrorText(number)};
}
std::string ErrorText(long)
{
    return "Application-defined or object-defined error";
}
std::string ToUtf8(BSTR)
{
    return {};
}
std::string Lower(std::string_view t)
{
    return std::string(t);
}
bool SameName(std::string_view a, std::string_view b)
{
    return a == b;
}
Value Value::FromVariant(const VARIANT&)
{
    return {};
}
std::string VariantToText(const VARIANT&)
{
    return {};
}
} // namespace lw::vba
