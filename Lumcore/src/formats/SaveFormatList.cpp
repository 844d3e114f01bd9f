// The registry of file formats: the ICS/IDS format, TIFF, and the entries of the formats whose
// readers and writers are not built yet (AVI, BMP, XLS), which keep their places in sfList.

#include "SaveFormat.h"
#include "TiffFormat.h"

#include "mfc/winuser.h"

namespace
{

// A format that keeps its index but can neither read nor write yet.
class CPendingOptions : public CSaveOptions
{
  public:
    using CSaveOptions::CSaveOptions;
    BOOL OnSave(const char*) override;
};

class CPendingFormat : public CSaveFormat
{
  public:
    using CSaveFormat::CSaveFormat;
    CSaveOptions* CreateOptions(CLumwiseDoc* doc) override { return new CPendingOptions(this, doc); }
    BOOL ReadDocument(CLumwiseDoc*, const char*) override
    {
        lw::ShowFormatNotAvailable(m_strName);
        return FALSE;
    }
};

BOOL CPendingOptions::OnSave(const char*)
{
    lw::ShowFormatNotAvailable(m_pFormat ? static_cast<LPCTSTR>(m_pFormat->m_strName) : "");
    return FALSE;
}

} // namespace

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
    sfList.Add(new CTiffFormat);
    sfList.Add(new CPendingFormat("AVI movies", "*.avi", 0));
    sfList.Add(new CPendingFormat("BMP pictures", "*.bmp", 0));
    sfList.Add(new CPendingFormat("Excel tables", "*.xls", 0));
}

} // namespace lw

namespace
{

// The library fills sfList and brings the Save As dialog and the save question itself; a program that sets
// the hooks keeps these members unless it replaces them.
const bool g_registrationInstalled = [] {
    lw::SaveFormatHooks hooks = lw::GetSaveFormatHooks();
    if (!hooks.registerSaveFormats)
        hooks.registerSaveFormats = &lw::RegisterFileFormats;
    if (!hooks.saveAsFileDialog)
        hooks.saveAsFileDialog = &lw::DoSaveAsFileDialog;
    if (!hooks.askSave)
        hooks.askSave = [](CLumwiseDoc*, const char* prompt) {
            CSaveAll box(CSaveAll::SA_SAVE, prompt);
            return static_cast<int>(box.DoModal());
        };
    lw::SetSaveFormatHooks(hooks);
    return true;
}();

} // namespace
