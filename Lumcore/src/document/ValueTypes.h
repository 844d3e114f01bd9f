#pragma once
// The document library's shared value types in one include.

#include "CDocMap.h"
#include "CIndex.h"
#include "DocAxes.h"
#include "PixelType.h"
#include "SDataLayout.h" // the pixel store's block record, from LwDataHolder
#include "TypedArrays.h"
#include "VkString.h" // FormatCString: the one copy, shared with the utility library
