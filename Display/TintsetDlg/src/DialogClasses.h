#pragma once
// The library's class table: one entry per dialog class (DialogClasses.cpp).

#include "TintsetDlg/TintsetDlg.h"

#include "com/comobj.h"
#include "com/typedesc.h"

#include <cstddef>

namespace lw::tintsetdlg
{

struct DialogClass {
    const char* name;              // the coclass in the type library
    const CLSID* clsid;            // one identifier: class table and type library
    const char* progId;            // its programmatic identifier
    const char* creator;           // the creator export that makes it, or null
    const InterfaceDesc& (*itf)(); // its dispatch interface, the coclass's default
    ObjectCreator create;          // null while the class is not built
};

TINTSETDLG_API extern const DialogClass kDialogClasses[];
TINTSETDLG_API extern const size_t kDialogClassCount;

// The entry of a creator export; null for another name.
TINTSETDLG_API const DialogClass* FindDialogClassByCreator(const char* creator);

} // namespace lw::tintsetdlg
