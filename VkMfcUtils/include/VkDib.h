#pragma once
// The DIB functions and CxDib live in the drawing layer, below the utility library and the colour
// maths, which both use them.

#include "gdi/dib.h"
