// The image document: its model, resizing and stores, temporary files, the buffer lock, change
// notification with the hidden window, the accumulation copy and the document services.

#include "DocTestUtil.h"
#include "DocUpperHooks.h"
#include "Ics.h"
#include "TempDir.h"

#include "com/comvariant.h"
#include "win32/file.h"
#include "win32/hooks.h"
#include "win32/kernel.h"
#include "win32/registry.h"
#include "win32/thread.h"
#include "win32/threadpool.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

using lw::test::Boxes;
using lw::test::DocPtr;
using lw::test::MakeDoc;
using lw::test::PumpUntil;

namespace
{

TEST(LumwiseDoc, StartsWithTheDefaultsOfTheModel)
{
    CLumwiseDoc doc;
    // The document lives on the stack, so it must not delete itself when it is closed. Heap
    // documents held by a DocPtr set the flag for the same reason.
    doc.m_bAutoDelete = FALSE;
    EXPECT_EQ(doc.m_nDataType, ptByte);
    EXPECT_EQ(doc.m_nDims, 0);
    EXPECT_STREQ(doc.m_strLabel[3], "y");
    EXPECT_STREQ(doc.m_pszDefaultUnit[4], "frames");
    EXPECT_EQ(doc.m_dLimitMax, 255.0);
    EXPECT_EQ(doc.m_dSampleWidth[2], -1.0);
    EXPECT_EQ(doc.m_nChannelMask, -1);
    EXPECT_TRUE(doc.m_bCompoundFile);
    EXPECT_NE(doc.m_pMetaData, nullptr);
    EXPECT_NE(doc.m_hHiddenWnd, nullptr);
    EXPECT_EQ(doc.m_saveRequest.Red, -1);
    EXPECT_EQ(doc.m_saveRequest.SingleChannel, 1);
    EXPECT_EQ(doc.m_saveRequest.UseCount, 0) << "every field starts defined";
    EXPECT_EQ(doc.m_pColorSchemes, nullptr);
    // The pointer starts at a value that is not null, so the null found afterwards must have been
    // written by the call. No colour schemes is a success, not an error.
    IColorSchemeCollection* schemes = reinterpret_cast<IColorSchemeCollection*>(1);
    EXPECT_EQ(doc.get_ColorSchemes(&schemes), S_OK);
    EXPECT_EQ(schemes, nullptr);
    // File New asks its dialog; cancelled, no document is made.
    lw::test::WhenShown("New DataDocument",
                        [](HWND dialog) { ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    // The answer to the dialog has to be arranged before this call, because it does not return
    // while the dialog is open.
    EXPECT_FALSE(doc.OnNewDocument());
}

TEST(LumwiseDoc, TheAxesAreDescribedInTheMetadata)
{
    // The sizes are bits, channels, columns, lines and then the higher axes. Axis 2 thus has 10
    // columns and axis 1 two channels.
    DocPtr doc = MakeDoc(ptByte, {8, 2, 10, 4});
    ASSERT_TRUE(doc);
    doc->m_dScale[2] = 5.0;
    doc->m_dOrigin[2] = 1.0;
    // The channel axis gets no scale but a text for each position, so its entries in the metadata
    // are names and not numbers.
    doc->m_dScale[1] = 0.0;
    doc->m_aPositionText[1].Add("red");
    doc->m_aPositionText[1].Add("green");
    doc->m_dSampleWidth[3] = 0.5;
    doc->InitializeMetaDataFromDefault();
    IMetaData* meta = nullptr;
    ASSERT_EQ(doc->get_MetaData(&meta), S_OK);
    ASSERT_NE(meta, nullptr);
    // Dimensions count from zero as in the document, samples from one. A value that is missing
    // leaves the variant empty, and the type checks below catch that.
    auto value = [&](LONG id, LONG dim, LONG sample) {
        CComVariant v;
        meta->get_ValueByID(id, dim, sample, &v);
        return v;
    };
    CComVariant size = value(3, 2, 1);
    EXPECT_EQ(size.vt, VT_I4);
    EXPECT_EQ(size.lVal, 10);
    // The scale is the length of the whole axis, so one step is 5 / 10 = 0.5 and sample 3 lies two
    // steps after the origin: 1 + 2 * 0.5 = 2.
    CComVariant third = value(4, 2, 3);
    ASSERT_EQ(third.vt, VT_R8);
    EXPECT_DOUBLE_EQ(third.dblVal, 2.0) << "origin 1 plus two steps of 5 / 10";
    // Sample 2 of the channel axis is the second position text, "green". Only its type is checked
    // here.
    CComVariant name = value(6, 1, 2);
    ASSERT_EQ(name.vt, VT_BSTR);
    CComVariant width = value(5, 3, 1);
    ASSERT_EQ(width.vt, VT_R8);
    EXPECT_EQ(width.dblVal, 0.5);
    EXPECT_EQ(doc->put_MetaData(meta), S_OK) << "the same object again changes nothing";
    EXPECT_EQ(doc->m_pMetaData, meta);
    // get_MetaData gave out a reference of its own, and this gives it back. The document keeps the
    // object.
    meta->Release();
}

TEST(LumwiseDoc, IncrementTitleNumber)
{
    // The digits at the end are counted up, and a text without any gets a 1. A carry makes the
    // number longer when a letter stands before it, z9 to z10, while a text of digits alone keeps
    // its length, 99 to 00.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", "1"},        {"ch", "ch1"}, {"ch1", "ch2"}, {"z9", "z10"},
                 {"a199", "a200"}, {"99", "00"},  {"x09", "x10"}};
    for (const Case& c : cases) {
        CString text = c.in;
        CLumwiseDoc::IncrementTitleNumber(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(LumwiseDoc, ResizeClampsBitsAndKeepsWhatItIsToldToKeep)
{
    // The bit count is brought into the range of the pixel type: 20 bits do not fit a word and
    // become 16, and a doubleword asked for 12 gets 25. Floating types have one fixed width, so 8
    // becomes 32 for a float.
    struct Case {
        int type;
        int bits;
        int expected;
    } cases[] = {
        {ptWord, 20, 16}, {ptDoubleword, 12, 25}, {ptByte, 0, 1}, {ptFloat, 8, 32}, {ptDouble, 12, 64}};
    for (const Case& c : cases) {
        DocPtr doc = MakeDoc(c.type, {c.bits, 1, 4, 4});
        ASSERT_TRUE(doc) << c.type;
        EXPECT_EQ(doc->m_aSize[0], c.expected) << c.type;
    }
    DocPtr doc = MakeDoc(ptWord, {12, 2, 8, 6, 3});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->m_nDims, 5);
    // The increments are in bytes, each the one before times the size of its axis: 2 for a sample,
    // 2 * 2 = 4 for a pixel, 4 * 8 = 32 for a line, 32 * 6 = 192 for a plane. Three planes make
    // 576 bytes in all.
    EXPECT_EQ(doc->m_aIncr[0], 2);
    EXPECT_EQ(doc->m_aIncr[1], 4);
    EXPECT_EQ(doc->m_aIncr[2], 32);
    EXPECT_EQ(doc->m_aIncr[3], 192);
    EXPECT_EQ(doc->m_nSigDataSize, 2 * 2 * 8 * 6 * 3);
    // Twelve bits give 2^12 - 1 = 4095, although the samples are stored in sixteen.
    EXPECT_EQ(doc->m_dLimitMax, 4095.0) << "the display range follows the significant bits";
    EXPECT_EQ(doc->m_aSize[5], 1);
    // A -1 keeps what the document has, for the type, the number of axes and each size. Only the
    // columns change here, from 8 to 10, and the column data follows them.
    int keep[6] = {-1, -1, 10, -1, -1, -1};
    ASSERT_TRUE(doc->Resize(-1, -1, keep, nullptr, 0, nullptr, 0));
    EXPECT_EQ(doc->m_aSize[1], 2);
    EXPECT_EQ(doc->m_aSize[2], 10);
    EXPECT_EQ(doc->m_aSize[4], 3);
    EXPECT_EQ(doc->m_aColumnData.GetSize(), 10);
    // An empty label stands for the default of its axis, "channel 1" is stored as "ch", and "col"
    // is taken as given.
    char label0[] = "", label1[] = "channel 1", label2[] = "col";
    char* labels[] = {label0, label1, label2};
    int three[6] = {8, 3, 4, 1, 1, 1};
    ASSERT_TRUE(doc->Resize(ptByte, 3, three, labels, 0, nullptr, 0));
    EXPECT_STREQ(doc->m_strLabel[0], "intensity");
    EXPECT_STREQ(doc->m_strLabel[1], "ch");
    EXPECT_STREQ(doc->m_strLabel[2], "col");
    EXPECT_STREQ(doc->m_strLabel[3], "y") << "labels beyond the axes in use are the defaults";
}

// The sizes are one per axis of the new geometry: an array of three for three axes, here at the very
// end of a page after which nothing may be read.
TEST(LumwiseDoc, ResizeReadsOnlyTheSizesOfItsAxes)
{
    // The second of the two pages is closed to all access. Reading a fourth size would end the
    // program at once instead of returning some chance value.
    const long page = ::sysconf(_SC_PAGESIZE);
    void* pages = ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    // Three ints before the page border, so sizes[2] is the last readable value and sizes[3] would
    // lie in the closed page.
    int* sizes = reinterpret_cast<int*>(static_cast<char*>(pages) + page) - 3;
    sizes[0] = 8;
    sizes[1] = 2;
    sizes[2] = 5;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->Resize(ptByte, 3, sizes, nullptr, 0, nullptr, 0));
    EXPECT_EQ(doc->m_nDims, 3);
    EXPECT_EQ(doc->m_aSize[1], 2);
    EXPECT_EQ(doc->m_aSize[2], 5);
    // Axes beyond the given number have the size 1, and this has to be set without looking into
    // the caller's array.
    EXPECT_EQ(doc->m_aSize[3], 1);
    ::munmap(pages, 2 * page);
}

// Counts the data events a document fires.
struct EventCounter : _IDataDocumentDataEvents {
    // The counters are atomic because events may arrive on a thread other than the one that reads
    // them.
    std::atomic<int> changing{0}, changed{0}, data{0}, info{0}, destroyed{0};
    std::vector<int64_t> lastFirst, lastSize;
    DWORD lastThread = 0;
    std::mutex lock;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        // The pointer is given out without counting a reference, since the counts of this object
        // are fixed.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID__IDataDocumentDataEvents)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counter lives on the stack of a test and never deletes itself, so both calls return
    // constants. A test has to end the connection before the counter goes out of scope.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DataChanged(LONG n, int64_t* first, int64_t* size) override
    {
        // Both arrays have n entries. They are copied, so a test can look at them after the call
        // has returned.
        std::lock_guard<std::mutex> g(lock);
        lastFirst.assign(first, first + n);
        lastSize.assign(size, size + n);
        lastThread = ::GetCurrentThreadId();
        ++data;
        return S_OK;
    }
    STDMETHODIMP InfoChanged() override { return ++info, S_OK; }
    STDMETHODIMP SizeChanged() override
    {
        lastThread = ::GetCurrentThreadId();
        return ++changed, S_OK;
    }
    STDMETHODIMP Destroyed() override { return ++destroyed, S_OK; }
    STDMETHODIMP SizeChanging() override { return ++changing, S_OK; }
};

TEST(LumwiseDoc, ImpossibleSizesChangeNothingAndFireNothing)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    EventCounter events;
    // The cookie goes in with the value for a direct connection and is used afterwards to end that
    // connection.
    DWORD cookie = lw::kDirectDataEventConnection;
    ASSERT_EQ(doc->m_dataEvents.Advise(&events, &cookie), S_OK);
    // Six channels times 2000000000 to the fourth power times 8 bytes is about 7.7e38, far beyond
    // a 64-bit size. The product has to be refused before it can wrap to something that looks
    // usable.
    int huge[6] = {64, 6, 2000000000, 2000000000, 2000000000, 2000000000};
    EXPECT_FALSE(doc->Resize(ptDouble, 6, huge, nullptr, 0, nullptr, 0));
    // The negative size is -5 because -1 would mean to keep the present one.
    int negative[6] = {8, 1, -5, 4, 1, 1};
    EXPECT_FALSE(doc->Resize(-1, 4, negative, nullptr, 0, nullptr, 0));
    EXPECT_EQ(doc->m_aSize[2], 4);
    EXPECT_EQ(doc->m_nDataType, ptByte);
    // Not even the event before the change may fire, so the sizes have to be checked before
    // listeners are told.
    EXPECT_EQ(events.changing, 0);
    EXPECT_EQ(events.changed, 0);
    // A valid resize afterwards shows that the counter was connected all along, so the zeros above
    // mean something.
    int ok[6] = {8, 1, 5, 4, 1, 1};
    EXPECT_TRUE(doc->Resize(-1, 4, ok, nullptr, 0, nullptr, 0));
    EXPECT_EQ(events.changing, 1);
    EXPECT_EQ(events.changed, 1);
    doc->m_dataEvents.Unadvise(cookie);
}

TEST(LumwiseDoc, EveryPixelTypeIsFilledAndReadThroughEveryKindOfStore)
{
    lw::test::TempDir dir;
    for (int type = ptByte; type <= ptDouble; ++type) {
        // The same pattern is written and read back for each pixel type in three kinds of store,
        // chosen by the last argument of Resize. The samples must not depend on where they are
        // kept.
        for (LONG mode : {0L, -1L, -10L}) {
            DocPtr doc = MakeDoc(type, {-1, 2, 7, 5, 3, 2}, mode);
            ASSERT_TRUE(doc) << type << " " << mode;
            lw::test::Fill(doc.get());
            // CheckPattern returns an empty text when all samples agree, so a failure prints what
            // it found.
            EXPECT_EQ(lw::test::CheckPattern(doc.get(), type), "") << type << " " << mode;
            EXPECT_FALSE(doc->IsReadOnly());
            EXPECT_FALSE(doc->IsMappedFile()) << "temporary data files are not the user's";
        }
    }
    // Caller memory: used as it is and never freed by the document.
    std::vector<uint16_t> memory(2 * 3 * 4, 0);
    {
        // The vector holds 2 * 3 * 4 = 24 words, exactly what this geometry needs, and has to
        // outlive the document that uses it.
        DocPtr doc = MakeDoc(ptWord, {16, 2, 3, 4}, 5, memory.data());
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->m_pExternalData, memory.data());
        EXPECT_EQ(doc->m_nExternalTag, 5);
        lw::test::Fill(doc.get());
    }
    // The document is gone at this point and its memory is still there. Element 1 is channel 1 of
    // the first pixel, because channels vary fastest.
    EXPECT_EQ(memory[1], static_cast<uint16_t>(lw::test::PatternValue(ptWord, 1, 0, 0, 0, 0)));
}

TEST(LumwiseDoc, NamedDataFilesAndTheirModes)
{
    lw::test::TempDir dir;
    Boxes boxes;
    std::string named = dir.file("named.ids");
    {
        // Mode -8 makes a new file under the given name. Such a file belongs to the user, so it is
        // still there when the document is gone.
        DocPtr doc = MakeDoc(ptWord, {16, 1, 8, 8}, -8, named.data());
        ASSERT_TRUE(doc);
        EXPECT_TRUE(doc->IsMappedFile());
        EXPECT_STREQ(doc->GetPathName(), named.c_str());
        EXPECT_EQ(::GetFileAttributesA(lw::IcsHeaderPath(named.c_str())) != INVALID_FILE_ATTRIBUTES, true)
            << "a writable named data file gets its header beside it";
        lw::test::Fill(doc.get());
    }
    EXPECT_NE(::GetFileAttributesA(named.c_str()), INVALID_FILE_ATTRIBUTES) << "a user's data file stays";

    // -8 refuses an existing file and leaves the lock free.
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    ASSERT_TRUE(doc);
    int sizes[6] = {16, 1, 8, 8, 1, 1};
    // The file exists now, so the same mode refuses. The lock taken next shows that the early
    // return has given back what Resize had locked.
    EXPECT_FALSE(doc->Resize(ptWord, 4, sizes, nullptr, 0, named.data(), -8));
    EXPECT_EQ(doc->LockExclusive(0), 0u);
    doc->ReleaseExclusive();
    // -9 opens it.
    ASSERT_TRUE(doc->Resize(ptWord, 4, sizes, nullptr, 0, named.data(), -9));
    EXPECT_EQ(lw::test::CheckPattern(doc.get(), ptWord), "");
    // -2 takes the file the user names: a cancelled question refuses and leaves the lock free, a
    // named file becomes the document's own, with its header beside it.
    static std::string s_chosen;
    s_chosen.clear();
    // Starts from the hooks in use and changes one, so the other steps of the document go on
    // working.
    lw::LumwiseDocHooks hooks = lw::GetLumwiseDocHooks();
    hooks.chooseDataFile = [](CLumwiseDoc*, CString& path) -> BOOL {
        path = s_chosen.c_str();
        return !s_chosen.empty();
    };
    // The call returns the set that was in use. It has to be put back below, since the hooks are
    // shared by the whole process.
    const lw::LumwiseDocHooks saved = lw::SetLumwiseDocHooks(hooks);
    int wider[6] = {16, 1, 12, 8, 1, 1};
    EXPECT_FALSE(doc->Resize(ptWord, 4, wider, nullptr, 0, nullptr, -2));
    // The error code tells a cancelled question from a real failure, and the geometry stays as it
    // was.
    EXPECT_EQ(::GetLastError(), ERROR_CANCELLED);
    EXPECT_EQ(doc->m_aSize[2], 8);
    EXPECT_EQ(doc->LockExclusive(0), 0u);
    doc->ReleaseExclusive();
    s_chosen = dir.file("chosen.ids");
    ASSERT_TRUE(doc->Resize(ptWord, 4, wider, nullptr, 0, nullptr, -2));
    EXPECT_EQ(doc->m_aSize[2], 12);
    EXPECT_STREQ(doc->m_strDataFile, s_chosen.c_str());
    EXPECT_TRUE(doc->IsMappedFile());
    EXPECT_FALSE(doc->IsReadOnly());
    EXPECT_STREQ(doc->GetPathName(), s_chosen.c_str());
    EXPECT_NE(::GetFileAttributesA(lw::IcsHeaderPath(s_chosen.c_str())), INVALID_FILE_ATTRIBUTES);
    // 8 columns * 8 lines * 2 bytes = 128. The document has moved to the chosen file without
    // writing to or cutting the old one.
    EXPECT_EQ(lw::test::ReadFile(named).size(), 8u * 8 * 2) << "the file it held before stays as it was";
    lw::SetLumwiseDocHooks(saved);
    // Mode -7 looks into another document, and this one has no m_pBufferOwner. An unknown mode is
    // refused too, and none of the refusals shows a message box.
    EXPECT_FALSE(doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, -7)) << "no buffer owner";
    EXPECT_FALSE(doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, -99));
    EXPECT_TRUE(boxes.texts.empty());
}

TEST(LumwiseDoc, AReferenceStoreLooksIntoItsOwnerAndSharesItsLock)
{
    DocPtr owner = MakeDoc(ptByte, {8, 1, 10, 10});
    ASSERT_TRUE(owner);
    lw::test::Fill(owner.get());
    DocPtr window(new CLumwiseDoc);
    window->m_bAutoDelete = FALSE;
    // The owner has to be set before the Resize with -7, which takes its samples from there.
    window->m_pBufferOwner = owner.get();
    int first[5] = {0, 2, 3, 0, 0};
    int sizes[6] = {8, 1, 4, 4, 1, 1};
    ASSERT_TRUE(window->Resize(ptByte, 4, sizes, nullptr, 0, first, -7));
    uint8_t v = 0;
    {
        int64_t f[7] = {0, 0, 1, 1, 0, 0, 0};
        int64_t c[7] = {0, 1, 1, 1, 1, 1, 1};
        lw::CDocBlock block(window->m_pDataHolder, f, c, false);
        ASSERT_NE(block.Data(), nullptr);
        // The value is copied out because the block ends with this scope, before the locks are
        // looked at.
        v = *block.Data();
    }
    EXPECT_EQ(v, static_cast<uint8_t>(lw::test::PatternValue(ptByte, 0, 3, 4, 0, 0)));
    EXPECT_EQ(window->GetRootDoc(), owner.get());
    ASSERT_EQ(window->LockBuffer(0), 0u);
    // The lock was asked of the window but is counted on the owner, since both show the same
    // samples.
    EXPECT_EQ(owner->m_lockBuffer.GetLockCount(), 1);
    window->ReleaseBuffer();
    // The window goes before its owner, as it refers to the owner's store. An exclusive lock on
    // the owner is possible only once nothing of the window is left on it.
    window.reset();
    EXPECT_EQ(owner->LockExclusive(0), 0u) << "the window's destruction gave the owner's lock back";
    owner->ReleaseExclusive();
}

TEST(LumwiseDoc, ResizeFromAWorkerRunsOnTheGuiThread)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    lw::test::CProbeView view;
    doc->AddView(&view);
    std::atomic<int> result{-1};
    std::atomic<DWORD> resizedOn{0};
    struct Observer : CCompilation {
        std::atomic<DWORD>* thread;
        // The observer is told on the thread that does the work, so the id stored here shows where
        // the resize ran.
        void OnResizeBuf(void*, CLumwiseDoc*) override { *thread = ::GetCurrentThreadId(); }
    } observer;
    observer.thread = &resizedOn;
    CBufRefItem item(&observer);
    item.Attach(doc.get());
    std::thread worker([&] {
        int sizes[6] = {16, 2, 32, 16, 1, 1};
        result = doc->Resize(ptWord, 4, sizes, nullptr, 0, nullptr, 0);
    });
    // The worker waits in SendMessage while this thread keeps its queue going.
    EXPECT_TRUE(PumpUntil([&] { return result != -1; }));
    // The join comes only after the pumping. Waiting for the worker first would hang: it waits for
    // this thread to answer its message.
    worker.join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(resizedOn.load(), ::GetCurrentThreadId());
    EXPECT_EQ(doc->m_aSize[2], 32);
    EXPECT_EQ(doc->m_nDataType, ptWord);
    // The order matters: a view drops what it has cached before it learns about the new size.
    EXPECT_EQ(view.log, (std::vector<std::string>{"uncache", "bar", "resize"}));
    item.Detach();
    doc->RemoveView(&view);
}

TEST(LumwiseDoc, TemporaryFilesAreOnlyEverThoseOfThisProcess)
{
    lw::test::TempDir dir;
    ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
    EXPECT_STREQ(CLumwiseDoc::g_szTmpDir, dir.path().c_str());
    char folder[MAX_PATH];
    CLumwiseDoc::get_TmpDir(folder);
    EXPECT_STREQ(folder, dir.path().c_str());

    CString a = GetTempPathName(".ids", nullptr);
    CString b = GetTempPathName(".ids", nullptr);
    EXPECT_NE(a, b);
    // The first characters are the folder and then "/~qz", four characters more than the folder's
    // own length.
    EXPECT_EQ(a.Left(static_cast<int>(dir.path().size()) + 4), CString((dir.path() + "/~qz").c_str()));
    // With a name given, the path is that name in the temporary folder, without a prefix or
    // number.
    EXPECT_STREQ(GetTempPathName(".ids", "named"), (dir.path() + "/named.ids").c_str());

    // A user's file that merely looks temporary stays through every clean-up.
    std::string lookalike = dir.file("~qz1234.ids");
    lw::test::WriteFile(lookalike, "user data");
    CString dataFile;
    {
        DocPtr doc = MakeDoc(ptByte, {8, 1, 16, 16});
        ASSERT_TRUE(doc);
        // The path is copied while the document exists, because it is needed after the document
        // has gone.
        dataFile = doc->m_strDataFile;
        EXPECT_EQ(dataFile.Left(static_cast<int>(dir.path().size())), CString(dir.path().c_str()));
        EXPECT_NE(::GetFileAttributesA(dataFile), INVALID_FILE_ATTRIBUTES);
    }
    EXPECT_EQ(::GetFileAttributesA(dataFile), INVALID_FILE_ATTRIBUTES)
        << "the document's temporary file went with it";
    CLumwiseDoc::RemoveTmpFiles();
    EXPECT_EQ(::GetFileAttributesA(a), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(lw::test::ReadFile(lookalike), "user data");

    // An unusable folder changes nothing; the choice is kept in the registry.
    EXPECT_EQ(CLumwiseDoc::put_TmpDir(dir.file("missing").c_str()), S_OK);
    // The call above returned S_OK for a folder that does not exist, so its result does not tell
    // whether the folder was taken. g_szTmpDir does.
    EXPECT_STREQ(CLumwiseDoc::g_szTmpDir, dir.path().c_str());
    EXPECT_FALSE(CheckTmpDirWritable(""));
    // Emptying the folder in memory makes InitTmpDir fetch it from the registry, as at a new start
    // of the program.
    CLumwiseDoc::g_szTmpDir.Empty();
    ASSERT_EQ(CLumwiseDoc::InitTmpDir(), S_OK);
    EXPECT_STREQ(CLumwiseDoc::g_szTmpDir, dir.path().c_str());
    EXPECT_EQ(lw::test::ReadFile(lookalike), "user data");
}

// A killed program leaves its stores behind; the next one removes them by the id in their name.
TEST(LumwiseDoc, TemporaryStoresOfEndedProcessesGoAndNothingElse)
{
    lw::test::TempDir dir;
    // A child that ends at once gives an id that was real and belongs to no running process. The
    // wait below is needed, since an ended child keeps its id until its parent has collected it.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    int status = 0;
    waitpid(ended, &status, 0);
    const std::string dead = std::to_string(ended), own = std::to_string(getpid());
    // A store is known by "~qz", the process id, an underscore and a hexadecimal number. What
    // follows the first dot does not matter, so ".tif.keep" goes too.
    const std::vector<std::string> left = {"~qz" + dead + "_1a2b.ids", "~qz" + dead + "_ff.tif",
                                           "~qz" + dead + "_3.tif.keep"};
    // Each name misses one condition: the process still runs (this one, and id 1), the underscore
    // and number are missing, "xyz" is not hexadecimal, or the "~" is not there.
    const std::vector<std::string> kept = {
        "~qz" + own + "_1.ids", "~qz1_1.ids",           "~qz1234.ids",     "~qz" + dead + "_xyz.ids",
        "~qz" + dead + ".ids",  "qz" + dead + "_1.ids", "~qzTiffTmp1a.ics"};
    for (const auto& name : left)
        lw::test::WriteFile(dir.file(name), "left");
    for (const auto& name : kept)
        lw::test::WriteFile(dir.file(name), "kept");
    // A folder with a fitting name is not counted: the result is 3, the number of files in the
    // first list.
    ASSERT_EQ(::CreateDirectoryA(dir.file("~qz" + dead + "_2.ids").c_str(), nullptr), TRUE);
    EXPECT_EQ(RemoveLeftTemporaryStores(dir.path().c_str()), 3);
    for (const auto& name : left)
        EXPECT_EQ(::GetFileAttributesA(dir.file(name).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    for (const auto& name : kept)
        EXPECT_EQ(lw::test::ReadFile(dir.file(name)), "kept") << name;

    // This process's own stores carry its id, so another run can tell them.
    ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
    const CString made = GetTempPathName(".ids", nullptr);
    // The length is the folder, four characters for "/~qz", the digits of the id and one for the
    // underscore, hence the 5.
    EXPECT_EQ(made.Left(static_cast<int>(dir.path().size() + own.size()) + 5),
              CString((dir.path() + "/~qz" + own + "_").c_str()));
    EXPECT_EQ(RemoveLeftTemporaryStores(dir.path().c_str()), 0);
    CLumwiseDoc::RemoveTmpFiles();
}

TEST(LumwiseDoc, ChoosingATemporaryFolderCanBeCancelled)
{
    lw::test::TempDir dir;
    // The counter is static so that the hook, a lambda without captures, can reach it. It is set
    // to zero again for a repeated run.
    static int asked = 0;
    asked = 0;
    lw::LumwiseDocHooks hooks;
    hooks.chooseFolder = [](const char*, CString& folder) -> BOOL {
        ++asked;
        folder = "/no/such/folder";
        // The first two answers accept an unusable folder and the third cancels, so a loop that
        // asks until it gets a usable answer ends after three questions.
        return asked < 3;
    };
    lw::LumwiseDocHooks saved = lw::SetLumwiseDocHooks(hooks);
    // This has to come before the registry is changed below, because it stores its folder there as
    // well.
    ASSERT_EQ(CLumwiseDoc::put_TmpDir(dir.path().c_str()), S_OK);
    // Nothing usable: no registry entry, no TMPDIR, no TEMP.
    std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", "/no/such/tmp", 1);
    // The registry entry is replaced by a folder that does not exist. The length of 9 is the eight
    // characters of the path and the closing zero.
    HKEY key;
    ::RegCreateKeyA(HKEY_CURRENT_USER, g_RegKeyPath + "\\TmpDir", &key);
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("/no/such"), 9);
    ::RegCloseKey(key);
    EXPECT_EQ(CLumwiseDoc::InitTmpDir(), S_OK);
    EXPECT_EQ(asked, 3) << "asked again after an unusable answer, until cancelled";
    EXPECT_STREQ(CLumwiseDoc::g_szTmpDir, dir.path().c_str()) << "the folder in use stays";

    // Without a chooser the missing hook is reported, and the folder in use stays too.
    lw::SetLumwiseDocHooks(lw::LumwiseDocHooks{});
    // The count runs on for the whole process, so the test compares it with the value before and
    // not with 1.
    const unsigned reports = lw::MissingHookReports("LumwiseDocHooks::chooseFolder");
    EXPECT_EQ(CLumwiseDoc::InitTmpDir(), S_OK);
    EXPECT_EQ(lw::MissingHookReports("LumwiseDocHooks::chooseFolder"), reports + 1);
    EXPECT_STREQ(CLumwiseDoc::g_szTmpDir, dir.path().c_str());
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Later tests in the same process use the same hooks, so the earlier set goes back in.
    lw::SetLumwiseDocHooks(saved);
}

// A save writes the view lines the save formats give, a read hands them back; without the save
// formats that step is left out and the missing hook reported by name. The document's own lines
// need no neighbour.
TEST(LumwiseDoc, MissingNeighboursAreReportedAndTheirLinesLeftOut)
{
    auto reports = [](const char* member) {
        return lw::MissingHookReports((std::string("LumwiseDocHooks::") + member).c_str());
    };
    lw::test::TempDir dir;
    DocPtr doc = MakeDoc(ptByte, {2, 1, 2, 1});
    lw::LumwiseDocHooks hooks;
    // The line appended here is what a view would add to the header. The word "zoom" is looked for
    // below to follow it through saving and reading.
    hooks.getViews = [](CLumwiseDoc*, CString& text, const char*, int) { text += "view\tview\tzoom\t2\n"; };
    const lw::LumwiseDocHooks saved = lw::SetLumwiseDocHooks(hooks);
    // The writer cuts the path it is given at its last dot.
    const std::string base = dir.file("hooks");
    // The writer changes the buffer it gets, so each write has its own string and the shared base
    // stays whole for the other paths.
    std::string header = base + ".ics";
    ASSERT_TRUE(doc->IcsWrite(header.data(), 1, 0, 0, 0));
    // Header and samples are written by two calls, and the read below finds both under the same
    // base name.
    ASSERT_TRUE(lw::IcsWriteData(doc.get(), (base + ".ids").c_str(), false));

    lw::SetLumwiseDocHooks(lw::LumwiseDocHooks{});
    const unsigned setViews = reports("setViews");
    DocPtr back(new CLumwiseDoc);
    back->m_bAutoDelete = FALSE;
    // Reading succeeds although nobody takes the view lines. A missing hook costs that step and
    // not the whole file.
    EXPECT_TRUE(back->IcsRead((base + ".ics").c_str(), 1));
    EXPECT_EQ(reports("setViews"), setViews + 1);

    const unsigned getViews = reports("getViews");
    std::string again = dir.file("again.ics");
    EXPECT_TRUE(back->IcsWrite(again.data(), 1, 0, 0, 0));
    EXPECT_EQ(reports("getViews"), getViews + 1);
    // The first file has the view line and the second has not, because the document read and wrote
    // again without the hooks. Its own last_used_format line is there all the same.
    EXPECT_NE(lw::test::ReadFile(base + ".ics").find("zoom"), std::string::npos);
    EXPECT_EQ(lw::test::ReadFile(dir.file("again.ics")).find("zoom"), std::string::npos);
    EXPECT_NE(lw::test::ReadFile(dir.file("again.ics")).find("document\tlast_used_format\t"),
              std::string::npos);
    lw::SetLumwiseDocHooks(saved);
}

// The upper folders fill the document's upper hooks when the library loads; without one the
// document reports it by name and leaves that step out.
TEST(LumwiseDoc, TheUpperFoldersFillItsHooksAndAMissingOneIsReported)
{
    // rfind with position 0 looks only at the start of the name, so the test fails when a name in
    // the list begins with this prefix.
    for (const std::string& missing : lw::MissingHooks())
        EXPECT_NE(missing.rfind("DocUpperHooks::", 0), 0u) << missing;

    DocPtr doc = MakeDoc(ptByte, {2, 1, 2, 1});
    // The hooks in use are copied and one is cleared, so a report can only come from the step that
    // is missing.
    lw::DocUpperHooks hooks = lw::GetDocUpperHooks();
    hooks.getColorLines = nullptr;
    const lw::DocUpperHooks saved = lw::SetDocUpperHooks(hooks);
    lw::LumwiseDocHooks views;
    views.getViews = [](CLumwiseDoc*, CString& text, const char*, int) { text += "view\tview\tzoom\t2\n"; };
    const lw::LumwiseDocHooks savedViews = lw::SetLumwiseDocHooks(views);
    const unsigned reports = lw::MissingHookReports("DocUpperHooks::getColorLines");
    CString text;
    doc->GetViewLines(text, "view\tview", 0);
    EXPECT_EQ(lw::MissingHookReports("DocUpperHooks::getColorLines"), reports + 1);
    // The text holds the line from the views and nothing else: the colour lines are left out, and
    // what comes after them still runs.
    EXPECT_EQ(text, "view\tview\tzoom\t2\n") << "the views' own lines still come";
    lw::SetLumwiseDocHooks(savedViews);
    lw::SetDocUpperHooks(saved);
}

TEST(LumwiseDocLock, LockBuffersReducesToDistinctRoots)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr b = MakeDoc(ptByte, {8, 1, 2, 2});
    // This document has no samples of its own and points to the first one, so its root is the
    // first one.
    DocPtr c(new CLumwiseDoc);
    c->m_bAutoDelete = FALSE;
    c->m_pBufferOwner = a.get();
    // The third order names the same root twice under different documents. It has to be reduced
    // just like a document that is listed twice.
    for (auto order : {std::vector<CLumwiseDoc*>{a.get(), a.get(), b.get()},
                       std::vector<CLumwiseDoc*>{a.get(), b.get(), a.get()},
                       std::vector<CLumwiseDoc*>{c.get(), b.get(), a.get()}}) {
        int count = static_cast<int>(order.size());
        // The call rewrites the array and the count in place: three entries become the two
        // distinct roots. A count of 1 on each shows that no root was locked twice.
        CLumwiseDoc::LockBuffers(order.data(), count);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 1);
        EXPECT_EQ(b->m_lockBuffer.GetLockCount(), 1);
        EXPECT_EQ(c->m_lockBuffer.GetLockCount(), 0);
        EXPECT_FALSE(CLumwiseDoc::IsClaimBuffers(order.data(), count));
        // The release gets the reduced array and count. Passing the three old entries would give
        // back more than was taken.
        CLumwiseDoc::ReleaseBuffers(order.data(), count);
        EXPECT_EQ(a->m_lockBuffer.GetLockCount(), 0);
    }
    // A chain: the lock is the root's, the claim test reads the document's own.
    ASSERT_EQ(a->LockExclusive(0), 0u);
    EXPECT_TRUE(a->IsClaimBuffer());
    EXPECT_FALSE(c->IsClaimBuffer());
    CLumwiseDoc* docs[] = {c.get()};
    int one = 1;
    // The form for several documents goes to the root and finds the exclusive lock, while the form
    // for one, just above, did not see it.
    EXPECT_TRUE(CLumwiseDoc::IsClaimBuffers(docs, one));
    std::atomic<DWORD> answer{0};
    // The request has to come from another thread, since this one holds the lock. It waits 10 ms
    // and gives up.
    std::thread other([&] { answer = c->LockBuffer(10); });
    other.join();
    EXPECT_EQ(answer.load(), 258u) << "time-out while another thread holds the root";
    a->ReleaseExclusive();
    // The link was set by hand and not through a reference store, so it is also taken off by hand.
    c->m_pBufferOwner = nullptr;
}

TEST(LumwiseDocLock, TwoWorkersLockingInOppositeOrderAgainstAWriterNeverDeadlock)
{
    DocPtr a = MakeDoc(ptByte, {8, 1, 2, 2});
    DocPtr b = MakeDoc(ptByte, {8, 1, 2, 2});
    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    auto worker = [&](CLumwiseDoc* first, CLumwiseDoc* second) {
        for (int i = 0; i < 300; ++i) {
            // The array is built anew in each round because LockBuffers may change it. The two
            // workers name the documents in opposite order, which would block them if the locks
            // were taken as listed.
            CLumwiseDoc* docs[2] = {first, second};
            int count = 2;
            CLumwiseDoc::LockBuffers(docs, count);
            CLumwiseDoc::ReleaseBuffers(docs, count);
            ++rounds;
        }
    };
    std::thread writer([&] {
        while (!stop) {
            // The time-out keeps the writer from waiting for ever and lets it see the stop flag.
            // It releases only what it really got.
            if (a->LockExclusive(1000) == 0)
                a->ReleaseExclusive();
            if (b->LockExclusive(1000) == 0)
                b->ReleaseExclusive();
        }
    });
    std::thread t1(worker, a.get(), b.get());
    std::thread t2(worker, b.get(), a.get());
    // Both workers finish before the writer is told to stop, so it competes with them through all
    // the rounds.
    t1.join();
    t2.join();
    stop = true;
    writer.join();
    // Two workers with 300 rounds each. A deadlock would show as a test that never ends, not as a
    // smaller number.
    EXPECT_EQ(rounds, 600);
}

TEST(LumwiseDocNotify, InvalidationsReachObserversAtOnceAndViewsOnTheGuiThread)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 3, 2});
    ASSERT_TRUE(doc);
    lw::test::CProbeView view;
    doc->AddView(&view);
    struct Observer : CCompilation {
        std::vector<CIndexRange> ranges;
        std::mutex lock;
        // Called on the thread that writes, while the test reads on another, so the list is
        // guarded by a mutex.
        void OnInvalidateView(void*, CLumwiseDoc*, CIndexRange& r) override
        {
            std::lock_guard<std::mutex> g(lock);
            ranges.push_back(r);
        }
    } observer;
    CBufRefItem item(&observer);
    item.Attach(doc.get());
    // The flag is cleared here so that the check further down shows the invalidation setting it.
    doc->SetModifiedFlag(FALSE);

    std::thread worker([&] {
        // With 1 as the second argument the document takes over the range and frees it later, so
        // it is made with new and not deleted here.
        auto* range = new CIndexRange;
        range->m_end[2] = 4;
        range->m_begin[3] = 1;
        range->m_end[3] = 2;
        doc->OnInvalidate(range, 1);
    });
    worker.join();
    {
        std::lock_guard<std::mutex> g(observer.lock);
        EXPECT_EQ(observer.ranges.size(), 1u) << "observers hear it on the writer's thread";
    }
    // Nothing has been pumped so far. A view that had been called already would have run on the
    // worker.
    EXPECT_TRUE(view.ranges.empty()) << "the view waits for the GUI thread";
    EXPECT_TRUE(PumpUntil([&] { return !view.ranges.empty(); }));
    EXPECT_EQ(view.lastThread, ::GetCurrentThreadId());
    EXPECT_EQ(view.ranges[0].m_end[3], 2);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_aFillPos[2], 0) << "a full line wraps the fill position";
    EXPECT_EQ(doc->m_aFillPos[3], 1);

    // DataChanged with nothing to tell still forgets the cached range.
    doc->GetMax();
    // GetMax has worked out the range and keeps it, so the next checks can show that it is
    // dropped.
    EXPECT_TRUE(doc->m_bMaxMinValid);
    EXPECT_FALSE(doc->DataChanged(5, 5));
    EXPECT_FALSE(doc->m_bMaxMinValid);
    // Messages are worked off first, so a notice sent by mistake would have arrived before the
    // count is checked.
    lw::test::PumpUntil(lw::test::Settled());
    EXPECT_EQ(view.ranges.size(), 1u);
    // The last line of a frame reaches the next plane's end.
    doc->m_nPlane = 1;
    doc->DataChanged(1, 3);
    EXPECT_TRUE(PumpUntil([&] { return view.ranges.size() == 2; }));
    EXPECT_EQ(view.ranges[1].m_begin[4], 1);
    EXPECT_EQ(view.ranges[1].m_end[4], 2);
    // The observer and the view live on this stack frame and are taken off before they go.
    item.Detach();
    doc->RemoveView(&view);
}

TEST(LumwiseDocNotify, ASynchronousInvalidationFromAWorkerReachesTheViewsOnTheGuiThread)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 3, 2});
    ASSERT_TRUE(doc);
    lw::test::CProbeView view;
    doc->AddView(&view);
    std::thread worker([&] {
        CIndexRange range; // the caller's own, as the filter worker passes it
        range.m_end[2] = 4;
        range.m_begin[3] = 0;
        range.m_end[3] = 3;
        // With 0 the range stays the caller's and is gone when the worker ends. What the view gets
        // later must be a copy of it.
        doc->OnInvalidate(&range, 0);
    });
    worker.join();
    EXPECT_TRUE(PumpUntil([&] { return !view.ranges.empty(); }));
    EXPECT_EQ(view.lastThread, ::GetCurrentThreadId()) << "no view code on the worker";
    EXPECT_EQ(view.ranges[0].m_end[3], 3);
    // On the GUI thread the call stays synchronous.
    CIndexRange here;
    here.m_end[2] = 4;
    here.m_end[3] = 1;
    doc->OnInvalidate(&here, 0);
    // The second range is there without any pumping, so the call reached the view before it
    // returned.
    EXPECT_EQ(view.ranges.size(), 2u);
    doc->RemoveView(&view);
}

TEST(LumwiseDocNotify, TheFillPositionWrapsPlanesAndVolumes)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 2, 2, 3});
    ASSERT_TRUE(doc);
    CIndexRange line;
    // The same range is sent four times. The fill position thus moves with what arrives and not
    // with the line number in the range.
    line.m_end[2] = 4;
    for (int i = 0; i < 4; ++i)
        doc->OnInvalidate(line);
    EXPECT_EQ(doc->m_aFillPos[3], 0);
    EXPECT_EQ(doc->m_aFillPos[4], 0) << "the last plane's end wraps axis 4";
    // Two lines fill a plane and two planes a volume, so four lines bring axes 3 and 4 back to 0
    // and move axis 5 to 1.
    EXPECT_EQ(doc->m_aFillPos[5], 1);
}

TEST(LumwiseDocNotify, AnAsynchronousRangeOfADestroyedDocumentIsFreed)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    auto* range = new CIndexRange;
    // No message is pumped between this call and the end of the document, so the range is still
    // waiting when its receiver goes.
    doc->OnInvalidate(range, 1);
    doc.reset(); // the sanitizer build sees a leak if the range stays
}

TEST(LumwiseDocNotify, TheAccumulationCopyTakesTheMaskedChannelsOfEveryPixelType)
{
    // Mask -1 copies whole lines; any other mask the channels it names.
    for (int mask : {0b101, -1})
        for (int type = ptByte; type <= ptDouble; ++type) {
            // The source has one plane and the target two, so the test can see that only the plane
            // in turn is written.
            DocPtr source = MakeDoc(type, {-1, 3, 5, 4});
            DocPtr target = MakeDoc(type, {-1, 3, 5, 4, 2});
            ASSERT_TRUE(source && target);
            lw::test::Fill(source.get());
            source->m_pAccumDoc = target.get();
            source->m_nChannelMask = mask;
            CIndexRange range;
            // The range covers all 5 columns and 4 lines, which is a complete frame. That is what
            // moves the target to its next plane.
            range.m_end[2] = 5;
            range.m_begin[3] = 0;
            range.m_end[3] = 4;
            source->OnInvalidate(range);
            EXPECT_EQ(target->m_nChannelMask, mask);
            EXPECT_EQ(target->m_nPlane, 1) << "a complete frame moves the target on";
            lw::test::ForEachSample(target.get(), false, [&](BYTE* p, int c, int x, int y, int z, int) {
                lw::DispatchPixelType<lw::PixelTypes::All>(type, [&]<class T>() {
                    T v;
                    std::memcpy(&v, p, sizeof v);
                    // With the mask 0b101 channels 0 and 2 hold the pattern and channel 1 stays 0.
                    // In -1 every bit is set, so all channels are copied. Plane 1 is still empty
                    // in both cases.
                    T expected = z == 0 && (mask & (1 << c))
                                     ? static_cast<T>(lw::test::PatternValue(type, c, x, y, 0, 0))
                                     : T(0);
                    EXPECT_EQ(v, expected)
                        << mask << " " << type << " c" << c << " x" << x << " y" << y << " z" << z;
                });
            });
            // The target is declared last and so destroyed first. The source must not point to it
            // by then.
            source->m_pAccumDoc = nullptr;
            // Works off the notices of this pair before the next pair of documents is made.
            lw::test::PumpUntil(lw::test::Settled());
        }
}

TEST(LumwiseDocNotify, AFluorescenceDocumentShowsOnlyLinesBothHaveDelivered)
{
    DocPtr fl = MakeDoc(ptByte, {8, 1, 4, 20});
    DocPtr td = MakeDoc(ptByte, {8, 1, 4, 20});
    ASSERT_TRUE(fl && td);
    fl->AddRelatedTDDoc(td.get());
    fl->AddRelatedTDDoc(td.get());
    // The link is made on both sides at once, and adding the same document twice gives one entry.
    EXPECT_EQ(td->m_aRelatedFlDocs.GetSize(), 1);
    EXPECT_TRUE(fl->HasRelatedTDDoc());
    EXPECT_TRUE(td->HasRelatedFLDoc());
    CIndexRange partner;
    partner.m_begin[3] = 0;
    partner.m_end[3] = 10;
    EXPECT_FALSE(fl->SyncFluoTDProgress(&partner, 1)) << "nothing of its own yet";
    CIndexRange own;
    own.m_begin[3] = 0;
    own.m_end[3] = 6;
    EXPECT_TRUE(fl->SyncFluoTDProgress(&own, 0));
    EXPECT_EQ(own.m_begin[3], 0);
    EXPECT_EQ(own.m_end[3], 6);
    fl->RemoveRelatedTDDoc(td.get());
    // Removing the link on one side has to clear the other, or that document would keep a pointer
    // to one it no longer works with.
    EXPECT_FALSE(td->HasRelatedFLDoc());
}

// Each channel's range comes from its own samples, over every plane, for every element type.
TEST(LumwiseDocServices, DataRangePerChannel)
{
    for (int type : {ptByte, ptShort, ptLong, ptFloat, ptDouble}) {
        DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 3, 5, 4, 3, 2});
        ASSERT_TRUE(doc) << type;
        lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int z, int t) {
            lw::DispatchPixelType<lw::PixelTypes::All>(type, [&]<class T>() {
                // Above 100 + 10c where x + y is odd, below it elsewhere; the extremes lie in the last plane.
                const int spread = x + y + z + t;
                // In channel 0 the largest sample is at x 4, y 3, z 2, t 1: the sum of x and y is
                // odd, so 100 + 10 = 110. At y 2 it is even and gives 100 - 9 = 91. All values lie
                // from 91 to 130.
                const T v = static_cast<T>(100 + 10 * c + ((x + y) % 2 ? spread : -spread));
                std::memcpy(p, &v, sizeof(T));
            });
        });
        // The samples were written straight into the store, which the document does not notice.
        // Without clearing the flag an older range could be returned.
        doc->m_bMaxMinValid = FALSE;
        doc->GetChannelMaxMin();
        // Two entries per channel, the maximum first and then the minimum. GetMax and GetMin are
        // taken over all channels: 120 + 10 = 130 and 91.
        ASSERT_EQ(doc->m_aChannelMaxMin.GetSize(), 6);
        EXPECT_EQ(doc->m_aChannelMaxMin[0], 100 + 10) << type; // x 4, y 3, z 2, t 1
        EXPECT_EQ(doc->m_aChannelMaxMin[1], 100 - 9) << type;  // x 4, y 2, z 2, t 1
        EXPECT_EQ(doc->m_aChannelMaxMin[2], 110 + 10) << type;
        EXPECT_EQ(doc->m_aChannelMaxMin[5], 120 - 9) << type;
        EXPECT_EQ(doc->GetMax(), 130) << type;
        EXPECT_EQ(doc->GetMin(), 91) << type;
    }
}

// One channel's rows are ranged in the samples' own type: the type's extremes anywhere in a row.
TEST(LumwiseDocServices, DataRangeOfOneChannelReachesTheTypesExtremes)
{
    for (int type : {ptByte, ptChar, ptWord, ptShort, ptDoubleword, ptLong}) {
        DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 1, 37, 5, 3});
        ASSERT_TRUE(doc) << type;
        lw::DispatchPixelType<lw::PixelTypes::Integer>(type, [&]<class T>() {
            lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int, int x, int y, int z, int) {
                // The ordinary values lie from 40 to 89, so the two planted samples are the only
                // ones at the limits of the type.
                T v = static_cast<T>(40 + (x * 7 + y * 3 + z) % 50);
                // One limit lies inside a row and the other is its very last sample. As 37 is odd,
                // a loop that takes several samples at a time has a remainder to deal with there.
                if (x == 17 && y == 2 && z == 1)
                    v = std::numeric_limits<T>::lowest();
                if (x == 36 && y == 4 && z == 2)
                    v = std::numeric_limits<T>::max();
                std::memcpy(p, &v, sizeof(T));
            });
            doc->m_bMaxMinValid = FALSE;
            doc->GetChannelMaxMin();
            ASSERT_EQ(doc->m_aChannelMaxMin.GetSize(), 2);
            // A double holds every integer of up to 32 bits exactly, so the limits can be compared
            // without a tolerance.
            EXPECT_EQ(doc->m_aChannelMaxMin[0], double(std::numeric_limits<T>::max())) << type;
            EXPECT_EQ(doc->m_aChannelMaxMin[1], double(std::numeric_limits<T>::lowest())) << type;
        });
    }
}

// Many short lines of several channels: the lines are ranged in bands on the pool, and the joined
// range is each channel's own, for any thread count.
TEST(LumwiseDocServices, DataRangeOfManyLinesOnThePool)
{
    for (int type : {ptByte, ptWord, ptShort, ptLong}) {
        // There are 3000 * 2 = 6000 lines of only 21 * 3 samples, so the work has to be divided by
        // lines and not inside one.
        DocPtr doc = MakeDoc(type, {lw::PixelTypeBytes(type) * 8, 3, 21, 3000, 2});
        ASSERT_TRUE(doc) << type;
        std::vector<double> want(6, 0.0);
        std::vector<bool> seen(3, false);
        lw::DispatchPixelType<lw::PixelTypes::Integer>(type, [&]<class T>() {
            lw::test::ForEachSample(doc.get(), true, [&](BYTE* p, int c, int x, int y, int z, int) {
                const int64_t mix = (int64_t(x) * 7919 + int64_t(y) * 104729 + z * 31 + c * 17) % 1000;
                // The mixed value lies from 0 to 999, shifted by 500 for signed types. A byte
                // keeps only its low eight bits, which is why the expected range is taken from v
                // after the conversion.
                T v = static_cast<T>(mix - (std::is_signed_v<T> ? 500 : 0));
                if (c == 1 && y == 2999 && z == 1 && x == 20)
                    v = std::numeric_limits<T>::max(); // in the last band
                if (c == 2 && y == 1500 && z == 0 && x == 0)
                    v = std::numeric_limits<T>::lowest();
                std::memcpy(p, &v, sizeof(T));
                const double d = double(v);
                // The first sample of a channel starts its range. Starting from the 0 in the
                // vector would give a wrong limit wherever no sample reaches 0.
                want[2 * c] = seen[c] ? std::max(want[2 * c], d) : d;
                want[2 * c + 1] = seen[c] ? std::min(want[2 * c + 1], d) : d;
                seen[c] = true;
            });
        });
        for (unsigned threads : {1u, 3u, 8u}) {
            // The thread count holds for this round and is put back when the scope ends.
            lw::ScopedParallelThreadCount force(threads);
            // Each round has to work out the range again. Otherwise the second and third would
            // only read the result of the first.
            doc->m_bMaxMinValid = FALSE;
            doc->GetChannelMaxMin();
            ASSERT_EQ(doc->m_aChannelMaxMin.GetSize(), 6);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(doc->m_aChannelMaxMin[i], want[size_t(i)])
                    << type << ", " << threads << " threads, " << i;
        }
    }
}

TEST(LumwiseDocServices, DataRangeZeroAndReadOnlyStores)
{
    DocPtr doc = MakeDoc(ptByte, {8, 2, 3, 3});
    ASSERT_TRUE(doc);
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int, int, int, int) { *p = 7; });
    doc->m_bMaxMinValid = FALSE;
    EXPECT_EQ(doc->GetMax(), 7.0);
    EXPECT_EQ(doc->GetMin(), 7.0);
    // Writing straight into the store leaves the flag alone, so the old maximum of 7 is returned
    // although the samples are 9 now.
    lw::test::ForEachSample(doc.get(), true, [](BYTE* p, int, int, int, int, int) { *p = 9; });
    EXPECT_EQ(doc->GetMax(), 7.0) << "cached until the data change";
    // Clearing the image also drops the cached range, so the next call finds the zeros.
    doc->SetZero(0);
    EXPECT_EQ(doc->GetMax(), 0.0);

    // A read-only store is never cleared, from whatever thread.
    lw::test::TempDir dir;
    std::string path = dir.file("ro.ids");
    // Nine bytes are 3 columns * 3 lines of one byte, exactly the size that the Resize below asks
    // for.
    lw::test::WriteFile(path, std::string(9, '\x05'));
    doc->m_strDataFile = path.c_str();
    int sizes[6] = {8, 1, 3, 3, 1, 1};
    // Mode -3 opens the file named in m_strDataFile for reading only. No name is passed in the
    // call itself.
    ASSERT_TRUE(doc->Resize(ptByte, 4, sizes, nullptr, 0, nullptr, -3));
    EXPECT_TRUE(doc->IsReadOnly());
    Boxes boxes;
    doc->SetZero(0);
    EXPECT_TRUE(boxes.Saw("The image can't be cleared because it is read-only"));
    // The refusal is tried from a second thread too, and the file is compared only after both
    // attempts.
    std::thread worker([&] { doc->SetZero(0); });
    worker.join();
    EXPECT_EQ(lw::test::ReadFile(path), std::string(9, '\x05'));
}

TEST(LumwiseDocServices, ViewNumbersFillGapsAndSmallServices)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4, 10});
    ASSERT_TRUE(doc);
    doc->m_strLabel[4] = "z";
    lw::test::CProbeView v0, v2, added;
    doc->AddView(&v0);
    doc->AddView(&v2);
    // The second view is given number 2 by hand, which leaves 1 free. The next view takes the gap,
    // and the list is kept in the order of the numbers.
    v2.m_nViewNumber = 2;
    doc->AddView(&added);
    EXPECT_EQ(added.m_nViewNumber, 1);
    std::vector<CView*> order;
    for (POSITION pos = doc->GetFirstViewPosition(); pos;)
        order.push_back(doc->GetNextView(pos));
    EXPECT_EQ(order, (std::vector<CView*>{&v0, &added, &v2}));
    EXPECT_EQ(doc->GetViewCount(), 3);
    EXPECT_EQ(doc->GetActiveView(), &v0);
    // The views are removed by way of the copied vector, so the removal does not disturb a walk
    // through the document's own list.
    for (CView* v : order)
        doc->RemoveView(v);

    // The stack has ten planes, so 99 is brought down to the last one, 9. The result tells whether
    // the reference changed, so the same 9 again gives FALSE.
    EXPECT_TRUE(doc->SetZStackReference(99));
    EXPECT_EQ(doc->m_nZStackReference, 9);
    EXPECT_FALSE(doc->SetZStackReference(9));
    EXPECT_EQ(doc->FindActiveRoi(), -1);
    EXPECT_TRUE(CLumwiseDoc::IsIndexUnit("lines"));
    EXPECT_FALSE(CLumwiseDoc::IsIndexUnit("um"));
    // Each scale equals the number of samples of its axis, so one step is 1, and the units are the
    // defaults. That counts as no scaling, until a single origin differs from 0.
    doc->m_dScale[2] = 4;
    doc->m_dScale[3] = 4;
    doc->m_dScale[4] = 10;
    for (int a = 2; a < 6; ++a)
        doc->m_strUnit[a] = doc->m_pszDefaultUnit[a];
    EXPECT_FALSE(doc->HasScaling());
    doc->m_dOrigin[3] = 1.5;
    EXPECT_TRUE(doc->HasScaling());
}

TEST(LumwiseDocServices, TheDocumentGivesOutItsScriptableObject)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 4, 4});
    ASSERT_TRUE(doc);
    IDispatch* object = nullptr;
    EXPECT_EQ(doc->GetDispObject(&object), S_OK);
    ASSERT_NE(object, nullptr);
    IDispatch* again = nullptr;
    EXPECT_EQ(doc->GetDispObject(&again), S_OK);
    // The object is made once and given out again. Each call adds a reference, so both pointers
    // are released.
    EXPECT_EQ(again, object);
    again->Release();
    object->Release();
    EXPECT_EQ(doc->GetDispObject(nullptr), E_POINTER);
}

TEST(LumwiseDocServices, TheDateGoesToTheMetadataWithItsOffset)
{
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2});
    ASSERT_TRUE(doc);
    struct Zone {
        const char* tz;
        // The sign in TZ is the reverse of the usual one: "UTC-1" lies one hour ahead of UTC, so
        // the text ends with "(+1:00)".
        const char* suffix;
    } zones[] = {{"UTC-1", "(+1:00)"}, {"UTC+3:30", "(-3:30)"}};
    const char* old = std::getenv("TZ");
    // The text is copied because a later setenv may overwrite what getenv points to.
    std::string saved = old ? old : "";
    for (const Zone& z : zones) {
        ::setenv("TZ", z.tz, 1);
        ::tzset();
        // The time is in ten-thousandths of a second since 1970, hence the factor of 10000 on the
        // seconds.
        doc->SetDate(1700000000LL * 10000);
        CString date;
        doc->m_infoList.GetText(date, "history\tdate", "");
        EXPECT_EQ(date.Right(static_cast<int>(std::strlen(z.suffix))), CString(z.suffix))
            << static_cast<LPCTSTR>(date);
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
    // From another thread the date goes through the hidden window.
    std::thread worker([&] { doc->SetDate(1600000000LL * 10000); });
    worker.join();
    // The worker has ended, but its date is set only when this thread handles the message.
    // 1600000000 seconds lie in 2020 and the dates before in 2023, so the year tells the new one.
    EXPECT_TRUE(PumpUntil([&] {
        CString gmt;
        doc->m_infoList.GetText(gmt, "history\tdateGMT", "");
        return gmt.Find("2020") >= 0;
    }));
}
} // namespace
