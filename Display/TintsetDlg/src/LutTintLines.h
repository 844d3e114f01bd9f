#pragma once
// The statements the LUT, tint and true-colour dialogs record on DataDocuments.ActiveView.ColorSettings. Each
// is added only while the recorder records; map names are quoted as the macro language reads them.

#include "Tintset/Tintset.h"

#include "mfc/afxwin.h"
#include "win32/types.h"

namespace lw::tintsetdlg
{

// "\tDataDocuments.ActiveView.ColorSettings.Color(-1) = \"<name>\"\r"
void RecordLutLine(const char16_t* name);
// "\tDataDocuments.ActiveView.ColorSettings.Color(<channel>) = \"<name>\"\r"
void RecordColorLine(int channel, const char* name);
// "\tDataDocuments.ActiveView.ColorSettings.Visible(<channel>) = True|False\r"
void RecordVisibleLine(int channel, bool visible);
// "\tDataDocuments.ActiveView.ColorSettings.SaturationIndicator = True|False\r"
void RecordSaturationIndicatorLine(bool on);
// "\tDataDocuments.ActiveView.ColorSettings.BlackLevelIndicator = True|False\r"
void RecordBlackLevelIndicatorLine(bool on);

// An indicator option clicked (saturation, or black level) puts the collection's flag, when there
// is a collection.
void ApplyIndicator(IColorSchemeCollection* schemes, bool blackLevel, bool on);
// The two indicator boxes of a dialog checked from the collection's flags (unchanged without one).
void ShowIndicators(CWnd* dialog, IColorSchemeCollection* schemes, int saturationBox, int blackLevelBox);

} // namespace lw::tintsetdlg
