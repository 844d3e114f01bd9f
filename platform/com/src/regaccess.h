#pragma once
// The layer's access to the registry store, where the platform has one.

#include "win32/types.h"

#include <string>

namespace lw::com
{

// True when this build has the registry store.
bool HaveRegistry();
// The default value (text) of HKEY_CLASSES_ROOT\path; false when the key or value is missing.
bool ReadClassesRootDefault(const std::string& path, std::string& value);
// Creates HKEY_CLASSES_ROOT\path and sets its default value; false on failure.
bool WriteClassesRootDefault(const std::string& path, const std::string& value);
// Removes HKEY_CLASSES_ROOT\path with all its sub-keys; true when it is gone (or was never there).
bool DeleteClassesRootTree(const std::string& path);
// True when HKEY_CLASSES_ROOT\path exists and has neither sub-keys nor values.
bool ClassesRootKeyIsEmpty(const std::string& path);

} // namespace lw::com
