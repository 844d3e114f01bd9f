/*
 * Gives the ready-made array, list and map classes their run-time class information and their
 * out-of-line constructors and destructors. Classes set up with IMPLEMENT_SERIAL can be created
 * from an archive by class name, and schema 0 is the number stored with them. Those set up with
 * IMPLEMENT_DYNAMIC can be identified at run time but not created that way. The list and map
 * constructors pass their block size on to the CList or CMap base.
 */
#include "mfc/CArray.h"
#include "mfc/CList.h"
#include "mfc/CMap.h"

// Serializable collections register their classes, so archives can hold them as objects.
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
CByteArray::CByteArray() = default;
CByteArray::~CByteArray() = default;

IMPLEMENT_SERIAL(CWordArray, CObject, 0)
CWordArray::CWordArray() = default;
CWordArray::~CWordArray() = default;

IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
CDWordArray::CDWordArray() = default;
CDWordArray::~CDWordArray() = default;

IMPLEMENT_DYNAMIC(CUIntArray, CObject)
CUIntArray::CUIntArray() = default;
CUIntArray::~CUIntArray() = default;

IMPLEMENT_DYNAMIC(CPtrArray, CObject)
CPtrArray::CPtrArray() = default;
CPtrArray::~CPtrArray() = default;
void CPtrArray::Serialize(CArchive& ar)
{
    // Only the CObject part is called, so neither the count nor the pointers reach the archive: an
    // address means nothing to the process that loads it. The other collections of plain pointers
    // do the same.
    CObject::Serialize(ar);
}

IMPLEMENT_SERIAL(CObArray, CObject, 0)
CObArray::CObArray() = default;
CObArray::~CObArray() = default;

IMPLEMENT_SERIAL(CStringArray, CObject, 0)
CStringArray::CStringArray() = default;
CStringArray::~CStringArray() = default;

IMPLEMENT_DYNAMIC(CPtrList, CObject)
CPtrList::CPtrList(INT_PTR nBlockSize) : CList(nBlockSize)
{
}
CPtrList::~CPtrList() = default;
void CPtrList::Serialize(CArchive& ar)
{
    // Loading adds no elements here, since storing wrote none.
    CObject::Serialize(ar);
}

IMPLEMENT_SERIAL(CObList, CObject, 0)
CObList::CObList(INT_PTR nBlockSize) : CList(nBlockSize)
{
}
CObList::~CObList() = default;

IMPLEMENT_SERIAL(CStringList, CObject, 0)
CStringList::CStringList(INT_PTR nBlockSize) : CList(nBlockSize)
{
}
CStringList::~CStringList() = default;

IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
CMapStringToPtr::CMapStringToPtr(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapStringToPtr::~CMapStringToPtr() = default;
void CMapStringToPtr::Serialize(CArchive& ar)
{
    // The string keys are left out too, as they would come back without their values.
    CObject::Serialize(ar);
}

IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
CMapStringToString::CMapStringToString(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapStringToString::~CMapStringToString() = default;

IMPLEMENT_SERIAL(CMapStringToOb, CObject, 0)
CMapStringToOb::CMapStringToOb(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapStringToOb::~CMapStringToOb() = default;

IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
CMapPtrToPtr::CMapPtrToPtr(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapPtrToPtr::~CMapPtrToPtr() = default;
void CMapPtrToPtr::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
}

IMPLEMENT_DYNAMIC(CMapPtrToWord, CObject)
CMapPtrToWord::CMapPtrToWord(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapPtrToWord::~CMapPtrToWord() = default;
void CMapPtrToWord::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
}

IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)
CMapWordToPtr::CMapWordToPtr(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapWordToPtr::~CMapWordToPtr() = default;
void CMapWordToPtr::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
}

IMPLEMENT_SERIAL(CMapWordToOb, CObject, 0)
CMapWordToOb::CMapWordToOb(INT_PTR nBlockSize) : CMap(nBlockSize)
{
}
CMapWordToOb::~CMapWordToOb() = default;
