/*
 * Keeps run-time information about classes: each CRuntimeClass record points to the record of its
 * base, and questions about an object's kind are answered by following those pointers. An
 * AFX_CLASSINIT object enters its record in a process-wide list when it is built and takes it out
 * when it is destroyed. FromName searches that list, and the registry's mutex guards all three
 * uses.
 */
#include "mfc/CObject.h"

#include "mfc/CDumpContext.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{

struct ClassRegistry {
    std::mutex lock;
    std::vector<CRuntimeClass*> classes;
};

ClassRegistry& Registry()
{
    static ClassRegistry* registry = new ClassRegistry; // outlives the static objects of plug-ins
    return *registry;
}

} // namespace

// Schema 0xFFFF is what IsSerializable reads as "no"; without a create function CreateObject
// returns null, and the null base ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                             nullptr};

CObject::CObject() = default;
CObject::~CObject() = default;

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsSerializable() const
{
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

void CObject::Serialize(CArchive&)
{
}

void CObject::AssertValid() const
{
}

void CObject::Dump(CDumpContext& dc) const
{
    dc << "a " << GetRuntimeClass()->m_lpszClassName << " at " << static_cast<const void*>(this) << "\n";
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    // The walk starts at this record, so a class counts as derived from itself. Records match by
    // address, not by name, and a null argument gives FALSE.
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    // The comparison is case-sensitive, and of two records with one name the earlier registered
    // wins.
    for (CRuntimeClass* c : r.classes)
        if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0)
            return c;
    return nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.classes.push_back(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT()
{
    ClassRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = std::find(r.classes.begin(), r.classes.end(), m_pClass);
    if (it != r.classes.end())
        r.classes.erase(it);
}
