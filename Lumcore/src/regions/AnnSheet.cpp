// The annotations' modal property sheet.

#include "AnnSheet.h"

#include "LumwiseView.h"
#include "VkPropPage.h"

namespace lw
{

// Runs the page in a modal sheet parented to the view when that has a window; answers other than
// IDOK become IDCANCEL.
INT_PTR RunAnnotationSheet(CLumwiseView* view, const char* caption, CPropertyPage* page)
{
    if (!page)
        return IDCANCEL;
    CPSheet sheet(caption, view && view->m_hWnd ? view : nullptr);
    sheet.m_bAutoDelete = FALSE;
    sheet.AddPage(page);
    const INT_PTR answer = sheet.DoModal();
    return answer == IDOK ? IDOK : IDCANCEL;
}

} // namespace lw
