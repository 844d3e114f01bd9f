#pragma once
// The link to the outside deconvolution program (Huygens): finding the installed program and
// handing it a document in its flavour of ICS/IDS (Unix text, one file, the Huygens fields).
// The program is the one the setting "Huygens"/"Program" names, else "essential" or "huygense"
// along PATH; it is started with an argument list, never through a shell.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "mfc/CString.h"
#include "win32/types.h"

class CLumwiseDoc;

// Finds the program and keeps its path; FALSE when there is none.
LUMCORE_API BOOL HuygensFindProgram();
// Saves the document for the program when it has no file or is modified, then starts the program
// on its file. FALSE when the save was cancelled or failed, or the program is missing or does not
// start (each said in a box).
LUMCORE_API BOOL HuygensLaunch(CLumwiseDoc* doc);

namespace lw
{

// The path HuygensFindProgram found (empty before).
LUMCORE_API CString HuygensProgramPath();

} // namespace lw
