#pragma once
// What the file readers and writers ask of an image view's colours: the view of the document's
// colour schemes it shows, its colour depth and colour mode, the channels it maps, its channel, the
// explicit colour setting (CopySettings leaves such colours) and a file's own palette for it.
// CLumwiseView has this side; a file format reaches it from a document's view list by cross-cast.
//
// THREAD-SAFETY: GUI thread, under the document's shared view-list lock.

#include "CDocMap.h"
#include "LumcoreExport.h"

#include "gdi/types.h"

namespace lw
{

class LUMCORE_API IViewColors
{
  public:
    virtual int ColorSchemeViewIndex() const = 0;
    virtual int ColorDepth() const = 0;
    // 24: true colour from the data; 1: the inverted grey ramp.
    virtual int ColorMode() = 0;
    virtual const CDocMap& ChannelMap() const = 0;
    // The view's position on the channel axis.
    virtual int CurrentChannel() const = 0;
    virtual bool ColorsSetExplicitly() const = 0;
    virtual void SetColorsExplicitly() = 0;
    // The view takes the palette's colours as its look-up table.
    virtual void SetCustomPal(PALETTEENTRY* entries) = 0;

  protected:
    ~IViewColors() = default;
};

} // namespace lw
