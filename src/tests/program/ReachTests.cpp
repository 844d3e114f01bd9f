// Tools a person reaches only through one entry of the running program: the Huygens bar, the
// "Configure Save" sheet, the true-colour mode of a spectral document and a terminal's entry under
// Tools. Each is opened the way a person opens it, on a real document.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "FileOptions.h"
#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "MainFrm.h"
#include "SaveNaming.h"
#include "SchemePages.h"
#include "TempDir.h"
#include "Tintset/Tintset.h"
#include "ViewInfoPage.h"
#include "ViewProps.h"
#include "Vt100.h"

#include "com/objbase.h"
#include "mfc/CPropertySheet.h"
#include "mfc/CWinApp.h"
#include "mfc/appservices.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A file that cannot be opened gives an empty string, so a caller may poll a path before anything
// has been written there.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the test's deconvolution program (a script on PATH) was given, one line per start.
std::string HuygensNotes()
{
    // This is the path that main() writes into the script bin/essential. The script appends to it,
    // so a test that expects exactly one line has to remove the file before it presses the button.
    return lw::test::TestRoot() + "/huygens.txt";
}

// Needs both the bar's caption and the command id to match, and copies the first such button. The
// copy shows the state at the time of the call: a button found before a change of document or
// flags does not follow it. When nothing matches, *found keeps its old value.
bool FindButton(const char* bar, UINT id, qz::prog::BarButton* found)
{
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.bar == bar && button.id == id) {
            *found = button;
            return true;
        }
    }
    return false;
}

// While it lives, the first modal window with the caption is looked at (look gets its handle) and
// then cancelled; other windows are left to the caller.
class WhenModal
{
  public:
    // Polls every 20 ms from a timer of the GUI thread, so it also ticks inside a modal loop that
    // has not yet returned to the test. Construct it before the command is chosen. The timer's
    // lambda holds this, so the object must stay where it was made; m_timer is the last member and
    // so is destroyed first, and no tick can find m_look already gone.
    WhenModal(std::string caption, std::function<void(HWND)> look)
        : m_caption(std::move(caption)), m_look(std::move(look))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    // Tells the test that the window came. It is also what limits look to one run: later ticks
    // that still find the window, or another with the same caption, only send the cancel again.
    bool seen = false;

  private:
    void Tick()
    {
        HWND modals[16];
        // The count is capped at 16 before it is used as an index, so it may exceed the array
        // without harm here.
        const int n = lw::ui::ModalWindows(modals, 16);
        for (int i = 0; i < std::min(n, 16); ++i) {
            char text[256] = {};
            ::GetWindowTextA(modals[i], text, sizeof text);
            // The caption has to match completely, not just in part.
            if (m_caption != text)
                continue;
            if (!seen) {
                // Set before look runs, since look may itself run messages.
                seen = true;
                // look runs to its end first. The cancel after it is posted, not sent, so the
                // window's own loop handles it once this tick is over, and look can still read the
                // controls.
                m_look(modals[i]);
            }
            ::PostMessageA(modals[i], WM_COMMAND, IDCANCEL, 0);
        }
    }
    std::string m_caption;
    std::function<void(HWND)> m_look;
    QTimer m_timer;
};

// Covers the unchanged document: no save is needed, and the path the script notes must be the
// document's own.
TEST(Reach, TheHuygensBarHandsTheActiveImageToTheProgramFoundOnThePath)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    ASSERT_NE(doc, nullptr);
    qz::prog::BarButton button;
    ASSERT_TRUE(FindButton("Huygens Bar", 32967, &button))
        << "no Huygens bar although the program is on PATH";
    EXPECT_TRUE(button.enabled);
    // A document with its file and nothing changed goes as that file.
    doc->SetModifiedFlag(FALSE);
    // A line left by an earlier start would end the wait below at once.
    std::filesystem::remove(HuygensNotes());
    qz::prog::Press(button);
    // The script runs as a process of its own, so its note comes some time after the press.
    // Waiting for the newline makes sure the whole line is there, not just the file.
    EXPECT_TRUE(qz::prog::PumpUntil([] { return ReadAll(HuygensNotes()).find('\n') != std::string::npos; }))
        << "the program was not started";
    // Comparing the whole file, not searching in it, also proves that the program was started once
    // and given nothing but the path.
    EXPECT_EQ(ReadAll(HuygensNotes()), doc->GetPathName().operator const char*() + std::string("\n"));
}

// One setting of the prompt bits with the course it must lead to: either a chooser that is
// cancelled, leaving the document changed, or a silent save followed by the start of the program.
struct ChangedCase {
    const char* what;
    int prompt; // the template's prompt bit
    bool asked; // a file chooser is shown (and cancelled here)
};

const ChangedCase kChanged[] = {
    {"prompt always", CSaveNaming::kPromptAlways, true},
    {"prompt the first time", CSaveNaming::kPromptOnce, false},
};

TEST(Reach, TheHuygensBarSavesAChangedImageAsThePromptSettingSaysBeforeHandingItOver)
{
    CSaveNaming* naming = lw::SaveNaming();
    ASSERT_NE(naming, nullptr);
    // Kept so that each pass starts from the same flags and puts them back at its end.
    const int flags = naming->m_nFileFlags;
    for (const ChangedCase& c : kChanged) {
        SCOPED_TRACE(c.what);
        // A copy of the sample, so that the sample itself is never written.
        const std::string path = qz::prog::WorkFolder() + "/changed.ids";
        std::filesystem::copy_file(qz::prog::SamplePath(), path,
                                   std::filesystem::copy_options::overwrite_existing);
        // The image is a pair of files, so the header is copied under the same stem: "zstack.ids"
        // loses its last four characters and becomes "zstack.ics".
        const std::string header =
            qz::prog::SamplePath().substr(0, qz::prog::SamplePath().size() - 4) + ".ics";
        std::filesystem::copy_file(header, qz::prog::WorkFolder() + "/changed.ics",
                                   std::filesystem::copy_options::overwrite_existing);
        auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
        qz::prog::BarButton button;
        ASSERT_TRUE(FindButton("Huygens Bar", 32967, &button));
        // Clears all three prompt bits before setting the one of this case, so that two settings
        // never hold together; the other file flags keep their values.
        naming->m_nFileFlags =
            (flags & ~(CSaveNaming::kPromptNever | CSaveNaming::kPromptOnce | CSaveNaming::kPromptAlways)) |
            c.prompt;
        doc->SetModifiedFlag(TRUE);
        std::filesystem::remove(HuygensNotes());
        {
            // Has to exist before the press, because the chooser may open while the press is still
            // being handled. The inner block ends it before the document is closed.
            qz::prog::AnswerEverything answers;
            qz::prog::Press(button);
            if (c.asked) {
                EXPECT_TRUE(qz::prog::PumpUntil([&] { return !answers.windows.empty(); }))
                    << "no file was asked for";
                if (!answers.windows.empty()) {
                    EXPECT_EQ(answers.windows.front(), "Save File As");
                }
                // The cancelled chooser must not count as a save: the change is still pending.
                EXPECT_TRUE(doc->IsModified());
            } else {
                EXPECT_TRUE(qz::prog::PumpUntil([] {
                    return ReadAll(HuygensNotes()).find('\n') != std::string::npos;
                })) << "the program was not started";
                EXPECT_EQ(answers.windows.size(), 0u);
                // Saved under the next automatic name, as ICS/IDS, and that file handed over.
                EXPECT_FALSE(doc->IsModified());
                // Read only after the start was noted, because the save gives the document a new
                // path.
                const std::string saved(doc->GetPathName());
                EXPECT_EQ(saved.substr(saved.size() - 4), ".ids");
                EXPECT_TRUE(std::filesystem::exists(saved));
                EXPECT_EQ(ReadAll(HuygensNotes()), saved + "\n");
            }
        }
        naming->m_nFileFlags = flags;
        // In the cancelled case the document is still marked as changed; it is dropped here
        // without saving.
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
}

// The look only collects results, and the expectations follow once the command has run. If the
// sheet never comes, the flags stay false and the test fails instead of passing unchecked.
TEST(Reach, ConfigureSaveOpensTheSheetWithTheFileOptionsPage)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Save...", &entry));
    EXPECT_TRUE(entry.enabled);
    bool fileOptions = false;
    bool nameTemplate = false;
    bool typed = false;
    std::string hashed;
    WhenModal sheet("Configure Save", [&](HWND window) {
        // FromHandlePermanent gives only an object already attached to the handle and never makes
        // a temporary wrapper, so null means that this is not the program's own sheet.
        auto* wnd = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        if (!wnd || wnd->GetPageCount() < 1)
            return;
        // The active page is taken, not searched for, so this also checks which page the sheet
        // opens on.
        auto* page = dynamic_cast<CFileOptions*>(wnd->GetActivePage());
        fileOptions = page != nullptr;
        // The page shows the name template of the image documents.
        nameTemplate = page && page->GetSafeHwnd() && ::GetDlgItem(page->m_hWnd, 1243) != nullptr;
        if (!nameTemplate)
            return;
        // The name template is typed into, and "#" appends to what was typed.
        const HWND combo = ::GetDlgItem(page->m_hWnd, 1243);
        // The edit field is a child of the combo box, not of the page, so it is looked up in the
        // combo. A plain drop-down list would have none, which is what typed tells.
        const HWND edit = ::GetDlgItem(combo, 1001);
        typed = edit != nullptr;
        if (edit) {
            ::SetWindowTextA(edit, "");
            // Sent as single characters, so the edit field handles them as typing and not as a
            // text set from outside.
            for (char c : std::string("scan"))
                ::SendMessageA(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
        }
        const HWND hash = ::GetDlgItem(page->m_hWnd, 1219);
        ::SendMessageA(page->m_hWnd, WM_COMMAND, MAKEWPARAM(1219, BN_CLICKED),
                       reinterpret_cast<LPARAM>(hash));
        // Read while the sheet is still open: "scan" as typed and one "#" from the button give
        // "scan#".
        char text[64] = {};
        ::GetWindowTextA(combo, text, sizeof text);
        hashed = text;
    });
    qz::prog::Choose(entry.id);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return sheet.seen; })) << "no \"Configure Save\" sheet";
    EXPECT_TRUE(fileOptions);
    EXPECT_TRUE(nameTemplate);
    EXPECT_TRUE(typed) << "the name template is an editable combo box";
    EXPECT_EQ(hashed, "scan#");
}

// The program's options sheet offers the Layout page too: a description font size typed there and
// taken with OK goes into the profile.
TEST(Reach, ConfigureSaveOffersTheLayoutPageWhoseSizesGoIntoTheProfile)
{
    // Unlike the test before it, this one ends the sheet with OK, sent from within the look, so it
    // is handled before the cancel that the helper posts afterwards.
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Configure|Save...", &entry));
    CWinApp* app = AfxGetApp();
    ASSERT_NE(app, nullptr);
    const int before = static_cast<int>(app->GetProfileInt("View", "FontInfo", 12));
    // The typed size must differ from the stored one, or the check at the end would hold even if
    // nothing were written: 12 leads to 14, and 14 leads to 15.
    const int typed = before == 14 ? 15 : 14;
    std::vector<std::string> titles;
    bool layout = false;
    WhenModal sheet("Configure Save", [&](HWND window) {
        auto* wnd = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window));
        if (!wnd)
            return;
        // All pages are visited and each layout page adds its title, so the comparison with a
        // single "Layout" also fails when the page is there twice.
        for (int i = 0; i < wnd->GetPageCount(); ++i) {
            auto* options = dynamic_cast<CViewOptions*>(wnd->GetPage(i));
            if (!options)
                continue;
            // A property page gets its window only when it is first activated; before that there
            // are no controls to look up or fill.
            wnd->SetActivePage(i);
            qz::prog::Settle();
            layout = options->GetSafeHwnd() && ::GetDlgItem(options->m_hWnd, 1473) &&
                     ::GetDlgItem(options->m_hWnd, 1469) && ::GetDlgItem(options->m_hWnd, 1477) &&
                     ::GetDlgItem(options->m_hWnd, 1359) && ::GetDlgItem(options->m_hWnd, 1361);
            char title[64] = {};
            ::GetWindowTextA(options->m_hWnd, title, sizeof title);
            titles.push_back(title);
            options->m_infoFont.SetValue(typed);
            options->SetModified(TRUE);
            ::SendMessageA(window, WM_COMMAND, IDOK, 0);
        }
    });
    qz::prog::Choose(entry.id);
    EXPECT_TRUE(qz::prog::PumpUntil([&] { return sheet.seen; })) << "no \"Configure Save\" sheet";
    EXPECT_TRUE(layout) << "no Layout page with its controls";
    EXPECT_EQ(titles, std::vector<std::string>{"Layout"});
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("View", "FontInfo", 12)), typed);
    // The profile outlives the sheet, so later tests get the former size back.
    app->WriteProfileInt("View", "FontInfo", before);
}

// A copy of the sample whose channel axis counts nanometres (from 500 nm), its header without
// colour schemes.
std::string WriteSpectralSample()
{
    const std::string from = qz::prog::SamplePath();
    const std::string to = qz::prog::WorkFolder() + "/spectral.ids";
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    // Only the header is rewritten; the image data are copied as they are.
    std::string header = ReadAll(from.substr(0, from.size() - 4) + ".ics");
    std::stringstream in(header);
    std::string out, line;
    while (std::getline(in, line)) {
        // bits, channels, then x, y and z: the channels' value is the fourth field of a line.
        std::stringstream fields(line);
        // Splitting at tabs turns "parameter, scale, 1, 1, 0.1" into five parts, and the channels'
        // value is parts[3]. It becomes 100, and with the origin 500 the two channels lie at 500
        // and 600 nm. Lines with fewer than four parts are left as they were.
        std::string field;
        std::vector<std::string> parts;
        while (std::getline(fields, field, '\t'))
            parts.push_back(field);
        if (parts.size() > 3 && (parts[0] == "parameter" || parts[0] == "document")) {
            if (parts[1] == "units" || parts[1] == "unit")
                parts[3] = "nm";
            else if (parts[0] == "parameter" && parts[1] == "origin")
                parts[3] = "500";
            else if (parts[0] == "parameter" && parts[1] == "scale")
                parts[3] = "100";
            line.clear();
            for (size_t i = 0; i < parts.size(); ++i)
                line += (i ? "\t" : "") + parts[i];
        }
        // Without this the copy would bring the sample's stored colour entries along.
        if (line.find("\tcolor\t") != std::string::npos)
            continue;
        out += line + "\n";
    }
    // The stream is a temporary, so the header is written out and closed at the end of this
    // statement, before a caller can open the returned path.
    std::ofstream(to.substr(0, to.size() - 4) + ".ics") << out;
    return to;
}

TEST(Reach, ASpectralImageOpensWithTheTrueColourModeOnTheViewBar)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string path = WriteSpectralSample();
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(path.c_str()));
    ASSERT_NE(doc, nullptr);
    // Index 1 is the channel axis, after the bits. This shows that the rewritten header was really
    // read, before anything is concluded from the bar.
    ASSERT_EQ(std::string(doc->m_strUnit[1]), "nm");
    ASSERT_TRUE(qz::prog::Activate(doc));
    qz::prog::Settle();
    qz::prog::BarButton button;
    ASSERT_TRUE(FindButton("View Bar", 32943, &button));
    EXPECT_TRUE(button.enabled) << "the true-colour mode is not offered";
    qz::prog::Press(button);
    qz::prog::Settle();
    auto* view = dynamic_cast<CLumwiseView*>(doc->m_pActiveView);
    ASSERT_NE(view, nullptr);
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    LONG count = 0;
    schemes->get_Count(&count);
    EXPECT_EQ(count, 3);
    IColorScheme* active = nullptr;
    // The collection is borrowed from the document and not released here, but the scheme it hands
    // out is a reference of the test's own. QueryInterface adds a second one, and both are
    // released before the document closes.
    ASSERT_TRUE(SUCCEEDED(schemes->get_ActiveColorScheme(view->m_nColorSchemeViewIndex, &active)) && active);
    ITrueColorScheme* trueColor = nullptr;
    EXPECT_TRUE(
        SUCCEEDED(active->QueryInterface(IID_ITrueColorScheme, reinterpret_cast<void**>(&trueColor))) &&
        trueColor);
    if (trueColor)
        trueColor->Release();
    active->Release();
    doc->OnCloseDocument();
}

// Searches depth first and returns the first window with the id, or null. GetDlgItem would see
// direct children only, while the colour page nests its scheme dialogs deeper.
HWND FindDescendant(HWND parent, int id)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == id)
            return child;
        if (HWND found = FindDescendant(child, id))
            return found;
    }
    return nullptr;
}

TEST(Reach, AWeightedFalseColourSchemeAClientAddsIsChosenInTheViewsColourPage)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CLumwiseView*>(doc->m_pActiveView);
    ASSERT_NE(view, nullptr);
    IColorSchemeCollection* schemes = doc->m_pColorSchemes;
    ASSERT_NE(schemes, nullptr);
    // As a client adds it: made by its class, appended to the document's collection.
    IColorScheme* wfc = nullptr;
    ASSERT_TRUE(SUCCEEDED(::CoCreateInstance(CLSID_WfcColorScheme, nullptr, CLSCTX_INPROC_SERVER,
                                             IID_IColorScheme, reinterpret_cast<void**>(&wfc))) &&
                wfc);
    ASSERT_TRUE(SUCCEEDED(schemes->AddItem(wfc)));
    LONG index = -1;
    schemes->ColorSchemeIndex(wfc, &index);
    // index keeps its -1 if the collection does not know the scheme.
    ASSERT_GE(index, 0);
    // The view's colour page, shown.
    CLumwiseView::ShowProperties(TRUE, FALSE);
    CViewProps* sheet = CLumwiseView::m_pSheet;
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(view->m_pColorSchemePage, nullptr);
    sheet->SetActivePage(static_cast<CPropertyPage*>(view->m_pColorSchemePage));
    qz::prog::Settle();
    ASSERT_TRUE(view->m_pColorSchemePage->GetSafeHwnd());
    HWND modes = FindDescendant(view->m_pColorSchemePage->m_hWnd, 13001);
    ASSERT_NE(modes, nullptr) << "no mode list on the colour page";
    // A position in the mode list, not to be confused with index, which is the scheme's place in
    // the document's collection. The list is searched by text for that reason.
    int entry = -1;
    const int count = static_cast<int>(::SendMessageA(modes, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[128] = {};
        ::SendMessageA(modes, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        // Compared letter for letter with the text the list holds, so the spelling here has to
        // stay the same as the scheme's.
        if (std::string(text) == "Weigted False Color Display")
            entry = i;
    }
    ASSERT_GE(entry, 0) << "the mode list does not offer the scheme";
    // Chosen as a person chooses it.
    ::SendMessageA(modes, CB_SETCURSEL, entry, 0);
    ::SendMessageA(::GetParent(modes), WM_COMMAND, MAKEWPARAM(13001, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(modes));
    // CB_SETCURSEL does not notify the parent, so the selection message was sent by hand; without
    // it the list would change and the view would not.
    qz::prog::Settle();
    LONG active = -1;
    schemes->get_ActiveColorSchemeIndex(view->m_nColorSchemeViewIndex, &active);
    EXPECT_EQ(active, index);
    // Its dialog, with the two channel lists, is hosted under the list.
    EXPECT_NE(FindDescendant(view->m_pColorSchemePage->m_hWnd, 13002), nullptr) << "no colour channel list";
    EXPECT_NE(FindDescendant(view->m_pColorSchemePage->m_hWnd, 13003), nullptr)
        << "no intensity channel list";
    // Forces a paint with the new scheme now, so that an exception thrown while drawing is counted
    // by the next check. That count runs from the program's start, so one from an earlier test
    // fails here too.
    view->Invalidate();
    view->UpdateWindow();
    EXPECT_EQ(qz::prog::EscapedExceptionCount(), 0);
    // The sample goes back to its own modes.
    ::SendMessageA(modes, CB_SETCURSEL, 0, 0);
    ::SendMessageA(::GetParent(modes), WM_COMMAND, MAKEWPARAM(13001, CBN_SELENDOK),
                   reinterpret_cast<LPARAM>(modes));
    qz::prog::Settle();
    // Removed only after the view has gone back to the first mode, so it is not the active scheme
    // that is taken out. The test's own reference goes last.
    schemes->RemoveItem(index);
    wfc->Release();
    CLumwiseView::ShowProperties(FALSE, FALSE);
    qz::prog::Settle();
}

TEST(Reach, ATerminalIsShownAndHiddenFromItsEntryUnderTools)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    // As a device plug-in makes its console.
    auto* terminal = new CVt100;
    // Created without WS_VISIBLE, so the terminal starts hidden and its menu entry must start
    // unchecked.
    ASSERT_TRUE(terminal->Create("Sim Console", nullptr, 0, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU));
    terminal->AddText("ready\r\n");
    qz::prog::MenuEntry entry;
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|Sim Console", &entry)) << "no entry under Tools";
    EXPECT_TRUE(entry.enabled);
    EXPECT_FALSE(entry.checked);
    qz::prog::Choose(entry.id);
    EXPECT_TRUE(terminal->IsWindowVisible());
    // Looked up again because a MenuEntry is a copy of the state at the time of the walk. The same
    // command then serves to hide the terminal.
    ASSERT_TRUE(qz::prog::FindMenuEntry("Tools|Sim Console", &entry));
    EXPECT_TRUE(entry.checked);
    qz::prog::Choose(entry.id);
    EXPECT_FALSE(terminal->IsWindowVisible());
    // Deleting the object has to take its entry out of the Tools menu as well; the messages are
    // run before the menu is read for the last time.
    delete terminal;
    qz::prog::Settle();
    EXPECT_FALSE(qz::prog::FindMenuEntry("Tools|Sim Console", &entry)) << "the entry outlived its terminal";
}

} // namespace
