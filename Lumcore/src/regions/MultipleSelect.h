#pragma once
// CMultipleSelect: the selection of a view's trackers as a set, and its clipboard. Copy puts the
// text form of the selected annotations on the clipboard (one line each, "\r\n" after every line),
// paste makes spots and annotations from such text, and the selected spots can be deleted at once.
// Lines are read by the kinds of AnnotationKinds.h; a line of another kind ends a paste as a
// failure.
//
// THREAD-SAFETY: GUI thread only. The tracker list is walked under the view's tracker lock
// (shared), which is given up before trackers are made or deleted.

#include "LumcoreExport.h"

#include "mfc/CRect.h"
#include "mfc/CString.h"
#include "win32/types.h"

#include <vector>

class CAnnotation;
class CAnnRoi;
class CLumwiseView;
class LwTracker;

class LUMCORE_API CMultipleSelect
{
  public:
    explicit CMultipleSelect(CLumwiseView* view) : m_pView(view) {}

    // The n-th selected tracker in list order, or null.
    LwTracker* GetSelectedTracker(int n) const;
    int GetSelectedTrackersCount() const;
    int GetSelectedSpotsCount() const;
    // The selected annotations (spots too), in list order.
    std::vector<LwTracker*> SelectedAnnotations() const;
    // Whether the tracker is still in the view's list.
    bool Holds(const LwTracker* tracker) const;

    // Makes the tracker (none when null) the only selected one.
    void TrackSetFocus(LwTracker* tracker, bool record);
    // Toggles the tracker in the selection: spots go together, any other tracker alone.
    void MultiTrackSetFocus(LwTracker* tracker, bool record);
    // With the lasso tool: a rubber band from the point selects every spot inside it.
    void Lasso(CPoint point);
    // Drags every selected spot with the mouse from the point; the drop moves them in data pixels.
    void MultiTrack(CPoint point);
    // Arrow keys move the selected spots (by the zoom's step), Delete deletes them; 0 otherwise.
    int OnViewKeyDown(UINT key, UINT repeat, UINT flags);
    // Moves every selected spot by the data offset; 1.
    int MoveSelectedSpots(CSize offset, bool record);
    // Deletes the selected spots; 1.
    int DeleteSelectedSpots(bool record);
    // Deletes every spot of the view; 1.
    int DeleteAllSpots(bool record);
    // The text form of the selected spots to the clipboard; 1 when it took the text.
    int CopySelectedSpots(bool record);
    // New spots (annotations) from the selected ones, 10 data pixels right and down, selected in
    // their place; 0 without a spots manager or when one could not be made.
    int CloneSelectedSpots(bool record, bool showMessage);
    int CloneSelectedAnnotations(bool record, bool showMessage);
    // The text form of the selected annotations to the clipboard; 1 when it took the text.
    int CopySelectedAnnotations(bool record);
    // Spots and annotations from the clipboard's text into a 2-D view; 1 on success. New objects
    // that lie where an old one lies move by 10 data pixels right and down until none does.
    int PasteSelectedAnnotations(bool record, bool showMessage);
    // Spots only: annotation lines of the known kinds are passed over, any other line ends the
    // paste with 0 (nothing moved or recorded).
    int PasteSelectedSpots(bool record, bool showMessage);
    // Deletes every tracker of the view; 1.
    int DeleteAllAnnotations(bool record);
    // The n-th selected spot in list order, or null.
    CAnnRoi* GetSelectedSpot(int n) const;
    // A spot line, or a "ColorLegend", "Event", "Ruler" or "Text" line.
    static bool IsAnnotationType(const CString& line);

    static bool IsSpotType(const CString& line);
    // One spot or annotation from one line, selected; null when its kind has no reader or the
    // spot limit is reached (the message then goes to m_strError).
    CAnnotation* CreateAnnotationFromString(const CString& line, bool record, bool showMessage);
    CAnnRoi* CreateSpotFromString(const CString& line, bool record, bool showMessage);

    CLumwiseView* m_pView;
    CString m_strError;

  private:
    // Adds the spot to the selection (a selected annotation of another kind leaves it).
    void SelectSpot(CAnnRoi* spot, bool record);
    int CopyText(const CString& text);
    int Clone(bool spotsOnly, bool record, bool showMessage);
    int Paste(bool spotsOnly, bool record, bool showMessage);
    // Last first, each by its Delete key (45: deleted here); one already gone is passed over.
    void DeleteTrackers(const std::vector<LwTracker*>& trackers);
};
