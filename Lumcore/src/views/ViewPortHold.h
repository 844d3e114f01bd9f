#pragma once
// The locks a view's port is read or replaced under, in the documented order: the document's
// buffer lock (shared) and then the view's drawing lock, for one scope; or the drawing lock alone,
// for the port's own state (where no buffer lock may be taken, such as under the tracker lock).
// The one port guard.
//
// THREAD-SAFETY: on the view's thread.

#include "LumwiseView.h"

namespace lw
{

class CViewPortHold
{
  public:
    enum Locks { kBufferAndDrawing, kDrawing };
    explicit CViewPortHold(CLumwiseView* view, Locks locks = kBufferAndDrawing)
        : m_view(view), m_buffer(locks == kBufferAndDrawing)
    {
        if (m_buffer)
            m_view->LockBuffer();
        m_view->LockDraw();
    }
    ~CViewPortHold() { Release(); }
    // Gives what it holds back before the end of the scope (the work after it needs neither).
    void Release()
    {
        if (!m_view)
            return;
        m_view->UnlockDraw();
        if (m_buffer)
            m_view->ReleaseBuffer();
        m_view = nullptr;
    }
    CViewPortHold(const CViewPortHold&) = delete;
    CViewPortHold& operator=(const CViewPortHold&) = delete;

  private:
    CLumwiseView* m_view;
    bool m_buffer;
};

} // namespace lw
