/*
 * Runs CFile, CMemFile and CStdioFile against files in a temporary folder and against memory
 * buffers. In the disk tests the folder object is declared before the files, so files still open
 * at the end of a test close before it is destroyed. Throwing calls go mostly through
 * lw::test::CauseOf, which deletes the exception and returns its cause, while Open returns false
 * and fills the CFileException it is given. The file position carries over from one step to the
 * next, so the statements of a test depend on their order.
 */
#include "mfc/CException.h"
#include "mfc/CFile.h"

#include "MfcTestUtil.h"
#include "TempDir.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

CString Path(const lw::test::TempDir& dir, const char* name)
{
    return CString(dir.file(name).c_str());
}

TEST(CFile, WriteSeekReadAndLength)
{
    lw::test::TempDir dir;
    CString path = Path(dir, "plain.bin");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 10u);
    // Four bytes back from the end of a 10-byte file is offset 6, and Seek returns that new
    // position.
    EXPECT_EQ(file.Seek(-4, CFile::end), 6u);
    // Zero-filled so that the four bytes read below end in a terminator and can be compared as a
    // string; Read adds none.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "6789");
    // Reading at the end returns 0 instead of throwing.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u); // the end is no error
    file.SeekToBegin();
    EXPECT_EQ(file.Seek(2, CFile::current), 2u);
    EXPECT_EQ(file.SeekToEnd(), 10u);
    // Cuts the file to its first four bytes, "0123", which the checks further down rely on.
    file.SetLength(4);
    EXPECT_EQ(file.GetLength(), 4u);
    file.Flush();
    EXPECT_STREQ(file.GetFilePath(), path);
    EXPECT_STREQ(file.GetFileName(), "plain.bin");
    EXPECT_STREQ(file.GetFileTitle(), "plain");
    EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { file.Seek(-1, CFile::begin); }),
              CFileException::badSeek);
    // Closed before the content is read back by another route. Close also resets the handle to
    // hFileNull.
    file.Close();
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    EXPECT_EQ(lw::test::ReadFile(dir.file("plain.bin")), "0123");

    // Without modeNoTruncate modeCreate empties the file; with it the text stays.
    {
        // This block has to come before the next one, which empties the same file.
        CFile keep(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        EXPECT_EQ(keep.GetLength(), 4u);
    }
    {
        CFile again(path, CFile::modeCreate | CFile::modeWrite);
        EXPECT_EQ(again.GetLength(), 0u);
    }
}

// One open attempt that must fail; what labels the row in a failure message.
struct OpenFailure {
    const char* what;
    std::string path;
    UINT flags;
    int cause;
};

TEST(CFile, FailuresCarryMfcCauses)
{
    lw::test::TempDir dir;
    lw::test::WriteFile(dir.file("readonly.txt"), "x");
    ::chmod(dir.file("readonly.txt").c_str(), 0444);
    const bool root = ::geteuid() == 0; // root may write anything
    // A missing last name part gives fileNotFound, while a missing folder on the way gives
    // badPath, also when the file was to be created.
    const std::vector<OpenFailure> cases = {
        {"missing file", dir.file("missing.txt"), CFile::modeRead, CFileException::fileNotFound},
        {"missing folder", dir.file("no/such/file.txt"), CFile::modeRead, CFileException::badPath},
        {"missing folder on create", dir.file("no/file.txt"), CFile::modeCreate | CFile::modeWrite,
         CFileException::badPath},
        {"a folder", dir.path(), CFile::modeRead, CFileException::accessDenied},
        {"read-only file", dir.file("readonly.txt"), CFile::modeWrite, CFileException::accessDenied},
        {"empty name", "", CFile::modeRead, CFileException::badPath},
    };
    for (const auto& c : cases) {
        // Permission bits do not stop root, so the read-only row is skipped for it. The folder row
        // expects the same cause but fails for root too, so it stays in.
        if (root && c.cause == CFileException::accessDenied && c.path != dir.path())
            continue;
        CFile file;
        CFileException error;
        // With an exception object passed in, Open fills it and returns false rather than
        // throwing.
        EXPECT_FALSE(file.Open(c.path.c_str(), c.flags, &error)) << c.what;
        EXPECT_EQ(error.m_cause, c.cause) << c.what;
        // The system's error code must be recorded along with the cause; -1 would mean that none
        // was.
        EXPECT_NE(error.m_lOsError, -1) << c.what;
        EXPECT_STREQ(error.m_strFileName, c.path.c_str()) << c.what;
        // The constructor throws the same.
        EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { CFile thrown(c.path.c_str(), c.flags); }), c.cause)
            << c.what;
    }

    // Caught by hand and not through CauseOf, because the message has to be read before the
    // exception is deleted.
    try {
        CFile file(dir.file("missing.txt").c_str(), CFile::modeRead);
        FAIL();
    } catch (CException* e) {
        char message[256];
        UINT help = 0;
        EXPECT_TRUE(e->GetErrorMessage(message, sizeof message, &help));
        EXPECT_EQ(std::string(message), dir.file("missing.txt") + " was not found.");
        char small[8];
        e->GetErrorMessage(small, sizeof small);
        // The message is cut to 7 characters, leaving the eighth byte for the terminator.
        EXPECT_EQ(std::strlen(small), 7u);
        e->Delete();
    }

    CFile readOnly(dir.file("readonly.txt").c_str(), CFile::modeRead);
    // The refusal comes from the mode the file was opened with and not from its permission bits,
    // so root needs no exemption here.
    EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { readOnly.Write("y", 1); }),
              CFileException::accessDenied);
    CFile closed;
    char c;
    EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { closed.Read(&c, 1); }), CFileException::invalidFile);
}

TEST(CFile, SharingModes)
{
    lw::test::TempDir dir;
    CString path = Path(dir, "shared.txt");
    lw::test::WriteFile(dir.file("shared.txt"), "content");
    {
        // Stays open to the end of the block, so the opens below compete with it.
        CFile first(path, CFile::modeRead | CFile::shareExclusive);
        CFileException error;
        CFile second;
        EXPECT_FALSE(second.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        // A refused open with modeCreate does not empty the file.
        EXPECT_FALSE(second.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error));
        EXPECT_EQ(lw::test::ReadFile(dir.file("shared.txt")), "content");
        // An open with shareDenyNone goes through although first still holds the file exclusively.
        // It also shows that second remains usable after refused opens.
        EXPECT_TRUE(second.Open(path, CFile::modeRead | CFile::shareDenyNone));
    }
    {
        CFile reader1(path, CFile::modeRead | CFile::shareDenyWrite);
        // Two readers that both deny writing do not exclude each other, but they do keep out an
        // exclusive writer.
        CFile reader2(path, CFile::modeRead | CFile::shareDenyWrite);
        CFileException error;
        CFile writer;
        EXPECT_FALSE(writer.Open(path, CFile::modeWrite | CFile::shareExclusive, &error));
        EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    }
    CFile alone(path, CFile::modeWrite | CFile::shareExclusive); // free again once the others closed
}

TEST(CFile, RenameAndRemove)
{
    lw::test::TempDir dir;
    lw::test::WriteFile(dir.file("a.txt"), "a");
    lw::test::WriteFile(dir.file("b.txt"), "b");
    // A plain POSIX rename would silently replace the target; here an existing target is refused
    // and both files stay.
    EXPECT_EQ(
        lw::test::CauseOf<CFileException>([&] { CFile::Rename(Path(dir, "a.txt"), Path(dir, "b.txt")); }),
        CFileException::accessDenied); // the target exists
    CFile::Rename(Path(dir, "a.txt"), Path(dir, "c.txt"));
    EXPECT_EQ(lw::test::ReadFile(dir.file("c.txt")), "a");
    CFile::Remove(Path(dir, "c.txt"));
    CFileStatus status;
    // GetStatus reports a missing file by returning false, where Remove and Rename throw.
    EXPECT_FALSE(CFile::GetStatus(Path(dir, "c.txt"), status));
    EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { CFile::Remove(Path(dir, "c.txt")); }),
              CFileException::fileNotFound);
    EXPECT_EQ(
        lw::test::CauseOf<CFileException>([&] { CFile::Rename(Path(dir, "c.txt"), Path(dir, "d.txt")); }),
        CFileException::fileNotFound);

    ASSERT_TRUE(CFile::GetStatus(Path(dir, "b.txt"), status));
    EXPECT_EQ(status.m_size, 1u);
    // The attribute is a set of bits, so the directory flag is tested with a mask.
    EXPECT_EQ(status.m_attribute & CFile::directory, 0);
    EXPECT_STREQ(status.m_szFullName, Path(dir, "b.txt"));
    ASSERT_TRUE(CFile::GetStatus(dir.path().c_str(), status));
    EXPECT_NE(status.m_attribute & CFile::directory, 0);
}

TEST(CMemFile, GrowsAndDetaches)
{
    // Storage grows in steps of 16 bytes, so the 1000 bytes written below force it to grow
    // repeatedly with its content kept.
    CMemFile file(16);
    for (int i = 0; i < 100; ++i)
        file.Write("abcdefghij", 10);
    EXPECT_EQ(file.GetLength(), 1000u);
    file.Seek(-5, CFile::end);
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, 8), 5u);
    EXPECT_STREQ(buffer, "fghij");
    file.Seek(1010, CFile::begin); // past the end: writing fills the gap with zeros
    file.Write("z", 1);
    EXPECT_EQ(file.GetLength(), 1011u);
    // Bytes 1000 to 1009 are the gap and 1010 is the z. Six bytes from 1005 therefore give five
    // zeros and then z at index 5.
    file.Seek(1005, CFile::begin);
    file.Read(buffer, 6);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[5], 'z');
    // The position is 1011 after the read, so going back 2000 would land before the start.
    EXPECT_EQ(lw::test::CauseOf<CFileException>([&] { file.Seek(-2000, CFile::current); }),
              CFileException::badSeek);
    // Shortening below the current position of 1011 also pulls the position back to the new end.
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.GetPosition(), 3u);
    // Detach hands the memory to the caller, who must free it, and leaves the file empty.
    BYTE* p = file.Detach();
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    EXPECT_EQ(file.GetLength(), 0u);
    std::free(p);
}

TEST(CMemFile, AttachedBuffers)
{
    BYTE fixed[4] = {'w', 'x', 'y', 'z'};
    CMemFile file(fixed, sizeof fixed); // the buffer is the file and cannot grow
    EXPECT_EQ(file.GetLength(), 4u);
    char c;
    file.Read(&c, 1);
    EXPECT_EQ(c, 'w');
    // The one-byte read left the position at 1, so X and Y replace fixed[1] and fixed[2].
    file.Write("XY", 2);
    EXPECT_EQ(fixed[1], 'X');
    // Eight bytes from position 3 would need 11, and a buffer attached without a growth step has
    // 4.
    EXPECT_THROW(file.Write("too long", 8), CMemoryException*);
    EXPECT_EQ(file.Detach(), fixed);

    // Allocated with malloc because a growing file may have to reallocate the block it was given.
    auto* grown = static_cast<BYTE*>(std::malloc(2));
    CMemFile growing;
    growing.Attach(grown, 2, 8);
    // With a growth step, the two attached bytes count as capacity and the file starts empty;
    // without one, the whole buffer is content.
    EXPECT_EQ(growing.GetLength(), 0u);
    growing.Write("0123456789", 10);
    BYTE* back = growing.Detach(); // maybe moved: the caller frees what comes back
    EXPECT_EQ(std::memcmp(back, "0123456789", 10), 0);
    std::free(back);
}

TEST(CStdioFile, ReadsCrlfAndLfLines)
{
    lw::test::TempDir dir;
    // Mixes both line endings and adds an empty line and a last line with no ending at all.
    lw::test::WriteFile(dir.file("lines.txt"), "first\r\nsecond\nthird\r\n\r\nlast");
    CStdioFile file(Path(dir, "lines.txt"), CFile::modeRead | CFile::typeText);
    CString line;
    std::vector<std::string> lines;
    // This overload strips the line ending. Its result is false when nothing is left to read, so
    // the empty line does not end the loop.
    while (file.ReadString(line))
        lines.push_back(static_cast<LPCTSTR>(line));
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third", "", "last"}));
    EXPECT_FALSE(file.ReadString(line));

    file.SeekToBegin();
    char buffer[8];
    ASSERT_NE(file.ReadString(buffer, sizeof buffer), nullptr);
    // The buffer overload keeps the newline, and text mode has turned CR LF into a single "\n".
    EXPECT_STREQ(buffer, "first\n");
    ASSERT_NE(file.ReadString(buffer, 4), nullptr); // cut to the room there is
    EXPECT_STREQ(buffer, "sec");
    ASSERT_NE(file.ReadString(buffer, sizeof buffer), nullptr);
    // What did not fit into the shorter buffer is still there for the next call.
    EXPECT_STREQ(buffer, "ond\n");
    file.Close();

    // In binary mode the carriage return is part of the line.
    CStdioFile binary(Path(dir, "lines.txt"), CFile::modeRead | CFile::typeBinary);
    ASSERT_TRUE(binary.ReadString(line));
    EXPECT_STREQ(line, "first\r");
}

TEST(CStdioFile, WritesLfLines)
{
    lw::test::TempDir dir;
    CString path = Path(dir, "out.txt");
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString("one\n");
        file.WriteString("two\n");
        // Two lines of four bytes each, with no carriage returns added.
        EXPECT_EQ(file.GetLength(), 8u); // buffered text counts
        file.Write("3", 1);
    }
    EXPECT_EQ(lw::test::ReadFile(dir.file("out.txt")), "one\ntwo\n3");
    {
        CStdioFile file(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        // The existing 9 bytes were kept, so writing without this seek would overwrite them from
        // the start.
        file.SeekToEnd();
        file.WriteString("\nfour");
    }
    EXPECT_EQ(lw::test::ReadFile(dir.file("out.txt")), "one\ntwo\n3\nfour");
    CStdioFile missing;
    CFileException error;
    EXPECT_FALSE(missing.Open(Path(dir, "missing.txt"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

} // namespace
