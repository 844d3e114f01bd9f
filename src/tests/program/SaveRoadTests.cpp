// The save road in the running program: File > Save of an opened document names the file it
// wrote, and the recent files name files that exist.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseApp.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "SmallWindows.h"
#include "VbaHost.h"

#include "win32/appprofile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

constexpr UINT kFileSave = 0xE103;

std::string SavedName(const std::vector<std::string>& boxes)
{
    const std::string prefix = "Image ", suffix = " saved successfully";
    for (const std::string& b : boxes)
        if (b.rfind(prefix, 0) == 0 && b.size() > prefix.size() + suffix.size() &&
            b.compare(b.size() - suffix.size(), suffix.size(), suffix) == 0)
            return b.substr(prefix.size(), b.size() - prefix.size() - suffix.size());
    return std::string();
}

// The sample's two channels saved as separate channel files: the save writes the ".isr" list and
// the channel files, and the message, the document and the recent files name the list.
TEST(SaveRoad, FileSaveOfAnOpenedDocumentNamesTheFileItWrote)
{
    CLumwiseDoc* doc = qz::prog::SampleDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->m_aSigSize[1], 2);
    auto* ids = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions);
    ASSERT_NE(ids, nullptr);
    ids->m_bSeparateChannels = 1;
    // The automatic names go to a folder of their own, so no earlier save is asked about.
    CIdsDocTemplate* naming = IdsDocGetTemplate();
    const CString folderBefore = naming->m_strFolder;
    const std::string folder = qz::prog::WorkFolder() + "/saves/";
    std::filesystem::create_directories(folder);
    naming->m_strFolder = folder.c_str();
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
        if (!told.empty())
            EXPECT_EQ(told, saved);
        EXPECT_EQ(saved.rfind(folder, 0), 0u) << saved;
        EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
        EXPECT_EQ(std::filesystem::path(saved).extension(), ".isr") << saved;
        CLwRecentFileList* list = IdsDocGetTemplate()->GetRecentFileList();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->GetCount(), 0);
        EXPECT_EQ(std::string((*list)[0]), saved);
        // One entry came, the file written; what was first before is second now.
        if (!before.empty()) {
            ASSERT_GT(list->GetCount(), 1);
            EXPECT_EQ(std::string((*list)[1]), before);
        }
    }
    naming->m_strFolder = folderBefore;
    if (auto* again = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions))
        again->m_bSeparateChannels = 0;
    doc->SetModifiedFlag(FALSE);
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

} // namespace
