/*
 * Builds the macro statements that repeat colour-setting changes on the active view, and moves two
 * indicator flags between dialog check boxes and a colour scheme collection. Names pass through
 * MacroQuote before they enter the quoted statement text, and each finished line, ended by a
 * carriage return, goes to RecordLine. ApplyIndicator and ShowIndicators touch the collection
 * without recording, so a caller that wants both must call the matching Record function too.
 */
#include "LutTintLines.h"

#include "TintsetFormat.h"

#include "BString.h"
#include "VkRecording.h"

namespace lw::tintsetdlg
{

namespace
{
const char16_t* TrueOrFalse(bool on)
{
    return on ? u"True" : u"False";
}
} // namespace

void RecordLutLine(const char16_t* name)
{
    // A null name is recorded as an empty string, so the statement keeps its quotes.
    const CBString quoted = MacroQuote(CBString(u"%s", name ? name : u""));
    const char16_t* text = static_cast<BSTR>(quoted);
    RecordLine(
        FormatBstr(u"\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"%s\"\r", text ? text : u""));
}

void RecordColorLine(int channel, const char* name)
{
    const CString quoted = MacroQuote(name ? name : "");
    RecordLine(FormatBstr(u"\tDataDocuments.ActiveView.ColorSettings.Color(%d) = \"%hs\"\r", channel,
                          static_cast<const char*>(quoted)));
}

void RecordVisibleLine(int channel, bool visible)
{
    RecordLine(FormatBstr(u"\tDataDocuments.ActiveView.ColorSettings.Visible(%d) = %ls\r", channel,
                          TrueOrFalse(visible)));
}

void RecordSaturationIndicatorLine(bool on)
{
    RecordLine(
        FormatBstr(u"\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = %ls\r", TrueOrFalse(on)));
}

void RecordBlackLevelIndicatorLine(bool on)
{
    RecordLine(
        FormatBstr(u"\tDataDocuments.ActiveView.ColorSettings.BlackLevelIndicator = %ls\r", TrueOrFalse(on)));
}

void ApplyIndicator(IColorSchemeCollection* schemes, bool blackLevel, bool on)
{
    if (schemes) {
        // COM expects VARIANT_TRUE as -1, hence -1 and not 1.
        if (blackLevel)
            schemes->put_DarkLevelIndicator(on ? -1 : 0);
        else
            schemes->put_OverloadIndicator(on ? -1 : 0);
    }
}

void ShowIndicators(CWnd* dialog, IColorSchemeCollection* schemes, int saturationBox, int blackLevelBox)
{
    if (!schemes)
        return;
    // Both start at 0, so a getter that fails without writing leaves its box unchecked.
    VARIANT_BOOL overload = 0, dark = 0;
    schemes->get_OverloadIndicator(&overload);
    schemes->get_DarkLevelIndicator(&dark);
    dialog->CheckDlgButton(saturationBox, (overload & 0xFFFF) ? BST_CHECKED : BST_UNCHECKED);
    dialog->CheckDlgButton(blackLevelBox, (dark & 0xFFFF) ? BST_CHECKED : BST_UNCHECKED);
}

} // namespace lw::tintsetdlg
