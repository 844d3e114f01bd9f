#pragma once
// What the library's upper folders bring to the document: the save formats, the template, the views,
// the spots manager and the scriptable objects each fill their members when the library loads,
// each member claimed by its one owner. The document calls them through here, so it includes none of them; a
// call that needs a missing one reports it ("DocUpperHooks::<member>", win32/hooks.h) and leaves its step
// out.
//
// THREAD-SAFETY: filled while the library loads; read on the GUI thread.

#include "LumcoreExport.h"

#include "mfc/CString.h"

class CImageInfo;
class CLumwiseDoc;
class CRois;
class CSaveOptions;
class CView;
class CViewInfo;

namespace lw
{

struct DocUpperHooks {
    // The save formats: the colour lines of the views' settings ("view\tview"), applying them
    // (true when colours changed), and freeing the document's save options.
    void (*getColorLines)(CLumwiseDoc* doc, CString& text, const char* prefix) = nullptr;
    bool (*setColorLines)(CLumwiseDoc* doc, const CString& text, const char* prefix) = nullptr;
    void (*deleteSaveOptions)(CSaveOptions* options) = nullptr;
    // The template's recent-file list takes a path.
    void (*addToRecentFiles)(const char* path) = nullptr;
    // The image information window and the view sheet's info page of a document that goes.
    void (*deleteImageInfo)(CImageInfo* info) = nullptr;
    void (*deleteInfoPage)(CViewInfo* page) = nullptr;
    // The spots manager (m_pRois): its info lines, reading them back, the switch between average
    // and profile that a release on another thread asked for, and its active spot (-1: none).
    void (*getSpotsInfo)(CRois* rois, CString& text, const char* prefix, int flags) = nullptr;
    void (*setSpotsInfo)(CRois* rois, CString& lines, const char* prefix) = nullptr;
    void (*enableSpotsAverage)(CRois* rois, bool average) = nullptr;
    int (*activeSpot)(CRois* rois) = nullptr;
    // The document's scriptable DataDocument object: made in the constructor, released in the
    // destructor after Destroyed was fired, told OnClose when the document closes.
    void (*attachDocumentObject)(CLumwiseDoc* doc) = nullptr;
    void (*detachDocumentObject)(CLumwiseDoc* doc) = nullptr;
    void (*fireDocumentClose)(CLumwiseDoc* doc) = nullptr;
    // The active image view (the template's view hooks), null when none is.
    CView* (*activeView)() = nullptr;
};

LUMCORE_API DocUpperHooks SetDocUpperHooks(const DocUpperHooks& hooks);
LUMCORE_API const DocUpperHooks& GetDocUpperHooks();

// Installs the members that fill brings, each claimed by name for the owner (its source file,
// lw::ClaimHook): how each folder adds its own when the library loads. A member another owner
// holds stays that owner's, and the conflict is kept for the program's start-up report.
LUMCORE_API void AddDocUpperHooks(const DocUpperHooks& fill, const char* owner);

} // namespace lw
