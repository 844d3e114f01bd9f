#pragma once
// The statements the LUT, tint and true-colour dialogs record on DataDocuments.ActiveView.ColorSettings. Each
// is added only while the recorder records; map names are quoted as the macro language reads them.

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

} // namespace lw::tintsetdlg
