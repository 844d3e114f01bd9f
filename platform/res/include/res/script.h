#pragma once
// The resource-script reader: the subset of the Windows resource-script language that our
// deliverables use, and the compact form qzrc embeds into a library.

#include "res/export.h"
#include "res/templates.h"

#include <string>

namespace lw
{

// Reads a script. scriptPath names it in messages and is the folder that #include and icon or
// bitmap files are resolved against. On failure returns false and sets error to
// "<file>:<line>: <message>"; bad input never crashes.
QZRES_API bool ParseResourceScript(const std::string& text, const std::string& scriptPath, ResourceSet& out,
                                   std::string& error);
QZRES_API bool ParseResourceFile(const std::string& scriptPath, ResourceSet& out, std::string& error);

// The compact form of a set, and back (false for damaged data).
QZRES_API std::string SerializeResources(const ResourceSet& set);
QZRES_API bool DeserializeResources(const void* data, size_t size, ResourceSet& out);

} // namespace lw
