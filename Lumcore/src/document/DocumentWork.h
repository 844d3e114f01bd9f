#pragma once
// Work on documents that runs on threads of its own after the call that started it has returned
// (a filter page's worker): registered while it exists, so that a caller that must find its result
// (a macro's next statement) can wait until none is busy.
//
// THREAD-SAFETY: any thread; IsDocumentWorkBusy is called under the list's lock, so a work that is
// removed is never asked again once RemoveDocumentWork has returned.

#include "LumcoreExport.h"

struct ILwDocumentWork {
    // True while results are still to come (planes pending); quick and callable from any thread.
    virtual bool IsDocumentWorkBusy() const = 0;

  protected:
    ~ILwDocumentWork() = default;
};

namespace lw
{
LUMCORE_API void AddDocumentWork(ILwDocumentWork* work);
LUMCORE_API void RemoveDocumentWork(ILwDocumentWork* work);
// True while a registered work is busy.
LUMCORE_API bool DocumentWorkBusy();
// A work tells, before it stops being busy, that a pass of it ended: what it posted for the GUI
// thread meanwhile (a view's best fit) is in the queue by then.
LUMCORE_API void NoteDocumentWorkEnded();
// Counts the works added and the passes ended; a caller that saw it change delivers the messages
// they left before it goes on.
LUMCORE_API unsigned DocumentWorkChanges();
} // namespace lw
