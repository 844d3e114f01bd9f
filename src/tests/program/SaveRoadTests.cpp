// The save road in the running program: File > Save of an opened document names the file it
// wrote, and the recent files name files that exist.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "IdsDoc.h"
#include "IdsDocTemplate.h"
#include "IdsOptions.h"
#include "LumwiseDoc.h"
#include "SmallWindows.h"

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
    for (int save = 0; save < 2; ++save) {
        SCOPED_TRACE(save);
        doc->SetModifiedFlag(TRUE);
        std::string saved;
        {
            qz::prog::AnswerEverything answers;
            qz::prog::Choose(kFileSave);
            saved = SavedName(answers.boxes);
        }
        ASSERT_FALSE(saved.empty());
        EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
        EXPECT_EQ(std::filesystem::path(saved).extension(), ".isr") << saved;
        EXPECT_EQ(std::string(doc->m_strFilePath), saved);
        CLwRecentFileList* list = IdsDocGetTemplate()->GetRecentFileList();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->GetCount(), 0);
        EXPECT_EQ(std::string((*list)[0]), saved);
        for (int i = 0; i < list->GetCount(); ++i)
            EXPECT_TRUE(std::filesystem::exists(std::string((*list)[i]))) << (*list)[i];
    }
    if (auto* again = dynamic_cast<CIdsOptions*>(doc->m_pSaveOptions))
        again->m_bSeparateChannels = 0;
    doc->SetModifiedFlag(FALSE);
}

} // namespace
