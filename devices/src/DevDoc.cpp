#include "DevDoc.h"

#include "win32/module.h"

IMPLEMENT_DYNCREATE(CDevDoc, COleDocument)
// Known by its name, so that it can be made from the name alone.
static const AFX_CLASSINIT g_initDevDoc(RUNTIME_CLASS(CDevDoc));

BEGIN_MESSAGE_MAP(CDevDoc, COleDocument)
END_MESSAGE_MAP()

BOOL CDevDoc::OnNewDocument()
{
    return COleDocument::OnNewDocument() ? TRUE : FALSE;
}

void CDevDoc::Serialize(CArchive&)
{
}

BOOL CDevDoc::IsModified()
{
    return m_bModified;
}

void CDevDoc::SetModifiedFlag(BOOL modified)
{
    m_bModified = modified;
}

HINSTANCE lw::DevicesModule()
{
    static const HINSTANCE module = lw::GetModuleOfAddress(reinterpret_cast<const void*>(&lw::DevicesModule));
    return module;
}
