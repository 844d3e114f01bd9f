#include "FilterClasses.h"

namespace
{

const FilterRegistryEntry kRegistry[] = {
    {"Low Pass", 32774, RUNTIME_CLASS(CLowPass)},
    {"Median", 32776, RUNTIME_CLASS(CMedian)},
    {"Laplace", 32978, RUNTIME_CLASS(CLaplace)},
    {"Kirsch", 32775, RUNTIME_CLASS(CKirsch)},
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

CFilter* CreateFilter(UINT commandId, CFilterHost* page)
{
    const FilterRegistryEntry* entry = FindFilter(commandId);
    if (!entry)
        return nullptr;
    CObject* object = entry->filterClass->CreateObject();
    if (!object)
        return nullptr;
    if (!object->IsKindOf(RUNTIME_CLASS(CFilter))) {
        delete object;
        return nullptr;
    }
    auto* filter = static_cast<CFilter*>(object);
    filter->m_pPage = page;
    return filter;
}
