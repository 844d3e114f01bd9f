#pragma once
// The link to the outside data-series module: its document template, found by the template's
// registered class name ("CRillet"), opens one document per source document that shows the mean
// spectra of the spots; it is told the source through WM_APP and placed beside the source view.
// Without the module every opener does nothing and the command stays disabled.
//
// THREAD-SAFETY: GUI thread only.

#include "LumcoreExport.h"

#include "mfc/CRect.h"
#include "mfc/CString.h"

class CDocTemplate;
class CDocument;
class CLumwiseDoc;
class CLumwiseView;
class CRois;

namespace lw
{

// The data-series template, searched once per process (null when there is none).
LUMCORE_API CDocTemplate* FindRillet();
// Forgets the search, so the next FindRillet looks again (a module registered later).
LUMCORE_API void ForgetRilletSearch();
// The source title without its extension, and " spectra".
LUMCORE_API CString DataSeriesTitle(const CString& sourceTitle);
// The top-left corner of the new frame in client coordinates, beside the reference frame.
LUMCORE_API CPoint DataSeriesFramePosition(const CRect& reference, const CRect& client);
// True while the manager's data-series document is one of the template's documents (else it is
// forgotten).
LUMCORE_API bool IsRilletDocOpen(CRois* rois);
LUMCORE_API void ActivateRilletDoc(CDocument* doc);
// The spots manager's "show spectra" switch.
LUMCORE_API void OnShowRilletDoc(CRois* rois, bool on);
// The tool bar's "Show Spectra in Spots" for the document of the view.
LUMCORE_API void ShowRilletDocForView(CLumwiseView* view);

// Whether the document's metadata carry a value of "history.component_wavelength" (a spectral
// image of one wavelength per channel).
LUMCORE_API bool HasComponentWavelength(CLumwiseDoc* doc);

// The tool bar's command: the spectra of the active view's spots (a spot in the middle of the data
// first when there is none).
LUMCORE_API void ShowSpectraInSpots();

} // namespace lw
