// The colour-scheme dialog library's resource identifiers shared by its dialogs. Other dialogs of
// the library keep their own scripts and headers (res/*.rc with their own *Res.h) and may include
// this one for the shared control ids.
#pragma once

// Templates
#define IDD_STRETCH_LIMITS 13009
#define IDD_INTENSITY_PAGE 13013
#define IDD_COLOR_SCALING 13040

// The intensity-scaling controls (every template used with CColorDlg or CIntensityPage has them)
#define IDC_TRACK_DARK 1001
#define IDC_TRACK_SATURATION 1003
#define IDC_TRACK_GAMMA 1008
#define IDC_ALL_CHANNELS 1030
#define IDC_DARK_LEVEL 1031
#define IDC_CHANNEL_1 1032
#define IDC_CHANNEL_2 1033
#define IDC_CHANNEL_3 1034
#define IDC_CHANNEL_4 1035
#define IDC_SATURATION 1036
#define IDC_GAMMA 1037
#define IDC_GRAPH 1038
#define IDC_RESET 13000
#define IDC_APPLY_ALL_VIEWS 13004
#define IDC_BEST 13005
#define IDC_SET_COARSE 13006
#define IDC_LOW_LIMIT 13007
#define IDC_HIGH_LIMIT 13008
#define IDC_LOW_LIMIT_LABEL 13010
#define IDC_HIGH_LIMIT_LABEL 13011
#define IDC_PREV_CHANNELS 13028
#define IDC_NEXT_CHANNELS 13029
#define IDC_BRIGHT 13032

// The intensity page's labels
#define IDC_CHANNEL_LABEL_1 13024
#define IDC_CHANNEL_LABEL_2 13025
#define IDC_CHANNEL_LABEL_3 13026
#define IDC_CHANNEL_LABEL_4 13027
#define IDC_COARSE_LABEL 13067
#define IDC_CHANNEL_SELECTION_LABEL 13068
#define IDC_FINE_LABEL 13069
#define IDC_DARK_LABEL 13070
#define IDC_SATURATION_LABEL 13071
#define IDC_GAMMA_LABEL 13072
#define IDC_OPTIONS_LABEL 13073

// The coarse limits dialog (its saturation edit shares 1036, its dark edit 13008)
#define IDC_COARSE_DARK IDC_HIGH_LIMIT
#define IDC_COARSE_SATURATION IDC_SATURATION

// Icons (drawn by the library at run time, see ScalingIcons.h)
#define IDI_CURVE_RED 13005
#define IDI_CURVE_GREEN 13006
#define IDI_BOXED_TWO 13007
#define IDI_ARROW_LEFT 13010
#define IDI_ARROW_RIGHT 13011
#define IDI_CURVE_BLUE 13012
