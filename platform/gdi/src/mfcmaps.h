#pragma once
// The framework's maps from handles to the CGdiObject and CDC objects wrapping them: attached
// (permanent) objects, and temporary wrappers made by FromHandle, which go when their handle goes.

#include "gdi/CDC.h"
#include "gdi/CGdiObject.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace lw::gdi
{

struct HandleMaps {
    std::mutex lock;
    std::unordered_map<uintptr_t, CGdiObject*> objects;
    std::unordered_map<uintptr_t, std::unique_ptr<CGdiObject>> tempObjects;
    std::unordered_map<uintptr_t, CDC*> dcs;
    std::unordered_map<uintptr_t, std::unique_ptr<CDC>> tempDCs;
};

HandleMaps& Maps();
void HandleGone(uintptr_t handle);

} // namespace lw::gdi
