// The Data menu: its commands are entries of the command table (mfc/CommandTable.h), each
// registered by its owner when the library loads; the menu asks the table and nothing else.

#include "IdsDoc.h"

#include "mfc/CCmdTarget.h"
#include "mfc/CommandTable.h"

namespace
{

// The table's active view is the library's active image view.
const bool g_activeViewResolved = [] {
    lw::SetCommandActiveView(&lw::ActiveImageView);
    return true;
}();

} // namespace

namespace lw
{

int DataMenuFunc(int id, CCmdUI* update)
{
    try {
        if (update) {
            UpdateCommand(update);
            return 1;
        }
        return RunCommand(static_cast<UINT>(id)) ? 1 : 0;
    }
    LUMDOC_CATCH_BOX("IdsDoc")
    return 0;
}

} // namespace lw
