// The named file-option commands. Each option command makes the preset file type's options for the
// active image document, changes one option, lets the document take a copy and writes the profile
// entry the options page would write; "Prompt" asks for the value first.

#include "FileCommands.h"

#include "AviFormat.h"
#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "SaveFormat.h"
#include "SaveNaming.h"
#include "TiffFormat.h"
#include "WndPathInternal.h"

#include "VkDialog.h"

#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"
#include "win32/appprofile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{

// Holds the commands that set the file type, path and saving options by name, each with an action
// and a value as text. A typical command builds a Course, lets AskChoice or AskText turn the
// action "Prompt" into "SetValue" or "SetIndex", checks the value, changes the options, calls
// Course::Store and then writes the profile. A cancelled prompt answers S_FALSE before anything is
// changed. The functions are listed by name in kCommands, which g_installCommands registers when
// the library loads. GetActiveImageDocument and CreatePresetSaveOptions give a Course its document
// and options.
enum class Kind { Ids, Tiff, Avi };

using Item = CHuygOpt::Item;

// The Huygens options' lists (the options dialog's own).
constexpr const auto& kMicroscopeTypes = CHuygOpt::kMicroscopeTypes;
constexpr const auto& kMicroscopeModels = CHuygOpt::kMicroscopeModels;
constexpr const auto& kExcitationTypes = CHuygOpt::kExcitationTypes;
// Each value equals its position, so IdsCheck can use the position chosen in the prompt as the new
// value.
const Item kChecks[] = {{"Unchecked", 0}, {"Checked", 1}};
constexpr double kIndexLow = 0.5, kIndexHigh = 2.0;

std::string Str(const CString& s)
{
    return static_cast<const char*>(s);
}

bool ReadInt(const std::string& text, int& value)
{
    return lw::wndpath::ParseInt(text, value);
}

// Accepts a number followed by other text, so "1.5 mm" reads as 1.5; text that does not start with
// a number fails and leaves 0.
bool ReadDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end != begin;
}

// A check box takes any value: a decimal reading other than 0 checks.
int CheckValue(const std::string& text)
{
    int v = 0;
    return ReadInt(text, v) && v != 0 ? 1 : 0;
}

int ProfileInt(const char* section, const char* key, int def)
{
    return static_cast<int>(lw::TheAppProfile().GetProfileInt(section, key, def));
}

void WriteInt(const char* section, const char* key, int value)
{
    lw::TheAppProfile().WriteProfileInt(section, key, value);
}

std::string ProfileText(const char* section, const char* key)
{
    return lw::TheAppProfile().GetProfileString(section, key, "");
}

std::string Formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// For the action "Prompt" the command's value is not a setting but the question to show; an empty
// one gives a standard question naming the option.
std::string PromptText(const std::string& value, const char* label)
{
    if (!value.empty())
        return value;
    return std::string("Please enter the new value for:\n") + label;
}

// A text prompt; false when cancelled.
bool PromptString(const char* label, const std::string& value, std::string preset, std::string& typed)
{
    // Line breaks in the preset become spaces, so it is offered as one line.
    for (char& c : preset) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    CGetString prompt(nullptr);
    prompt.m_strTitle = label;
    prompt.m_strPrompt = PromptText(value, label).c_str();
    prompt.m_strText = preset.empty() ? " " : preset.c_str();
    if (lw::wndpath::RunPrompt(prompt) != IDOK)
        return false;
    typed = Str(prompt.m_strText);
    return true;
}

// A choice prompt; false when cancelled or nothing is chosen. index: the chosen position.
bool PromptChoice(const char* label, const std::string& value, const std::vector<std::string>& items,
                  int preset, int& index)
{
    CGetCombo prompt(nullptr);
    prompt.m_strTitle = label;
    prompt.m_strPrompt = PromptText(value, label).c_str();
    // Each item carries its position as data, so GetCurData finds the right index even if the
    // combo box orders its items differently.
    for (size_t i = 0; i < items.size(); ++i)
        prompt.m_Combo.AddString(items[i].c_str(), static_cast<DWORD_PTR>(i));
    // A preset of -1 selects nothing; confirming without a choice then counts as cancelled.
    prompt.m_Combo.SetCurSel(preset);
    if (lw::wndpath::RunPrompt(prompt) == IDCANCEL || prompt.m_Combo.GetCurSel() < 0)
        return false;
    index = static_cast<int>(prompt.m_Combo.GetCurData());
    return index >= 0 && index < static_cast<int>(items.size());
}

template <size_t N> std::vector<std::string> Texts(const Item (&items)[N])
{
    std::vector<std::string> out;
    for (const Item& item : items)
        out.emplace_back(item.text);
    return out;
}

// Compares exactly, with upper and lower case distinct; -1 when absent, which the prompts take as
// no preselection and the commands as a bad value.
int FindText(const std::vector<std::string>& items, const std::string& text)
{
    const auto at = std::find(items.begin(), items.end(), text);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

// One option command's course: the options of the preset file type for the active document,
// checked for the command's kind; the document takes a copy when the change is done.
class Course
{
  public:
    explicit Course(Kind kind)
    {
        m_doc = GetActiveImageDocument();
        // Null without an active image document or a preset file type; the course is then not
        // ready.
        m_options.reset(CreatePresetSaveOptions(m_doc));
        if (!m_options)
            return;
        bool fits = false;
        switch (kind) {
        case Kind::Ids:
            fits = dynamic_cast<CIdsOptions*>(m_options.get()) != nullptr;
            break;
        case Kind::Tiff:
            fits = dynamic_cast<CTiffOptions*>(m_options.get()) != nullptr;
            break;
        case Kind::Avi:
            // AVI is known by its format's default extension, not by the options' class, so Avi()
            // can still be null for a ready course.
            fits =
                m_options->m_pFormat &&
                strcasecmp(static_cast<const char*>(m_options->m_pFormat->GetDefaultExtension()), "avi") == 0;
            break;
        }
        // Options of another file type are dropped here, so a command that tests Ready() cannot
        // change them.
        if (!fits)
            m_options.reset();
    }
    bool Ready() const { return m_options != nullptr; }
    CIdsOptions* Ids() const { return dynamic_cast<CIdsOptions*>(m_options.get()); }
    CTiffOptions* Tiff() const { return dynamic_cast<CTiffOptions*>(m_options.get()); }
    CAviOptions* Avi() const { return dynamic_cast<CAviOptions*>(m_options.get()); }
    CLumwiseDoc* Doc() const { return m_doc; }
    // Call only when Ready(): there is a document and options then. The course still owns and
    // deletes its options afterwards, so the document must keep a copy.
    void Store() { m_doc->SetSaveOptions(m_options.get()); }

  private:
    CLumwiseDoc* m_doc = nullptr;
    std::unique_ptr<CSaveOptions> m_options;
};

// The prompt of a choice command: on confirmation the action and value become what the command
// takes. byIndex: the value is the chosen position, else its text.
HRESULT AskChoice(std::string& action, std::string& value, const char* label,
                  const std::vector<std::string>& items, int preset, const char* confirmAction, bool byIndex)
{
    // Other actions pass unchanged with S_OK, so a command can call this first in all cases and
    // return at once on anything else.
    if (action != "Prompt")
        return S_OK;
    int index = -1;
    if (!PromptChoice(label, value, items, preset, index))
        return S_FALSE;
    action = confirmAction;
    // Choosing the second item gives "1" by index, or the item's own text.
    value = byIndex ? std::to_string(index) : items[static_cast<size_t>(index)];
    return S_OK;
}

HRESULT AskText(std::string& action, std::string& value, const char* label, const std::string& preset)
{
    // As in AskChoice, any action but "Prompt" passes through; typed text is not checked here but
    // by the command.
    if (action != "Prompt")
        return S_OK;
    std::string typed;
    if (!PromptString(label, value, preset, typed))
        return S_FALSE;
    action = "SetValue";
    value = typed;
    return S_OK;
}

// --- Presets ---

int Open(CString, CString value)
{
    CWinApp* app = AfxGetApp();
    // The value "0" opens the preset path directly; any other value, an empty one too, runs the
    // main window's File Open command.
    if (Str(value) == "0") {
        if (!app || !lw::SaveNaming())
            return E_FAIL;
        app->OpenDocumentFile(lw::SaveNaming()->GetSettingPath());
        return S_OK;
    }
    CWnd* main = AfxGetMainWnd();
    if (!main)
        return E_FAIL;
    main->SendMessage(WM_COMMAND, ID_FILE_OPEN, 0);
    return S_OK;
}

int Save(CString, CString value)
{
    CWnd* main = AfxGetMainWnd();
    CSaveNaming* naming = lw::SaveNaming();
    if (!main || !naming)
        return E_FAIL;
    int number = 0;
    ReadInt(Str(value), number);
    const int flags = naming->m_nFileFlags;
    // For the value 0, bit 0x100 is set just while the save command runs; SendMessage returns when
    // the command is done.
    if (number == 0)
        naming->m_nFileFlags = flags | 0x100;
    main->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    // The naming is fetched again in case the command replaced it. Only bit 0x100 returns to its
    // former state: flags of 0x001 before lose it again, 0x101 keep it, and other bits changed by
    // the command stay.
    if (number == 0 && lw::SaveNaming() == naming)
        naming->m_nFileFlags = (naming->m_nFileFlags & ~0x100) | (flags & 0x100);
    return S_OK;
}

int FileType(CString actionText, CString valueText)
{
    CSaveNaming* naming = lw::SaveNaming();
    if (!naming)
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    if (action == "Prompt") {
        std::vector<std::string> items;
        // The items follow sfList's order, so the chosen position is also the position in sfList.
        for (int i = 0; i < sfList.GetCount(); ++i)
            items.push_back(Str(sfList.GetAt(i)->m_strFilter));
        const int preset = naming->GetSettingFilterIdx() >= 0 ? naming->GetSettingFilterIdx() : 0;
        int index = -1;
        if (!PromptChoice("File.FileType.Format", value, items, preset, index))
            return S_FALSE;
        action = "SetValue";
        // The choice is turned into a pattern such as "*.avi" and takes the same path as a given
        // "SetValue".
        value = "*." + Str(sfList.GetAt(index)->GetDefaultExtension());
    }
    if (action == "SetValue") {
        // Only the part from the last dot counts, in lower case: "*.ICS" and "scan.01.ICS" both
        // give ".ics". A value without a dot fails.
        const size_t dot = value.rfind('.');
        if (dot == std::string::npos)
            return E_FAIL;
        std::string ext = value.substr(dot);
        // The cast matters: tolower is undefined for a negative char.
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (int i = 0; i < sfList.GetCount(); ++i) {
            // The first format in the list with this extension is taken.
            if (sfList.GetAt(i)->HasExtension(ext.c_str())) {
                naming->SetSettingFilterIdx(i);
                return S_OK;
            }
        }
        return E_FAIL;
    }
    if (action == "SetIndex") {
        int index = -1;
        if (!ReadInt(value, index) || index < 0 || index >= sfList.GetCount())
            return E_FAIL;
        naming->SetSettingFilterIdx(index);
        return S_OK;
    }
    return E_INVALIDARG;
}

int Path(CString actionText, CString valueText)
{
    CSaveNaming* naming = lw::SaveNaming();
    if (!naming)
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    const HRESULT asked = AskText(action, value, "File.FileType.Path", Str(naming->GetSettingPath()));
    if (asked != S_OK)
        return asked;
    if (action != "SetValue")
        return E_INVALIDARG;
    // The path is handed on as given, without a test here that it exists.
    naming->SetSettingPath(value.c_str());
    return S_OK;
}

// --- ICS/IDS ---

// A check box of the IDS options: member and profile entry.
HRESULT IdsCheck(CString actionText, CString valueText, const char* label, const char* key, int def,
                 int CIdsOptions::*member)
{
    Course course(Kind::Ids);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    // The prompt is preset from the profile, with def where there is no entry, and not from the
    // options just made.
    const HRESULT asked = AskChoice(action, value, label, Texts(kChecks), ProfileInt("Ids", key, def) ? 1 : 0,
                                    "SetValue", true);
    if (asked != S_OK)
        return asked;
    if (action != "SetValue")
        return E_INVALIDARG;
    // Changed before Store, because the document copies the options there; a later change would be
    // lost to it.
    course.Ids()->*member = CheckValue(value);
    course.Store();
    WriteInt("Ids", key, course.Ids()->*member);
    return S_OK;
}

int Separate(CString a, CString v)
{
    return IdsCheck(a, v, "File.FileType.Separate", "SepCol", 1, &CIdsOptions::m_bSeparateChannels);
}

int HuygensCompatible(CString a, CString v)
{
    return IdsCheck(a, v, "File.Ics.Compatible", "Huygens", 0, &CIdsOptions::m_bHuygens);
}

int SkipChannelScale(CString a, CString v)
{
    return IdsCheck(a, v, "File.Ics.ScaleField.Skip", "HuygSkipChan", 0, &CIdsOptions::m_bSkipChanScale);
}

int IcsTextFormat(CString actionText, CString valueText)
{
    Course course(Kind::Ids);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    const std::vector<std::string> items{"DOS text format", "Unix text format"};
    // A choice goes on as "SetIndex", since "SetValue" below takes short names such as "unix" and
    // not the item texts.
    const HRESULT asked = AskChoice(action, value, "File.Ics.TextFormat", items,
                                    ProfileInt("Ids", "Binary", 0) ? 1 : 0, "SetIndex", true);
    if (asked != S_OK)
        return asked;
    int format = -1;
    if (action == "SetValue") {
        const char* v = value.c_str();
        if (!strcasecmp(v, "dos") || !strcasecmp(v, "win") || !strcasecmp(v, "windows"))
            format = 0;
        else if (!strcasecmp(v, "unix"))
            format = 1;
    } else if (action == "SetIndex") {
        // A failed reading may leave anything in format, so it is made invalid again.
        if (!ReadInt(value, format))
            format = -1;
    }
    // Also catches an unknown action, which leaves format at -1.
    if (format != 0 && format != 1)
        return E_INVALIDARG;
    course.Ids()->m_bUnixText = format;
    course.Store();
    WriteInt("Ids", "Binary", format);
    return S_OK;
}

// A list of the Huygens options: the item chosen by text or position; store: the profile entry.
template <size_t N>
HRESULT HuygensList(CString actionText, CString valueText, const char* label, const Item (&items)[N],
                    int preset, void (*store)(const Item&))
{
    Course course(Kind::Ids);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    const std::vector<std::string> texts = Texts(items);
    // A choice goes on as "SetValue" with the item's text, and is looked up below like a given
    // one.
    const HRESULT asked = AskChoice(action, value, label, texts, preset, "SetValue", false);
    if (asked != S_OK)
        return asked;
    int index = -1;
    if (action == "SetValue")
        index = FindText(texts, value);
    else if (action == "SetIndex" && !ReadInt(value, index))
        index = -1;
    if (index < 0 || index >= static_cast<int>(N))
        return E_INVALIDARG;
    // The options are handed over as made; the chosen item itself is written only to the profile,
    // by the store function passed in.
    course.Store();
    store(items[index]);
    return S_OK;
}

template <size_t N> int PresetByText(const Item (&items)[N], const char* key)
{
    // A profile text that is not in the list gives -1, so the prompt opens without a selection.
    return FindText(Texts(items), ProfileText("Huygens", key));
}

int MicroscopeType(CString a, CString v)
{
    return HuygensList(
        a, v, "File.Ics.Microscope.Type", kMicroscopeTypes, PresetByText(kMicroscopeTypes, "MicType"),
        [](const Item& item) { lw::TheAppProfile().WriteProfileString("Huygens", "MicType", item.text); });
}

int MicroscopeModel(CString a, CString v)
{
    return HuygensList(
        a, v, "File.Ics.Microscope.Model", kMicroscopeModels, PresetByText(kMicroscopeModels, "MicModel"),
        [](const Item& item) { lw::TheAppProfile().WriteProfileString("Huygens", "MicModel", item.text); });
}

int ExcitationType(CString a, CString v)
{
    int preset = -1;
    const int photons = ProfileInt("Huygens", "Photons", 0);
    // Looks up the profile's number among the items' data and stops at the first match; without
    // one preset stays -1 and the prompt starts with nothing selected.
    for (size_t i = 0; i < std::size(kExcitationTypes) && preset < 0; ++i) {
        if (kExcitationTypes[i].data == photons)
            preset = static_cast<int>(i);
    }
    // Here the item's number is saved, unlike the microscope lists, which save the text.
    return HuygensList(a, v, "File.Ics.Excitation.Type", kExcitationTypes, preset,
                       [](const Item& item) { WriteInt("Huygens", "Photons", item.data); });
}

int LensAperture(CString, CString)
{
    return S_OK;
}

// A refractive index: kept in thousandths.
HRESULT HuygensIndex(CString actionText, CString valueText, const char* label, const char* key)
{
    Course course(Kind::Ids);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    // A profile entry of 1515 is offered as "1.515".
    const HRESULT asked =
        AskText(action, value, label, Formatted("%.3f", ProfileInt("Huygens", key, 0) / 1000.0));
    if (asked != S_OK)
        return asked;
    double number = 0;
    if (action != "SetValue" || !ReadDouble(value, number))
        return E_INVALIDARG;
    // Out-of-range numbers are brought to the nearest limit, not refused: 2.5 becomes 2.0 and is
    // kept as 2000.
    number = std::clamp(number, kIndexLow, kIndexHigh);
    course.Store();
    // As the options page stores it: 1.003 is 1003 thousandths, though 1.003 x 1000 lies just below.
    WriteInt("Huygens", key, static_cast<int>(number * 1000.0 + 1e-6));
    return S_OK;
}

int LensIndex(CString a, CString v)
{
    return HuygensIndex(a, v, "File.Ics.Lens.Refrection", "LensIOR");
}

int MediumIndex(CString a, CString v)
{
    return HuygensIndex(a, v, "File.Ics.observation.Refrection", "MedIOR");
}

// A per-channel value "channel, value", channel 0 to 3.
HRESULT HuygensChannel(CString actionText, CString valueText, const char* label, const char* keyFormat,
                       int low, int high)
{
    Course course(Kind::Ids);
    if (!course.Ready())
        return E_FAIL;
    char key[16];
    // The prompt shows channel 0 as a pattern for the answer: with the format "Ex%d" the key is
    // "Ex0", and an entry of 488 is offered as "0, 488".
    std::snprintf(key, sizeof key, keyFormat, 0);
    std::string action = Str(actionText), value = Str(valueText);
    const HRESULT asked =
        AskText(action, value, label, "0, " + std::to_string(ProfileInt("Huygens", key, 0)));
    if (asked != S_OK)
        return asked;
    if (action != "SetValue")
        return E_INVALIDARG;
    const size_t comma = value.find(',');
    int channel = -1, number = 0;
    // Channel and number must both be readable, and a channel outside 0 to 3 is refused, so no
    // other key can be written.
    if (comma == std::string::npos || !ReadInt(value.substr(0, comma), channel) || channel < 0 ||
        channel > 3 || !ReadInt(value.substr(comma + 1), number))
        return E_INVALIDARG;
    course.Store();
    std::snprintf(key, sizeof key, keyFormat, channel);
    // The number is limited instead: for "Ex%d" with 300 to 1200, "2,1500" writes 1200 to "Ex2".
    WriteInt("Huygens", key, std::clamp(number, low, high));
    return S_OK;
}

int PinholeRadius(CString a, CString v)
{
    return HuygensChannel(a, v, "File.Ics.Pinhole.Radius", "Phr%d", 1, 10000);
}

int ExcitationWavelength(CString a, CString v)
{
    return HuygensChannel(a, v, "File.Ics.Excitation.Wavelength", "Ex%d", 300, 1200);
}

int EmissionWavelength(CString a, CString v)
{
    return HuygensChannel(a, v, "File.Ics.Emision.Wavelength", "Em%d", 300, 1200);
}

// --- TIFF ---

// A named choice of the TIFF options (conversion, byte order): a name that matches nothing, or an
// index outside the list, leaves the setting; the options are stored either way.
HRESULT TiffNamed(CString actionText, CString valueText, const char* label, const char* (*name)(int),
                  int (CTiffOptions::*current)() const, short (CTiffOptions::*byIndex)(int),
                  short (CTiffOptions::*byName)(const char*))
{
    Course course(Kind::Tiff);
    if (!course.Ready())
        return E_FAIL;
    CTiffOptions* tiff = course.Tiff();
    std::vector<std::string> items;
    // The function answers null past its last name, which ends the list.
    for (int i = 0; name(i); ++i)
        items.emplace_back(name(i));
    std::string action = Str(actionText), value = Str(valueText);
    const HRESULT asked = AskChoice(action, value, label, items, (tiff->*current)(), "SetValue", false);
    if (asked != S_OK)
        return asked;
    int index = -1;
    // The setter's result is not used. An unreadable index fails the second test but is no unknown
    // action for the third, so it changes nothing and still reaches Store.
    if (action == "SetValue")
        (tiff->*byName)(value.c_str());
    else if (action == "SetIndex" && ReadInt(value, index))
        (tiff->*byIndex)(index);
    else if (action != "SetIndex")
        return E_INVALIDARG;
    course.Store();
    return S_OK;
}

int TiffFormat(CString a, CString v)
{
    return TiffNamed(a, v, "File.Tiff.Format", &CTiffOptions::GetFormatName, &CTiffOptions::GetFormatIndex,
                     &CTiffOptions::SetFormatIndex, &CTiffOptions::SetFormatName);
}

int TiffByteOrder(CString a, CString v)
{
    return TiffNamed(a, v, "File.Tiff.ByteOrder", &CTiffOptions::GetByteOrderName,
                     &CTiffOptions::GetByteOrderIndex, &CTiffOptions::SetByteOrderIndex,
                     &CTiffOptions::SetByteOrderName);
}

int TiffSave3DAs(CString actionText, CString valueText)
{
    Course course(Kind::Tiff);
    if (!course.Ready())
        return E_FAIL;
    const std::vector<std::string> items{"one tiled file", "series of files"};
    std::string action = Str(actionText), value = Str(valueText);
    // Here the item texts are among the names "SetValue" accepts, so a choice can go on as text.
    const HRESULT asked = AskChoice(action, value, "File.Tiff.Save3DAs", items,
                                    course.Tiff()->GetSave3DAs() ? 1 : 0, "SetValue", false);
    if (asked != S_OK)
        return asked;
    int series = -1;
    if (action == "SetValue") {
        const char* v = value.c_str();
        if (!strcasecmp(v, "one") || !strcasecmp(v, "one tiled file"))
            series = 0;
        else if (!strcasecmp(v, "series") || !strcasecmp(v, "series of files"))
            series = 1;
    } else if (action == "SetIndex" && !ReadInt(value, series)) {
        series = -1;
    }
    // Unknown names, unreadable or other numbers and unknown actions all end here, with nothing
    // stored.
    if (series != 0 && series != 1)
        return E_INVALIDARG;
    course.Tiff()->SetSave3DAs(series);
    course.Store();
    return S_OK;
}

HRESULT TiffChannel(CString actionText, CString valueText, const char* label, int CTiffOptions::*member,
                    void (CTiffOptions::*set)(int))
{
    Course course(Kind::Tiff);
    if (!course.Ready())
        return E_FAIL;
    CTiffOptions* tiff = course.Tiff();
    // Channels are offered by number from 1, with "none" at position 0.
    std::vector<std::string> items{"none"};
    for (int i = 1; i <= tiff->GetChannelCount(); ++i)
        items.push_back(std::to_string(i));
    std::string action = Str(actionText), value = Str(valueText);
    // The member counts from 0, and -1 selects "none", which comes first in the items: member 2
    // preselects item 3, which reads "3". The limits cover a channel the image does not have.
    const int current = std::clamp(tiff->*member + 1, 0, tiff->GetChannelCount());
    const HRESULT asked = AskChoice(action, value, label, items, current, "SetValue", false);
    if (asked != S_OK)
        return asked;
    // Both actions mean the same, because the item for channel 3 also stands at position 3.
    if (action != "SetValue" && action != "SetIndex")
        return E_INVALIDARG;
    int channel = 0;
    ReadInt(value, channel);
    (tiff->*set)(channel);
    course.Store();
    return S_OK;
}

int TiffRed(CString a, CString v)
{
    return TiffChannel(a, v, "File.Tiff.Channel.Red", &CTiffOptions::m_nRedChannel,
                       &CTiffOptions::SetRedChannel);
}

int TiffGreen(CString a, CString v)
{
    return TiffChannel(a, v, "File.Tiff.Channel.Green", &CTiffOptions::m_nGreenChannel,
                       &CTiffOptions::SetGreenChannel);
}

int TiffBlue(CString a, CString v)
{
    return TiffChannel(a, v, "File.Tiff.Channel.Blue", &CTiffOptions::m_nBlueChannel,
                       &CTiffOptions::SetBlueChannel);
}

int TiffShowDialog(CString actionText, CString valueText)
{
    Course course(Kind::Tiff);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    const HRESULT asked = AskChoice(action, value, "File.Tiff.ShowDialog", Texts(kChecks),
                                    ProfileInt("Tiff", "ShowDialog", 0) ? 1 : 0, "SetValue", true);
    if (asked != S_OK)
        return asked;
    int shown = 0;
    // Any readable number is taken and written as it is; the prompt treats all but 0 as checked.
    if ((action != "SetValue" && action != "SetIndex") || !ReadInt(value, shown))
        return E_INVALIDARG;
    course.Store();
    WriteInt("Tiff", "ShowDialog", shown);
    return S_OK;
}

// --- AVI ---

int AviAxis(CString actionText, CString valueText)
{
    Course course(Kind::Avi);
    // Ready() alone is not enough, as the course knows AVI only by the extension.
    auto* avi = course.Ready() ? course.Avi() : nullptr;
    if (!avi)
        return E_FAIL;
    CLumwiseDoc* doc = course.Doc();
    // The options' axes: x (2) up to the document's last axis.
    std::vector<int> axes;
    std::vector<std::string> items;
    // An image with 4 dimensions offers axes 2 and 3; axis 5 is the last possible. With 2 or fewer
    // the list is empty and every value is refused below.
    for (int axis = 2; axis < doc->m_nDims && axis < 6; ++axis) {
        axes.push_back(axis);
        items.push_back(Str(doc->m_strLabel[axis]));
    }
    std::string action = Str(actionText), value = Str(valueText);
    // Without an axis set, the prompt starts with nothing selected.
    const int current = avi->GetAxis() >= 0 ? FindText(items, Str(avi->GetAxisLabel())) : -1;
    const HRESULT asked = AskChoice(action, value, "File.Avi.Axis", items, current, "SetValue", false);
    if (asked != S_OK)
        return asked;
    int index = -1;
    if (action == "SetValue")
        index = FindText(items, value);
    else if (action == "SetIndex" && !ReadInt(value, index))
        index = -1;
    if (index < 0 || index >= static_cast<int>(items.size()))
        return E_INVALIDARG;
    // The index counts the offered axes from 0, so index 1 stands for axis 3.
    avi->SetAxis(axes[static_cast<size_t>(index)]);
    course.Store();
    return S_OK;
}

int AviFrameRate(CString actionText, CString valueText)
{
    Course course(Kind::Avi);
    if (!course.Ready())
        return E_FAIL;
    std::string action = Str(actionText), value = Str(valueText);
    // The profile keeps tenths: 150 is offered as "15.0".
    const HRESULT asked = AskText(action, value, "File.Avi.FrameRate",
                                  Formatted("%.1f", ProfileInt("Avi", "FrameRate", 0) / 10.0));
    if (asked != S_OK)
        return asked;
    double rate = 0;
    if (action != "SetValue" || !ReadDouble(value, rate))
        return E_INVALIDARG;
    // The frame-rate field: 1 to 30 frames a second in whole steps.
    rate = std::clamp(static_cast<double>(static_cast<long>(rate + 0.5)), 1.0, 30.0);
    course.Store();
    // 12.4 becomes 12 and is written as 120, 12.5 becomes 13 and 130, 45 is limited to 30 and 300.
    WriteInt("Avi", "FrameRate", static_cast<int>(rate * 10.0));
    return S_OK;
}

// The names are what callers use, so their spelling must stay as it is. The null pair marks the
// end of the table.
const lw::PathCommand kCommands[] = {
    {"Open", &Open},
    {"Save", &Save},
    {"FileType", &FileType},
    {"Path", &Path},
    {"Separate", &Separate},
    {"IcsTextFormat", &IcsTextFormat},
    {"HuygensCompatible", &HuygensCompatible},
    {"Huyg_MicroscopeType", &MicroscopeType},
    {"Huyg_MicroscopeModel", &MicroscopeModel},
    {"Huyg_ExcitationType", &ExcitationType},
    {"Huyg_LensAperture", &LensAperture},
    {"Huyg_LensIndexofRefrection", &LensIndex},
    {"Huyg_MediumIndexofRefrection", &MediumIndex},
    {"Huyg_PinholeRadius", &PinholeRadius},
    {"Huyg_ExcitationWavelength", &ExcitationWavelength},
    {"Huyg_EmisionWavelength", &EmissionWavelength},
    {"Huyg_SkipChannelScaleField", &SkipChannelScale},
    {"Tiff_Format", &TiffFormat},
    {"Tiff_ByteOrder", &TiffByteOrder},
    {"Tiff_Save3DAs", &TiffSave3DAs},
    {"Tiff_ChannelRed", &TiffRed},
    {"Tiff_ChannelGreen", &TiffGreen},
    {"Tiff_ChannelBlue", &TiffBlue},
    {"Tiff_ShowDialog", &TiffShowDialog},
    {"AVI_AxisToAnimate", &AviAxis},
    {"AVI_FrameRate", &AviFrameRate},
    {nullptr, nullptr},
};

// Set when the library loads, unless a table is set.
const struct InstallCommands {
    InstallCommands()
    {
        // Setting a table hands back the one before; if there was one, it is put back at once.
        if (const lw::PathCommand* previous = lw::SetPathCommandTable(kCommands))
            lw::SetPathCommandTable(previous);
    }
} g_installCommands;

} // namespace

CLumwiseDoc* GetActiveImageDocument()
{
    try {
        // Each step yields null when it does not apply: the main window is no MDI frame, no child
        // is active, or the view or document is of another class.
        auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
        CFrameWnd* child = main ? main->MDIGetActive() : nullptr;
        auto* view = child ? dynamic_cast<CLumwiseView*>(child->GetActiveView()) : nullptr;
        return view ? dynamic_cast<CLumwiseDoc*>(view->GetDocument()) : nullptr;
    } catch (...) {
        // Callers thus need to handle null only, not exceptions.
        return nullptr;
    }
}

// The caller owns the result. Null without a document, a naming, a chosen file type or a format.
CSaveOptions* CreatePresetSaveOptions(CLumwiseDoc* doc)
{
    if (!doc)
        doc = GetActiveImageDocument();
    CSaveNaming* naming = lw::SaveNaming();
    if (!doc || !naming || naming->GetSettingFilterIdx() < 0)
        return nullptr;
    CSaveFormat* format = sfList.GetAt(naming->GetSettingFilterIdx());
    return format ? format->CreateOptions(doc) : nullptr;
}

const lw::PathCommand* lw::FileOptionCommands()
{
    return kCommands;
}
