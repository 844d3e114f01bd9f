// The colour modes of the view bar as a person meets them on a two-channel image: the picture the
// view draws through its document's colour schemes in the grey-scale, pseudo-colour and
// multi-channel modes, and the channel buttons that choose what the single-channel modes show.

#include "Program.h"

// Before any Qt header: Qt defines "slots".
#include "VkVbaObject.h"

#include "LumwiseDoc.h"
#include "LumwiseView.h"
#include "View2DPort.h"

#include "Tintset/Tintset.h"
#include "mfc/CWinApp.h"
#include "mfc/qt_bridge.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

constexpr UINT k2DView = 32922, kMultiChannel = 32926, kPseudoColour = 32928, kGreyScale = 32929;
constexpr UINT kFirstChannel = 32933, kSecondChannel = 32934;

bool FindButton(UINT id, qz::prog::BarButton* found)
{
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.bar == "View Bar" && button.id == id) {
            *found = button;
            return true;
        }
    }
    return false;
}

// Blue, green and red of the view's picture at sample x of its first row.
using Bgr = std::array<int, 3>;

class ColourModes : public ::testing::Test
{
  protected:
    // The sample's header over data whose channel 0 holds x and channel 1 holds 255 - x in every row.
    void SetUp() override
    {
        ASSERT_NE(qz::prog::SampleDocument(), nullptr);
        const std::string from = qz::prog::SamplePath();
        const std::string to = qz::prog::WorkFolder() + "/colour modes.ids";
        namespace fs = std::filesystem;
        fs::copy_file(from.substr(0, from.size() - 4) + ".ics", to.substr(0, to.size() - 4) + ".ics",
                      fs::copy_options::overwrite_existing);
        {
            // The data as the header lays it out: channels, then x, y and z, one byte each.
            const CLumwiseDoc* sample = qz::prog::SampleDocument();
            ASSERT_EQ(sample->m_aSize[1], 2);
            ASSERT_EQ(sample->m_nDataType, ptByte);
            std::ofstream data(to, std::ios::binary | std::ios::trunc);
            const int64_t rows = int64_t(sample->m_aSize[3]) * sample->m_aSize[4] * sample->m_aSize[5];
            for (int64_t row = 0; row < rows; ++row)
                for (int x = 0; x < sample->m_aSize[2]; ++x)
                    data.put(static_cast<char>(x)).put(static_cast<char>(255 - x));
        }
        doc = dynamic_cast<CLumwiseDoc*>(AfxGetApp()->OpenDocumentFile(to.c_str()));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->m_aSize[1], 2);
        ASSERT_NE(doc->m_pColorSchemes, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
        qz::prog::Choose(k2DView);
        view = dynamic_cast<CLumwiseView*>(doc->GetFirstView());
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->m_nPort, vpm2DImage);
    }
    void TearDown() override
    {
        if (doc)
            qz::prog::CloseUnsaved(doc);
    }
    void Press(UINT id)
    {
        qz::prog::BarButton button;
        ASSERT_TRUE(FindButton(id, &button)) << id;
        ASSERT_TRUE(button.enabled) << id;
        qz::prog::Press(button);
        qz::prog::Settle();
    }
    // The picture as the view shows it now, at sample x of its first row.
    Bgr At(int x)
    {
        view->Invalidate();
        view->UpdateWindow();
        qz::prog::Settle();
        auto* port = dynamic_cast<CView2DPort*>(view->m_pPort);
        QWidget* widget = lw::WidgetOfWindow(view->m_hWnd);
        if (!port || !widget || port->m_dZoom != 1.0)
            return {-1, -1, -1};
        const QImage picture = widget->grab().toImage();
        const QPoint at(port->m_picture.left + x, port->m_picture.top);
        if (!picture.valid(at))
            return {-1, -1, -1};
        const QColor c = picture.pixelColor(at);
        return {c.blue(), c.green(), c.red()};
    }
    // Entry level of the named map of the LUT library, blue first.
    static Bgr LibraryColour(const char* name, int level)
    {
        CComPtr<ISingleChannelColorMapLibrary> library;
        ::CoCreateInstance(CLSID_SingleChannelColorMapLibrary, nullptr, CLSCTX_INPROC_SERVER,
                           IID_ISingleChannelColorMapLibrary, reinterpret_cast<void**>(&library));
        LONG index = -1;
        CComPtr<ISingleChannelColorMap> map;
        RGBQUAD* table = nullptr;
        if (!library || library->FindItemByName(CComBSTR(name), &index) != S_OK ||
            FAILED(library->get_Item(index, &map)) || !map || FAILED(map->get_Lut(&table)) || !table)
            return {-1, -1, -1};
        return {table[level].rgbBlue, table[level].rgbGreen, table[level].rgbRed};
    }

    CLumwiseDoc* doc = nullptr;
    CLumwiseView* view = nullptr;
};

// The single-channel modes show the channel of the pressed channel button through the grey scale
// or the pseudo-colour map; the multi-channel mode adds both channels in their colours.
TEST_F(ColourModes, TheViewBarsModesAndChannelsChooseWhatThePictureShows)
{
    Press(kGreyScale);
    Press(kFirstChannel);
    EXPECT_EQ(At(40), (Bgr{40, 40, 40}));
    EXPECT_EQ(At(150), (Bgr{150, 150, 150}));
    Press(kSecondChannel);
    EXPECT_EQ(view->m_current[1], 1);
    EXPECT_EQ(At(40), (Bgr{215, 215, 215}));
    EXPECT_EQ(At(150), (Bgr{105, 105, 105}));

    Press(kPseudoColour);
    EXPECT_EQ(At(40), LibraryColour("false-color", 215));
    EXPECT_EQ(At(150), LibraryColour("false-color", 105));
    Press(kFirstChannel);
    EXPECT_EQ(At(150), LibraryColour("false-color", 150));

    // Both channels, each graded from black to its colour and added.
    Press(kMultiChannel);
    IColorScheme* active = nullptr;
    ASSERT_TRUE(
        SUCCEEDED(doc->m_pColorSchemes->get_ActiveColorScheme(view->m_nColorSchemeViewIndex, &active)) &&
        active);
    CComQIPtr<IMultiColorScheme> multi(active);
    active->Release();
    ASSERT_TRUE(multi);
    VARIANT colours;
    ::VariantInit(&colours);
    ASSERT_EQ(multi->get_Colors(view->m_nColorSchemeViewIndex, 0, 2, &colours), S_OK);
    LONG first = 0, second = 1, c0 = 0, c1 = 0;
    ::SafeArrayGetElement(colours.parray, &first, &c0);
    ::SafeArrayGetElement(colours.parray, &second, &c1);
    ::VariantClear(&colours);
    for (int x : {0, 40, 150}) {
        Bgr expected{};
        for (int k = 0; k < 3; ++k) {
            // COLORREF: red in the low byte; the picture keeps blue first.
            const int shift = 8 * (2 - k);
            const int a = (c0 >> shift) & 0xFF, b = (c1 >> shift) & 0xFF;
            expected[k] = std::min(255, x * a / 255 + (255 - x) * b / 255);
        }
        const Bgr shown = At(x);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shown[k], expected[k], 1) << "x " << x << " component " << k;
    }
}

} // namespace
