#pragma once
// What the writers that save a view's rendering (bitmaps, films, the TIFF window snapshot) ask of an
// image view: its client size, its drawing, and stepping it through one axis. CLumwiseView has this
// side; a writer reaches it from the document's view list by cross-cast.
//
// THREAD-SAFETY: GUI thread.

#include "LumcoreExport.h"

#include "gdi/types.h"

class CDC;
class CLumwiseDoc;

namespace lw
{

class LUMCORE_API IViewPicture
{
  public:
    // The size of what the view shows (its client area).
    virtual SIZE PictureSize() = 0;
    // Draws what the view shows into the DC (a picture of PictureSize()).
    virtual void DrawPicture(CDC* dc) = 0;
    // The picture of bitmaps and snapshots: for a 2-D image of axes 2 and 3 in a window of fixed
    // size the whole zoomed image, also where it is scrolled out of the window; else as above.
    virtual SIZE WholePictureSize() = 0;
    virtual void DrawWholePicture(CDC* dc) = 0;
    // The axis the view shows beside its two image axes (the third display axis).
    virtual int ThirdDisplayAxis() const = 0;
    virtual int AxisPosition(int axis) const = 0;
    // Shows index on axis (through its port when it has one).
    virtual void ShowAxisPosition(int axis, int index) = 0;
    // The view's drawing section (re-entrant on its thread).
    virtual void LockPicture() = 0;
    virtual void UnlockPicture() = 0;

  protected:
    ~IViewPicture() = default;
};

// The document's active view, else its first view, when it has this side; null otherwise.
LUMCORE_API IViewPicture* PictureViewOf(CLumwiseDoc* doc);

} // namespace lw
