#pragma once
// The drawing layer in one include: records, DCs and objects, drawing, text, bitmaps, icons,
// printing, the user interface's drawing and window DCs.

#include "gdi/bitmap.h"
#include "gdi/dc.h"
#include "gdi/draw.h"
#include "gdi/icon.h"
#include "gdi/print.h"
#include "gdi/text.h"
#include "gdi/types.h"
#include "gdi/uidraw.h"
#include "gdi/windowdc.h"
#include "win32/error.h"
#include "win32/rect.h"
