// Bitmaps and films: the registry's names and filter lists, the registry values and the shell file
// types; what a view shows saved as a bitmap and as a film, read back by the library and by outside
// readers (Qt's image reader, ffprobe and ffmpeg), malformed files refused with a message, and a
// failing disk that keeps the old file.

#include "AviFormat.h"
#include "BmpFormat.h"
#include "DesktopDefaults.h"
#include "FormatTools.h"
#include "PeakMemory.h"
#include "SafeSaveFaults.h"
#include "TempDir.h"
#include "TiffTestUtil.h"
#include "ViewTestUtil.h"

#include "win32/registry.h"

#include <QImage>

#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{

using namespace lw::test;

// Built from iterators, so zero bytes inside the data are kept; WriteFile takes its contents as a
// string.
std::string Bytes(const std::vector<BYTE>& v)
{
    return std::string(v.begin(), v.end());
}

// The counterpart of Bytes: a file as the byte vector that the decoders and the size checks use.
std::vector<BYTE> FileBytes(const std::string& path)
{
    const std::string text = ReadFile(path);
    return std::vector<BYTE>(text.begin(), text.end());
}

// A three-channel byte picture of w x h with planes along z, each pixel different.
DocPtr ColourDoc(int w, int h, int planes)
{
    // The z axis is added only for more than one plane. With one plane the document has no axis 4
    // at all, which the film test relies on when it expects -1 as the axis.
    std::vector<int> sizes{8, 3, w, h};
    if (planes > 1)
        sizes.push_back(planes);
    DocPtr doc = MakeDoc(ptByte, sizes);
    // The callback stores through p, so the walk is started with true; the walks that only read
    // pass false. The sum is cut to a byte: channel 1 at x 2, y 3, z 1 gives 80 + 14 + 39 + 40 =
    // 173.
    ForEachSample(doc.get(), true, [](BYTE* p, int c, int x, int y, int z, int) {
        *p = static_cast<BYTE>((c * 80 + x * 7 + y * 13 + z * 40) & 0xFF);
    });
    return doc;
}

// What the view shows at its current position, as 0x00RRGGBB top row first.
std::vector<uint32_t> Shown(const ViewWindow& window, int w, int h)
{
    Picture picture(w, h);
    window.Draw(picture);
    // Filled row by row, so the pixel at x, y is found at y * w + x. The tests index the result in
    // this way.
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(picture.At(x, y));
    return out;
}

TEST(SaveFormatRegistry, NamesPatternsAndFilterLists)
{
    lw::RegisterFileFormats();
    // Later tests fetch formats by position: 1 is TIFF, 2 AVI and 3 bitmap. A change of the
    // registration order has to be carried into them.
    ASSERT_EQ(sfList.GetCount(), 5);
    const char* const names[] = {"Image Cytometric Data", "Tagged Image File Format",
                                 "Audio Video Interleaved (AVI)", "Windows Bitmap", "Excel Worksheet 2.1"};
    const char* const exts[] = {"ids", "tif", "avi", "bmp", "xls"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(sfList.GetAt(i)->m_strTypeName), names[i]);
        EXPECT_EQ(std::string(sfList.GetAt(i)->m_strDefaultExt), exts[i]);
        EXPECT_TRUE(sfList.GetAt(i)->m_bCanSave);
        // The Excel format at position 4 can be saved but not opened.
        EXPECT_EQ(bool(sfList.GetAt(i)->m_bCanOpen), i != 4);
    }
    struct Find {
        const char* name;
        int position;
    };
    // The lookup goes by extension and ignores case. Second extensions such as ".isr" and ".tsr"
    // lead to the format that owns them, a folder in front does no harm, and an unknown, missing
    // or empty name gives -1.
    for (const Find& f : {Find{"IMAGE.IDS", 0},
                          {"a.isr", 0},
                          {"a.tiff", 1},
                          {"a.tsr", 1},
                          {"x/a.avi", 2},
                          {"a.bmp", 3},
                          {"a.xls", 4},
                          {"noext", -1},
                          {"", -1},
                          {"a.png", -1}}) {
        int index = -1;
        sfList.FindFilter(f.name, &index);
        EXPECT_EQ(index, f.position) << f.name;
    }
    const std::string open(sfList.BuildFilterString(1));
    // rfind with start position 0 can match only at the very beginning, so this is a test for a
    // prefix.
    EXPECT_EQ(open.rfind("Images (*.ids;*.ics;*.isr;*.tif;*.tiff;*.tsr;*.avi;*.bmp)|", 0), 0u) << open;
    // The list for opening leaves out formats that cannot be opened, so the Excel pattern must not
    // occur in it.
    EXPECT_EQ(open.find("xls"), std::string::npos);
    // A file dialog filter of this form ends with two bars; without them the end of the list would
    // not be marked.
    EXPECT_EQ(open.substr(open.size() - 2), "||");
    const std::string save(sfList.BuildFilterString(0));
    // The combined "Images" entry is for opening only, since a save has to name one format.
    EXPECT_EQ(save.find("Images"), std::string::npos);
    EXPECT_NE(save.find("|Excel Worksheet 2.1 (*.xls)|*.xls||"), std::string::npos) << save;
    EXPECT_EQ(save.rfind("Image Cytometric Data (*.ids)|", 0), 0u);
    // The text starts non-empty to show that a failed call clears it.
    CString text = "x";
    EXPECT_FALSE(sfList.GetDocString(text, 2));
    EXPECT_TRUE(text.IsEmpty());
    // The second call meets an empty list and must do nothing.
    sfList.Clear();
    sfList.Clear();
    EXPECT_EQ(sfList.GetCount(), 0);
}

TEST(RegistryValues, StringsAndNumbersRoundTrip)
{
    ASSERT_TRUE(LwSetRegKey(HKEY_CURRENT_USER, "Software\\QzTest\\Values", "hello", "Greeting"));
    // A null value name stands for the default value of the key, which is kept apart from the
    // named "Greeting" beside it.
    ASSERT_TRUE(LwSetRegKey(HKEY_CURRENT_USER, "Software\\QzTest\\Values", "default text", nullptr));
    CString text;
    ASSERT_TRUE(LwGetRegKey(text, HKEY_CURRENT_USER, "Software\\QzTest\\Values", "Greeting"));
    EXPECT_EQ(std::string(text), "hello");
    ASSERT_TRUE(LwGetRegKey(text, HKEY_CURRENT_USER, "Software\\QzTest\\Values", nullptr));
    EXPECT_EQ(std::string(text), "default text");
    // A missing key and a missing value in an existing key are both reported as FALSE.
    EXPECT_FALSE(LwGetRegKey(text, HKEY_CURRENT_USER, "Software\\QzTest\\Missing", "Greeting"));
    EXPECT_FALSE(LwGetRegKey(text, HKEY_CURRENT_USER, "Software\\QzTest\\Values", "Missing"));
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyA(HKEY_CURRENT_USER, "Software\\QzTest\\Values", &key), ERROR_SUCCESS);
    // The four bytes differ from each other, so a swapped byte order or a read of too few bytes
    // would show.
    const DWORD number = 0x01020304;
    ::RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    ::RegCloseKey(key);
    DWORD read = 0;
    ASSERT_TRUE(LwGetRegKey(read, HKEY_CURRENT_USER, "Software\\QzTest\\Values", "Number"));
    EXPECT_EQ(read, number);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\QzTest");
}

TEST(ShellFileTypes, AsksBeforeTakingAnExtensionAndCancelStops)
{
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".qzt1");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".qzt2");
    struct Case {
        int answer;
        BOOL result;
        const char* first;  // the first extension's type afterwards
        const char* second; // the second's ("" none)
    };
    // Cancel stops at once, so the free .qzt2 stays without a type. No leaves .qzt1 with its owner
    // and goes on to .qzt2. Yes takes both.
    for (const Case& c :
         {Case{IDCANCEL, FALSE, "Other.Program", ""}, Case{IDNO, TRUE, "Other.Program", "Qz.Test"},
          Case{IDYES, TRUE, "Qz.Test", "Qz.Test"}}) {
        ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".qzt2");
        // The foreign owner is set again in each round, because the round with Yes replaces it.
        ASSERT_TRUE(LwSetRegKey(HKEY_CLASSES_ROOT, ".qzt1", "Other.Program", nullptr));
        Boxes boxes;
        boxes.answer = c.answer;
        EXPECT_EQ(LwRegisterShellFileTypes("Qz.Test", "*.qzt1;*.qzt2", TRUE), c.result);
        ASSERT_EQ(boxes.texts.size(), 1u);
        // The question names the extension and its present owner. There is just one, as .qzt2 has
        // no owner to ask about.
        EXPECT_TRUE(boxes.Saw("File extension .qzt1 is now associated with application Other.Program."));
        CString type;
        LwGetRegKey(type, HKEY_CLASSES_ROOT, ".qzt1", nullptr);
        EXPECT_EQ(std::string(type), c.first);
        // Emptied first, so that a lookup that finds nothing cannot pass with the type read for
        // .qzt1.
        type.Empty();
        LwGetRegKey(type, HKEY_CLASSES_ROOT, ".qzt2", nullptr);
        EXPECT_EQ(std::string(type), c.second);
        if (*c.second) {
            // The shell reads NullFile under ShellNew as the sign to offer an empty new file of
            // this type.
            EXPECT_TRUE(LwGetRegKey(type, HKEY_CLASSES_ROOT, ".qzt2\\ShellNew", "NullFile"));
        }
    }
    // Already ours: no question.
    Boxes boxes;
    // The last round, answered with Yes, has left .qzt2 with Qz.Test, so this call finds its own
    // entry.
    EXPECT_TRUE(LwRegisterShellFileTypes("Qz.Test", "*.qzt2", FALSE));
    EXPECT_TRUE(boxes.texts.empty());
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".qzt1");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".qzt2");
}

// The desktop's own associations: the user's default applications (mimeapps.list, in a home of
// the test's own) are taken for the workbench, asking before one that another program holds.
TEST(ShellFileTypes, TheDesktopsDefaultApplicationsAreTakenAskingBeforeAnotherProgramsOne)
{
    TempDir home;
    const char* kept = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may overwrite the storage that getenv points to. From
    // here on the pointer only tells whether the variable was set.
    const std::string keptValue = kept ? kept : "";
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EXPECT_EQ(lw::MimeAppsListPath(), home.file("mimeapps.list"));
    const std::string ours = lw::DesktopEntryId();
    // TIFF has a default application here and the ICS/IDS type has none, so a single question is
    // expected for the two extensions. The first section lets the test see whether unrelated lines
    // survive.
    const std::string other = "[Added Associations]\nimage/tiff=viewer.desktop;\n\n[Default "
                              "Applications]\nimage/tiff=gimp.desktop;\n";
    struct Case {
        int answer;
        BOOL result;
        std::string tiff; // the default of image/tiff afterwards
        bool idsTaken;    // the type before it was free: taken without a question
    };
    // The pattern names .ids before .tif. The free type is therefore taken before the question
    // comes up, and it stays taken even when that question is answered with Cancel.
    const Case cases[] = {
        {IDCANCEL, FALSE, "gimp.desktop", true},
        {IDNO, TRUE, "gimp.desktop", true},
        {IDYES, TRUE, ours, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Clears the registry's own entries, so that the question can only come from the desktop's
        // list.
        for (const char* ext : {".ids", ".tif"})
            ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ext);
        // Each round starts from the same list, since the round before may have changed it.
        WriteFile(home.file("mimeapps.list"), other);
        Boxes boxes;
        boxes.answer = c.answer;
        EXPECT_EQ(LwRegisterShellFileTypes("Qz.Image", "*.ids;*.tif", FALSE), c.result);
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.Saw("File extension .tif is now associated with application gimp.desktop."));
        EXPECT_EQ(lw::DesktopDefaultApp("image/tiff"), c.tiff);
        EXPECT_EQ(lw::DesktopDefaultApp("application/x-ids-image-data") == ours, c.idsTaken);
        const std::string text = ReadFile(home.file("mimeapps.list"));
        // The rest of the file stays; a program pushed back stays behind ours.
        EXPECT_NE(text.find("[Added Associations]\nimage/tiff=viewer.desktop;"), std::string::npos) << text;
        if (c.answer == IDYES) {
            // The previous default is kept as the second choice in the same line, separated by a
            // semicolon, so it is not lost to the user.
            EXPECT_NE(text.find("image/tiff=" + ours + ";gimp.desktop;"), std::string::npos) << text;
        }
    }
    // Already ours everywhere: no question, nothing written.
    const std::string before = ReadFile(home.file("mimeapps.list"));
    Boxes boxes;
    EXPECT_TRUE(LwRegisterShellFileTypes("Qz.Image", "*.ids;*.tif", FALSE));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(ReadFile(home.file("mimeapps.list")), before);
    // A list that does not exist yet is made.
    std::remove(home.file("mimeapps.list").c_str());
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ".bmp");
    EXPECT_TRUE(LwRegisterShellFileTypes("Qz.Image", "*.bmp", FALSE));
    EXPECT_EQ(lw::DesktopDefaultApp("image/bmp"), ours);
    for (const char* ext : {".ids", ".tif", ".bmp"})
        ::RegDeleteTreeA(HKEY_CLASSES_ROOT, ext);
    // A variable that was not set has to be removed again: an empty XDG_CONFIG_HOME is not the
    // same state as none.
    if (kept)
        ::setenv("XDG_CONFIG_HOME", keptValue.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(DataTypeBits, TableOfTypes)
{
    // ptChar and ptShort count one bit less than their width, 7 and 15. ptFloat and the unknown
    // type 0 give the largest int, so a caller sees no limit.
    const std::pair<int, int> cases[] = {{ptByte, 8},           {ptChar, 7},        {ptWord, 16},
                                         {ptShort, 15},         {ptDoubleword, 32}, {ptLong, 16},
                                         {ptFloat, 2147483647}, {0, 2147483647}};
    for (auto [type, bits] : cases)
        EXPECT_EQ(GetDataTypeBits(type), bits) << type;
}

// --- Bitmaps ---

TEST(BmpWrite, TheViewsPictureReadBackByQtAndByTheLibrary)
{
    lw::RegisterFileFormats();
    // Bitmap rows are padded to a multiple of 4 bytes. At width 37 a row has 111 bytes and needs
    // one more; at width 40 it has 120 and needs none.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{40, 30}}) {
        SCOPED_TRACE(w);
        DocPtr doc = ColourDoc(w, h, 1);
        ViewWindow window(doc.get(), w, h);
        ASSERT_NE(window.view, nullptr);
        // Taken before the save and used as the reference for both readers below.
        const std::vector<uint32_t> shown = Shown(window, w, h);
        TempDir dir;
        const std::string path = dir.file("view.bmp");
        CBmpOptions options(sfList.GetAt(3), doc.get());
        ASSERT_TRUE(options.OnSave(path.c_str()));
        const std::vector<BYTE> file = FileBytes(path);
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        // The pixels start at byte 58, which the low byte of the offset field at position 10 must
        // repeat. For 37 x 23 the file has 58 + 112 * 23 = 2634 bytes.
        ASSERT_EQ(file.size(), 58 + stride * h);
        EXPECT_EQ(file[10], 58);
        QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                differ += (image.pixel(x, y) & 0xFFFFFF) != shown[size_t(y) * w + x];
        EXPECT_EQ(differ, 0);
        // The receiving document starts with one channel of one pixel, so its sizes after the read
        // must have come from the file.
        DocPtr back = MakeDoc(ptByte, {8, 1, 1, 1});
        Boxes boxes;
        ASSERT_TRUE(sfList.GetAt(3)->ReadDocument(back.get(), path.c_str()))
            << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(back->m_nDims, 4);
        EXPECT_EQ(back->m_aSize[1], 3);
        EXPECT_EQ(back->m_aSize[2], w);
        EXPECT_EQ(back->m_aSize[3], h);
        differ = 0;
        // The width gets a capture of its own because w is a structured binding, which a lambda
        // cannot capture by itself in C++17.
        ForEachSample(back.get(), false, [&, width = w](BYTE* p, int c, int x, int y, int, int) {
            const uint32_t rgb = shown[size_t(y) * width + x];
            differ += *p != ((rgb >> (8 * c)) & 0xFF); // blue, green, red
        });
        EXPECT_EQ(differ, 0);
        // After the read the document carries bitmap options, so a later save knows its format.
        EXPECT_NE(dynamic_cast<CBmpOptions*>(back->m_pSaveOptions), nullptr);
    }
    sfList.Clear();
}

// A 2-D view in a window of fixed size, zoomed larger than its window: the bitmap and the window
// snapshot hold the whole zoomed image, the parts scrolled out of the window too.
TEST(BmpWrite, AZoomedViewLargerThanItsWindowIsWrittenWhole)
{
    lw::RegisterFileFormats();
    DocPtr doc = ColourDoc(40, 30, 1);
    ViewWindow window(doc.get(), 40, 30);
    ASSERT_NE(window.view, nullptr);
    CView2DPort* port = window.Port();
    ASSERT_NE(port, nullptr);
    // With a fixed window size the zoom enlarges the picture but not the window, which is what
    // forces parts of the image out of sight.
    window.view->m_nWindowSizeFixed = 1;
    port->SetZoom(10, 0);
    CRect client;
    window.view->GetClientRect(&client);
    const CRect picture = port->m_picture;
    // Without these two conditions the test would prove nothing, as the client area would already
    // show the whole picture.
    ASSERT_GT(picture.Width(), client.Width());
    ASSERT_GT(picture.Height(), client.Height());
    // The expected size is the zoomed picture plus the strips to its left and above it,
    // independent of the window.
    const int w = port->m_nLeftStrip + picture.Width(), h = port->m_nTopStrip + picture.Height();
    TempDir dir;
    const std::string path = dir.file("whole.bmp");
    CBmpOptions options(sfList.GetAt(3), doc.get());
    ASSERT_TRUE(options.OnSave(path.c_str()));
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), w);
    EXPECT_EQ(image.height(), h);
    // The last sample, far outside the window, is in the picture's bottom-right corner.
    const QRgb corner = image.pixel(w - 2, h - 2);
    EXPECT_NE(corner & 0xFFFFFF, 0u);
    const QRgb first = image.pixel(port->m_nLeftStrip + 1, port->m_nTopStrip + 1);
    EXPECT_NE(corner, first);
    // The window's layout is as it was.
    EXPECT_EQ(port->m_picture, picture);

    TiffProfile profile;
    SetTiff("ShowDialog", 0);
    // The bitmap conversion makes the TIFF options write what the view shows, so the size has to
    // agree with the bitmap saved above.
    SetTiff("Conversion", CTiffOptions::kBitmap);
    CTiffOptions snapshot(sfList.GetAt(1), doc.get());
    const std::string tiff = dir.file("whole.tif");
    ASSERT_TRUE(snapshot.OnSave(tiff.c_str()));
    TIFF* t = TIFFOpen(tiff.c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t tw = 0, th = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
    TIFFClose(t);
    EXPECT_EQ(int(tw), w);
    EXPECT_EQ(int(th), h);

    // Films keep the client area; with the window sizing itself bitmaps take it again.
    window.view->GetClientRect(&client);
    EXPECT_EQ(window.view->PictureSize().cx, client.Width());
    window.view->m_nWindowSizeFixed = 0;
    const SIZE size = window.view->WholePictureSize();
    // The client area is read again after the call, so that the comparison uses the window as the
    // call left it.
    window.view->GetClientRect(&client);
    EXPECT_EQ(size.cx, client.Width());
    EXPECT_EQ(size.cy, client.Height());
    sfList.Clear();
}

TEST(BmpFromView, DrawsTheViewIntoABitmapOfItsSize)
{
    DocPtr doc = ColourDoc(30, 20, 1);
    ViewWindow window(doc.get(), 30, 20);
    ASSERT_NE(window.view, nullptr);
    const std::vector<uint32_t> shown = Shown(window, 30, 20);
    CBitmap bitmap;
    ASSERT_EQ(BmpFromView(bitmap, window.view), 1);
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 30);
    EXPECT_EQ(info.bmHeight, 20);
    ASSERT_NE(info.bmBits, nullptr);
    // One 32-bit value a pixel, top row first, the same order as Shown gives. The mask in the loop
    // drops the high byte, which carries no colour.
    const auto* bits = static_cast<const uint32_t*>(info.bmBits);
    int differ = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        differ += (bits[i] & 0xFFFFFF) != shown[i];
    EXPECT_EQ(differ, 0);
    // A null view gives 0 and is not an error the caller has to prevent.
    EXPECT_EQ(BmpFromView(bitmap, nullptr), 0);
}

TEST(BmpWrite, ADocumentWithoutAViewWritesNothing)
{
    DocPtr doc = ColourDoc(8, 8, 1);
    TempDir dir;
    Boxes boxes;
    CSaveBmpFormat format;
    CBmpOptions options(&format, doc.get());
    // With no view there is no picture to write. The save fails quietly: no message, and no file
    // is left in the folder.
    EXPECT_FALSE(options.OnSave(dir.file("a.bmp").c_str()));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(FolderContents(dir.path()).empty());
}

// A bitmap file of the given header fields and pixel bytes.
std::vector<BYTE> MakeBmp(int width, int height, int bits, const std::vector<BYTE>& table,
                          const std::vector<BYTE>& pixels, int headerSize = 40, int colours = 0)
{
    // Starts as zeros, so fields that are not set below, compression among them, read as 0. The
    // first 14 bytes are the file header, followed by the info header of the requested size.
    std::vector<BYTE> f(14 + headerSize, 0);
    // Copied with memcpy because offsets such as 10 and 18 are not aligned for a 32-bit write. The
    // lambda looks up f anew at each call, so it still works after the vector has grown. The bytes
    // are in host order, which has to be little-endian for this format.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    f[0] = 'B';
    f[1] = 'M';
    // The pixels follow the headers and the colour table: 14 + 40 = 54 without a table, 54 + 1024
    // = 1078 with 256 entries of 4 bytes.
    put32(10, static_cast<uint32_t>(14 + headerSize + table.size()));
    put32(14, static_cast<uint32_t>(headerSize));
    put32(18, static_cast<uint32_t>(width));
    // A negative height marks rows stored from the top down, and the cast keeps its bit pattern.
    put32(22, static_cast<uint32_t>(height));
    f[26] = 1;
    f[28] = static_cast<BYTE>(bits);
    // Zero here means that the table has as many entries as the depth allows.
    put32(46, static_cast<uint32_t>(colours));
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    // The file size is set last, when table and pixels have been added.
    put32(2, static_cast<uint32_t>(f.size()));
    return f;
}

std::vector<BYTE> Table(int n)
{
    // Entry i is blue i, green i + 1, red i + 2 and a spare zero. The values wrap at a byte, so
    // entry 255 is 255, 0, 1. An expected pixel therefore tells which index was read.
    std::vector<BYTE> t;
    for (int i = 0; i < n; ++i)
        t.insert(t.end(), {BYTE(i), BYTE(i + 1), BYTE(i + 2), 0});
    return t;
}

TEST(BmpRead, DepthsRowOrderAndPadding)
{
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        int width, height;
        // Padding, the spare fourth byte of 32-bit pixels and the row order of the file are gone
        // here. An index past the colours used, like 9 in a table of 4, is expected as entry 0.
        std::vector<BYTE> pixels; // blue, green, red, top row first
    };
    // Packed pixels are read from the high bits down: 0xA0 starts with the bits 1, 0, 1, the byte
    // 0xE4 holds 3, 2, 1, 0 at two bits, and 0x20 at four bits begins with index 2. At 16 bits
    // each colour has 5 bits and is multiplied by 8: the value 0x7C1F has blue and red at 31,
    // which gives 0xF8 for both and 0 for green.
    const Case cases[] = {
        {"24 bits bottom-up", MakeBmp(1, 2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0}), 1, 2, {4, 5, 6, 1, 2, 3}},
        {"24 bits top-down", MakeBmp(1, -2, 24, {}, {1, 2, 3, 0, 4, 5, 6, 0}), 1, 2, {1, 2, 3, 4, 5, 6}},
        {"32 bits", MakeBmp(2, -1, 32, {}, {1, 2, 3, 9, 4, 5, 6, 9}), 2, 1, {1, 2, 3, 4, 5, 6}},
        {"8 bits, no colour count",
         MakeBmp(2, -1, 8, Table(256), {5, 255, 0, 0}),
         2,
         1,
         {5, 6, 7, 255, 0, 1}},
        {"8 bits, index past the colours used",
         MakeBmp(2, -1, 8, Table(4), {3, 9, 0, 0}, 40, 4),
         2,
         1,
         {3, 4, 5, 0, 1, 2}},
        {"4 bits, width 1",
         MakeBmp(1, -2, 4, Table(16), {0x20, 0, 0, 0, 0x30, 0, 0, 0}),
         1,
         2,
         {2, 3, 4, 3, 4, 5}},
        {"1 bit", MakeBmp(3, -1, 1, Table(2), {0xA0, 0, 0, 0}), 3, 1, {1, 2, 3, 0, 1, 2, 1, 2, 3}},
        {"16 bits, odd width",
         MakeBmp(1, -2, 16, {}, {0x1F, 0x7C, 0, 0, 0xE0, 0x03, 0, 0}),
         1,
         2,
         {0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x00}},
        {"2 bits", MakeBmp(3, -1, 2, Table(4), {0xE4, 0, 0, 0}), 3, 1, {3, 4, 5, 2, 3, 4, 1, 2, 3}},
        {"108-byte header", MakeBmp(1, -1, 24, {}, {7, 8, 9, 0}, 108), 1, 1, {7, 8, 9}},
    };
    for (const Case& c : cases) {
        lw::BmpPicture picture;
        // The files are complete, so the question about short data should not come up. The
        // callback answers no, which would turn a wrong question into an error.
        const std::string error = lw::DecodeBmp(c.file.data(), c.file.size(), "f.bmp", picture,
                                                [](int64_t, int64_t) { return false; });
        ASSERT_EQ(error, "") << c.what;
        EXPECT_EQ(picture.width, c.width) << c.what;
        EXPECT_EQ(picture.height, c.height) << c.what;
        EXPECT_EQ(picture.pixels, c.pixels) << c.what;
    }
}

TEST(BmpRead, MalformedFilesAreRefusedWithAMessage)
{
    // Four pixels of 3 bytes make rows of 12, which need no padding: 48 bytes of pixels behind 54
    // bytes of headers. Each bad file below changes one thing in this one.
    const std::vector<BYTE> good = MakeBmp(4, 4, 24, {}, std::vector<BYTE>(48, 1));
    // Overwrites four bytes at the given offset: 10 is the start of the pixels, 14 the header
    // size, 18 the width, 22 the height, 28 the bit count, 30 the compression and 46 the number of
    // colours.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<BYTE> f = good;
        std::memcpy(&f[at], &v, 4);
        return f;
    };
    // With both sides at 2147483647 the pixel count is about 4.6e18, and three bytes for each
    // pixel go beyond a signed 64-bit number. The sides have to be checked before they are
    // multiplied.
    auto square = [&](uint32_t side) {
        std::vector<BYTE> f = good;
        std::memcpy(&f[18], &side, 4);
        std::memcpy(&f[22], &side, 4);
        return f;
    };
    std::vector<BYTE> truncatedHeader(good.begin(), good.begin() + 40);
    std::vector<BYTE> wrongType = good;
    wrongType[0] = 'X';
    const std::vector<BYTE> table8 = MakeBmp(4, 4, 8, Table(256), std::vector<BYTE>(16, 1));
    // The table covers bytes 54 to 1077, so a file cut at 300 ends in the middle of it.
    std::vector<BYTE> lyingTable(table8.begin(), table8.begin() + 300);
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        const char* message;
    };
    // The height 0x80000000 is the most negative 32-bit number. Its size, 2147483648, does not fit
    // the same type, and the message must still show it correctly. The 0x4d58 comes from the bytes
    // 'X' and 'M' read as a little-endian word.
    const Case cases[] = {
        {"too small", truncatedHeader, "File f.bmp is too small"},
        {"not BM", wrongType, "Unknown Bitmap Format 0x4d58"},
        {"compressed", with(30, 1), "Can not read compressed bitmaps... sorry"},
        {"header size", with(14, 12), "Unknown Bitmap Info Header Size 12"},
        {"huge width", with(18, 0x40000000), "a picture of 1073741824 x 4 pixels cannot be read"},
        {"huge height", with(22, 0x80000000u), "a picture of 4 x 2147483648 pixels cannot be read"},
        {"width and height whose product wraps", square(0x7fffffff),
         "a picture of 2147483647 x 2147483647 pixels cannot be read"},
        {"zero width", with(18, 0), "cannot be read"},
        {"bit count", with(28, 0x00000007), "7 bits per pixel"},
        {"colour table beyond the file", lyingTable, "its colour table ends beyond the end of the file"},
        {"too many colours", with(46, 300), "24 bits"},
        {"pixel offset beyond the file", with(10, 5000), "its pixels start beyond the end of the file"},
    };
    for (const Case& c : cases) {
        lw::BmpPicture picture;
        const std::string error = lw::DecodeBmp(c.file.data(), c.file.size(), "f.bmp", picture,
                                                [](int64_t, int64_t) { return true; });
        // The text "24 bits" only marks the row that must succeed and is not looked for in a
        // message.
        if (std::string(c.message) == "24 bits") {
            EXPECT_EQ(error, "") << c.what; // a 24-bit file has no colour table to check
            continue;
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // An 8-bit picture can have 256 colours at most. The bytes 0x2c 0x01 are the number 300 in
    // little-endian order, so this count has to be refused.
    std::vector<BYTE> many = with(28, 8);
    std::memcpy(&many[46], "\x2c\x01\0\0", 4);
    lw::BmpPicture picture;
    EXPECT_NE(lw::DecodeBmp(many.data(), many.size(), "f.bmp", picture, nullptr)
                  .find("a colour table of 300 entries"),
              std::string::npos);
}

TEST(BmpRead, ShortPixelDataAsksAndKeepsWhatIsThere)
{
    // 2 x 2 at 24 bits: rows of 8 bytes; only the first row and one pixel of the next are there.
    std::vector<BYTE> file = MakeBmp(2, 2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9});
    for (bool yes : {false, true}) {
        lw::BmpPicture picture;
        int64_t found = -1, expected = -1;
        const std::string error =
            lw::DecodeBmp(file.data(), file.size(), "f.bmp", picture, [&](int64_t f, int64_t e) {
                found = f;
                expected = e;
                return yes;
            });
        // Found counts what follows the headers, 8 bytes for the first row and 3 of the next.
        // Expected is 2 x 2 pixels of 3 bytes, without the row padding.
        EXPECT_EQ(found, 11);
        EXPECT_EQ(expected, 12);
        // Answering no must give an error text; answering yes must give a picture without one.
        if (!yes) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // The pixel missing from the second row is expected as zeros, and the 2 padding bytes of
        // the first row must not turn up as colours.
        ASSERT_EQ(error, "");
        // Bottom-up: the file's first row is the picture's last.
        EXPECT_EQ(picture.pixels, (std::vector<BYTE>{7, 8, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6}));
    }
}

// A header that claims a huge picture over a few bytes is asked about at every depth, and only the
// rows the file reaches are held.
TEST(BmpRead, AShortFileOfAHugePictureAsksAtEveryDepthAndHoldsOnlyItsRows)
{
    struct Case {
        int bits;
        int64_t expected;
    };
    // The side is chosen so that the largest case stays just within a signed 32-bit count: 3 *
    // 26754 * 26754 = 2147329548, against a limit of 2147483647. The size alone is thus no reason
    // to refuse the picture.
    const int64_t side = 26754, P = side * side;
    // Depths below 8 bits put 8, 4 or 2 pixels into a byte, so the count is divided and rounded
    // up. At one bit the 715776516 pixels need 89472065 bytes.
    const Case cases[] = {{1, (P + 7) / 8}, {2, (P + 3) / 4}, {4, (P + 1) / 2},
                          {8, P},           {16, 2 * P},      {24, 3 * P}};
    for (const Case& c : cases) {
        const std::vector<BYTE> file =
            MakeBmp(static_cast<int>(side), static_cast<int>(side), c.bits,
                    Table(c.bits <= 8 ? 1 << c.bits : 0), std::vector<BYTE>(4, 0xFF));
        for (bool yes : {false, true}) {
            lw::BmpPicture picture;
            int64_t found = -1, expected = -1;
            const std::string error =
                lw::DecodeBmp(file.data(), file.size(), "f.bmp", picture, [&](int64_t f, int64_t e) {
                    found = f;
                    expected = e;
                    return yes;
                });
            // Only the 4 pixel bytes count as found; headers and colour table are left out at each
            // depth.
            EXPECT_EQ(found, 4) << c.bits;
            EXPECT_EQ(expected, c.expected) << c.bits;
            if (!yes) {
                EXPECT_FALSE(error.empty()) << c.bits;
                continue;
            }
            ASSERT_EQ(error, "") << c.bits;
            // The picture keeps the claimed size, although its pixel buffer covers just the rows
            // from firstRow on.
            EXPECT_EQ(picture.width, side);
            EXPECT_EQ(picture.height, side);
            // Bottom-up: the one row in the file is the picture's last.
            EXPECT_EQ(picture.Rows(), 1) << c.bits;
            EXPECT_EQ(picture.firstRow, side - 1) << c.bits;
        }
    }
}

TEST(BmpRead, TheFormatShowsTheRefusalAndLeavesTheDocument)
{
    TempDir dir;
    const std::vector<BYTE> file = MakeBmp(4, 4, 24, {}, std::vector<BYTE>(48, 1));
    std::vector<BYTE> bad = file;
    // Byte 30 is the compression field, and any value but 0 there is refused.
    bad[30] = 1;
    WriteFile(dir.file("bad.bmp"), Bytes(bad));
    CSaveBmpFormat format;
    DocPtr doc = MakeDoc(ptWord, {16, 1, 5, 5});
    Boxes boxes;
    EXPECT_FALSE(format.ReadDocument(doc.get(), dir.file("bad.bmp").c_str()));
    EXPECT_TRUE(boxes.Saw("Can not read compressed bitmaps... sorry"));
    // The width is still that of the old document, so the refusal came before the document was
    // changed.
    EXPECT_EQ(doc->m_aSize[2], 5);
    boxes.texts.clear();
    EXPECT_FALSE(format.ReadDocument(doc.get(), dir.file("missing.bmp").c_str()));
    EXPECT_TRUE(boxes.Saw("Error opening file " + dir.file("missing.bmp") + ":"));
    boxes.texts.clear();
    // A device can be opened but is no bitmap file. It must be refused as an open error and not
    // read as an empty file.
    EXPECT_FALSE(format.ReadDocument(doc.get(), "/dev/null"));
    EXPECT_TRUE(boxes.Saw("Error opening file /dev/null:"));
}

// The document takes the rows straight from the file, in bands, the bottom-up rows turned over.
TEST(BmpRead, TheDocumentHoldsWhatTheDecoderGivesInEveryBand)
{
    // A row of 3000 bytes needs no padding, so the decoder's pixels and the file's rows line up.
    // The 9000000 bytes are meant to be more than a single band.
    constexpr int kWidth = 1000, kHeight = 3000;
    std::vector<BYTE> rows(size_t(kWidth) * 3 * kHeight);
    // Without the i / 3001 term the rows would repeat: 3000 * 7 leaves 8 modulo 256, so row 32
    // would equal row 0. A band put in the wrong place could then go unnoticed.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<BYTE>((i * 7 + i / 3001) & 0xFF);
    TempDir dir;
    CSaveBmpFormat format;
    // A positive height stores the rows from the bottom up and a negative one from the top down;
    // both must give the document what the decoder gives.
    for (int height : {kHeight, -kHeight}) {
        SCOPED_TRACE(height);
        const std::vector<BYTE> file = MakeBmp(kWidth, height, 24, {}, rows);
        WriteFile(dir.file("b.bmp"), Bytes(file));
        lw::BmpPicture picture;
        // The decoder, which works on the file in memory, serves as the reference for the reader
        // that goes through the file on disk.
        ASSERT_EQ(lw::DecodeBmp(file.data(), file.size(), "b.bmp", picture, nullptr), "");
        DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 1});
        Boxes boxes;
        ASSERT_TRUE(format.ReadDocument(doc.get(), dir.file("b.bmp").c_str()));
        ASSERT_EQ(doc->m_aSize[2], kWidth);
        ASSERT_EQ(doc->m_aSize[3], kHeight);
        int differ = 0;
        ForEachSample(doc.get(), false, [&](BYTE* p, int c, int x, int y, int, int) {
            // The decoder keeps blue, green and red side by side for each pixel, while the walk
            // names the channel, so c is added last.
            differ += *p != picture.pixels[(size_t(y) * kWidth + x) * 3 + c];
        });
        EXPECT_EQ(differ, 0);
    }
}

// A 254-byte file that claims 30000 x 20000 pixels, answered Yes: the document is that large, but
// only the rows the file fills take memory.
TEST(BmpRead, ABitmapThatClaimsMorePixelsThanItHoldsTakesOnlyWhatItFills)
{
    const std::vector<BYTE> pixels(196, 9);
    const std::vector<BYTE> file = MakeBmp(30000, 20000, 24, {}, pixels);
    ASSERT_EQ(file.size(), 250u);
    TempDir dir;
    WriteFile(dir.file("huge.bmp"), Bytes(file));
    CSaveBmpFormat format;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 1});
    Boxes boxes;
    boxes.answer = IDYES;
    // Measuring starts after the file and the small document exist, so the growth is that of the
    // read alone.
    lw::test::PeakMemory peak;
    ASSERT_TRUE(peak.Available());
    ASSERT_TRUE(format.ReadDocument(doc.get(), dir.file("huge.bmp").c_str()));
    // The limit of 64 MiB is far below the 1800000000 bytes (30000 x 20000 x 3) that the document
    // stands for.
    EXPECT_LT(peak.Growth(), int64_t(64) << 20);
    EXPECT_TRUE(boxes.Saw("File size is wrong: found 196, expecting 1800000000 bytes."));
    EXPECT_EQ(doc->m_aSize[2], 30000);
    EXPECT_EQ(doc->m_aSize[3], 20000);
}

// --- Films ---

struct FilmCase {
    // A planes value of 1 stands for a document without a third axis, whose film is a single
    // frame.
    int width, height, planes;
};

TEST(AviWrite, EveryFrameIsTheViewAtThatIndexAndOutsideToolsAgree)
{
    lw::RegisterFileFormats();
    // A row of 33 pixels has 99 bytes and needs padding, a row of 40 has 120 and needs none. The
    // second case also covers a document that has nothing to animate.
    for (const FilmCase& c : {FilmCase{33, 20, 4}, FilmCase{40, 24, 1}}) {
        SCOPED_TRACE(c.width);
        DocPtr doc = ColourDoc(c.width, c.height, c.planes);
        ViewWindow window(doc.get(), c.width, c.height);
        ASSERT_NE(window.view, nullptr);
        std::vector<std::vector<uint32_t>> frames;
        for (int z = 0; z < c.planes; ++z) {
            // Moves the view through the planes and keeps what it shows at each one. These
            // pictures are what the frames of the film are compared with.
            window.view->ShowAxisPosition(4, z);
            frames.push_back(Shown(window, c.width, c.height));
        }
        // Leaves the view at a plane that is neither the first nor the last. The save has to step
        // through the planes to draw them, and the check after it shows that the user's position
        // was put back.
        window.view->ShowAxisPosition(4, c.planes > 2 ? 2 : 0);
        TempDir dir;
        const std::string path = dir.file("film.avi");
        CAviOptions options(sfList.GetAt(2), doc.get());
        options.SetAxis(4);
        // The rate is kept as a whole number, so 12.7 is rounded to 13, and 13 is what the file
        // and the recorded arguments must say.
        options.SetFrameRate(12.7);
        EXPECT_EQ(options.GetFrameRate(), 13);
        // Axis 4 was asked for in both cases, but the document with one plane does not have it,
        // and the options answer with -1.
        EXPECT_EQ(options.GetAxis(), c.planes > 1 ? 4 : -1);
        Boxes boxes;
        ASSERT_TRUE(options.OnSave(path.c_str())) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        EXPECT_EQ(window.view->AxisPosition(4), c.planes > 2 ? 2 : 0);
        EXPECT_NE(std::string(doc->m_strSaveAsArgs)
                      .find(c.planes > 1 ? " ,AxisToAnimate := vkDimThird ,FrameRate := 13"
                                         : " ,AxisToAnimate := -1 ,FrameRate := 13"),
                  std::string::npos)
            << doc->m_strSaveAsArgs;

        // The library reads the frames back.
        DocPtr back = MakeDoc(ptByte, {8, 1, 1, 1});
        ASSERT_TRUE(sfList.GetAt(2)->ReadDocument(back.get(), path.c_str()));
        ASSERT_EQ(back->m_nDims, 5);
        EXPECT_EQ(back->m_aSize[1], 3);
        EXPECT_EQ(back->m_aSize[2], c.width);
        EXPECT_EQ(back->m_aSize[3], c.height);
        // The frames come back along axis 4, whatever that axis was in the document that was
        // filmed; its label is now "t".
        EXPECT_EQ(back->m_aSize[4], c.planes);
        EXPECT_EQ(std::string(back->m_strLabel[4]), "t");
        int differ = 0;
        ForEachSample(back.get(), false, [&](BYTE* p, int ch, int x, int y, int z, int) {
            // Channel 0 is blue, the lowest byte of the shown value, so the shift is 8 bits for
            // each channel.
            differ += *p != ((frames[size_t(z)][size_t(y) * c.width + x] >> (8 * ch)) & 0xFF);
        });
        EXPECT_EQ(differ, 0);

        // The outside tools are optional. Without them the comparison made above still stands, and
        // only the rest of this round is skipped.
        if (!HasTool("ffprobe") || !HasTool("ffmpeg")) {
            std::printf("ffprobe or ffmpeg is missing: the outside check is skipped\n");
            continue;
        }
        const std::string probe = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                        "stream=codec_name,width,height,nb_read_frames,r_frame_rate -of "
                                        "default=noprint_wrappers=1 '" +
                                        path + "'");
        EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=" + std::to_string(c.width)), std::string::npos) << probe;
        EXPECT_NE(probe.find("height=" + std::to_string(c.height)), std::string::npos) << probe;
        EXPECT_NE(probe.find("nb_read_frames=" + std::to_string(c.planes)), std::string::npos) << probe;
        EXPECT_NE(probe.find("r_frame_rate=13/1"), std::string::npos) << probe;
        const std::string raw = dir.file("frames.rgb");
        // ffmpeg unpacks the film to plain pixels: red first, top row first, no padding, one frame
        // after the other.
        Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'");
        const std::string pixels = ReadFile(raw);
        ASSERT_EQ(pixels.size(), size_t(c.width) * c.height * 3 * c.planes);
        differ = 0;
        for (int z = 0; z < c.planes; ++z)
            for (size_t i = 0; i < size_t(c.width) * c.height; ++i) {
                const uint32_t rgb = frames[size_t(z)][i];
                // The offset of pixel i in frame z, at three bytes a pixel in that unpadded
                // stream.
                const size_t at = (size_t(z) * c.width * c.height + i) * 3;
                differ += BYTE(pixels[at]) != ((rgb >> 16) & 0xFF) ||
                          BYTE(pixels[at + 1]) != ((rgb >> 8) & 0xFF) || BYTE(pixels[at + 2]) != (rgb & 0xFF);
            }
        EXPECT_EQ(differ, 0);
    }
    sfList.Clear();
}

// 48000 frames of a 200 x 150 window need more than the 4 GB the RIFF sizes hold: refused with the
// limit before anything is written.
TEST(AviWrite, AFilmPastFourGigabytesIsRefusedBeforeAnythingIsWritten)
{
    lw::RegisterFileFormats();
    DocPtr doc = MakeDoc(ptByte, {8, 1, 2, 2, 48000});
    // The frame size follows the window and not the 2 x 2 samples: 200 x 150 x 3 = 90000 bytes.
    // Times 48000 frames that is 4320000000, more than the 4294967295 allowed.
    ViewWindow window(doc.get(), 200, 150);
    ASSERT_NE(window.view, nullptr);
    TempDir dir;
    CAviOptions options(sfList.GetAt(2), doc.get());
    options.SetAxis(4);
    Boxes boxes;
    EXPECT_FALSE(options.OnSave(dir.file("long.avi").c_str()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("an AVI file holds at most 4 GB (4294967295 bytes)"), std::string::npos)
        << boxes.texts[0];
    // An empty folder shows that the size was worked out in advance, without even a temporary file
    // being started.
    EXPECT_TRUE(FolderContents(dir.path()).empty());
    // Confirms that the numbers of this test do go past the writer's limit, so the refusal has the
    // expected cause.
    EXPECT_GT(lw::CAviWriter::FileBytes(90000, 48000), lw::CAviWriter::kMaxFileBytes);
    sfList.Clear();
}

TEST(AviWrite, ADocumentWithoutAViewWritesNothingAndTheSinkComesBack)
{
    DocPtr doc = ColourDoc(8, 8, 2);
    TempDir dir;
    Boxes boxes;
    CSaveAviFormat format;
    CAviOptions options(&format, doc.get());
    // The reference is held until after the comparison. As long as it is, no new object can get
    // the same address, so equal pointers mean the same sink.
    IProgress* before = nullptr;
    ::GetProgress(&before);
    EXPECT_FALSE(options.OnSave(dir.file("a.avi").c_str()));
    IProgress* after = nullptr;
    ::GetProgress(&after);
    EXPECT_EQ(before, after);
    // GetProgress hands out a counted reference each time, so before and after are released
    // separately even when they are the same object.
    if (before)
        before->Release();
    if (after)
        after->Release();
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(FolderContents(dir.path()).empty());
}

// A film of 8-bit frames 2 x 2 with the given palette, built by the writer.
std::vector<BYTE> EightBitFilm(int frames)
{
    TempDir dir;
    {
        // The block ends the life of the writer and then of the file before the film is read back
        // from its final name.
        lw::CSafeSave file;
        file.Open(dir.file("f.avi").c_str());
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = 2;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 8;
        // Two 8-bit pixels are padded to a row of 4 bytes, and two rows make 8.
        h.biSizeImage = 8;
        lw::CAviWriter writer(file, h, frames, 5);
        for (int i = 0; i < frames; ++i) {
            // The first byte holds the frame number, so frames can be told apart. The zeros are
            // the row padding.
            const BYTE rows[8] = {BYTE(i), 1, 0, 0, 2, 3, 0, 0};
            writer.WriteFrame(rows);
        }
        // The order matters: Finish completes the film once the last frame is in, and only then
        // does Commit put the file at its name.
        writer.Finish();
        file.Commit();
    }
    return FileBytes(dir.file("f.avi"));
}

TEST(AviRead, MalformedFilmsAreRefusedWithAMessage)
{
    const std::vector<BYTE> good = EightBitFilm(3);
    lw::AviFilm film;
    // The unchanged film has to decode first; otherwise the refusals below could have another
    // cause than the one byte field each of them changes.
    ASSERT_EQ(lw::DecodeAvi(good.data(), good.size(), film), "");
    // One channel means the padding is dropped and a frame takes 4 bytes, so bytes 4 to 7 of the
    // pixels are frame 1.
    EXPECT_EQ(film.channels, 1);
    EXPECT_EQ(film.frames, 3);
    EXPECT_EQ(film.rate, 5);
    // Bottom-up rows: the file's second row is the picture's first.
    EXPECT_EQ(std::vector<BYTE>(film.pixels.begin() + 4, film.pixels.begin() + 8),
              (std::vector<BYTE>{2, 3, 1, 1}));
    // Gives the position of the first occurrence. The tags are looked up because the offsets
    // depend on the chunks the writer puts before them.
    auto find = [&](const char* tag) {
        const auto it = std::search(good.begin(), good.end(), tag, tag + 4);
        return static_cast<size_t>(it - good.begin());
    };
    auto with = [&](size_t at, uint32_t v) {
        std::vector<BYTE> f = good;
        std::memcpy(&f[at], &v, 4);
        return f;
    };
    // A chunk starts with its tag and a 4-byte size, so its contents begin 8 bytes after the tag.
    const size_t strf = find("strf") + 8;
    const size_t strh = find("strh") + 8;
    // "movi" is the type of a list and has no size of its own behind it. The tag of the first
    // frame follows at +4 and that frame's size at +8.
    const size_t movi = find("movi");
    // The 20 bytes kept are the tag, the 8-byte head of the first frame and its 8 bytes of pixels.
    // The file ends after one of the three frames it announces.
    std::vector<BYTE> truncated(good.begin(), good.begin() + static_cast<long>(movi + 20));
    std::vector<BYTE> notRiff = good;
    notRiff[0] = 'X';
    const std::string bad =
        "Avi error: The file couldn't be read, indicating a corrupt file or an unrecognized format.";
    struct Case {
        const char* what;
        std::vector<BYTE> file;
        std::string message;
    };
    // In the format chunk, width is at 4, height at 8, bit count at 14 and compression at 16. In
    // the stream header the codec is at 4 and the frame count at 32. Damaged sizes and counts give
    // the general message, while formats that are intact but not supported get the one about
    // decompression.
    const Case cases[] = {
        {"empty", {}, bad},
        {"not RIFF", notRiff, bad},
        {"truncated frames", truncated, bad},
        {"huge width", with(strf + 4, 0x7fffffff), bad},
        {"huge height", with(strf + 8, 0x80000000u), bad},
        {"lying list size", with(find("LIST") + 4, 0xfffffff0u), bad},
        {"lying frame size", with(movi + 8, 0x7ffffff0u), bad},
        {"compressed", with(strf + 16, 0x47504A4D), "can't decompress avi format"},
        {"other codec", with(strh + 4, 0x34363248), "can't decompress avi format"},
        {"4 bits", with(strf + 14, 4), "can't decompress avi format"},
        {"fewer frames than the stream counts", with(strh + 32, 4), bad},
    };
    for (const Case& c : cases) {
        lw::AviFilm f;
        EXPECT_EQ(lw::DecodeAvi(c.file.data(), c.file.size(), f), c.message) << c.what;
    }
}

// A film whose header counts more frames than its (wrapped) sizes hold, in a sparse file of more
// than 4 GB: refused from the headers, before a frame is read.
TEST(AviRead, AFilmWhoseSizesDoNotFitTheFileIsRefusedBeforeItsFramesAreRead)
{
    std::vector<BYTE> film = EightBitFilm(3);
    const auto strh = std::search(film.begin(), film.end(), "strh", "strh" + 4) - film.begin() + 8;
    // Each frame needs 8 bytes of pixels and 8 of chunk head, so 600000000 frames would take
    // 9600000000 bytes, about twice the size of the file.
    const uint32_t claimed = 600000000;
    std::memcpy(&film[size_t(strh) + 32], &claimed, 4);
    TempDir dir;
    const std::string path = dir.file("big.avi");
    WriteFile(path, Bytes(film));
    // Growing the file leaves a hole that reads as zeros, so the test needs hardly any disk space.
    std::filesystem::resize_file(path, (uint64_t(9) << 29)); // 4.5 GB, a hole after the header
    CSaveAviFormat format;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 1});
    Boxes boxes;
    lw::test::PeakMemory peak;
    ASSERT_TRUE(peak.Available());
    EXPECT_FALSE(format.ReadDocument(doc.get(), path.c_str()));
    // Memory reserved for the claimed frames would show here: even at 4 bytes a frame they come to
    // 2400000000.
    EXPECT_LT(peak.Growth(), int64_t(64) << 20);
    EXPECT_TRUE(boxes.Saw("Avi error: The file couldn't be read"))
        << (boxes.texts.empty() ? "" : boxes.texts[0]);
    // The document still has its four dimensions, so the refusal left it as it was.
    EXPECT_EQ(doc->m_nDims, 4);
}

// Frame after frame into the document: the reader holds one frame besides the document.
TEST(AviRead, AFilmIsReadFrameByFrameIntoTheDocument)
{
    // A frame has 256 * 256 * 3 = 196608 bytes without padding, and 150 of them make 29491200. The
    // frame number stays below 256, so it fits in a byte.
    constexpr int kSide = 256, kFrames = 150;
    TempDir dir;
    const std::string path = dir.file("film.avi");
    {
        lw::CSafeSave file;
        ASSERT_EQ(file.Open(path.c_str()), ERROR_SUCCESS);
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = kSide;
        h.biHeight = kSide;
        h.biPlanes = 1;
        h.biBitCount = 24;
        h.biSizeImage = kSide * kSide * 3;
        lw::CAviWriter writer(file, h, kFrames, 10);
        std::vector<BYTE> frame(h.biSizeImage);
        for (int i = 0; i < kFrames; ++i) {
            // A frame is filled with its own number, so one sample is enough to tell which frame
            // landed at which position.
            std::fill(frame.begin(), frame.end(), static_cast<BYTE>(i));
            ASSERT_EQ(writer.WriteFrame(frame.data()), ERROR_SUCCESS);
        }
        ASSERT_EQ(writer.Finish(), ERROR_SUCCESS);
        ASSERT_EQ(file.Commit(), ERROR_SUCCESS);
    }
    // FileBytes has to predict the real size exactly, because the refusal of films that are too
    // long rests on it.
    EXPECT_EQ(std::filesystem::file_size(path), lw::CAviWriter::FileBytes(kSide * kSide * 3, kFrames));
    const int64_t documentBytes = int64_t(kSide) * kSide * 3 * kFrames;
    CSaveAviFormat format;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 1});
    Boxes boxes;
    lw::test::PeakMemory peak;
    ASSERT_TRUE(peak.Available());
    ASSERT_TRUE(format.ReadDocument(doc.get(), path.c_str()));
    // The allowance of 16 MiB above the document is smaller than the film's 28 MiB, so a reader
    // that held the whole file in memory as well would fail here.
    EXPECT_LT(peak.Growth(), documentBytes + (int64_t(16) << 20));
    ASSERT_EQ(doc->m_aSize[4], kFrames);
    int differ = 0;
    ForEachSample(doc.get(), false, [&](BYTE* p, int, int, int, int z, int) { differ += *p != z; });
    EXPECT_EQ(differ, 0);
}

TEST(AviRead, AnEightBitFilmKeepsItsPaletteAsTheCustomTable)
{
    TempDir dir;
    WriteFile(dir.file("f.avi"), Bytes(EightBitFilm(2)));
    CSaveAviFormat format;
    DocPtr doc = MakeDoc(ptByte, {8, 1, 1, 1});
    Boxes boxes;
    ASSERT_TRUE(format.ReadDocument(doc.get(), dir.file("f.avi").c_str()));
    // An 8-bit film stays one channel of indices and is not spread over three colour channels.
    EXPECT_EQ(doc->m_aSize[1], 1);
    EXPECT_EQ(doc->m_aSize[4], 2);
    EXPECT_EQ(std::string(doc->m_strUnit[4]), "frames");
    EXPECT_TRUE(boxes.texts.empty());
}

// --- Window snapshots ---

TEST(WindowSnapshot, TheViewAsAnRgbTiffWithTheDocumentsDescription)
{
    lw::RegisterFileFormats();
    // The two widths give strips of a different kind: 8192 / 111 = 73 rows, more than the 12 the
    // picture has, and 8192 / 3000 = 2 rows, so the picture needs several strips. Each width is
    // paired with another byte order.
    for (auto [w, order] : {std::pair{37, CTiffOptions::kIntel}, std::pair{1000, CTiffOptions::kMotorola}}) {
        SCOPED_TRACE(w);
        const int h = 12;
        DocPtr doc = ColourDoc(w, h, 1);
        ViewWindow window(doc.get(), w, h);
        ASSERT_NE(window.view, nullptr);
        const std::vector<uint32_t> shown = Shown(window, w, h);
        TiffProfile profile;
        SetTiff("ShowDialog", 0);
        SetTiff("Conversion", CTiffOptions::kBitmap);
        SetTiff("ByteOrder", order);
        CTiffOptions options(sfList.GetAt(1), doc.get());
        TempDir dir;
        const std::string path = dir.file("snap.tif");
        Boxes boxes;
        ASSERT_TRUE(options.OnSave(path.c_str())) << (boxes.texts.empty() ? "" : boxes.texts[0]);
        TIFF* t = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(t, nullptr);
        uint32_t tw = 0, th = 0, strip = 0;
        uint16_t samples = 0, photometric = 0, fill = 0;
        char* description = nullptr;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
        TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &strip);
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
        // The defaulted call is used because a file may leave this tag out. A plain read would
        // then leave fill at 0, while the default is the value meant by its absence.
        TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fill);
        TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description);
        EXPECT_EQ(tw, uint32_t(w));
        EXPECT_EQ(th, uint32_t(h));
        // About 8 KB a strip. The lower bound of 1 matters from a width of 2731 on, where a row
        // alone is more than 8192 bytes and the division gives 0.
        EXPECT_EQ(strip, uint32_t(std::max(8192 / (3 * w), 1)));
        EXPECT_EQ(samples, 3);
        EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
        EXPECT_EQ(fill, FILLORDER_MSB2LSB);
        EXPECT_EQ(bool(TIFFIsBigEndian(t)), order == CTiffOptions::kMotorola);
        ASSERT_NE(description, nullptr);
        // The text is looked for together with its tab, as a label of the document's description,
        // so a window snapshot carries that description too.
        EXPECT_NE(std::string(description).find("document\t"), std::string::npos) << description;
        std::vector<BYTE> row(size_t(w) * 3);
        int differ = 0;
        for (int y = 0; y < h; ++y) {
            TIFFReadScanline(t, row.data(), uint32_t(y), 0);
            for (int x = 0; x < w; ++x) {
                const uint32_t rgb = shown[size_t(y) * w + x];
                // TIFF stores red first, the reverse of the bitmap and film data, so the shifts go
                // from 16 down to 0.
                differ += row[3 * x] != ((rgb >> 16) & 0xFF) || row[3 * x + 1] != ((rgb >> 8) & 0xFF) ||
                          row[3 * x + 2] != (rgb & 0xFF);
            }
        }
        EXPECT_EQ(differ, 0);
        TIFFClose(t);
    }
    // Without a view nothing is written and nothing is said.
    DocPtr doc = ColourDoc(8, 8, 1);
    TiffProfile profile;
    SetTiff("ShowDialog", 0);
    SetTiff("Conversion", CTiffOptions::kBitmap);
    CTiffOptions options(sfList.GetAt(1), doc.get());
    TempDir dir;
    Boxes boxes;
    // The document has no window here, and the snapshot behaves as the bitmap save does in the
    // same case.
    EXPECT_FALSE(options.OnSave(dir.file("none.tif").c_str()));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_TRUE(FolderContents(dir.path()).empty());
    sfList.Clear();
}

// --- A failing disk keeps the old file ---

TEST(PictureWriters, AFailingDiskKeepsTheOldFile)
{
    lw::RegisterFileFormats();
    // These are the registry positions of the film and the bitmap formats.
    for (int position : {2, 3}) {
        SCOPED_TRACE(position);
        DocPtr doc = ColourDoc(20, 10, 3);
        ViewWindow window(doc.get(), 20, 10);
        ASSERT_NE(window.view, nullptr);
        TempDir dir;
        const std::string path = dir.file(position == 2 ? "f.avi" : "f.bmp");
        // The old file need not be a valid picture, because a save replaces it without reading it.
        // Its text makes any change easy to see.
        WriteFile(path, "old contents");
        const auto before = FolderContents(dir.path());
        std::unique_ptr<CSaveOptions> options(sfList.GetAt(position)->CreateOptions(doc.get()));
        // A film needs an axis to run along; the bitmap options fail the cast and are left alone.
        if (auto* avi = dynamic_cast<CAviOptions*>(options.get()))
            avi->SetAxis(4);
        Boxes boxes;
        // Each round restores the folder and clears the messages first, since the faults are tried
        // one after another on the same options object and path.
        const int steps = SafeSaveFaults::ForEachStep(
            [&] {
                SetFolderContents(dir.path(), before);
                boxes.texts.clear();
            },
            [&] { options->OnSave(path.c_str()); },
            [&](const std::string& step) {
                EXPECT_TRUE(FolderContents(dir.path()) == before) << step;
                // An assertion that ends only this check function, so the text below is not read
                // from an empty list and the next step is still tried.
                ASSERT_EQ(boxes.texts.size(), 1u) << step;
                // The message has to name the path the user chose, not that of a temporary file.
                EXPECT_NE(boxes.texts[0].find(path), std::string::npos) << boxes.texts[0];
            });
        // A lower bound, so that a run in which hardly any step was made to fail does not count as
        // a pass.
        EXPECT_GE(steps, 4);
    }
    sfList.Clear();
}

} // namespace
