// Printer DCs: the page in GetDeviceCaps and the mapping, the document's calls in their order,
// the pages handed to the sink, and aborted documents.

#include "gdi/CDC.h"
#include "gdi/gdi.h"
#include "gdi/qt_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Keeps what a printer DC hands over.
struct Recorder : lw::PageSink {
    std::vector<std::string> calls;
    std::vector<QImage> pages;
    // Makes AddPage answer false, after the page has been recorded all the same.
    bool refusePages = false;
    bool BeginDocument(const char* name, const char* output) override
    {
        // The output name appears only if there is one: "begin Report" without, "begin Out to
        // /tmp/out.pdf" with it.
        calls.push_back(std::string("begin ") + name + (output ? std::string(" to ") + output : ""));
        return true;
    }
    bool AddPage(const QImage& page) override
    {
        calls.push_back("page");
        // A deep copy, so that the recorded page does not depend on pixels the DC may draw over
        // for the next page.
        pages.push_back(page.copy());
        return !refusePages;
    }
    bool EndDocument() override
    {
        calls.push_back("end");
        return true;
    }
    void AbortDocument() override { calls.push_back("abort"); }
};

// A sheet of 850 by 1100 pixels at 100 dots per inch with a printable area inset by 25 and 40.
lw::PrinterPage Letter()
{
    lw::PrinterPage page;
    page.paper = QSize(850, 1100);
    // The margins are equal on opposite sides: 850 - 25 - 800 = 25 and 1100 - 40 - 1020 = 40.
    page.printable = QRect(25, 40, 800, 1020);
    page.dpiX = page.dpiY = 100;
    return page;
}

QRgb Pixel(const QImage& image, int x, int y)
{
    // Drops the alpha byte, so that results compare with plain 0xRRGGBB values.
    return image.pixel(x, y) & 0xFFFFFF;
}

TEST(PrinterDC, AnswersItsPageAndResolution)
{
    auto sink = std::make_shared<Recorder>();
    HDC dc = lw::CreatePrinterDC(Letter(), sink);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(lw::IsPrinterDC(dc));
    // Resolution and size in millimetres describe the printable area, the PHYSICAL values the
    // whole sheet. 800 pixels at 100 dots per inch are 8 inches or 203.2 mm, answered as 203; 1020
    // pixels are 259.08 mm, answered as 259.
    const struct {
        int index;
        int value;
    } caps[] = {
        {TECHNOLOGY, DT_RASPRINTER}, {HORZRES, 800},        {VERTRES, 1020},       {PHYSICALWIDTH, 850},
        {PHYSICALHEIGHT, 1100},      {PHYSICALOFFSETX, 25}, {PHYSICALOFFSETY, 40}, {LOGPIXELSX, 100},
        {LOGPIXELSY, 100},           {HORZSIZE, 203},       {VERTSIZE, 259},       {BITSPIXEL, 32}};
    for (const auto& c : caps)
        EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << "index " << c.index;
    // One centimetre in MM_LOMETRIC is 100 logical units and 39 pixels at 100 dots per inch.
    SetMapMode(dc, MM_LOMETRIC);
    // y grows upwards in MM_LOMETRIC, so -100 lies below the origin and comes out as a positive
    // pixel row: 10 / 25.4 * 100 = 39.37, rounded to 39.
    POINT p{100, -100};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 39);
    EXPECT_EQ(p.y, 39);
    DeleteDC(dc);
    // A screen-like DC keeps 96 dots per inch.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(lw::IsPrinterDC(memory));
    EXPECT_EQ(GetDeviceCaps(memory, TECHNOLOGY), DT_RASDISPLAY);
    SetMapMode(memory, MM_LOMETRIC);
    // 254 tenths of a millimetre are exactly one inch, hence 96 pixels.
    POINT q{254, 0};
    LPtoDP(memory, &q, 1);
    EXPECT_EQ(q.x, 96);
    DeleteDC(memory);
}

TEST(PrinterDC, RefusesAnEmptyPageOrNoSink)
{
    lw::PrinterPage empty = Letter();
    // A default QRect has no width or height, while the paper and the resolution stay valid.
    empty.printable = QRect();
    EXPECT_EQ(lw::CreatePrinterDC(empty, std::make_shared<Recorder>()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(lw::CreatePrinterDC(Letter(), nullptr), nullptr);
}

TEST(PrinterDC, HandsEachPageOverWhiteWithWhatWasDrawnOnIt)
{
    auto sink = std::make_shared<Recorder>();
    CDC dc;
    // The CDC takes the handle over, so there is no DeleteDC for it at the end as in the other
    // tests.
    ASSERT_TRUE(dc.Attach(lw::CreatePrinterDC(Letter(), sink)));
    EXPECT_TRUE(dc.IsPrinting());
    EXPECT_GT(dc.StartDoc("Report"), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // Position and size, not corners: the fill covers columns 10 to 39 and rows 20 to 59, which is
    // why (39, 59) is red and (40, 60) white below.
    dc.FillSolidRect(10, 20, 30, 40, RGB(255, 0, 0));
    ASSERT_GT(dc.EndPage(), 0);
    ASSERT_GT(dc.StartPage(), 0);
    // Ends exactly at the last pixel, 700 + 100 = 800 and 900 + 120 = 1020. Coordinates count from
    // the printable area, not from the edge of the sheet.
    dc.FillSolidRect(700, 900, 100, 120, RGB(0, 0, 255));
    // EndDoc ends the open page first.
    ASSERT_GT(dc.EndDoc(), 0);
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"begin Report", "page", "page", "end"}));
    ASSERT_EQ(sink->pages.size(), 2u);
    for (const QImage& page : sink->pages)
        EXPECT_EQ(page.size(), QSize(800, 1020));
    EXPECT_EQ(Pixel(sink->pages[0], 10, 20), 0xFF0000u);
    EXPECT_EQ(Pixel(sink->pages[0], 39, 59), 0xFF0000u);
    EXPECT_EQ(Pixel(sink->pages[0], 40, 60), 0xFFFFFFu);
    EXPECT_EQ(Pixel(sink->pages[0], 799, 1019), 0xFFFFFFu);
    // The second page starts white: nothing of the first.
    EXPECT_EQ(Pixel(sink->pages[1], 10, 20), 0xFFFFFFu);
    EXPECT_EQ(Pixel(sink->pages[1], 799, 1019), 0x0000FFu);
    // The DC reads its page back like any surface, and gives a copy of it.
    EXPECT_EQ(dc.GetPixel(799, 1019), RGB(0, 0, 255));
    HBITMAP copy = lw::CopyPrinterPage(dc);
    ASSERT_NE(copy, nullptr);
    DIBSECTION section{};
    // The full DIBSECTION size comes back only for a DIB section, so this also proves that the
    // copy's pixels can be read directly.
    ASSERT_EQ(GetObjectA(copy, sizeof(section), &section), static_cast<int>(sizeof(section)));
    EXPECT_EQ(section.dsBm.bmWidth, 800);
    EXPECT_EQ(section.dsBm.bmHeight, 1020);
    const auto* bits = static_cast<const uint32_t*>(section.dsBm.bmBits);
    // The copy is stored top row first, so the last index, 815999, is the bottom right pixel. The
    // values are compared unmasked: the fourth byte must be zero.
    EXPECT_EQ(bits[1019 * 800 + 799], 0x0000FFu);
    EXPECT_EQ(bits[0], 0xFFFFFFu);
    DeleteObject(copy);
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(lw::CopyPrinterPage(memory), nullptr);
    DeleteDC(memory);
}

TEST(PrinterDC, CallsOutOfOrderFail)
{
    auto sink = std::make_shared<Recorder>();
    HDC dc = lw::CreatePrinterDC(Letter(), sink);
    // No document is open yet, so each of the four calls has nothing to act on.
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(AbortDoc(dc), SP_ERROR);
    DOCINFOA info{sizeof(DOCINFOA), "Out", "/tmp/out.pdf", nullptr, 0};
    EXPECT_GT(StartDocA(dc, &info), 0);
    EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);
    // A document is open now, but no page.
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    EXPECT_GT(EndDoc(dc), 0);
    // Refused calls leave no trace at the sink: only the one good StartDoc, the page that EndDoc
    // closes and the end are logged.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"begin Out to /tmp/out.pdf", "page", "end"}));
    DeleteDC(dc);
    // Other DCs are no printers.
    HDC memory = CreateCompatibleDC(nullptr);
    EXPECT_EQ(StartDocA(memory, &info), SP_ERROR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(StartPage(memory), SP_ERROR);
    DeleteDC(memory);
}

// An abort procedure is asked whether to go on; FALSE means stop the document.
BOOL StopPrinting(HDC, int)
{
    return FALSE;
}

TEST(PrinterDC, AbortedDocumentsReachTheSink)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to a plain function pointer. Each starts
        // with a document already open.
        void (*run)(HDC dc);
        std::vector<std::string> calls;
    } cases[] = {
        {"AbortDoc",
         [](HDC dc) {
             StartPage(dc);
             EXPECT_GT(AbortDoc(dc), 0);
             EXPECT_EQ(EndDoc(dc), SP_ERROR);
         },
         {"begin Doc", "abort"}},
        {"deleted inside the document", [](HDC dc) { StartPage(dc); }, {"begin Doc", "abort"}},
        {"the abort procedure",
         [](HDC dc) {
             SetAbortProc(dc, &StopPrinting);
             // The procedure's answer takes effect in StartPage, which aborts the document, so the
             // EndDoc after it finds none to end.
             EXPECT_EQ(StartPage(dc), SP_APPABORT);
             EXPECT_EQ(EndDoc(dc), SP_ERROR);
         },
         {"begin Doc", "abort"}},
    };
    for (const Case& c : cases) {
        auto sink = std::make_shared<Recorder>();
        HDC dc = lw::CreatePrinterDC(Letter(), sink);
        DOCINFOA info{sizeof(DOCINFOA), "Doc", nullptr, nullptr, 0};
        ASSERT_GT(StartDocA(dc, &info), 0);
        c.run(dc);
        DeleteDC(dc);
        // Compared after DeleteDC, because in the second case it is the deletion that aborts the
        // document. The test's own reference keeps the sink alive until then.
        EXPECT_EQ(sink->calls, c.calls) << c.name;
    }
    // A page the sink refuses fails EndPage and aborts the document.
    auto sink = std::make_shared<Recorder>();
    sink->refusePages = true;
    HDC dc = lw::CreatePrinterDC(Letter(), sink);
    DOCINFOA info{sizeof(DOCINFOA), "Doc", nullptr, nullptr, 0};
    StartDocA(dc, &info);
    StartPage(dc);
    EXPECT_EQ(EndPage(dc), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DeleteDC(dc);
    // "page" is logged because the recorder notes the page before refusing it; "end" must not
    // follow the abort.
    EXPECT_EQ(sink->calls, (std::vector<std::string>{"begin Doc", "page", "abort"}));
}

} // namespace
