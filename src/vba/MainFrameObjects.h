#pragma once
// What the main frame's collection objects share: the main frame by its class and the enumerator
// of a list of windows as their scriptable objects.
//
// THREAD-SAFETY: GUI thread only.

#include "VkMainWindow.h"

#include "VkVbaObject.h"

#include "mfc/CWnd.h"

#include <vector>

namespace qz
{

// The application's main window as a Frame, or null.
template <class Frame> Frame* MainFrameAs()
{
    HWND main = QzMainWindow();
    return main ? dynamic_cast<Frame*>(CWnd::FromHandlePermanent(main)) : nullptr;
}

// An enumerator of the windows' objects (objectOf answers each with a reference, or null).
template <class Window, class ObjectOf>
HRESULT NewEnumOfObjects(const std::vector<Window*>& windows, ObjectOf objectOf, IUnknown** enumerator)
{
    std::vector<CComVariant> items;
    for (Window* window : windows) {
        CComVariant item;
        item.vt = VT_DISPATCH;
        item.pdispVal = objectOf(window);
        items.push_back(item);
    }
    return lw::VkNewEnum(items, enumerator);
}

} // namespace qz
