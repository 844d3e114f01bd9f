/*
 * Holds elements in one contiguous block: the first m_nSize slots are constructed, the rest up to
 * m_nMaxSize is raw memory. Growth goes through SetSize, which works in place while the block has
 * room and otherwise has Reallocate move the elements to a larger one. Pointers and references to
 * elements therefore last only until the block moves, and the adding methods take care of
 * arguments that lie in the array itself. The named arrays fix the element type, and
 * CTypedPtrArray puts casts over a pointer array.
 */
#pragma once
// Arrays: CArray<TYPE, ARG_TYPE> and the named arrays (CByteArray, CWordArray, CDWordArray,
// CUIntArray, CPtrArray, CObArray, CStringArray), and CTypedPtrArray over CPtrArray or CObArray.
// Elements are constructed and destroyed as the size changes (storage beyond the size holds none).
// Indexes out of range throw CInvalidArgException.

#include "mfc/CArchive.h"
#include "mfc/CDumpContext.h"
#include "mfc/CException.h"
#include "mfc/CObject.h"
#include "mfc/CString.h"
#include "mfc/CollectionElements.h"
#include "mfc/export.h"
#include "win32/types.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

// ARG_TYPE is how an element is passed in: by const reference unless the user picks a value type,
// as the number and pointer arrays below do.
template <class TYPE, class ARG_TYPE = const TYPE&> class CArray : public CObject
{
  public:
    using BASE_TYPE = TYPE;
    using BASE_ARG_TYPE = ARG_TYPE;

    CArray() = default;
    ~CArray() override { SetSize(0, -1); }

    INT_PTR GetSize() const { return m_nSize; }
    INT_PTR GetCount() const { return m_nSize; }
    BOOL IsEmpty() const { return m_nSize == 0; }
    // This is -1 for an empty array.
    INT_PTR GetUpperBound() const { return m_nSize - 1; }
    // nGrowBy >= 0 sets how many elements the storage grows by (0: a share of the size).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1);
    void FreeExtra();
    // The block is released too, so the capacity is lost; the -1 keeps m_nGrowBy as it was.
    void RemoveAll() { SetSize(0, -1); }

    const TYPE& GetAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
    TYPE& GetAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { m_pData[Checked(nIndex)] = newElement; }
    const TYPE& ElementAt(INT_PTR nIndex) const { return m_pData[Checked(nIndex)]; }
    TYPE& ElementAt(INT_PTR nIndex) { return m_pData[Checked(nIndex)]; }
    // Null after SetSize(0), but not for every empty array: RemoveAt can bring the size to 0 and
    // keep the block.
    const TYPE* GetData() const { return m_pData; }
    TYPE* GetData() { return m_pData; }

    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement);
    INT_PTR Add(ARG_TYPE newElement)
    {
        INT_PTR nIndex = m_nSize;
        SetAtGrow(nIndex, newElement);
        return nIndex;
    }
    // Returns the index of the first appended element.
    INT_PTR Append(const CArray& src);
    void Copy(const CArray& src);

    const TYPE& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }

    // Inserting beyond the end grows the array (default elements fill the gap).
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1);
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1);
    void InsertAt(INT_PTR nStartIndex, CArray* pNewArray);

    void Serialize(CArchive& ar) override;
    void Dump(CDumpContext& dc) const override;
    void AssertValid() const override {}

  protected:
    // Owned by the array; null exactly when no block is allocated.
    TYPE* m_pData = nullptr;
    INT_PTR m_nSize = 0;
    // Capacity in elements, never below m_nSize. The block must be freed with this same count.
    INT_PTR m_nMaxSize = 0;
    // 0 lets SetSize work out the growth; a larger value is also the least capacity of the first
    // block.
    INT_PTR m_nGrowBy = 0;

  private:
    INT_PTR Checked(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nSize)
            AfxThrowInvalidArgException();
        return nIndex;
    }
    // Tells whether p points at a live element. std::less gives a defined order even for pointers
    // into unrelated objects, which the plain operators do not.
    bool Inside(const void* p) const
    {
        auto* q = static_cast<const TYPE*>(p);
        return m_pData && std::less_equal<const TYPE*>()(m_pData, q) &&
               std::less<const TYPE*>()(q, m_pData + m_nSize);
    }
    void Reallocate(INT_PTR nNewMax, INT_PTR nNewSize);
};

// Moves the array into a new block of nNewMax slots with nNewSize elements; nNewSize must not
// exceed nNewMax. The members change only after the new block is complete, so a failed
// construction or copy leaves the old contents in place.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::Reallocate(INT_PTR nNewMax, INT_PTR nNewSize)
{
    TYPE* pNewData = lw::AllocateElements<TYPE>(nNewMax);
    INT_PTR nKeep = std::min(m_nSize, nNewSize);
    try {
        // The added tail is built first, while the old elements are untouched, so a throwing
        // constructor costs nothing. Value construction makes numbers and pointers zero.
        std::uninitialized_value_construct(pNewData + nKeep, pNewData + nNewSize);
    } catch (...) {
        lw::FreeElements(pNewData, nNewMax);
        throw;
    }
    try {
        // Elements are moved only if that cannot throw or they cannot be copied. Otherwise they
        // are copied, so the old block stays whole if one copy fails.
        if constexpr (std::is_nothrow_move_constructible_v<TYPE> || !std::is_copy_constructible_v<TYPE>)
            std::uninitialized_move(m_pData, m_pData + nKeep, pNewData);
        else
            std::uninitialized_copy(m_pData, m_pData + nKeep, pNewData);
    } catch (...) {
        // The failed algorithm has already destroyed what it built at the front, so only the tail
        // is left to destroy.
        std::destroy(pNewData + nKeep, pNewData + nNewSize);
        lw::FreeElements(pNewData, nNewMax);
        throw;
    }
    // Elements that were moved from still need their destructors. The old block goes back with its
    // old capacity, so m_nMaxSize is updated afterwards.
    std::destroy(m_pData, m_pData + m_nSize);
    lw::FreeElements(m_pData, m_nMaxSize);
    m_pData = pNewData;
    m_nSize = nNewSize;
    m_nMaxSize = nNewMax;
}

// Sets the number of elements, constructing or destroying at the end. A negative nGrowBy keeps the
// current growth setting.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::SetSize(INT_PTR nNewSize, INT_PTR nGrowBy)
{
    if (nNewSize < 0)
        AfxThrowInvalidArgException();
    if (nGrowBy >= 0)
        m_nGrowBy = nGrowBy;
    if (nNewSize == 0) {
        std::destroy(m_pData, m_pData + m_nSize);
        lw::FreeElements(m_pData, m_nMaxSize);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    } else if (!m_pData) {
        // The first block has room for at least m_nGrowBy elements: SetSize(1, 16) allocates 16
        // slots and constructs one.
        Reallocate(std::max(nNewSize, m_nGrowBy), nNewSize);
    } else if (nNewSize <= m_nMaxSize) {
        // The block stays where it is, so pointers to the remaining elements keep their meaning.
        // Shrinking to a size above 0 does not give memory back.
        if (nNewSize > m_nSize)
            std::uninitialized_value_construct(m_pData + m_nSize, m_pData + nNewSize);
        else
            std::destroy(m_pData + nNewSize, m_pData + m_nSize);
        m_nSize = nNewSize;
    } else {
        // With 100 elements in a full block of 100, the share is 12 and half the size is 50, so
        // the block grows by 50. A request for 101 then gets 150 slots, while a request for 400
        // gets exactly 400.
        INT_PTR nGrowArrayBy = m_nGrowBy;
        if (nGrowArrayBy == 0) {
            // MFC's share of the size, and at least half again so that Add stays linear.
            nGrowArrayBy = std::min<INT_PTR>(1024, std::max<INT_PTR>(4, m_nSize / 8));
            nGrowArrayBy = std::max(nGrowArrayBy, m_nSize / 2);
        }
        INT_PTR nNewMax = nNewSize < m_nMaxSize + nGrowArrayBy ? m_nMaxSize + nGrowArrayBy : nNewSize;
        Reallocate(nNewMax, nNewSize);
    }
}

// Moves the elements to a block of exactly m_nSize slots, which invalidates pointers to them. An
// empty array gives up its block altogether.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::FreeExtra()
{
    if (m_nSize == m_nMaxSize)
        return;
    if (m_nSize == 0) {
        SetSize(0, -1);
        return;
    }
    Reallocate(m_nSize, m_nSize);
}

// Stores at nIndex, growing the array when the index is at or past the end. On an array of 3,
// index 5 makes the size 6 and leaves value-constructed elements at 3 and 4.
template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement)
{
    if (nIndex < 0)
        AfxThrowInvalidArgException();
    if (nIndex < m_nSize) {
        m_pData[nIndex] = newElement;
        return;
    }
    // An argument passed by value is already a copy, so only a reference can point into the old
    // block.
    if constexpr (std::is_reference_v<ARG_TYPE>) {
        if (Inside(std::addressof(newElement))) {
            // The new element lives in the storage that is about to move.
            TYPE value(newElement);
            SetSize(nIndex + 1, -1);
            m_pData[nIndex] = std::move(value);
            return;
        }
    }
    SetSize(nIndex + 1, -1);
    m_pData[nIndex] = newElement;
}

template <class TYPE, class ARG_TYPE> INT_PTR CArray<TYPE, ARG_TYPE>::Append(const CArray& src)
{
    INT_PTR nOldSize = m_nSize;
    // Read before SetSize, because src may be this array. Appending 3 elements to themselves grows
    // the size to 6 and copies slots 0 to 2 into 3 to 5; a count read later would be 6.
    INT_PTR nCount = src.m_nSize;
    SetSize(m_nSize + nCount, -1);
    // Index by index: src may be this array, whose storage may just have moved.
    for (INT_PTR i = 0; i < nCount; ++i)
        m_pData[nOldSize + i] = src.m_pData[i];
    return nOldSize;
}

// Elements that exist already are assigned over, not rebuilt. Copying an empty array frees the
// block, and the growth setting of src is not taken over.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Copy(const CArray& src)
{
    if (this == &src)
        return;
    SetSize(src.m_nSize, -1);
    std::copy(src.m_pData, src.m_pData + src.m_nSize, m_pData);
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount)
{
    // The last test keeps nIndex + nCount from overflowing.
    if (nIndex < 0 || nCount < 0 || nIndex > PTRDIFF_MAX - nCount)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    TYPE value(newElement); // newElement may be one of this array's elements
    if (nIndex >= m_nSize) {
        // Inserting 2 at index 5 of an array of 3 gives size 7, with value-constructed elements at
        // 3 and 4.
        SetSize(nIndex + nCount, -1);
    } else {
        INT_PTR nOldSize = m_nSize;
        SetSize(m_nSize + nCount, -1);
        // The ranges can overlap, so the last element has to move first. With 5 elements, 2
        // inserted at index 1 send 1 to 4 to 3 to 6, and slots 1 and 2 are then overwritten with
        // the value.
        std::move_backward(m_pData + nIndex, m_pData + nOldSize, m_pData + nOldSize + nCount);
    }
    for (INT_PTR i = nIndex; i < nIndex + nCount; ++i)
        m_pData[i] = value;
}

// Closes the gap and destroys the leftover tail; the capacity stays. RemoveAt(1, 2) on 5 elements
// moves 3 and 4 down to 1 and 2, destroys slots 3 and 4 and leaves size 3.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::RemoveAt(INT_PTR nIndex, INT_PTR nCount)
{
    // Subtracting on the right avoids the overflow that nIndex + nCount could have.
    if (nIndex < 0 || nCount < 0 || nIndex > m_nSize - nCount)
        AfxThrowInvalidArgException();
    if (nCount == 0)
        return;
    std::move(m_pData + nIndex + nCount, m_pData + m_nSize, m_pData + nIndex);
    std::destroy(m_pData + m_nSize - nCount, m_pData + m_nSize);
    m_nSize -= nCount;
}

template <class TYPE, class ARG_TYPE>
void CArray<TYPE, ARG_TYPE>::InsertAt(INT_PTR nStartIndex, CArray* pNewArray)
{
    if (!pNewArray || nStartIndex < 0)
        AfxThrowInvalidArgException();
    INT_PTR nCount = pNewArray->GetSize();
    if (nCount == 0)
        return;
    // Opening the gap would shift the very elements being read, so the array is inserted from a
    // copy.
    if (pNewArray == this) {
        CArray copy;
        copy.Copy(*this);
        InsertAt(nStartIndex, &copy);
        return;
    }
    // Opens the whole gap at once, filled with the first element, so the elements behind it shift
    // only once. The loop then overwrites the other slots.
    InsertAt(nStartIndex, pNewArray->GetAt(0), nCount);
    for (INT_PTR i = 1; i < nCount; ++i)
        m_pData[nStartIndex + i] = pNewArray->m_pData[i];
}

// Stores the count and then the elements. Loading replaces the contents; if it throws midway, the
// part reached so far stays in the array.
template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD_PTR>(m_nSize));
        SerializeElements<TYPE>(ar, m_pData, m_nSize);
        return;
    }
    DWORD_PTR nNewSize = ar.ReadCount();
    // The count comes from the file, and this limit keeps the block's size in bytes within a
    // signed pointer difference.
    if (nNewSize > static_cast<DWORD_PTR>(PTRDIFF_MAX / static_cast<INT_PTR>(sizeof(TYPE))))
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    // Grow as the elements arrive, so a damaged count runs into the end of the file, not out of memory.
    SetSize(0, -1);
    const auto nTotal = static_cast<INT_PTR>(nNewSize);
    // Counted in elements: 150000 arrive in steps of 65536, 65536 and 18928.
    constexpr INT_PTR kStep = 64 * 1024;
    for (INT_PTR done = 0; done < nTotal;) {
        INT_PTR part = std::min(kStep, nTotal - done);
        SetSize(done + part, -1);
        // The address is worked out after SetSize, which may have moved the block.
        SerializeElements<TYPE>(ar, m_pData + done, part);
        done += part;
    }
}

template <class TYPE, class ARG_TYPE> void CArray<TYPE, ARG_TYPE>::Dump(CDumpContext& dc) const
{
    CObject::Dump(dc);
    dc << "with " << static_cast<LONGLONG>(m_nSize) << " elements\n";
    // The elements appear only if the caller has raised the depth above 0.
    if (dc.GetDepth() > 0)
        DumpElements<TYPE>(dc, m_pData, m_nSize);
}

// --- the named arrays ------------------------------------------------------------------------------

class QZMFC_API CByteArray : public CArray<BYTE, BYTE>
{
    DECLARE_SERIAL(CByteArray)
  public:
    CByteArray();
    ~CByteArray() override;
};

class QZMFC_API CWordArray : public CArray<WORD, WORD>
{
    DECLARE_SERIAL(CWordArray)
  public:
    CWordArray();
    ~CWordArray() override;
};

class QZMFC_API CDWordArray : public CArray<DWORD, DWORD>
{
    DECLARE_SERIAL(CDWordArray)
  public:
    CDWordArray();
    ~CDWordArray() override;
};

class QZMFC_API CUIntArray : public CArray<UINT, UINT>
{
    // DECLARE_DYNAMIC gives run-time class information without creation from an archive, so
    // ReadObject cannot make this array, unlike the DECLARE_SERIAL ones.
    DECLARE_DYNAMIC(CUIntArray)
  public:
    CUIntArray();
    ~CUIntArray() override;
};

// Pointers are not serializable: Serialize writes nothing.
class QZMFC_API CPtrArray : public CArray<void*, void*>
{
    DECLARE_DYNAMIC(CPtrArray)
  public:
    CPtrArray();
    ~CPtrArray() override;
    // Replaces the inherited version, which would store the count and the elements.
    void Serialize(CArchive& ar) override;
};

// The elements are written and read as objects (WriteObject/ReadObject); the array does not own them.
class QZMFC_API CObArray : public CArray<CObject*, CObject*>
{
    DECLARE_SERIAL(CObArray)
  public:
    CObArray();
    // Only the pointers go away with the array; the objects remain the business of whoever owns
    // them.
    ~CObArray() override;
};

// Strings come in by const reference, so adding an element of the array to itself takes the
// copying branch of SetAtGrow.
class QZMFC_API CStringArray : public CArray<CString, const CString&>
{
    DECLARE_SERIAL(CStringArray)
  public:
    CStringArray();
    ~CStringArray() override;
};

// An array of TYPE pointers over CPtrArray or CObArray.
template <class BASE_CLASS, class TYPE> class CTypedPtrArray : public BASE_CLASS
{
  public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Returns the stored slot itself, seen as a TYPE, so assigning to it changes the array. No
    // address is adjusted, unlike with the cast in GetAt, so over CObArray the CObject part must
    // lie at the start of the object TYPE points to.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    INT_PTR Append(const CTypedPtrArray& src) { return BASE_CLASS::Append(src); }
    void Copy(const CTypedPtrArray& src) { BASE_CLASS::Copy(src); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1)
    {
        BASE_CLASS::InsertAt(nIndex, newElement, nCount);
    }
    void InsertAt(INT_PTR nStartIndex, CTypedPtrArray* pNewArray)
    {
        // A null or negative argument throws in the base, and inserting an array into itself is
        // handled there as well.
        BASE_CLASS::InsertAt(nStartIndex, pNewArray);
    }
    // A const array gives out a copy of the pointer; the other overload gives the slot, so a[i] =
    // p works.
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
