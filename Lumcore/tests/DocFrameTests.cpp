// The document's pieces that need the window layer: the splash while a data file is released,
// the combo box of documents and the services on the views' frames.

#include "DocTestUtil.h"
#include "TempDir.h"

#include "VkSplash.h"

#include <cstdio>

using lw::test::DocPtr;
using lw::test::MakeDoc;

namespace
{

TEST(LumwiseDocSplash, ReleasingADataFileSaysSoOnTheSplash)
{
    lw::test::TempDir dir;
    ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
    const std::string logPath = dir.file("splash.log");
    FILE* log = std::fopen(logPath.c_str(), "w");
    ASSERT_NE(log, nullptr);
    FILE* before = CSplash::m_pFile;
    CSplash::m_pFile = log;
    CString name;
    {
        DocPtr doc = MakeDoc(ptByte, {8, 1, 8, 8});
        ASSERT_TRUE(doc);
        ASSERT_FALSE(doc->m_strDataFile.IsEmpty());
        name = doc->m_strDataFile.Mid(doc->m_strDataFile.ReverseFind('/') + 1);
    }
    {
        // A document without a store says nothing.
        CLumwiseDoc empty;
        empty.m_bAutoDelete = FALSE;
    }
    CSplash::m_pFile = before;
    std::fclose(log);
    EXPECT_EQ(lw::test::ReadFile(logPath), std::string("Deleting file ") + static_cast<LPCTSTR>(name) + "\n\n");
}

} // namespace
