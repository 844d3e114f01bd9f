// The list of document work running on threads of its own.
#include "DocumentWork.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace
{
std::mutex& ListLock()
{
    // Built on first use, so static initializers in other source files can already register work.
    static std::mutex lock;
    return lock;
}
std::vector<ILwDocumentWork*>& List()
{
    static std::vector<ILwDocumentWork*> list;
    return list;
}
std::atomic<unsigned> g_changes{0};
} // namespace

void lw::AddDocumentWork(ILwDocumentWork* work)
{
    std::lock_guard<std::mutex> g(ListLock());
    List().push_back(work);
    g_changes.fetch_add(1, std::memory_order_release);
}

void lw::RemoveDocumentWork(ILwDocumentWork* work)
{
    std::lock_guard<std::mutex> g(ListLock());
    auto& list = List();
    // Drops every entry equal to work; an unknown pointer changes nothing.
    list.erase(std::remove(list.begin(), list.end(), work), list.end());
}

bool lw::DocumentWorkBusy()
{
    // The mutex is not recursive: IsDocumentWorkBusy must not add or remove work.
    std::lock_guard<std::mutex> g(ListLock());
    for (ILwDocumentWork* work : List())
        if (work->IsDocumentWorkBusy())
            return true;
    return false;
}

void lw::NoteDocumentWorkEnded()
{
    g_changes.fetch_add(1, std::memory_order_release);
}

unsigned lw::DocumentWorkChanges()
{
    // Pairs with the release increments, so a caller that sees the new count also sees what was
    // written before it.
    return g_changes.load(std::memory_order_acquire);
}
