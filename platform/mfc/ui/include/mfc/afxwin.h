#pragma once
// The framework's window layer in one include: the framework core, windows and messages, the
// application and thread objects, the window DCs, the standard controls.

#include "mfc/CCmdTarget.h"
#include "mfc/CDialog.h"
#include "mfc/CPaintDC.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/CWinThread.h"
#include "mfc/CWnd.h"
#include "mfc/afx.h"
#include "mfc/afxctrls.h"
#include "mfc/winuser.h"
