#pragma once
// CSelDoc, "Select View": the user picks an image view by clicking its window. While the dialog
// shows, it holds the mouse: over a view it accepts the cursor says so; a left or right click
// takes the view under the mouse (none over the dialog or a window that is no acceptable view),
// any key gives none. Views of the excluded document are never accepted, and with a required
// document only its views are.
//
// THREAD-SAFETY: GUI thread only; modal, on its caller's stack.

#include "LumcoreExport.h"

#include "VkDialog.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"

class CLumwiseDoc;
class CLumwiseView;

class LUMCORE_API CSelDoc : public CLwDialog
{
  public:
    explicit CSelDoc(CWnd* parent = nullptr);

    // Empty keeps the template's texts.
    CString m_strCaption;
    CString m_strPrompt;
    CLumwiseDoc* m_pExcludeDoc = nullptr;
    CLumwiseDoc* m_pRequireDoc = nullptr;
    // Screen rectangle whose top-left the dialog takes; empty: centred on the mouse.
    CRect m_rectPlace;
    // The chosen view, or null.
    CLumwiseView* m_pResult = nullptr;

    // IDOK in every case: the result tells the outcome.
    INT_PTR DoModal() override;

    // The image view of a window (its pane 0xE900) when the documents allow it, else null.
    CLumwiseView* Candidate(HWND window) const;
    // The MDI child of the main window under the screen point, skipping invisible, disabled and
    // transparent ones; null when none.
    static HWND ChildFrameAt(POINT screen);

  protected:
    BOOL OnInitDialog() override;

  private:
    void Pick();
};
