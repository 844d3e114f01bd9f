#pragma once
// CAnnotateTool: the "Annotate Bar" (tool-bar resource 208 of the library), the current drawing
// tool of all image views (one for the process) and the commands on the annotations and spots of
// the active view. A left click into a view that hits no tracker makes what the current tool
// stands for (OnViewLButtonDown). The bar owns its buttons' commands; the view and the Data menu
// pass the same commands on (OnCommand, OnUpdateTool).
//
// Built: the selection pointer, the five spots (point, rectangle, ellipse, polygon, poly-line),
// deleting the selection and all spots of a view. The other tools and commands (their objects and the
// multiple selection come later) stay disabled; IsToolAllowed holds the rules they will follow.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "AnnotateCommands.h"
#include "LwToolBar.h"
#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "win32/types.h"

class CCmdUI;
class CLumwiseDoc;
class CLumwiseView;
class LwTracker;

// The active view of the main window's active frame when it is an image view, else null.
LUMCORE_API CLumwiseView* ActiveViewIsLumwiseView();
// For the menu of the outside data-series module: with a command-UI object its command becomes
// "Show Spectra in Spots" (32823) and the bar's update rule sets it; without one that command runs.
LUMCORE_API void LwRilletMenuFunc(UINT id, CCmdUI* cmdUI);

class LUMCORE_API CAnnotateTool : public CLwToolBar
{
  public:
    CAnnotateTool();
    ~CAnnotateTool() override;
    // The one bar of the process.
    static CAnnotateTool& Bar();
    // Makes the bar's window on the main frame, once; FALSE without a main frame.
    static BOOL Init();

    // The command id of the current tool; the selection pointer at start.
    static UINT m_nCurrentTool;

    // The rules of the view's state for each command (false without a view).
    static BOOL IsToolAllowed(CLumwiseView* view, UINT id);
    // Allowed, and its object or command is built.
    static BOOL IsToolEnabled(CLumwiseView* view, UINT id);
    // Enabled and checked state for the active view; a checked tool that becomes disabled falls
    // back to the selection pointer.
    static void OnUpdateTool(CCmdUI* cmdUI);
    static void SetCurrentTool(UINT id);
    // A tool command makes its id current; an action runs. FALSE for ids that are not the bar's.
    static BOOL RunCommand(UINT id);
    // The current tool draws a spot shape and may be used in the view.
    static BOOL PlacesSpot(CLumwiseView* view);
    // A click that hit no tracker, or any click while a spot shape's tool is current: makes what
    // the current tool stands for at the point.
    static void OnViewLButtonDown(CLumwiseView* view, UINT flags, CPoint point);
    static void OnDeleteSelected();
    // The active view's annotations: all deleted, the selected ones copied to the clipboard, the
    // clipboard's pasted, the selected ones cloned; the last three then give the focus to the
    // view's frame. Nothing without an active view.
    static void OnDeleteAll();
    static void OnCopySelected();
    static void OnPasteClipboard();
    static void OnDuplicateSelected();
    static void DeleteAllSpotsInView(CLumwiseView* view);

    // The view's annotation lines: prefix, "Annotation\t", the tracker's text and a line feed per
    // tracker with a text; flag 0x8 leaves out the texts beginning with "Event".
    static CString GetAnnotationsInfo(CLumwiseView* view, const char* prefix, int flags);
    // Makes one object per "Annotation\t" line of the text on the view (the prefix is not used: a
    // line is found wherever that text stands), under the document's spot lock; an unknown type
    // name is passed over and traced. The object made last gets the focus; it is returned.
    static LwTracker* SetAnnotationsInfo(CLumwiseView* view, const char* prefix, const char* text);

    // A document axis (of the first m_nDims) labelled "t".
    static bool HasTimeAxis(CLumwiseDoc* doc);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  protected:
    afx_msg void OnUpdateToolUI(CCmdUI* cmdUI);
    DECLARE_MESSAGE_MAP()
};
