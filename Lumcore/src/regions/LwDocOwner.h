#pragma once
// The owner of documents that another component makes (the spots manager's result documents):
// told when scripts take their first and drop their last reference to such a document.

class CLumwiseDoc;

struct ILwDocOwner {
    virtual void OnReleaseOwnedDoc(CLumwiseDoc* doc) = 0;
    virtual void OnAddRefOwnedDoc(CLumwiseDoc* doc) = 0;

  protected:
    ~ILwDocOwner() = default;
};
