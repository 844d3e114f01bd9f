// The save road in the running program: File > Save of an opened document names the file it
// wrote, the recent files name files that exist, a Save As to a series list writes the channel
// files, and an export through Save As leaves the document its own file.

#include "Program.h"
#include "Typing.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseApp.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "SaveDlg.h"
#include "SaveFormat.h"
#include "SmallWindows.h"
#include "VbaHost.h"

#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CView.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"
#include "win32/appprofile.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

constexpr UINT kFileSave = 0xE103;
constexpr UINT kFileSaveAs = 0xE104;

// File > Save As as the user does it: the file type picked (its position in the list), the name
// typed, Save pressed. True when the dialog came and took the name.
bool SaveAsInTheDialog(int type, const std::string& path)
{
    bool took = false;
    qz::prog::WhenModal("File Save As", [&](HWND window) {
        QWidget* face = lw::WidgetOfWindow(window);
        auto* dialog = face ? face->findChild<QFileDialog*>() : nullptr;
        auto* types = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
        auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
        QPushButton* save = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!save && buttons)
            for (QAbstractButton* b : buttons->buttons())
                if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    save = qobject_cast<QPushButton*>(b);
        if (!types || !name || !save || type >= types->count()) {
            if (dialog)
                dialog->reject();
            return;
        }
        // The type first: picking it renames the proposed file.
        types->setCurrentIndex(type);
        name->setText(QString::fromStdString(path));
        took = true;
        save->click();
    });
    qz::prog::Choose(kFileSaveAs);
    qz::prog::ForgetWhenModal("File Save As");
    return took;
}

std::string Text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A copy of the sample (its header and data) under the name given, writable, opened and made
// active; closed by the test.
CLumwiseDoc* OwnCopyOfTheSample(const std::string& idsPath)
{
    const std::string sample = qz::prog::SamplePath();
    const auto header = [](const std::string& ids) { return ids.substr(0, ids.size() - 4) + ".ics"; };
    std::error_code error;
    for (const auto& [from, to] : {std::pair{sample, idsPath}, std::pair{header(sample), header(idsPath)}}) {
        if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error))
            return nullptr;
        // The copy is the test's to write (the sample is read-only).
        std::filesystem::permissions(to, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, error);
    }
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(idsPath.c_str()));
    return doc && qz::prog::Activate(doc) ? doc : nullptr;
}

std::string SavedName(const std::vector<std::string>& boxes)
{
    const std::string prefix = "Image ", suffix = " saved successfully";
    for (const std::string& b : boxes)
        if (b.rfind(prefix, 0) == 0 && b.size() > prefix.size() + suffix.size() &&
            b.compare(b.size() - suffix.size(), suffix.size(), suffix) == 0)
            return b.substr(prefix.size(), b.size() - prefix.size() - suffix.size());
    return std::string();
}

// File Save of a document whose last save was an export writes its own ICS/IDS file; then the
// document goes without a question.
void SaveWritesItsOwnIcsFile(CLumwiseDoc* doc)
{
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Choose(kFileSave);
    }
    EXPECT_FALSE(doc->IsModified());
    const std::string saved(doc->m_strFilePath);
    EXPECT_EQ(std::filesystem::path(saved).extension(), ".ids") << saved;
    EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
    qz::prog::CloseUnsaved(doc);
}

// A document's two channels saved as separate channel files: the save writes the ".isr" list and
// the channel files, and the message, the document and the recent files name the list, which the
// next save writes again.
TEST(SaveRoad, FileSaveOfAnOpenedDocumentNamesTheFileItWrote)
{
    const std::string folder = qz::prog::WorkFolder() + "/saves/";
    std::filesystem::create_directories(folder);
    CLumwiseDoc* doc = OwnCopyOfTheSample(folder + "channels.ids");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_aSigSize[1], 2);
    auto* ids = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions);
    ASSERT_NE(ids, nullptr);
    ids->m_bSeparateChannels = 1;
    const std::string list = folder + "channels.isr";
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        doc->SetModifiedFlag(TRUE);
        CLwRecentFileList* recent = IdsDocGetTemplate()->GetRecentFileList();
        const std::string before = recent && recent->GetCount() ? std::string((*recent)[0]) : std::string();
        std::string told;
        {
            qz::prog::AnswerEverything answers;
            qz::prog::Choose(kFileSave);
            told = SavedName(answers.boxes);
        }
        EXPECT_FALSE(doc->IsModified());
        // The file the save names (in the "saved" box, when it is shown, and as the document's).
        const std::string saved(doc->m_strFilePath);
        if (!told.empty()) {
            EXPECT_EQ(told, saved);
        }
        EXPECT_EQ(saved, list);
        EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
        CLwRecentFileList* recentNow = IdsDocGetTemplate()->GetRecentFileList();
        ASSERT_NE(recentNow, nullptr);
        ASSERT_GT(recentNow->GetCount(), 0);
        EXPECT_EQ(std::string((*recentNow)[0]), saved);
        // The first save brought one entry, and what was first before is second now.
        if (save == 0 && !before.empty()) {
            ASSERT_GT(recentNow->GetCount(), 1);
            EXPECT_EQ(std::string((*recentNow)[1]), before);
        }
    }
    qz::prog::CloseUnsaved(doc);
}

// The window's caption as the frame shows it.
std::string Caption(CDocument* doc)
{
    POSITION pos = doc->GetFirstViewPosition();
    CView* view = pos ? doc->GetNextView(pos) : nullptr;
    CFrameWnd* frame = view ? view->GetParentFrame() : nullptr;
    CString text;
    if (frame)
        frame->GetWindowText(text);
    return std::string(text);
}

// After a Save As the document is the file it was saved as: the window's caption names it, and
// Ctrl+S writes that file again, without a question, not a file under the next automatic name.
TEST(SaveRoad, CtrlSAfterSaveAsWritesTheFileSavedAs)
{
    const std::string folder = qz::prog::WorkFolder() + "/save-as/";
    const std::string automatic = folder + "automatic/";
    std::filesystem::create_directories(automatic);
    CIdsDocTemplate* naming = IdsDocGetTemplate();
    const CString folderBefore = naming->m_strFolder;
    naming->m_strFolder = automatic.c_str();
    CLumwiseDoc* doc = OwnCopyOfTheSample(folder + "own.ids");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    const std::string median = folder + "median.ids";
    {
        qz::prog::AnswerEverything answers;
        ASSERT_TRUE(SaveAsInTheDialog(0, median));
    }
    qz::prog::Settle();
    ASSERT_TRUE(std::filesystem::is_regular_file(median));
    EXPECT_EQ(std::string(doc->GetPathName()), median);
    EXPECT_EQ(std::string(doc->m_strFilePath), median);
    EXPECT_NE(Caption(doc).find("median"), std::string::npos) << Caption(doc);
    EXPECT_EQ(Caption(doc).find("own"), std::string::npos) << Caption(doc);

    // An old last write shows whether the file is written again.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(median, old);
    doc->SetModifiedFlag(TRUE);
    ASSERT_TRUE(qz::prog::Activate(doc));
    std::vector<std::string> boxes;
    {
        qz::prog::AnswerEverything answers;
        qz::prog::TypeKey(Qt::Key_S, Qt::ControlModifier);
        qz::prog::Settle();
        boxes = answers.boxes;
    }
    EXPECT_FALSE(doc->IsModified());
    EXPECT_GT(std::filesystem::last_write_time(median), old) << "the file saved as is written again";
    EXPECT_EQ(std::string(doc->m_strFilePath), median);
    // No question, at most the message that names the file written.
    for (const std::string& box : boxes)
        EXPECT_EQ(box, "Image " + median + " saved successfully");
    EXPECT_TRUE(std::filesystem::is_empty(automatic)) << "no automatic name";
    naming->m_strFolder = folderBefore;
    qz::prog::CloseUnsaved(doc);
}

// A script's Save As to a TIFF series (D3:= 1) writes one file per plane and their ".tsr" list: the
// list, which opens again, becomes the document's file, not a ".tif" that was never written.
TEST(SaveRoad, AScriptsTiffSeriesMakesItsListTheDocumentsFile)
{
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    ASSERT_NE(app->VbaHost(), nullptr);
    int sizes[5] = {8, 1, 32, 16, 3};
    CLumwiseDoc* doc = IdsDocCreateDocument("series", ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(qz::prog::Activate(doc));
    const std::string folder = qz::prog::WorkFolder() + "/series/";
    std::filesystem::create_directories(folder);
    auto& profile = lw::TheAppProfile();
    const UINT dialog = profile.GetProfileInt("Tiff", "ShowDialog", 1);
    profile.WriteProfileInt("Tiff", "ShowDialog", 0);
    lw::vba::Error error;
    {
        qz::prog::AnswerEverything answers;
        EXPECT_TRUE(SUCCEEDED(app->VbaHost()->Engine().Execute(
            "DataDocuments.ActiveDataDocument.SaveAs \"" + folder +
                "scan.tif\", True, Format:= vkTiff, D3:= 1, Red:= 1, TiffFormat:= vkTiffData1Channel8Bits",
            &error)))
            << error.text;
    }
    profile.WriteProfileInt("Tiff", "ShowDialog", static_cast<int>(dialog));
    for (const char* file : {"scan_0.tif", "scan_1.tif", "scan_2.tif", "scan.tsr"})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + file)) << file;
    EXPECT_FALSE(std::filesystem::exists(folder + "scan.tif"));
    EXPECT_EQ(std::string(doc->m_strFilePath), folder + "scan.tsr");
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
}

// A Save As to a ".isr" name writes the channel files and their list although "Color channels in
// separate files." is off; the headers end their lines as the "Ics Text Format" choice says (CR LF
// for DOS / Windows, the default, LF alone for Unix), and the list opens again.
TEST(SaveRoad, SaveAsToASeriesListWritesTheChannelFilesWithTheChosenLineEnds)
{
    auto& profile = lw::TheAppProfile();
    const UINT binary = profile.GetProfileInt("Ids", "Binary", 0);
    const UINT separate = profile.GetProfileInt("Ids", "SepCol", 0);
    const std::string folder = qz::prog::WorkFolder() + "/lists/";
    std::filesystem::create_directories(folder);
    for (const int unix : {0, 1}) {
        SCOPED_TRACE(unix);
        profile.WriteProfileInt("Ids", "Binary", unix);
        profile.WriteProfileInt("Ids", "SepCol", 0);
        const std::string base = folder + (unix ? "u" : "d");
        CLumwiseDoc* doc = OwnCopyOfTheSample(base + "-own.ids");
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_aSigSize[1], 2);
        {
            qz::prog::AnswerEverything answers;
            ASSERT_TRUE(SaveAsInTheDialog(0, base + ".isr"));
        }
        EXPECT_EQ(std::string(doc->m_strFilePath), base + ".isr");
        EXPECT_FALSE(doc->IsModified());
        const std::string name = std::filesystem::path(base).filename().string();
        EXPECT_EQ(Text(base + ".isr"), name + "_0.ids\n" + name + "_1.ids\n");
        EXPECT_FALSE(std::filesystem::exists(base + ".ids")) << "no single data file";
        for (const std::string& header : {base + ".ics", base + "_0.ics", base + "_1.ics"}) {
            const std::string text = Text(header);
            ASSERT_NE(text.find('\n'), std::string::npos) << header;
            size_t bare = 0, crlf = 0;
            for (size_t i = 0; i < text.size(); ++i)
                if (text[i] == '\n')
                    ++(i > 0 && text[i - 1] == '\r' ? crlf : bare);
            if (unix)
                EXPECT_EQ(text.find('\r'), std::string::npos) << header;
            else
                EXPECT_EQ(bare, 0u) << header << ": " << crlf << " lines end in CR LF";
        }
        qz::prog::CloseUnsaved(doc);

        // Written either way, the list opens again with both channels.
        qz::prog::AnswerEverything answers;
        auto* back = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile((base + ".isr").c_str()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_aSize[1], 2);
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0];
        qz::prog::CloseUnsaved(back);
    }
    profile.WriteProfileInt("Ids", "Binary", static_cast<int>(binary));
    profile.WriteProfileInt("Ids", "SepCol", static_cast<int>(separate));
}

// A Save As to a format that holds less than the document (a worksheet of one plane, a movie of
// the view) writes the file but leaves the document its own: its title, file, format and unsaved
// changes; File > Save then writes the document's own format. The worksheet, which does not open,
// stays out of the recent files.
TEST(SaveRoad, AnExportThroughSaveAsLeavesTheDocumentItsOwnFile)
{
    const std::string folder = qz::prog::WorkFolder() + "/exports/";
    std::filesystem::create_directories(folder);
    const struct {
        int type;
        const char* file;
        bool opens;
    } exports[] = {{4, "plane.xls", false}, {2, "movie.avi", true}};
    for (const auto& e : exports) {
        SCOPED_TRACE(e.file);
        CLumwiseDoc* doc = OwnCopyOfTheSample(folder + "own-" + std::to_string(e.type) + ".ids");
        ASSERT_NE(doc, nullptr);
        doc->SetModifiedFlag(TRUE);
        const std::string title(doc->GetTitle()), path(doc->GetPathName()), file(doc->m_strFilePath);
        const std::string last(doc->GetLastPathName());
        const int format = doc->m_nSaveFormat;
        {
            qz::prog::AnswerEverything answers;
            ASSERT_TRUE(SaveAsInTheDialog(e.type, folder + e.file));
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + e.file)) << "the export is written";
        // Only a file that opens again joins the recent files.
        CLwRecentFileList* recent = IdsDocGetTemplate()->GetRecentFileList();
        ASSERT_NE(recent, nullptr);
        EXPECT_EQ(recent->GetCount() > 0 && std::string((*recent)[0]) == folder + e.file, e.opens);
        EXPECT_EQ(std::string(doc->GetTitle()), title);
        EXPECT_EQ(std::string(doc->GetPathName()), path);
        EXPECT_EQ(std::string(doc->m_strFilePath), file);
        EXPECT_EQ(std::string(doc->GetLastPathName()), last);
        EXPECT_EQ(doc->m_nSaveFormat, format);
        EXPECT_TRUE(doc->IsModified()) << "its changes are saved nowhere yet";

        SaveWritesItsOwnIcsFile(doc);
    }
}

// The Save operation page's export (a movie of the view) writes the file, which joins the recent
// files; the document keeps its title and file (the views' Info page still names the image's own
// file), and File > Save writes its own format, not a movie.
TEST(SaveRoad, AnExportOfTheSaveOperationPageLeavesTheDocumentItsOwnFile)
{
    const std::string folder = qz::prog::WorkFolder() + "/page-exports/";
    std::filesystem::create_directories(folder);
    CLumwiseDoc* doc = OwnCopyOfTheSample(folder + "own.ids");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    const std::string title(doc->GetTitle()), path(doc->GetPathName()), file(doc->m_strFilePath);
    {
        qz::prog::AnswerEverything answers;
        auto* page = new CSaveDlg;
        page->AttachDocument(doc);
        page->SelectFormat(sfList.GetAt(2));
        page->m_strFolder = folder.c_str();
        page->m_strName = "movie";
        page->m_nSheetMode = 0;
        EXPECT_EQ(page->RunSave(), 1);
        qz::prog::Settle();
        page->SwitchOff();
        delete page;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "movie.avi")) << "the export is written";
    EXPECT_EQ(std::string(doc->GetTitle()), title);
    EXPECT_EQ(std::string(doc->GetPathName()), path);
    EXPECT_EQ(std::string(doc->m_strFilePath), file);
    EXPECT_TRUE(doc->IsModified()) << "its changes are saved nowhere yet";
    // The movie opens again: it is the recent files' first.
    CLwRecentFileList* recent = IdsDocGetTemplate()->GetRecentFileList();
    ASSERT_NE(recent, nullptr);
    ASSERT_GT(recent->GetCount(), 0);
    EXPECT_EQ(std::string((*recent)[0]), folder + "movie.avi");
    SaveWritesItsOwnIcsFile(doc);
}

} // namespace
