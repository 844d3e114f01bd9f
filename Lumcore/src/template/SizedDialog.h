#pragma once
// CSizedDialog: a dialog whose template comes from a given module, with the control bars' font on
// all its children; a template with DS_CENTER is centred on the full-screen work area, any other
// keeps the position the framework gives it. The base of the File New dialog.
//
// THREAD-SAFETY: GUI thread only; modal, on its caller's stack.

#include "LumcoreExport.h"

#include "VkDialog.h"

class LUMCORE_API CSizedDialog : public CLwDialog
{
  public:
    CSizedDialog(HINSTANCE module, UINT nIDTemplate, CWnd* parent = nullptr);

    // Runs with the module as the resource module, the former one restored afterwards.
    INT_PTR DoModal() override;

  protected:
    BOOL OnInitDialog() override;
};
