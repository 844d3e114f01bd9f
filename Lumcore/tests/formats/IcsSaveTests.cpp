// Saving ICS files: a document saved over the data file its own store maps, saves that fail on a
// file-size limit (the old files stay, no temporary remains), and the header rewrites of a
// document whose pixels live in its own file reporting their failures.

#include "Ics.h"
#include "IcsTestUtil.h"

#include "mfc/CArchive.h"
#include "mfc/CFile.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

using namespace lw::test;

// Files of a folder whose names hold ".tmp": temporaries a save left behind.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::string(e->d_name).find(".tmp") != std::string::npos)
                found.push_back(e->d_name);
        }
        ::closedir(d);
    }
    return found;
}

// A file-size limit for this process while the object lives (SIGXFSZ is ignored: writes fail).
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered. The hard one stays, because a process without privileges
        // could not raise it again in the destructor.
        rlimit limit = old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old); }
};

// The framework's own save (the document's serialisation) writes the header beside the file: only
// the extension changes, folders and name keep their case.
TEST(IcsSave, TheFrameworksSaveKeepsTheHeadersFolderAndName)
{
    TempDir dir;
    const std::string folder = dir.file("Cells");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    DocPtr doc = Calibrated(ptWord, 2);
    ASSERT_TRUE(doc);
    const std::string path = folder + "/Stack.IDS";
    doc->SetPathName(path.c_str(), FALSE);
    {
        // The block ends before the checks, so the archive and then the file are closed and
        // everything is on disk when the folder is looked at.
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive archive(&file, CArchive::store);
        doc->Serialize(archive);
        archive.Close();
    }
    struct stat info {
    };
    EXPECT_EQ(::stat((folder + "/Stack.ics").c_str(), &info), 0) << "the header beside the data";
    // A path turned to small letters as a whole would have put the header here.
    EXPECT_NE(::stat(dir.file("cells/stack.ics").c_str(), &info), 0);
    DocPtr back = Read(folder + "/Stack.ics");
    ASSERT_TRUE(back);
    EXPECT_EQ(SignificantBytes(back.get()), SignificantBytes(doc.get())) << "the store's samples, in order";
}

TEST(IcsSave, OverTheDataFileItsOwnStoreMaps)
{
    TempDir dir;
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        DocPtr doc = Calibrated(ptWord, 2);
        ASSERT_TRUE(doc);
        const std::string base = dir.file(separate ? "split" : "whole");
        ASSERT_TRUE(Write(doc.get(), base, separate));
        DocPtr mapped = Read(base + ".ics");
        ASSERT_TRUE(mapped);
        // Separate channel files have to be merged into a store of the document's own, which can
        // then be written.
        EXPECT_EQ(mapped->IsReadOnly(), !separate) << "one data file becomes the store itself";
        // Taken as a copy before the save, since the save replaces the very file these pixels come
        // from.
        const std::string before = SignificantBytes(mapped.get());

        CString error;
        std::string header = base + ".ics";
        ASSERT_EQ(mapped->IcsWrite(header.data(), 1, 0, 0, 0), 1);
        // The target is the file whose mapping supplies the pixels. Truncating it in place would
        // take the source away during the copy, so the data must go to a new file that then takes
        // over the name.
        ASSERT_TRUE(lw::IcsWriteData(mapped.get(), (base + ".ids").c_str(), separate, &error))
            << static_cast<LPCTSTR>(error);
        // The old mapping still holds the pixels, and the new files hold them too.
        EXPECT_EQ(SignificantBytes(mapped.get()), before);
        EXPECT_EQ(CheckPattern(mapped.get(), ptWord), "");
        DocPtr back = Read(base + ".ics");
        ASSERT_TRUE(back);
        EXPECT_EQ(SignificantBytes(back.get()), before);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
}

TEST(IcsSave, AFailedSaveLeavesTheOldFilesAndNoTemporaries)
{
    TempDir dir;
    DocPtr doc = MakeDoc(ptWord, {16, 3, 64, 32});
    ASSERT_TRUE(doc);
    Fill(doc.get());
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate);
        const std::string base = dir.file(separate ? "split" : "whole");
        ASSERT_TRUE(Write(doc.get(), base, separate));
        const std::string header = ReadFile(base + ".ics");
        // Of the three channel files the last one is compared, as the writer reaches it after the
        // others.
        const std::string data = ReadFile(separate ? base + "_2.ids" : base + ".ids");
        const std::string list = ReadFile(base + ".isr");

        DocPtr other = MakeDoc(ptWord, {16, 3, 64, 32});
        ASSERT_TRUE(other);
        // A different limit makes this document's header differ from the one on disk, so a header
        // that was replaced can be told from one that was kept.
        other->m_dLimitMax = 77;
        CString error;
        {
            // The header fits, a channel file (4 KiB) and the whole data (12 KiB) do not.
            FileSizeLimit limit(3000);
            std::string path = base + ".ics";
            EXPECT_EQ(other->IcsWrite(path.data(), 1, 0, 0, 0), 1);
            EXPECT_FALSE(lw::IcsWriteData(other.get(), (base + ".ids").c_str(), separate, &error));
            path = base + ".ics";
            // The inner limit remembers 3000 as the old value and is destroyed first, so the
            // limits unwind in the right order. At 100 bytes even the header fails.
            FileSizeLimit tight(100);
            EXPECT_EQ(other->IcsWrite(path.data(), 1, 0, 0, 0), 0);
            // The error code is read straight after the call, before anything else can change it.
            EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        }
        // Position 0: the message has to start with this text and the path.
        EXPECT_EQ(std::string(error).find("Error writing to file " + base), 0u)
            << static_cast<LPCTSTR>(error);
        EXPECT_NE(std::string(error).find("Disk full"), std::string::npos) << static_cast<LPCTSTR>(error);
        // The first write at 3000 bytes replaced the header; the later failure at 100 bytes must
        // leave that one in place.
        EXPECT_NE(ReadFile(base + ".ics"), header) << "the header that fitted was saved";
        EXPECT_EQ(ReadFile(separate ? base + "_2.ids" : base + ".ids"), data);
        EXPECT_EQ(ReadFile(base + ".isr"), list);
        EXPECT_TRUE(Temporaries(dir.path()).empty());
    }
}

TEST(IcsSave, HeaderRewritesOfTheDocumentsOwnFileReportFailures)
{
    TempDir dir;
    const std::string data = dir.file("own.ids");
    // With a path as its source the document keeps its pixels in that file, and the header beside
    // it is written when the document is sized.
    DocPtr doc = MakeDoc(ptByte, {8, 2, 4, 3}, -8, const_cast<char*>(data.c_str()));
    ASSERT_TRUE(doc);
    ASSERT_TRUE(doc->IsMappedFile());
    const std::string header = ReadFile(dir.file("own.ics"));
    // In the profile's text format: DOS lines unless Unix text is set.
    ASSERT_TRUE(header.find("layout\tsizes\t8\t2\t4\t3\r\n") != std::string::npos ||
                header.find("layout\tsizes\t8\t2\t4\t3\n") != std::string::npos)
        << "written by the resize";

    Boxes boxes;
    {
        // The header is longer than 200 bytes, so each rewrite inside this block fails.
        FileSizeLimit limit(200);
        doc->m_strLabel[2] = "width";
        doc->OnLabelsChanged();
        EXPECT_TRUE(boxes.Saw("Error writing to file " + dir.file("own.ics") + ":\nDisk full"))
            << (boxes.texts.empty() ? "no message" : boxes.texts.back());
        boxes.texts.clear();
        int sizes[6] = {8, 2, 4, 3, 1, 1};
        // The shape is the same as before. The resize itself succeeds, and the header that could
        // not be written is reported in a box and not through the return value.
        EXPECT_TRUE(doc->Resize(ptByte, 4, sizes, nullptr, 0, nullptr, 0));
        EXPECT_TRUE(boxes.Saw("Error writing to file " + dir.file("own.ics")));
        EXPECT_FALSE(doc->UpdateIcsFile());
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    }
    EXPECT_EQ(ReadFile(dir.file("own.ics")), header) << "the old header stays";
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    // The limit is gone with the block. The label set while writes failed is still in the document
    // and reaches the file now.
    EXPECT_TRUE(doc->UpdateIcsFile());
    EXPECT_NE(ReadFile(dir.file("own.ics")).find("\twidth\t"), std::string::npos);
}

TEST(IcsSave, TargetsThatAreNoRegularFilesAreRefused)
{
    TempDir dir;
    DocPtr doc = Calibrated(ptByte, 2);
    ASSERT_TRUE(doc);
    const std::string fifo = dir.file("pipe.ids");
    // Opening a FIFO for writing waits for a reader, so a writer that did not look first would
    // hang this test, not just fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CString error;
    EXPECT_FALSE(lw::IcsWriteData(doc.get(), fifo.c_str(), false, &error)) << "never waits for a reader";
    EXPECT_NE(std::string(error).find("Access to " + fifo + " was denied"), std::string::npos)
        << static_cast<LPCTSTR>(error);
    std::string header = dir.file("pipe.ics");
    ASSERT_EQ(::mkfifo(header.c_str(), 0600), 0);
    EXPECT_EQ(doc->IcsWrite(header.data(), 1, 0, 0, 0), 0);
    struct stat st;
    // A save that renames its temporary over the target would have turned the FIFO into a regular
    // file, hence the look at the type afterwards.
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO stays";
    EXPECT_TRUE(Temporaries(dir.path()).empty());
}

TEST(IcsSave, WriteDataWritesTheSignificantPartOfABuffer)
{
    TempDir dir;
    std::vector<uint16_t> pixels(2 * 4 * 3 * 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(i);
    DocPtr doc = MakeDoc(ptWord, {16, 2, 4, 3, 2}, 0, pixels.data());
    ASSERT_TRUE(doc);
    // The buffer holds 4 x 3 pixels a plane, of which 3 x 2 are significant. The steps through it
    // still follow the full size.
    doc->m_aSigSize[2] = 3;
    doc->m_aSigSize[3] = 2;
    std::string expected;
    // Rows are 4 pixels apart and planes 3 rows: z = 1 with the rest at 0 is sample (3 * 4) * 2 =
    // 24. In all 24 of the 48 samples are expected, 48 bytes.
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 2; ++c)
                    expected.append(reinterpret_cast<const char*>(&pixels[((z * 3 + y) * 4 + x) * 2 + c]), 2);
    {
        CFile file(dir.file("part.ids").c_str(), CFile::modeCreate | CFile::modeWrite);
        // The length passed is that of the significant part, not of the buffer.
        doc->WriteData(&file, reinterpret_cast<BYTE*>(pixels.data()), static_cast<int64_t>(expected.size()),
                       doc->m_nDims);
    }
    EXPECT_EQ(ReadFile(dir.file("part.ids")), expected);
}

} // namespace
