/*
 * Ties command ids to filter classes through one constant table. A lookup scans it linearly;
 * creation goes from the id to the entry, makes an object from its runtime class and gives it its
 * host page.
 */
#include "FilterClasses.h"
#include "ViewCommands.h"

namespace
{

const FilterRegistryEntry kRegistry[] = {
    {"Low Pass", lw::cmd::kLowPass, RUNTIME_CLASS(CLowPass)},
    {"Median", lw::cmd::kMedian, RUNTIME_CLASS(CMedian)},
    {"Laplace", lw::cmd::kLaplace, RUNTIME_CLASS(CLaplace)},
    {"Kirsch", lw::cmd::kKirsch, RUNTIME_CLASS(CKirsch)},
};

} // namespace

const FilterRegistryEntry* FilterRegistry(int& count)
{
    count = static_cast<int>(std::size(kRegistry));
    return kRegistry;
}

const FilterRegistryEntry* FindFilter(UINT commandId)
{
    for (const FilterRegistryEntry& entry : kRegistry)
        if (entry.commandId == commandId)
            return &entry;
    return nullptr;
}

// Returns null for an unknown id or a failed creation, so callers must check.
CFilter* CreateFilter(UINT commandId, CFilterHost* page)
{
    const FilterRegistryEntry* entry = FindFilter(commandId);
    if (!entry)
        return nullptr;
    CObject* object = entry->filterClass->CreateObject();
    if (!object)
        return nullptr;
    // The static_cast below checks nothing at run time, so an object of another class is deleted
    // here.
    if (!object->IsKindOf(RUNTIME_CLASS(CFilter))) {
        delete object;
        return nullptr;
    }
    auto* filter = static_cast<CFilter*>(object);
    filter->m_pPage = page;
    return filter;
}
