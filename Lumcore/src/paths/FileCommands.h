#pragma once
// The named file-option commands of "Command.<name>..." statements: open and save with the
// template's presets, choose the preset file type and path, and change one save option of the
// active image document (ICS/IDS, TIFF, AVI), writing it to the profile as the options pages do.
// The library sets the table when it loads, unless one is set (lw::SetPathCommandTable).
//
// THREAD-SAFETY: GUI thread (the interpreter's thread); the prompts are modal.

#include "LumcoreExport.h"
#include "WndPath.h"

class CLumwiseDoc;
class CSaveOptions;

// The document of the active view of the main frame's active MDI child; null without one.
LUMCORE_API CLumwiseDoc* GetActiveImageDocument();
// New options of the preset file type for the document (null: the active image document); null
// without a document or a preset type. The caller deletes them.
LUMCORE_API CSaveOptions* CreatePresetSaveOptions(CLumwiseDoc* doc);

namespace lw
{
// The table of the named file-option commands (ends with a null name).
LUMCORE_API const PathCommand* FileOptionCommands();
} // namespace lw
