// File New in the running program: the "New DataDocument" dialog proposes the image the user looks
// at, and keeps itself open for a name an open document already has.

#include "Program.h"

#include "LumwiseDoc.h"

#include "mfc/CDocument.h"
#include "mfc/winuser.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string Text(HWND window)
{
    char text[512] = {};
    ::GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    return Text(::GetDlgItem(dialog, id));
}

// Presses the file bar's "New" button, as a person starts a new document; false without it.
bool PressNew()
{
    for (const qz::prog::BarButton& button : qz::prog::BarButtons()) {
        if (button.id == ID_FILE_NEW && button.enabled) {
            qz::prog::Press(button);
            return true;
        }
    }
    return false;
}

class FileNew : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        doc = qz::prog::SampleDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(qz::prog::Activate(doc));
    }
    CLumwiseDoc* doc = nullptr;
};

// Over the active z-stack the dialog proposes its type, sizes, labels and units; the frame of the
// document being made, whose view is the newest, is not the image the user looks at.
TEST_F(FileNew, TheDialogProposesTheActiveImage)
{
    bool shown = false;
    std::string type, bits, sizes[5], labels[4], units[4];
    qz::prog::AnswerEverything answer;
    qz::prog::WhenModal("New DataDocument", [&](HWND dialog) {
        shown = true;
        type = ItemText(dialog, 1019);
        bits = ItemText(dialog, 1029);
        const int sizeIds[5] = {1043, 1044, 1045, 1046, 1047};
        const int labelIds[4] = {1037, 1052, 1077, 1118};
        const int unitIds[4] = {1128, 1135, 1143, 1146};
        for (int i = 0; i < 5; ++i)
            sizes[i] = ItemText(dialog, sizeIds[i]);
        for (int i = 0; i < 4; ++i) {
            labels[i] = ItemText(dialog, labelIds[i]);
            units[i] = ItemText(dialog, unitIds[i]);
        }
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    ASSERT_TRUE(PressNew());
    qz::prog::PumpUntil([&] { return shown; });
    qz::prog::Settle();
    ASSERT_TRUE(shown);
    EXPECT_EQ(type, "byte (unsigned 8-bits integer)");
    EXPECT_EQ(bits, std::to_string(doc->m_aSize[0]));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sizes[i], std::to_string(i + 1 < doc->m_nDims ? doc->m_aSize[i + 1] : 0))
            << "entry " << i + 1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(labels[i], std::string(doc->m_strLabel[i + 2])) << "axis " << i + 2;
        EXPECT_EQ(units[i], std::string(doc->m_strUnit[i + 2])) << "axis " << i + 2;
    }
}

// The name of an open document is refused with its message, and the dialog stays for another.
TEST_F(FileNew, TheNameOfAnOpenDocumentKeepsTheDialogOpen)
{
    bool stayed = false, done = false;
    const std::string title = static_cast<const char*>(doc->GetTitle());
    qz::prog::AnswerEverything answer;
    qz::prog::WhenModal("New DataDocument", [&](HWND dialog) {
        ::SetWindowTextA(::GetDlgItem(dialog, 1171), title.c_str());
        ::SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        stayed =
            ::IsWindow(dialog) && ::IsWindowVisible(dialog) && ::GetFocus() == ::GetDlgItem(dialog, 1171);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        done = true;
    });
    ASSERT_TRUE(PressNew());
    qz::prog::PumpUntil([&] { return done; });
    qz::prog::Settle();
    ASSERT_TRUE(done);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(answer.boxes.size(), 1u);
    EXPECT_EQ(answer.boxes[0], "Document " + title + " already exists");
}

} // namespace
