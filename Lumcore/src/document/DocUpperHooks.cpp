// The table of what the library's upper folders bring to the document.

#include "DocUpperHooks.h"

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

void AddDocUpperHooks(const DocUpperHooks& fill)
{
    DocUpperHooks hooks = Hooks();
    auto take = [](auto& mine, auto theirs) {
        if (!mine)
            mine = theirs;
    };
    take(hooks.getColorLines, fill.getColorLines);
    take(hooks.setColorLines, fill.setColorLines);
    take(hooks.deleteSaveOptions, fill.deleteSaveOptions);
    take(hooks.addToRecentFiles, fill.addToRecentFiles);
    take(hooks.deleteImageInfo, fill.deleteImageInfo);
    take(hooks.deleteInfoPage, fill.deleteInfoPage);
    take(hooks.getSpotsInfo, fill.getSpotsInfo);
    take(hooks.setSpotsInfo, fill.setSpotsInfo);
    take(hooks.enableSpotsAverage, fill.enableSpotsAverage);
    take(hooks.activeSpot, fill.activeSpot);
    take(hooks.attachDocumentObject, fill.attachDocumentObject);
    take(hooks.detachDocumentObject, fill.detachDocumentObject);
    take(hooks.fireDocumentClose, fill.fireDocumentClose);
    take(hooks.activeView, fill.activeView);
    Hooks() = hooks;
}

} // namespace lw
