#pragma once
// The owner of documents that another component makes (the spots manager's result documents):
// told when a script takes the first reference to such a document's DataDocument object and when
// the last one goes.

class CLumwiseDoc;

struct ILwDocOwner {
    virtual void OnReleaseOwnedDoc(CLumwiseDoc* doc) = 0;
    virtual void OnAddRefOwnedDoc(CLumwiseDoc* doc) = 0;

  protected:
    ~ILwDocOwner() = default;
};
