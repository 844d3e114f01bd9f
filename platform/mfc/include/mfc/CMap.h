/*
 * Stores every entry in its own node, chained from one slot of a bucket array; the slot is the
 * key's HashKey modulo the table size. Lookup and operator[] search through GetAssocAt, while
 * SetAt and loading from an archive insert through operator[], which creates the array on first
 * use. An entry records its bucket number, which lets GetNextAssoc continue from the entry alone
 * and obliges InitHashTable to renumber entries when it moves them. The named maps fix the key and
 * value types, and CTypedPtrMap adds casts without further state.
 */
#pragma once
// Hash maps: CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>, the named maps (CMapStringToPtr,
// CMapStringToString, CMapStringToOb, CMapPtrToPtr, CMapPtrToWord, CMapWordToPtr, CMapWordToOb)
// and CTypedPtrMap. Buckets, hashing and insertion follow MFC, so iteration with
// GetStartPosition/GetNextAssoc visits the entries in the order MFC does. The table does not grow
// by itself: InitHashTable sizes it (17 buckets by default).

#include "mfc/CArchive.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/CollectionElements.h"
#include "mfc/export.h"
#include "win32/types.h"

#include <new>

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE> class CMap : public CObject
{
  protected:
    struct CAssoc {
        CAssoc* pNext;
        // Must match the chain the entry hangs in, because iteration resumes at the bucket after
        // this one.
        UINT nHashValue; // the bucket
        KEY key;
        VALUE value;
    };

  public:
    using BASE_KEY = KEY;
    using BASE_ARG_KEY = ARG_KEY;
    using BASE_VALUE = VALUE;
    using BASE_ARG_VALUE = ARG_VALUE;

    explicit CMap(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    ~CMap() override { RemoveAll(); }

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // Copies the value into rValue when the key is there; rValue stays as it was otherwise.
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const;
    // The value of the key, added with a default value when missing.
    VALUE& operator[](ARG_KEY key);
    // Replaces the value of an existing key; a new key is first added with a default value and
    // then assigned.
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key);
    void RemoveAll();

    // NULL when empty; GetNextAssoc gives an entry and moves on (to NULL after the last).
    POSITION GetStartPosition() const { return m_nCount == 0 ? nullptr : BEFORE_START_POSITION; }
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Sets the number of buckets (a prime a fifth larger than the expected count works well).
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);

    void Serialize(CArchive& ar) override;
    void Dump(CDumpContext& dc) const override;
    void AssertValid() const override {}

  protected:
    // NULL until the first insertion or an InitHashTable call that allocates. Code that reads
    // buckets has to test it, while m_nHashTableSize is valid even without a table.
    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;

    CAssoc* GetAssocAt(ARG_KEY key, UINT& nHashBucket) const;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
typename CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::CAssoc*
CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetAssocAt(ARG_KEY key, UINT& nHashBucket) const
{
    // Set before the table is tested, so the caller gets the bucket on a miss as well; operator[]
    // relies on that. A hash of 35 with 17 buckets gives bucket 1.
    nHashBucket = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    if (!m_pHashTable)
        return nullptr;
    for (CAssoc* p = m_pHashTable[nHashBucket]; p; p = p->pNext)
        if (CompareElements(&p->key, &key))
            return p;
    return nullptr;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Lookup(ARG_KEY key, VALUE& rValue) const
{
    UINT nHashBucket;
    CAssoc* p = GetAssocAt(key, nHashBucket);
    if (!p)
        return FALSE;
    rValue = p->value;
    return TRUE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
VALUE& CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::operator[](ARG_KEY key)
{
    UINT nHashBucket;
    if (CAssoc* p = GetAssocAt(key, nHashBucket))
        return p->value;
    // Creating the table with the current size keeps nHashBucket, computed just above, valid.
    // Another size here would put the entry in the wrong chain.
    if (!m_pHashTable)
        InitHashTable(m_nHashTableSize);
    CAssoc* p;
    try {
        // The old first entry becomes this one's pNext, but the bucket is not changed until the
        // allocation and copies have succeeded, so a failure leaves the entries as they were.
        // VALUE() makes a new number zero and a new pointer NULL.
        p = new CAssoc{m_pHashTable[nHashBucket], nHashBucket, KEY(key), VALUE()};
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
    m_pHashTable[nHashBucket] = p; // new entries go first in their bucket, as in MFC
    ++m_nCount;
    return p->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
BOOL CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveKey(ARG_KEY key)
{
    if (!m_pHashTable)
        return FALSE;
    UINT nHashBucket = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    // pp points at the link that leads to the entry, either the bucket slot or the previous
    // entry's pNext. Removing the first entry of a chain therefore needs no special case.
    for (CAssoc** pp = &m_pHashTable[nHashBucket]; *pp; pp = &(*pp)->pNext) {
        if (CompareElements(&(*pp)->key, &key)) {
            CAssoc* p = *pp;
            *pp = p->pNext;
            delete p;
            --m_nCount;
            return TRUE;
        }
    }
    return FALSE;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::RemoveAll()
{
    if (m_pHashTable) {
        for (UINT n = 0; n < m_nHashTableSize; ++n) {
            for (CAssoc* p = m_pHashTable[n]; p;) {
                CAssoc* next = p->pNext;
                delete p;
                p = next;
            }
        }
        delete[] m_pHashTable;
    }
    // The table is freed but its size is kept, so the next insertion allocates one with the same
    // number of buckets.
    m_pHashTable = nullptr;
    m_nCount = 0;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::GetNextAssoc(POSITION& rNextPosition, KEY& rKey,
                                                        VALUE& rValue) const
{
    CAssoc* pAssocRet = reinterpret_cast<CAssoc*>(rNextPosition);
    if (rNextPosition == BEFORE_START_POSITION) {
        pAssocRet = nullptr;
        // Stops at the first bucket in use. If the map was emptied after GetStartPosition, nothing
        // is found and the call throws.
        for (UINT n = 0; m_pHashTable && n < m_nHashTableSize && !pAssocRet; ++n)
            pAssocRet = m_pHashTable[n];
    }
    if (!pAssocRet)
        AfxThrowInvalidArgException();
    // The following entry is found before the current one is handed out, so the caller may remove
    // the returned key and continue. Removing the entry that the new position refers to would
    // leave it dangling.
    CAssoc* pAssocNext = pAssocRet->pNext;
    // At the end of a chain the search goes on with later buckets. From bucket 3, with 7 the next
    // one in use, n runs from 4 to 7; if no later bucket is used, the position becomes NULL and
    // the iteration ends.
    for (UINT n = pAssocRet->nHashValue + 1; !pAssocNext && n < m_nHashTableSize; ++n)
        pAssocNext = m_pHashTable[n];
    rNextPosition = reinterpret_cast<POSITION>(pAssocNext);
    rKey = pAssocRet->key;
    rValue = pAssocRet->value;
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::InitHashTable(UINT hashSize, BOOL bAllocNow)
{
    // Zero buckets would make the modulo in GetAssocAt divide by zero.
    if (hashSize == 0)
        AfxThrowInvalidArgException();
    CAssoc** pOld = m_pHashTable;
    UINT nOldSize = m_nHashTableSize;
    CAssoc** pNew = nullptr;
    // Without bAllocNow an empty map only notes the size and allocates later. A map with entries
    // needs the new table at once, to have somewhere to move them.
    if (bAllocNow || m_nCount > 0) {
        try {
            // The trailing parentheses set all buckets to NULL. The members are untouched until
            // this succeeds, so when memory runs out the map keeps its old table.
            pNew = new CAssoc*[hashSize]();
        } catch (const std::bad_alloc&) {
            AfxThrowMemoryException();
        }
    }
    m_pHashTable = pNew;
    m_nHashTableSize = hashSize;
    // MFC asks for an empty map here; entries already in it move to their new buckets.
    if (pOld) {
        for (UINT n = 0; n < nOldSize; ++n) {
            for (CAssoc* p = pOld[n]; p;) {
                CAssoc* next = p->pNext;
                // The cast to ARG_KEY selects the same HashKey as the lookups do, for example
                // LPCTSTR for a CString key; a different hash could make moved entries impossible
                // to find. Going from 17 to 5 buckets, a hash of 35 moves from bucket 1 to bucket
                // 0.
                UINT bucket = HashKey<ARG_KEY>(static_cast<ARG_KEY>(p->key)) % hashSize;
                p->nHashValue = bucket;
                // Nodes are relinked, not copied, so references to their values stay valid. The
                // order within a chain can change, and an iteration in progress may then skip or
                // repeat entries.
                p->pNext = pNew[bucket];
                pNew[bucket] = p;
                p = next;
            }
        }
        delete[] pOld;
    }
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nCount));
        for (UINT n = 0; m_pHashTable && n < m_nHashTableSize; ++n) {
            for (CAssoc* p = m_pHashTable[n]; p; p = p->pNext) {
                SerializeElements<KEY>(ar, &p->key, 1);
                SerializeElements<VALUE>(ar, &p->value, 1);
            }
        }
        return;
    }
    // Entries are merged into the present contents: a key that already exists gets the loaded
    // value, and the others stay.
    for (DWORD_PTR n = ar.ReadCount(); n > 0; --n) {
        KEY newKey{};
        VALUE newValue{};
        SerializeElements<KEY>(ar, &newKey, 1);
        SerializeElements<VALUE>(ar, &newValue, 1);
        SetAt(newKey, newValue);
    }
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
void CMap<KEY, ARG_KEY, VALUE, ARG_VALUE>::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    dc << "with " << static_cast<LONGLONG>(m_nCount) << " elements\n";
}

// --- the named maps --------------------------------------------------------------------------------

class QZMFC_API CMapStringToPtr : public CMap<CString, LPCTSTR, void*, void*>
{
    DECLARE_DYNAMIC(CMapStringToPtr)
  public:
    explicit CMapStringToPtr(INT_PTR nBlockSize = 10);
    ~CMapStringToPtr() override;
    // Overrides the template's Serialize, which would pass the raw pointers to SerializeElements.
    void Serialize(CArchive& ar) override;
};

// Keys and values arrive as LPCTSTR but are stored as CString, so the caller's buffers need not
// outlive the call.
class QZMFC_API CMapStringToString : public CMap<CString, LPCTSTR, CString, LPCTSTR>
{
    DECLARE_SERIAL(CMapStringToString)
  public:
    explicit CMapStringToString(INT_PTR nBlockSize = 10);
    ~CMapStringToString() override;
};

// The values are written and read as objects; the map does not own them.
class QZMFC_API CMapStringToOb : public CMap<CString, LPCTSTR, CObject*, CObject*>
{
    DECLARE_SERIAL(CMapStringToOb)
  public:
    explicit CMapStringToOb(INT_PTR nBlockSize = 10);
    ~CMapStringToOb() override;
};

// Removing an entry deletes only the association; the objects behind the key and value pointers
// are not touched.
class QZMFC_API CMapPtrToPtr : public CMap<void*, void*, void*, void*>
{
    DECLARE_DYNAMIC(CMapPtrToPtr)
  public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10);
    ~CMapPtrToPtr() override;
    void Serialize(CArchive& ar) override;
};

class QZMFC_API CMapPtrToWord : public CMap<void*, void*, WORD, WORD>
{
    DECLARE_DYNAMIC(CMapPtrToWord)
  public:
    explicit CMapPtrToWord(INT_PTR nBlockSize = 10);
    ~CMapPtrToWord() override;
    void Serialize(CArchive& ar) override;
};

class QZMFC_API CMapWordToPtr : public CMap<WORD, WORD, void*, void*>
{
    DECLARE_DYNAMIC(CMapWordToPtr)
  public:
    explicit CMapWordToPtr(INT_PTR nBlockSize = 10);
    ~CMapWordToPtr() override;
    void Serialize(CArchive& ar) override;
};

class QZMFC_API CMapWordToOb : public CMap<WORD, WORD, CObject*, CObject*>
{
    DECLARE_SERIAL(CMapWordToOb)
  public:
    explicit CMapWordToOb(INT_PTR nBlockSize = 10);
    ~CMapWordToOb() override;
};

// A map with typed keys or values over one of the pointer maps.
template <class BASE_CLASS, class KEY, class VALUE> class CTypedPtrMap : public BASE_CLASS
{
  public:
    explicit CTypedPtrMap(INT_PTR nBlockSize = 10) : BASE_CLASS(nBlockSize) {}

    BOOL Lookup(typename BASE_CLASS::BASE_ARG_KEY key, VALUE& rValue) const
    {
        // The base map fills a variable of its own value type, which is then converted. On a miss
        // rValue is left alone, as with the base Lookup.
        typename BASE_CLASS::BASE_VALUE value{};
        if (!BASE_CLASS::Lookup(key, value))
            return FALSE;
        rValue = static_cast<VALUE>(value);
        return TRUE;
    }
    VALUE& operator[](typename BASE_CLASS::BASE_ARG_KEY key)
    {
        // Gives access to the stored slot itself, so assignment through the result updates the
        // map. VALUE must have the same size and representation as the base value, since the cast
        // converts nothing.
        return reinterpret_cast<VALUE&>(BASE_CLASS::operator[](key));
    }
    void SetAt(KEY key, VALUE newValue) { BASE_CLASS::SetAt(key, newValue); }
    BOOL RemoveKey(KEY key) { return BASE_CLASS::RemoveKey(key); }
    void GetNextAssoc(POSITION& rPosition, KEY& rKey, VALUE& rValue) const
    {
        typename BASE_CLASS::BASE_KEY key{};
        typename BASE_CLASS::BASE_VALUE value{};
        // Throws for a NULL position, in which case rKey and rValue are not assigned.
        BASE_CLASS::GetNextAssoc(rPosition, key, value);
        rKey = static_cast<KEY>(key);
        rValue = static_cast<VALUE>(value);
    }
};
