// The true-colour dialog's templates and controls.
#pragma once

#define IDD_TRUECOLOR_DLG 13010
#define IDD_TRUECOLOR_PAGE 13014

#define IDC_TRUE_SATURATION_INDICATOR 13009
#define IDC_TRUE_DARK_INDICATOR 13010
#define IDC_TRUE_HUE_ONLY 13054
#define IDC_TRUE_OPTIONS_LABEL 13055
