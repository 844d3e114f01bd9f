// Opening, saving and closing an image in the running program: the File menu's roads and the
// macros' Open, what the save writes into the header, the save question and the close locks.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "LumwiseApp.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "LumwiseDoc.h"
#include "SaveFormat.h"
#include "VbaHost.h"
#include "VkPath.h"
#include "res/resource.h"

#include "mfc/CDocument.h"
#include "mfc/CFrameWnd.h"
#include "mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

constexpr UINT kFileClose = 0xE102;

CVkVbaHost* Host()
{
    auto* app = static_cast<CLumwiseApp*>(AfxGetApp());
    return app ? app->VbaHost() : nullptr;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsOpen(const CLumwiseDoc* doc)
{
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos;)
        if (tmpl->GetNextDoc(pos) == doc)
            return true;
    return false;
}

int DocumentCount()
{
    int n = 0;
    CIdsDocTemplate* tmpl = IdsDocGetTemplate();
    for (POSITION pos = tmpl ? tmpl->GetFirstDocPosition() : nullptr; pos; tmpl->GetNextDoc(pos))
        ++n;
    return n;
}

bool Saw(const std::vector<std::string>& boxes, const std::string& part)
{
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const std::string& b) { return b.find(part) != std::string::npos; });
}

// The header holds the line (ended by a line feed, or a carriage return and a line feed).
bool HasLine(const std::string& header, const std::string& line)
{
    for (const char* end : {"\n", "\r\n"})
        if (header.find(line + end) != std::string::npos)
            return true;
    return false;
}

CLumwiseDoc* NewImage(const char* name)
{
    int sizes[6] = {8, 2, 16, 8, 3, 1};
    CLumwiseDoc* doc = IdsDocCreateDocument(name, ptByte, 5, sizes, nullptr, nullptr, 0, 0, 1, nullptr);
    if (doc)
        qz::prog::Activate(doc);
    return doc;
}

} // namespace

// A file whose extension no format knows is no image: a macro's Open says so and opens nothing.
TEST(DocumentFiles, AFileOfAnUnknownExtensionSaysSoAndOpensNothing)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string path = qz::prog::WorkFolder() + "/notes.xyz";
    std::ofstream(path) << "no image\n";
    const int before = DocumentCount();
    qz::prog::AnswerEverything answers;
    lw::vba::Error error;
    Host()->Engine().Execute("DataDocuments.Open \"" + path + "\"", &error);
    qz::prog::Settle();
    EXPECT_TRUE(Saw(answers.boxes, "File " + path + " has an unsupported file extension."))
        << (answers.boxes.empty() ? "no message" : answers.boxes.back());
    EXPECT_EQ(DocumentCount(), before);
}

// The header of a saved image names the program and its version as the software that wrote it.
TEST(DocumentFiles, ASavedHeaderNamesTheSoftwareAndItsVersion)
{
    CLumwiseDoc* doc = NewImage("software");
    ASSERT_NE(doc, nullptr);
    const std::string path = qz::prog::WorkFolder() + "/software.ids";
    doc->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
    const std::string header = ReadFile(qz::prog::WorkFolder() + "/software.ics");
    EXPECT_TRUE(HasLine(header, "history\tsoftware\t" + std::string(LwGetAppTitle()))) << header;
    EXPECT_TRUE(HasLine(header, "history\tversion\t" + std::string(LwGetAppVersion()))) << header;
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
}

// File > Close of a changed image asks; Cancel keeps it open and changed, No closes it unsaved.
// A close lock keeps it open without a question.
TEST(DocumentFiles, FileCloseAsksAboutChangesAndHonoursTheCloseLock)
{
    CLumwiseDoc* doc = NewImage("closing");
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag(TRUE);
    {
        qz::prog::AnswerEverything answers;
        qz::prog::Choose(kFileClose);
        EXPECT_EQ(answers.boxes.size() + answers.windows.size(), 1u);
    }
    ASSERT_TRUE(IsOpen(doc));
    EXPECT_TRUE(doc->IsModified());

    doc->m_nCloseLock = 1;
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(kFileClose);
        EXPECT_TRUE(answers.boxes.empty());
        EXPECT_TRUE(answers.windows.empty());
    }
    ASSERT_TRUE(IsOpen(doc));
    doc->m_nCloseLock = 0;

    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        qz::prog::Choose(kFileClose);
        qz::prog::Settle();
    }
    EXPECT_FALSE(IsOpen(doc));
}

// While the recorder records, opening a file, saving it under a new name and closing it each leave
// their statement, and the recorded macro does the same again.
TEST(DocumentFiles, OpenSaveAsAndCloseAreRecordedAndReplay)
{
    CVkVbaHost* host = Host();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    CLumwiseDoc* made = NewImage("recorded");
    ASSERT_NE(made, nullptr);
    const std::string first = qz::prog::WorkFolder() + "/recorded.ids";
    made->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(made->OnSaveDocument(first.c_str()));
    made->OnCloseDocument();

    const std::string second = qz::prog::WorkFolder() + "/recorded copy.ids";
    lw::vba::Project& project = host->Engine().DefaultProject();
    lw::vba::Module* module = project.FindModule("Recorded");
    const size_t before = module ? module->Macros().size() : 0;
    qz::prog::Choose(ID_VBA_RECORD);
    {
        qz::prog::AnswerEverything answers;
        auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(first.c_str()));
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
        // As a macro's SaveAs asks.
        doc->m_bScriptedSave = 1;
        doc->m_bUnattended = 1;
        doc->m_bSaveMessage = 0;
        EXPECT_TRUE(doc->DoSave(second.c_str(), TRUE));
        doc->m_bScriptedSave = 0;
        doc->m_bUnattended = 0;
        doc->m_bSaveMessage = 1;
        qz::prog::Choose(kFileClose);
        EXPECT_FALSE(IsOpen(doc));
    }
    qz::prog::Choose(ID_VBA_STOP_RECORDING);
    module = project.FindModule("Recorded");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->Macros().size(), before + 1);
    const std::string text = module->Text();
    EXPECT_NE(text.find("DataDocuments.Open \"" + first + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("DataDocuments.ActiveDataDocument.SaveAs \"" + second + "\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("DataDocuments.ActiveDataDocument.Close"), std::string::npos) << text;

    std::filesystem::remove(second);
    std::filesystem::remove(qz::prog::WorkFolder() + "/recorded copy.ics");
    const int open = DocumentCount();
    {
        qz::prog::AnswerEverything answers;
        lw::vba::Error error;
        EXPECT_TRUE(SUCCEEDED(host->Engine().Run(module->Macros().back(), &error))) << error.text;
        qz::prog::Settle();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(second));
    EXPECT_EQ(DocumentCount(), open);
    if (host->ExistingEditor())
        host->ExistingEditor()->Close();
}

// Closing one of two windows of a changed image asks nothing; closing its last window asks.
TEST(DocumentFiles, OnlyTheLastWindowOfAChangedImageAsksOnClosing)
{
    CLumwiseDoc* doc = NewImage("two windows");
    ASSERT_NE(doc, nullptr);
    qz::prog::Choose(ID_WINDOW_NEW);
    std::vector<CFrameWnd*> frames;
    for (POSITION p = doc->GetFirstViewPosition(); p;)
        if (CFrameWnd* frame = doc->GetNextView(p)->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), frame) == frames.end())
                frames.push_back(frame);
    ASSERT_EQ(frames.size(), 2u);
    doc->SetModifiedFlag(TRUE);
    {
        qz::prog::AnswerEverything answers;
        frames[1]->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        qz::prog::Settle();
        EXPECT_TRUE(answers.boxes.empty());
        EXPECT_TRUE(answers.windows.empty());
    }
    ASSERT_TRUE(IsOpen(doc));
    EXPECT_EQ(doc->GetViewCount(), 1);
    {
        qz::prog::AnswerEverything answers;
        frames[0]->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        qz::prog::Settle();
        EXPECT_EQ(answers.boxes.size() + answers.windows.size(), 1u);
    }
    ASSERT_TRUE(IsOpen(doc));
    {
        qz::prog::AnswerEverything answers(qz::prog::AnswerEverything::kNo);
        frames[0]->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        qz::prog::Settle();
    }
    EXPECT_FALSE(IsOpen(doc));
}
