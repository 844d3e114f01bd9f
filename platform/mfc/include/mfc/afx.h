#pragma once
// The framework's core in one include: strings, objects and run-time classes, exceptions,
// diagnostics, files and archives, collections and time.

#include "mfc/CArchive.h"
#include "mfc/CArray.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CFile.h"
#include "mfc/CList.h"
#include "mfc/CMap.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/CTime.h"
#include "mfc/debug.h"
