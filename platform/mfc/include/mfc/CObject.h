#pragma once
// CObject, the root of the framework's classes, and CRuntimeClass, the run-time class record that
// gives a class its name, its creation function and its base, for IsKindOf and for archives.

#include "mfc/export.h"
#include "win32/types.h"

class CArchive;
class CDumpContext;
class CObject;

#define PASCAL
#define AFXAPI
#define AFX_DATA
#define AFX_CDECL

// An iterator over a list or map: opaque, NULL at the end.
struct __POSITION {
};
using POSITION = __POSITION*;
#define BEFORE_START_POSITION (reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)))

// Schema flag: the class reads older schemas itself (through CArchive::GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

struct QZMFC_API CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema; // 0xFFFF: not serializable
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of this class, or NULL when the class has no creation function.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // Writes the schema and the name (the new-class record of an archive).
    void Store(CArchive& ar) const;
    // Reads a class record written by Store; NULL when no registered class has the name.
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
    // A class registered by IMPLEMENT_SERIAL, by name; NULL when unknown.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);
};

// Registers a serializable class so archives can find it by name (made by IMPLEMENT_SERIAL), while
// the library that defines it is loaded.
struct QZMFC_API AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
    ~AFX_CLASSINIT();
    AFX_CLASSINIT(const AFX_CLASSINIT&) = delete;
    AFX_CLASSINIT& operator=(const AFX_CLASSINIT&) = delete;

  private:
    CRuntimeClass* m_pClass;
};

class QZMFC_API CObject
{
  public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject();

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    BOOL IsSerializable() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    // Writes or reads the object's own data; CObject has none.
    virtual void Serialize(CArchive& ar);
    // Checks the object's invariants (debug builds call it through ASSERT_VALID).
    virtual void AssertValid() const;
    // Writes a description of the object for diagnostics.
    virtual void Dump(CDumpContext& dc) const;

    static const CRuntimeClass classCObject;

  protected:
    CObject();
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)                                                                          \
  public:                                                                                                    \
    static const CRuntimeClass class##class_name;                                                            \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static CObject* CreateObject();

// The class's archive reader is visible outside its library, as the class itself should be.
#define DECLARE_SERIAL(class_name)                                                                           \
    DECLARE_DYNCREATE(class_name)                                                                            \
    friend __attribute__((visibility("default"))) CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                                 \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),  \
                                                         wSchema, pfnNew, RUNTIME_CLASS(base_class_name)};   \
    CRuntimeClass* class_name::GetRuntimeClass() const                                                       \
    {                                                                                                        \
        return RUNTIME_CLASS(class_name);                                                                    \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    CObject* class_name::CreateObject()                                                                      \
    {                                                                                                        \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// The class also needs "mfc/CArchive.h" where this is used.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                               \
    CObject* class_name::CreateObject()                                                                      \
    {                                                                                                        \
        return new class_name;                                                                               \
    }                                                                                                        \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)                   \
    static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                                \
    CArchive& operator>>(CArchive& ar, class_name*& pOb)                                                     \
    {                                                                                                        \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                            \
        return ar;                                                                                           \
    }
