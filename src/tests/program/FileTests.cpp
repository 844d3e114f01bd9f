// Files of other programs opened in the running workbench: an ImageJ hyperstack keeps its
// calibration through an ICS save, and a file cut short says so.

#include "Program.h"

#include "LumwiseDoc.h"
#include "SaveFormat.h"

#include "mfc/CDocument.h"
#include "mfc/CWinApp.h"
#include "mfc/winuser.h"
#include "win32/appprofile.h"

#include <QObject>
#include <QTimer>

#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Pages of 8 x 4 bytes as ImageJ writes a hyperstack: the description and the resolution on the
// first page.
bool WriteImageJ(const std::string& path, int pages, const std::string& description)
{
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    std::vector<uint8_t> row(8);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 8u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (p == 0) {
            TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
            TIFFSetField(t, TIFFTAG_XRESOLUTION, 5.0f);
            TIFFSetField(t, TIFFTAG_YRESOLUTION, 4.0f);
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
        }
        for (uint32_t y = 0; y < 4; ++y) {
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = static_cast<uint8_t>(p * 16 + y * 8 + x);
            if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
                return false;
        }
        if (!TIFFWriteDirectory(t))
            return false;
    }
    TIFFClose(t);
    return true;
}

double Step(const CLumwiseDoc* doc, int axis)
{
    return doc->m_dScale[axis] / doc->m_aSize[axis];
}

TEST(Files, AnImageJHyperstackKeepsItsCalibrationThroughAnIcsSave)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string tif = qz::prog::WorkFolder() + "/hyperstack.tif";
    ASSERT_TRUE(WriteImageJ(tif, 6,
                            "ImageJ=1.53t\nimages=6\nchannels=2\nslices=3\nhyperstack=true\nunit=micron\n"
                            "spacing=0.5\n"));
    qz::prog::AnswerEverything answers;
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(tif.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes.front();
    ASSERT_EQ(doc->m_aSize[1], 2);
    ASSERT_EQ(doc->m_aSize[4], 3);
    const double steps[] = {0.2, 0.25, 0.5};
    for (int a = 2; a < 5; ++a) {
        EXPECT_NEAR(Step(doc, a), steps[a - 2], 1e-6) << a;
        EXPECT_EQ(std::string(doc->m_strUnit[a]), "um") << a;
    }

    const std::string ids = qz::prog::WorkFolder() + "/hyperstack.ids";
    doc->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(doc->OnSaveDocument(ids.c_str()));
    doc->OnCloseDocument();
    auto* back = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(ids.c_str()));
    ASSERT_NE(back, nullptr);
    for (int a = 2; a < 5; ++a) {
        EXPECT_NEAR(Step(back, a), steps[a - 2], 1e-6) << a;
        EXPECT_EQ(std::string(back->m_strUnit[a]), "um") << a;
    }
    back->OnCloseDocument();
}

TEST(Files, ATiffCutShortOpensWithWhatItHoldsAndSaysSo)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string tif = qz::prog::WorkFolder() + "/cut.tif";
    ASSERT_TRUE(WriteImageJ(tif, 4, "ImageJ=1.53t\nimages=4\nslices=4\n"));
    // The file ends inside the third page's directory (libtiff writes it after the page's pixels).
    TIFF* t = TIFFOpen(tif.c_str(), "r");
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(TIFFSetDirectory(t, 2));
    const uint64_t third = TIFFCurrentDirOffset(t);
    TIFFClose(t);
    ASSERT_EQ(::truncate(tif.c_str(), static_cast<off_t>(third + 1)), 0);
    qz::prog::AnswerEverything answers;
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(tif.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nDims > 4 ? doc->m_aSize[4] : 1, 2);
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_NE(answers.boxes[0].find("is cut short: only its first 2 plane(s) could be read"),
              std::string::npos)
        << answers.boxes[0];
    doc->OnCloseDocument();
}

// A TIFF read shows its progress window ("reading file <path>") while it reads, and the window
// system's events run meanwhile, so the screen repaints where the Open dialog was: a timer of the
// window system that looks for the progress window finds it.
TEST(Files, ATiffReadShowsItsProgressAndLetsTheScreenRepaint)
{
    ASSERT_NE(qz::prog::SampleDocument(), nullptr);
    const std::string tif = qz::prog::WorkFolder() + "/progress.tif";
    ASSERT_TRUE(WriteImageJ(tif, 12, "ImageJ=1.53t\nimages=12\nslices=12\n"));
    const std::string title = "reading file " + tif;
    bool seen = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        const HWND progress = ::FindWindowA(nullptr, title.c_str());
        seen = seen || (progress && ::IsWindowVisible(progress));
    });
    look.start();
    qz::prog::AnswerEverything answers;
    auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(tif.c_str()));
    look.stop();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(seen) << "no progress window while the file was read";
    EXPECT_EQ(::FindWindowA(nullptr, title.c_str()), nullptr) << "the progress window ends with the read";
    EXPECT_EQ(doc->m_nDims > 4 ? doc->m_aSize[4] : 1, 12);
    doc->OnCloseDocument();
}

// An export (here one plane as a worksheet) writes its file and leaves the document's own: its
// format, its file and its unsaved changes; the next Save writes the document's format, not the
// export's.
TEST(Files, AnExportDoesNotBecomeTheDocumentsFile)
{
    CLumwiseDoc* sample = qz::prog::SampleDocument();
    ASSERT_NE(sample, nullptr);
    const std::string own = qz::prog::WorkFolder() + "/exported.ids";
    sample->SetSaveFormat(sfList.GetAt(0));
    ASSERT_TRUE(sample->OnSaveDocument(own.c_str()));
    // One plane as a worksheet, and the view's rendering as a TIFF window snapshot.
    const struct {
        const char* file;
        int format, tiffFormat;
    } exports[] = {{"plane.xls", 4, -1}, {"snapshot.tif", 1, 3}};
    auto& profile = lw::TheAppProfile();
    const UINT dialog = profile.GetProfileInt("Tiff", "ShowDialog", 1);
    profile.WriteProfileInt("Tiff", "ShowDialog", 0);
    for (const auto& e : exports) {
        SCOPED_TRACE(e.file);
        qz::prog::AnswerEverything answers;
        auto* doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(own.c_str()));
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
        doc->SetModifiedFlag(TRUE);
        const CString file = doc->m_strFilePath, last = doc->GetLastPathName();
        const int format = doc->m_nSaveFormat;

        const std::string target = qz::prog::WorkFolder() + "/" + e.file;
        doc->m_bUnattended = 1;
        doc->m_bSaveMessage = 0;
        doc->m_bScriptedSave = 1;
        doc->m_saveRequest.Format = e.format;
        doc->m_saveRequest.TiffFormat = e.tiffFormat;
        doc->m_saveRequest.DataRowsInColumns = 1;
        const BOOL exported = doc->DoSave(target.c_str(), TRUE);
        doc->m_bScriptedSave = 0;
        doc->m_bUnattended = 0;
        doc->m_bSaveMessage = 1;
        doc->m_saveRequest.TiffFormat = -1;
        ASSERT_TRUE(exported);
        EXPECT_EQ(::access(target.c_str(), F_OK), 0) << "the export is written";
        EXPECT_EQ(doc->m_nSaveFormat, format);
        EXPECT_STREQ(doc->m_strFilePath, file);
        EXPECT_STREQ(doc->GetLastPathName(), last);
        EXPECT_TRUE(doc->IsModified()) << "its changes are saved nowhere yet";

        // Save goes on in the document's own format.
        qz::prog::Choose(ID_FILE_SAVE);
        EXPECT_FALSE(doc->IsModified());
        const std::string saved = static_cast<const char*>(doc->m_strFilePath);
        EXPECT_EQ(saved.substr(saved.size() - 4), ".ids") << saved;
        doc->OnCloseDocument();
    }
    profile.WriteProfileInt("Tiff", "ShowDialog", static_cast<int>(dialog));
}

} // namespace
