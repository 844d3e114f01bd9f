#pragma once
// The modal property sheet that an annotation opens on its own page (double click or
// "&Properties"): the page stays the annotation's, the sheet deletes nothing.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "win32/types.h"

class CLumwiseView;
class CPropertyPage;

namespace lw
{

// IDOK or IDCANCEL (IDCANCEL also when the sheet could not be shown).
LUMCORE_API INT_PTR RunAnnotationSheet(CLumwiseView* view, const char* caption, CPropertyPage* page);

} // namespace lw
