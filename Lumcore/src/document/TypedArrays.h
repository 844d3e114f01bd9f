#pragma once
// The library's typed arrays: the framework's growable arrays of double, int and BYTE.

#include "LumcoreExport.h"
#include "mfc/CArray.h"
#include "win32/types.h"

class LUMCORE_API CArrayFloat : public CArray<double, double>
{
};

class LUMCORE_API CArrayInt : public CArray<int, int>
{
};

class LUMCORE_API CArrayByte : public CArray<BYTE, BYTE>
{
};
