// The colour dialog: its initial colour, the chosen colour on OK, nothing changed on Cancel, the
// custom colours kept, and the records it refuses.

#include "gdi/types.h"
#include "mfc/CColorDialog.h"
#include "mfc/commdlg.h"

#include <QApplication>
#include <QColorDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// Acts on the colour dialog once it shows; a dialog that never shows leaves f uncalled.
void WhenColorDialogShows(std::function<void(QColorDialog*)> f)
{
    // The helper returns before the dialog exists, since ChooseColorA and DoModal run it inside
    // their own call. So the timer lives on the heap without a parent and ends itself in one of
    // the two branches below.
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, f, ticks] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QColorDialog*>(top); d && d->isVisible()) {
                // Stopped before f runs, because f may pump events and a further timeout would
                // call it again. The timer is deleted later, not at once, as this code runs inside
                // its own signal.
                timer->stop();
                timer->deleteLater();
                f(d);
                return;
            }
        }
        // Gives up after about ten seconds (1000 ticks of 10 ms), so that a timer left over from
        // one test does not act on the dialog of a later one.
        if (++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

COLORREF Ref(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

TEST(ColorDialog, StartsFromTheGivenColourAndAnswersTheChosenOne)
{
    struct Case {
        DWORD flags;
        COLORREF given;
        COLORREF shownFirst;
    };
    const Case cases[] = {
        {CC_RGBINIT | CC_SOLIDCOLOR, RGB(10, 200, 30), RGB(10, 200, 30)},
        {CC_SOLIDCOLOR, RGB(10, 200, 30), RGB(0, 0, 0)}, // without CC_RGBINIT the start is black
    };
    for (const Case& c : cases) {
        CHOOSECOLORA cc{};
        cc.lStructSize = sizeof(cc);
        cc.rgbResult = c.given;
        cc.Flags = c.flags;
        // RGB fills just the low 24 bits, so this value equals no real colour and the comparison
        // fails if the dialog never showed.
        COLORREF shown = 0xFFFFFFFF;
        WhenColorDialogShows([&](QColorDialog* d) {
            shown = Ref(d->currentColor());
            d->setCurrentColor(QColor(1, 2, 3));
            d->accept();
        });
        EXPECT_TRUE(ChooseColorA(&cc));
        EXPECT_EQ(shown, c.shownFirst);
        EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
        EXPECT_EQ(CommDlgExtendedError(), 0u);
    }
}

TEST(ColorDialog, CancelKeepsTheColour)
{
    CColorDialog dialog(RGB(40, 50, 60), CC_SOLIDCOLOR);
    WhenColorDialogShows([](QColorDialog* d) {
        d->setCurrentColor(QColor(1, 2, 3));
        d->reject();
    });
    // The dialog's current colour was already changed to (1, 2, 3) when it was rejected, so
    // GetColor shows that the change was dropped.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetColor(), RGB(40, 50, 60));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST(ColorDialog, CustomColoursAreShownAndKept)
{
    COLORREF custom[16];
    for (int i = 0; i < 16; ++i)
        custom[i] = RGB(i, 2 * i, 3 * i);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.lpCustColors = custom;
    COLORREF seen = 0;
    WhenColorDialogShows([&](QColorDialog* d) {
        // Read while the dialog is up: slot 5 must already hold custom[5], RGB(5, 10, 15). Slot 7
        // is then changed in Qt's own table, and must be copied back into the array when the call
        // ends.
        seen = Ref(QColorDialog::customColor(5));
        QColorDialog::setCustomColor(7, QColor(9, 8, 7));
        d->accept();
    });
    EXPECT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(seen, RGB(5, 10, 15));
    EXPECT_EQ(custom[7], RGB(9, 8, 7));
    EXPECT_EQ(custom[3], RGB(3, 6, 9));
}

TEST(ColorDialog, RefusesWhatItDoesNotOffer)
{
    struct Case {
        DWORD size;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        {sizeof(CHOOSECOLORA) - 4, 0, CDERR_STRUCTSIZE},
        {sizeof(CHOOSECOLORA), CC_ENABLEHOOK, CDERR_NOHOOK},
        {sizeof(CHOOSECOLORA), CC_ENABLETEMPLATE, CDERR_NOTEMPLATE},
    };
    for (const Case& c : cases) {
        CHOOSECOLORA cc{};
        cc.lStructSize = c.size;
        cc.Flags = c.flags;
        cc.rgbResult = RGB(7, 7, 7);
        // No helper is armed here: these calls must fail before a dialog opens, as nothing would
        // close it.
        EXPECT_FALSE(ChooseColorA(&cc));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
        EXPECT_EQ(cc.rgbResult, RGB(7, 7, 7));
    }
    EXPECT_FALSE(ChooseColorA(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

} // namespace
