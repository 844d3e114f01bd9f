// The registry of file formats in their places: ICS/IDS, TIFF, AVI, BMP and XLS.

#include "AviFormat.h"
#include "BmpFormat.h"
#include "SaveFormat.h"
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

} // namespace
