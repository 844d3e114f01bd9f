// The list of document work running on threads of its own.
#include "DocumentWork.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
std::mutex& ListLock()
{
    static std::mutex lock;
    return lock;
}
std::vector<ILwDocumentWork*>& List()
{
    static std::vector<ILwDocumentWork*> list;
    return list;
}
} // namespace

void lw::AddDocumentWork(ILwDocumentWork* work)
{
    std::lock_guard<std::mutex> g(ListLock());
    List().push_back(work);
}

void lw::RemoveDocumentWork(ILwDocumentWork* work)
{
    std::lock_guard<std::mutex> g(ListLock());
    auto& list = List();
    list.erase(std::remove(list.begin(), list.end(), work), list.end());
}

bool lw::DocumentWorkBusy()
{
    std::lock_guard<std::mutex> g(ListLock());
    for (ILwDocumentWork* work : List())
        if (work->IsDocumentWorkBusy())
            return true;
    return false;
}
