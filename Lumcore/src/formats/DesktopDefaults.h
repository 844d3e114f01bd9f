#pragma once
// The desktop's default applications of the user (the XDG "mimeapps.list" in $XDG_CONFIG_HOME, else
// ~/.config): which program opens a MIME type, and making the workbench's desktop entry that
// program. The shell file types of the formats (LwRegisterShellFileTypes) go through here.
//
// THREAD-SAFETY: GUI thread (the file is read and rewritten whole).

#include "LumcoreExport.h"

#include <string>

namespace lw
{

// The MIME type the workbench's desktop registration gives the extension (with its dot, any case);
// empty for an extension it has none for.
LUMCORE_API std::string MimeTypeOfExtension(const std::string& ext);
// The workbench's desktop entry ("<program>-images.desktop").
LUMCORE_API std::string DesktopEntryId();
// The user's list of default applications.
LUMCORE_API std::string MimeAppsListPath();
// The first default application of the MIME type; empty when none.
LUMCORE_API std::string DesktopDefaultApp(const std::string& mime);
// Makes the entry the first default application of the MIME type (the others stay behind it); the
// rest of the file is kept. False when the file cannot be written.
LUMCORE_API bool SetDesktopDefaultApp(const std::string& mime, const std::string& entry);

} // namespace lw
