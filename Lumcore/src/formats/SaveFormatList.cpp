// The registry of file formats in their places: ICS/IDS, TIFF, AVI, BMP and XLS.

#include "AviFormat.h"
#include "BmpFormat.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "TiffFormat.h"
#include "XlsFormat.h"

#include "mfc/winuser.h"
#include "win32/hookowners.h"

namespace lw
{

void ShowFormatNotAvailable(const char* name)
{
    CString text;
    text.Format("The %s format is not yet available.", name ? name : "");
    ::MessageBoxA(nullptr, text, "File Format", MB_OK | MB_ICONEXCLAMATION);
}

void RegisterFileFormats()
{
    sfList.Clear();
    RegisterIcsFormat();
    sfList.Add(new CSaveTiffFormat);
    sfList.Add(new CSaveAviFormat);
    sfList.Add(new CSaveBmpFormat);
    sfList.Add(new CSaveXlsFormat);
}

} // namespace lw

namespace
{

// The library fills sfList and brings the Save As dialog and the save question itself; a program that sets
// the hooks keeps these members unless it replaces them.
const bool g_registrationInstalled = [] {
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    if (lw::ClaimHook("SaveFormatHooks::registerSaveFormats", "Lumcore/src/formats/SaveFormatList.cpp"))
        hooks.registerSaveFormats = &lw::RegisterFileFormats;
    if (lw::ClaimHook("SaveFormatHooks::saveAsFileDialog", "Lumcore/src/formats/SaveFormatList.cpp"))
        hooks.saveAsFileDialog = &lw::DoSaveAsFileDialog;
    if (lw::ClaimHook("SaveFormatHooks::askSave", "Lumcore/src/formats/SaveFormatList.cpp"))
        hooks.askSave = [](CLumwiseDoc*, const char* prompt) {
            CSaveAll box(CSaveAll::SA_SAVE, prompt);
            return static_cast<int>(box.DoModal());
        };
    lw::SetSaveFormatHooks(hooks);
    return true;
}();

// The data file a document's store is to live in, named by the user in the Save As dialog of the
// IDS format: from the document's path, or the template's next name when it has none and the
// template names its files; an automatic name moves the template's counter on.
BOOL ChooseDataFile(CLumwiseDoc* doc, CString& path)
{
    if (!doc)
        return FALSE;
    CSaveNaming* naming = lw::SaveNaming();
    DWORD flags = naming ? static_cast<DWORD>(naming->m_nFileFlags) : 0;
    path = doc->GetPathName();
    if (!path.IsEmpty())
        flags &= ~DWORD(CSaveNaming::kGlobalCounter | CSaveNaming::kTemplateCounter);
    if (lw::SaveAsFileDialog(doc, path, 4, FALSE, "Save File As", 1, flags) < 0 || path.IsEmpty())
        return FALSE;
    if (naming && (flags & (CSaveNaming::kGlobalCounter | CSaveNaming::kTemplateCounter)))
        naming->IncrementName(path);
    return TRUE;
}

const bool g_chooseDataFileInstalled = [] {
    lw::LumwiseDocHooks hooks = lw::GetLumwiseDocHooks();
    if (lw::ClaimHook("LumwiseDocHooks::chooseDataFile", "Lumcore/src/formats/SaveFormatList.cpp"))
        hooks.chooseDataFile = &ChooseDataFile;
    lw::SetLumwiseDocHooks(hooks);
    return true;
}();

} // namespace
