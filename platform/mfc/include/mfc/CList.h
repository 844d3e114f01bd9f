/*
 * Keeps elements in separately allocated nodes linked in both directions and hands out each node's
 * address, cast, as its POSITION. Additions of every kind end in InsertNode and single removals in
 * Unlink, so those two, with RemoveAll, are where head, tail and count change together. Access by
 * position passes through At, which rejects NULL, and iteration through Step, which reads the
 * neighbour before the element is given out. The named lists fix the element type, and
 * CTypedPtrList adds only casts over them, with no state of its own.
 */
#pragma once
// Doubly linked lists: CList<TYPE, ARG_TYPE> walked with POSITION values, the named lists
// (CPtrList, CObList, CStringList) and CTypedPtrList over CPtrList or CObList. A POSITION stays
// valid until its element is removed. Reading from an empty list or a NULL position throws
// CInvalidArgException.

#include "mfc/CArchive.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/CollectionElements.h"
#include "mfc/export.h"
#include "win32/types.h"

#include <new>
#include <utility>

template <class TYPE, class ARG_TYPE = const TYPE&> class CList : public CObject
{
  protected:
    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        // Held by value, so deleting the node destroys the element; when TYPE is a pointer, the
        // object it points to lives on and remains someone else's to delete.
        TYPE data;
    };

  public:
    using BASE_TYPE = TYPE;
    using BASE_ARG_TYPE = ARG_TYPE;

    // The block size of MFC's node allocator; nodes are allocated one by one here.
    explicit CList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CList() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    TYPE& GetHead() { return Node(m_pNodeHead)->data; }
    const TYPE& GetHead() const { return Node(m_pNodeHead)->data; }
    TYPE& GetTail() { return Node(m_pNodeTail)->data; }
    const TYPE& GetTail() const { return Node(m_pNodeTail)->data; }

    TYPE RemoveHead();
    TYPE RemoveTail();
    POSITION AddHead(ARG_TYPE newElement) { return InsertNode(nullptr, m_pNodeHead, newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertNode(m_pNodeTail, nullptr, newElement); }
    // Adds the other list's elements in their order.
    void AddHead(CList* pNewList);
    // In a CObList, a CObList* argument selects this overload rather than the CObject* one,
    // because CList is the nearer base. The call therefore adds that list's elements, not the list
    // itself as one element.
    void AddTail(CList* pNewList);
    void RemoveAll();

    // NULL for an empty list, so a loop that runs while the position is not NULL is skipped
    // altogether.
    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
    // The element at rPosition; rPosition moves on (to NULL after the last).
    TYPE& GetNext(POSITION& rPosition) { return Step(rPosition, true)->data; }
    const TYPE& GetNext(POSITION& rPosition) const { return Step(rPosition, true)->data; }
    TYPE& GetPrev(POSITION& rPosition) { return Step(rPosition, false)->data; }
    const TYPE& GetPrev(POSITION& rPosition) const { return Step(rPosition, false)->data; }

    TYPE& GetAt(POSITION position) { return At(position)->data; }
    const TYPE& GetAt(POSITION position) const { return At(position)->data; }
    // Assigns into the existing node, so positions and the order of the list are unaffected.
    void SetAt(POSITION pos, ARG_TYPE newElement) { At(pos)->data = newElement; }
    void RemoveAt(POSITION position);

    // NULL inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement);
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement);

    // The first match after startAfter (NULL: from the head), or NULL.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const;
    // The position of the nIndex-th element, or NULL.
    POSITION FindIndex(INT_PTR nIndex) const;

    void Serialize(CArchive& ar) override;
    void Dump(CDumpContext& dc) const override;
    void AssertValid() const override {}

  protected:
    // Both ends are NULL exactly when m_nCount is 0. Otherwise the head's pPrev and the tail's
    // pNext are NULL, which is how InsertNode and Unlink recognise the ends.
    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    INT_PTR m_nCount = 0;

  private:
    // One check serves two cases: the head or tail of an empty list, and a NULL position passed by
    // the caller.
    static CNode* Node(CNode* p)
    {
        if (!p)
            AfxThrowInvalidArgException();
        return p;
    }
    // Only NULL is detected here. Any other position must belong to a node that is still in this
    // list, since the cast cannot verify it.
    static CNode* At(POSITION position) { return Node(reinterpret_cast<CNode*>(position)); }
    static CNode* Step(POSITION& rPosition, bool forward)
    {
        CNode* node = At(rPosition);
        // The position moves on before the caller sees the element, so the caller may remove the
        // element just returned and go on iterating. Removing the element that rPosition now names
        // would leave it dangling.
        rPosition = reinterpret_cast<POSITION>(forward ? node->pNext : node->pPrev);
        return node;
    }
    POSITION InsertNode(CNode* pPrev, CNode* pNext, ARG_TYPE newElement);
    void Unlink(CNode* node);
};

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertNode(CNode* pPrev, CNode* pNext, ARG_TYPE newElement)
{
    CNode* node;
    try {
        // The braces follow the field order of CNode, next before previous, which is the reverse
        // of the parameters. The element is copied before anything is linked, so a failed
        // allocation or a throwing copy leaves the list as it was.
        node = new CNode{pNext, pPrev, TYPE(newElement)};
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    // A missing neighbour means the new node becomes that end of the list. On an empty list both
    // are NULL, so the node becomes head and tail at once.
    if (pPrev)
        pPrev->pNext = node;
    else
        m_pNodeHead = node;
    if (pNext)
        pNext->pPrev = node;
    else
        m_pNodeTail = node;
    ++m_nCount;
    return reinterpret_cast<POSITION>(node);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::Unlink(CNode* node)
{
    // The mirror image of InsertNode: an absent neighbour means the end pointer must move instead.
    // Removing the only element sets both ends to NULL.
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pNodeHead = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pNodeTail = node->pPrev;
    --m_nCount;
    delete node;
}

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveHead()
{
    CNode* node = Node(m_pNodeHead);
    // The value has to be moved out first, because Unlink deletes the node that holds it.
    TYPE value(std::move(node->data));
    Unlink(node);
    return value;
}

template <class TYPE, class ARG_TYPE> TYPE CList<TYPE, ARG_TYPE>::RemoveTail()
{
    CNode* node = Node(m_pNodeTail);
    TYPE value(std::move(node->data));
    Unlink(node);
    return value;
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddHead(CList* pNewList)
{
    if (!pNewList)
        AfxThrowInvalidArgException();
    // Adding to the head while walking towards the head of the same list would never reach the
    // end, so the elements are taken from a copy: {1, 2} becomes {1, 2, 1, 2}.
    if (pNewList == this) {
        CList copy;
        copy.AddTail(this);
        AddHead(&copy);
        return;
    }
    // Walking from tail to head keeps the order: for {a, b}, b goes in first and then a in front
    // of it.
    for (CNode* p = pNewList->m_pNodeTail; p; p = p->pPrev)
        AddHead(p->data);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::AddTail(CList* pNewList)
{
    if (!pNewList)
        AfxThrowInvalidArgException();
    // Fixing the count beforehand stops the walk at the original tail. With {1, 2} added to itself
    // n stays 2 and the result is {1, 2, 1, 2}; testing p for NULL instead would chase the newly
    // added nodes for ever.
    INT_PTR n = pNewList->m_nCount; // this list may be the other one
    CNode* p = pNewList->m_pNodeHead;
    for (INT_PTR i = 0; i < n; ++i, p = p->pNext)
        AddTail(p->data);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAll()
{
    for (CNode* p = m_pNodeHead; p;) {
        // The link must be read before the node that holds it is deleted.
        CNode* next = p->pNext;
        delete p;
        p = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::RemoveAt(POSITION position)
{
    Unlink(At(position));
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertBefore(POSITION position, ARG_TYPE newElement)
{
    if (!position)
        return AddHead(newElement);
    // The new node goes between this node and its predecessor. When the position is the head the
    // predecessor is NULL, and InsertNode then moves the head pointer.
    CNode* node = At(position);
    return InsertNode(node->pPrev, node, newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::InsertAfter(POSITION position, ARG_TYPE newElement)
{
    if (!position)
        return AddTail(newElement);
    CNode* node = At(position);
    return InsertNode(node, node->pNext, newElement);
}

template <class TYPE, class ARG_TYPE>
POSITION CList<TYPE, ARG_TYPE>::Find(ARG_TYPE searchValue, POSITION startAfter) const
{
    // The search begins behind startAfter, so passing the last match finds the next one. In {a, b,
    // a}, searching for a gives the first node, then the third, then NULL.
    CNode* p = startAfter ? reinterpret_cast<CNode*>(startAfter)->pNext : m_pNodeHead;
    for (; p; p = p->pNext)
        if (CompareElements<TYPE>(&p->data, &searchValue))
            return reinterpret_cast<POSITION>(p);
    return nullptr;
}

template <class TYPE, class ARG_TYPE> POSITION CList<TYPE, ARG_TYPE>::FindIndex(INT_PTR nIndex) const
{
    if (nIndex < 0 || nIndex >= m_nCount)
        return nullptr;
    CNode* p = m_pNodeHead;
    // Takes nIndex steps from the head, so index 0 takes none. The cost grows with the index,
    // which makes Step the better way to visit a whole list.
    while (nIndex--)
        p = p->pNext;
    return reinterpret_cast<POSITION>(p);
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        // The nodes are not contiguous, so elements are passed to SerializeElements one at a time
        // instead of as an array.
        for (CNode* p = m_pNodeHead; p; p = p->pNext)
            SerializeElements<TYPE>(ar, &p->data, 1);
        return;
    }
    // Loaded elements are appended to whatever the list already holds; call RemoveAll first to
    // replace the contents.
    for (DWORD_PTR n = ar.ReadCount(); n > 0; --n) {
        TYPE newData{};
        SerializeElements<TYPE>(ar, &newData, 1);
        AddTail(newData);
    }
}

template <class TYPE, class ARG_TYPE> void CList<TYPE, ARG_TYPE>::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    dc << "with " << static_cast<LONGLONG>(m_nCount) << " elements\n";
}

// --- the named lists -------------------------------------------------------------------------------

// Pointers are not serializable: Serialize writes nothing.
class QZMFC_API CPtrList : public CList<void*, void*>
{
    DECLARE_DYNAMIC(CPtrList)
  public:
    explicit CPtrList(INT_PTR nBlockSize = 10);
    ~CPtrList() override;
    void Serialize(CArchive& ar) override;
};

// The elements are written and read as objects; the list does not own them.
class QZMFC_API CObList : public CList<CObject*, CObject*>
{
    DECLARE_SERIAL(CObList)
  public:
    // The default argument also makes this the default constructor, which DECLARE_SERIAL needs to
    // create the object when an archive is read.
    explicit CObList(INT_PTR nBlockSize = 10);
    ~CObList() override;
};

// Strings are stored as CString values, and the inherited CList::Serialize writes and reads them.
class QZMFC_API CStringList : public CList<CString, const CString&>
{
    DECLARE_SERIAL(CStringList)
  public:
    explicit CStringList(INT_PTR nBlockSize = 10);
    ~CStringList() override;
};

// A list of TYPE pointers over CPtrList or CObList.
template <class BASE_CLASS, class TYPE> class CTypedPtrList : public BASE_CLASS
{
  public:
    explicit CTypedPtrList(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    // The reference is the stored base pointer seen as a TYPE, so assigning to it changes the
    // node. No address adjustment takes place: over CObList, the CObject part must lie at the
    // start of the object TYPE points to. The const overloads return a converted copy instead.
    TYPE& GetHead() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE& GetTail() { return reinterpret_cast<TYPE&>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    // Only the node is deleted; the object behind the returned pointer is left to the caller.
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    POSITION AddHead(TYPE newElement) { return BASE_CLASS::AddHead(newElement); }
    POSITION AddTail(TYPE newElement) { return BASE_CLASS::AddTail(newElement); }
    void AddHead(CTypedPtrList* pNewList) { BASE_CLASS::AddHead(pNewList); }
    void AddTail(CTypedPtrList* pNewList) { BASE_CLASS::AddTail(pNewList); }
    TYPE& GetNext(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetNext(rPosition)); }
    TYPE GetNext(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetNext(rPosition)); }
    TYPE& GetPrev(POSITION& rPosition) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE GetPrev(POSITION& rPosition) const { return static_cast<TYPE>(BASE_CLASS::GetPrev(rPosition)); }
    TYPE& GetAt(POSITION position) { return reinterpret_cast<TYPE&>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION pos, TYPE newElement) { BASE_CLASS::SetAt(pos, newElement); }
    POSITION InsertBefore(POSITION position, TYPE newElement)
    {
        return BASE_CLASS::InsertBefore(position, newElement);
    }
    POSITION InsertAfter(POSITION position, TYPE newElement)
    {
        return BASE_CLASS::InsertAfter(position, newElement);
    }
};
