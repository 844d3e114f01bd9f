#pragma once
// The acquire-settings document type (".qza"): the document class, its document-type string
// (string 140) and its menu (menu 135, commands 32773 to 32777). No template is made from them, so
// no such document is created, opened or saved and the menu is never merged.
//
// THREAD-SAFETY: GUI thread only.
#include "DevicesExport.h"
#include "mfc/CDocument.h"

class DEVICES_API CDevDoc : public COleDocument
{
    DECLARE_DYNCREATE(CDevDoc)
  public:
    CDevDoc() = default;
    BOOL OnNewDocument() override;
    // Nothing is kept in the file.
    void Serialize(CArchive& ar) override;
    BOOL IsModified() override;
    void SetModifiedFlag(BOOL modified = TRUE) override;
    DECLARE_MESSAGE_MAP()
};

namespace lw
{
// The device library's module, whose resources hold the menus, strings and dialogs.
DEVICES_API HINSTANCE DevicesModule();
} // namespace lw
