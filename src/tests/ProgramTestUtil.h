#pragma once
// What the program's tests share: a small two-channel image written as ICS/IDS, the program's hooks
// with the image template for a scope, and the recorder's statements (lw::test::RecordedLines).

#include "DocBlock.h"
#include "Ics.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "ProgramHooks.h"
#include "ViewFrame.h"
#include "VkWindows.h"

#include "VkPath.h"
#include "mfc/CWinApp.h"

#include "../../Lumcore/tests/RecorderTestUtil.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace qz::test
{

// Where the tests' pictures go: QZ_UI_DUMP, else the program's folder.
inline std::string PictureFolder()
{
    const char* dir = std::getenv("QZ_UI_DUMP");
    if (dir && *dir)
        return dir;
    std::string folder(static_cast<const char*>(CString(GetModuleFileNameA(nullptr))));
    return folder.substr(0, folder.rfind('/'));
}

// An 8-bit image of 2 channels, by default 16 x 12 pixels and 3 planes; value(x, y, channel, plane)
// gives each sample.
template <class Value>
bool WriteSample(const std::string& path, Value value, int width = 16, int height = 12, int planes = 3)
{
    CLumwiseDoc doc;
    doc.m_bAutoDelete = FALSE;
    int sizes[6] = {8, 2, width, height, planes, 1};
    if (!doc.Resize(ptByte, 5, sizes, nullptr, 1, nullptr, 0))
        return false;
    // One unit per element, as File New makes it: square samples.
    for (int a = 1; a < 5; ++a)
        doc.m_dScale[a] = sizes[a];
    {
        lw::CDocBlock block(doc.m_pDataHolder, nullptr, nullptr, true);
        if (!block.Data())
            return false;
        for (int z = 0; z < planes; ++z)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 2; ++c)
                        block.Data()[z * block.Step(4) + y * block.Step(3) + x * block.Step(2) +
                                     c * block.Step(1)] = static_cast<BYTE>(value(x, y, c, z));
    }
    CString error;
    if (!lw::IcsWriteData(&doc, path.c_str(), false, &error))
        return false;
    CString header = lw::IcsHeaderPath(path.c_str());
    const BOOL written = doc.IcsWrite(header.GetBuffer(header.GetLength() + 8), 1, 0, 0, 0);
    header.ReleaseBuffer();
    return written != FALSE;
}

// The program's hooks installed and the image template made for the scope; at its end the
// template's documents close and the hooks and the resource module are as they were.
class ProgramTemplateScope
{
  public:
    ProgramTemplateScope()
        : m_documentHooks(lw::GetDocumentHooks()), m_viewHooks(lw::GetLumcoreViewHooks()),
          m_menuHooks(lw::GetDataMenuHooks()), m_childHooks(lw::GetLwMDIChildHooks()),
          m_windowGetter(qz::SetWindowObjectGetter(nullptr)), m_resources(AfxGetResourceHandle())
    {
        qz::SetWindowObjectGetter(m_windowGetter);
        qz::InstallProgramHooks();
        IdsDocCreateTemplate(nullptr);
        tmpl = IdsDocGetTemplate();
    }
    ~ProgramTemplateScope()
    {
        if (tmpl)
            tmpl->CloseAllDocuments(FALSE);
        lw::SetDocumentHooks(m_documentHooks);
        lw::SetLumcoreViewHooks(m_viewHooks);
        lw::SetDataMenuHooks(m_menuHooks);
        lw::SetLwMDIChildHooks(m_childHooks);
        qz::SetWindowObjectGetter(m_windowGetter);
        AfxSetResourceHandle(m_resources);
    }
    ProgramTemplateScope(const ProgramTemplateScope&) = delete;
    ProgramTemplateScope& operator=(const ProgramTemplateScope&) = delete;

    CIdsDocTemplate* tmpl = nullptr;

  private:
    lw::DocumentHooks m_documentHooks;
    lw::LumcoreViewHooks m_viewHooks;
    lw::DataMenuHooks m_menuHooks;
    lw::LwMDIChildHooks m_childHooks;
    qz::WindowObjectGetter m_windowGetter;
    HINSTANCE m_resources;
};

} // namespace qz::test
