// The table of what the library's upper folders bring to the document.

#include "DocUpperHooks.h"

#include "win32/hookowners.h"
#include "win32/hooks.h"

namespace
{

lw::DocUpperHooks& Hooks()
{
    static lw::DocUpperHooks hooks;
    return hooks;
}

#define QZ_EXPECT_UPPER(member)                                                                              \
    {                                                                                                        \
        "DocUpperHooks::" #member, [] { return Hooks().member != nullptr; }                                  \
    }

// The library's own folders install them when it loads: one missing means a folder went missing.
const lw::ExpectedHook g_expectedHooks[] = {
    QZ_EXPECT_UPPER(getColorLines),        QZ_EXPECT_UPPER(setColorLines),
    QZ_EXPECT_UPPER(deleteSaveOptions),    QZ_EXPECT_UPPER(addToRecentFiles),
    QZ_EXPECT_UPPER(deleteImageInfo),      QZ_EXPECT_UPPER(deleteInfoPage),
    QZ_EXPECT_UPPER(getSpotsInfo),         QZ_EXPECT_UPPER(setSpotsInfo),
    QZ_EXPECT_UPPER(enableSpotsAverage),   QZ_EXPECT_UPPER(activeSpot),
    QZ_EXPECT_UPPER(attachDocumentObject), QZ_EXPECT_UPPER(detachDocumentObject),
    QZ_EXPECT_UPPER(fireDocumentClose),    QZ_EXPECT_UPPER(activeView),
};

#undef QZ_EXPECT_UPPER

} // namespace

namespace lw
{

DocUpperHooks SetDocUpperHooks(const DocUpperHooks& hooks)
{
    DocUpperHooks old = Hooks();
    Hooks() = hooks;
    return old;
}

const DocUpperHooks& GetDocUpperHooks()
{
    return Hooks();
}

void AddDocUpperHooks(const DocUpperHooks& fill, const char* owner)
{
    DocUpperHooks hooks = Hooks();
    // Each member that fill brings is claimed by name: a second folder bringing one is a conflict
    // the program reports, and the first folder's stays.
    auto take = [owner](const char* name, auto& mine, auto theirs) {
        if (theirs && lw::ClaimHook(name, owner))
            mine = theirs;
    };
#define QZ_TAKE_UPPER(member) take("DocUpperHooks::" #member, hooks.member, fill.member)
    QZ_TAKE_UPPER(getColorLines);
    QZ_TAKE_UPPER(setColorLines);
    QZ_TAKE_UPPER(deleteSaveOptions);
    QZ_TAKE_UPPER(addToRecentFiles);
    QZ_TAKE_UPPER(deleteImageInfo);
    QZ_TAKE_UPPER(deleteInfoPage);
    QZ_TAKE_UPPER(getSpotsInfo);
    QZ_TAKE_UPPER(setSpotsInfo);
    QZ_TAKE_UPPER(enableSpotsAverage);
    QZ_TAKE_UPPER(activeSpot);
    QZ_TAKE_UPPER(attachDocumentObject);
    QZ_TAKE_UPPER(detachDocumentObject);
    QZ_TAKE_UPPER(fireDocumentClose);
    QZ_TAKE_UPPER(activeView);
#undef QZ_TAKE_UPPER
    Hooks() = hooks;
}

} // namespace lw
