// The colour dialog on Qt's non-native QColorDialog, modal over its owner's top-level window.

#include "FileDlgInternal.h"
#include "WindowTable.h"
#include "gdi/types.h"
#include "mfc/CColorDialog.h"
#include "mfc/CWinApp.h"
#include "mfc/CWnd.h"
#include "mfc/qt_bridge.h"

#include <QApplication>
#include <QColorDialog>

namespace
{

// Puts up a modal colour choice described by a CHOOSECOLORA: ChooseColorA checks the structure,
// loads the caller's custom colours into QColorDialog, runs it and copies the results back.
// CColorDialog fills such a structure in its constructor, and DoModal turns the answer into IDOK
// or IDCANCEL. The class points its structure at this one array, so colours mixed in one dialog
// are there in the next while the process lives.
COLORREF g_customColors[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                               0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                               0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF ToColorRef(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

BOOL Fail(DWORD error)
{
    lw::ui::SetCommDlgError(error);
    return FALSE;
}

} // namespace

BOOL ChooseColorA(LPCHOOSECOLORA cc)
{
    // Cleared first, so a caller can tell a cancel (FALSE, code 0) from a failure (FALSE with a
    // CDERR code).
    lw::ui::SetCommDlgError(0);
    if (!cc)
        return Fail(CDERR_INITIALIZATION);
    if (cc->lStructSize != sizeof(CHOOSECOLORA))
        return Fail(CDERR_STRUCTSIZE);
    if (cc->Flags & CC_ENABLEHOOK)
        return Fail(CDERR_NOHOOK);
    if (cc->Flags & CC_ENABLETEMPLATE)
        return Fail(CDERR_NOTEMPLATE);
    // A widget needs a QApplication, not merely a QCoreApplication, and has to live on the GUI
    // thread.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !lw::ui::OnGuiThread())
        return Fail(CDERR_DIALOGFAILURE);

    HWND ownerRoot = cc->hwndOwner && IsWindow(cc->hwndOwner) ? GetAncestor(cc->hwndOwner, GA_ROOT) : nullptr;
    QColorDialog dialog(ownerRoot ? lw::WidgetOfWindow(ownerRoot) : nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(QStringLiteral("Color"));
    if (cc->lpCustColors) {
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, ToQColor(cc->lpCustColors[i]));
    }
    dialog.setCurrentColor(ToQColor((cc->Flags & CC_RGBINIT) ? cc->rgbResult : 0));
    // Only an owner that is enabled now is disabled and enabled again later; one the caller had
    // already disabled stays disabled.
    const bool disable = ownerRoot && IsWindowEnabled(ownerRoot);
    if (disable)
        EnableWindow(ownerRoot, FALSE);
    const int answer = dialog.exec();
    lw::ui::TakeQtMouseButtons();
    if (disable)
        EnableWindow(ownerRoot, TRUE);
    // Done before the answer is looked at: custom colours mixed before a cancel are kept too.
    if (cc->lpCustColors) {
        for (int i = 0; i < 16; ++i)
            cc->lpCustColors[i] = ToColorRef(QColorDialog::customColor(i));
    }
    if (answer != QDialog::Accepted)
        return FALSE;
    cc->rgbResult = ToColorRef(dialog.selectedColor());
    return TRUE;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : m_cc{}
{
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cc.rgbResult = clrInit;
    m_cc.lpCustColors = g_customColors;
    // A clrInit of 0 needs no flag, because without CC_RGBINIT the dialog starts at 0, black,
    // anyway.
    m_cc.Flags = dwFlags | (clrInit != 0 ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal()
{
    if (!m_cc.hwndOwner) {
        if (CWnd* main = AfxGetMainWnd())
            m_cc.hwndOwner = main->GetSafeHwnd();
    }
    return ChooseColorA(&m_cc) ? IDOK : IDCANCEL;
}

COLORREF* CColorDialog::GetSavedCustomColors()
{
    return g_customColors;
}
