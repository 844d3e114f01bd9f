#pragma once
// The locks a view's port is read or replaced under, in the documented order: the document's
// buffer lock (shared) and then the view's drawing lock, for one scope. The one port guard.
//
// THREAD-SAFETY: on the view's thread.

#include "LumwiseView.h"

namespace lw
{

class CViewPortHold
{
  public:
    explicit CViewPortHold(CLumwiseView* view) : m_view(view)
    {
        m_view->LockBuffer();
        m_view->LockDraw();
    }
    ~CViewPortHold() { Release(); }
    // Gives both back before the end of the scope (the work after it needs neither).
    void Release()
    {
        if (!m_view)
            return;
        m_view->UnlockDraw();
        m_view->ReleaseBuffer();
        m_view = nullptr;
    }
    CViewPortHold(const CViewPortHold&) = delete;
    CViewPortHold& operator=(const CViewPortHold&) = delete;

  private:
    CLumwiseView* m_view;
};

} // namespace lw
