// CLumwiseDoc: File New (the dialog, the new document and its recorded statements) and the
// document's image information window.

#include "LumwiseDoc.h"

#include "DocUpperHooks.h"
#include "FileNewDlg.h"
#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "ImageInfo.h"

#include "Tintset/Tintset.h"
#include "VkRecording.h"
#include "VkString.h"

#include "com/objbase.h"
#include "mfc/winuser.h"

#include <algorithm>

CImageInfo& CLumwiseDoc::GetImageInfo()
{
    if (!m_pImageInfo)
        m_pImageInfo = new CImageInfo(this);
    return *m_pImageInfo;
}

// --- New documents ---

BOOL CLumwiseDoc::OnNewDocument()
{
    IColorSchemeLibrary* library = nullptr;
    if (SUCCEEDED(::CoCreateInstance(CLSID_ColorSchemeLibrary, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IColorSchemeLibrary, reinterpret_cast<void**>(&library)))) {
        IColorSchemeCollection* schemes = nullptr;
        if (SUCCEEDED(library->GetDefaultColorSchemeCollection(&schemes)) && schemes) {
            if (m_pColorSchemes)
                m_pColorSchemes->Release();
            m_pColorSchemes = schemes;
        }
        library->Release();
    }
    if (!CDocument::OnNewDocument())
        return FALSE;
    CDlgFileNew dialog;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    return MakeNewDocument(dialog);
}

BOOL CLumwiseDoc::MakeNewDocument(const CDlgFileNew& dialog)
{
    // Axes of size 0 are missing and take size 1. The axis count ends at the last axis with a
    // size, so a missing depth keeps the series after it.
    int sizes[6];
    int dims = 2;
    for (int a = 0; a < 6; ++a) {
        sizes[a] = dialog.m_aSize[a];
        if (sizes[a] == 0)
            sizes[a] = 1;
        else
            dims = std::max(dims, a + 1);
    }
    RecordNewDocument(dialog, dims, sizes);
    char* labels[6];
    for (int a = 0; a < 6; ++a)
        labels[a] = const_cast<char*>(static_cast<const char*>(dialog.m_strLabel[a]));
    if (!Resize(dialog.m_nPixelType, dims, sizes, labels, 0, nullptr, 0))
        return FALSE;
    for (int a = 0; a < 6; ++a) {
        m_dOrigin[a] = 0.0;
        m_dScale[a] = m_aSize[a];
        m_strUnit[a] = dialog.m_strUnit[a];
    }
    m_dScale[0] = 1.0;
    SetTitle(dialog.m_strName);
    return TRUE;
}

void CLumwiseDoc::RecordNewDocument(const CDlgFileNew& dialog, int dims, const int* sizes)
{
    if (!lw::IsRecording() || m_strRecordNewHead.IsEmpty())
        return;
    auto record = [](const CString& text) { lw::RecordStatement(CBString(static_cast<const char*>(text))); };
    const int typeIndex = dialog.m_nPixelType - 1;
    CString head = m_strRecordNewHead;
    head.Replace("<dimension>", FormatCString("%d", dims - 1));
    head.Replace("<title>", lw::MacroQuote(dialog.m_strName));
    head.Replace("<datatype>", typeIndex >= 0 && typeIndex < m_aRecordDataTypes.GetSize()
                                   ? m_aRecordDataTypes[typeIndex]
                                   : CString("vkInteger"));
    record(head);
    // Every axis up to the last with a size, a missing one with size 1: numbering only the axes
    // with a size would move the axes after a missing one down in the replayed document.
    for (int a = 0; a < dims; ++a) {
        const CString number = FormatCString("%d", a);
        CString label = m_strRecordLabel;
        label.Replace("<index>", number);
        label.Replace("<label>", lw::MacroQuote(dialog.m_strLabel[a]));
        record(label);
        if (!dialog.m_strUnit[a].IsEmpty()) {
            CString unit = m_strRecordUnit;
            unit.Replace("<index>", number);
            unit.Replace("<unit>", lw::MacroQuote(dialog.m_strUnit[a]));
            record(unit);
        }
        CString size = m_strRecordSize;
        size.Replace("<index>", number);
        size.Replace("<size>", FormatCString("%d", sizes[a]));
        record(size);
    }
    record(m_strRecordNewTail);
}

namespace
{

const bool g_docUpperHooksInstalled = [] {
    lw::DocUpperHooks hooks;
    hooks.deleteImageInfo = [](CImageInfo* info) { delete info; };
    hooks.addToRecentFiles = [](const char* path) {
        if (pIdsTemp && pIdsTemp->GetRecentFileList())
            pIdsTemp->GetRecentFileList()->Add(path);
    };
    hooks.activeView = &lw::ActiveImageView;
    lw::AddDocUpperHooks(hooks, "Lumcore/src/template/LumwiseDocNew.cpp");
    return true;
}();

} // namespace
