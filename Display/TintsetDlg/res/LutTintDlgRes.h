#pragma once
// Identifiers of the LUT colour dialog (template 104) and the tint colour scheme dialog (template 102).
// The intensity-scaling controls both templates share with the intensity dialog keep their numbers
// (1030 "All", 1032-1035 channels, 1031/1036/1037 values, 1001/1003/1008 track bars, 1038 graph,
// 13000 Reset, 13004 share, 13005 Best, 13006 Set, 13007/13008 limits, 13010/13011 their labels,
// 13028/13029 arrows, 13032 Bright).

#define IDD_TINTCOLORSCHEME_DLG 102
#define IDD_LUTCOLOR_DLG 104

// Tint colour scheme dialog.
#define IDC_TINT_VISIBLE_1 1018
#define IDC_TINT_VISIBLE_2 1019
#define IDC_TINT_VISIBLE_3 1020
#define IDC_TINT_VISIBLE_4 1021
#define IDC_TINT_COLOR_1 1026
#define IDC_TINT_COLOR_2 1027
#define IDC_TINT_COLOR_3 1028
#define IDC_TINT_COLOR_4 1029
#define IDC_TINT_SATURATION_INDICATOR 13009
#define IDC_TINT_NEXT 13017
#define IDC_TINT_PREVIOUS 13018
#define IDC_TINT_ROW_1 13024
#define IDC_TINT_ROW_2 13025
#define IDC_TINT_ROW_3 13026
#define IDC_TINT_ROW_4 13027
#define IDC_TINT_ASSIGNMENT_GROUP 13084
#define IDC_TINT_SCALING_GROUP 13085
#define IDC_TINT_CHANNEL_LABEL 13086
#define IDC_TINT_COARSE_LABEL 13087
#define IDC_TINT_FINE_LABEL 13088
#define IDC_TINT_DARK_LABEL 13089
#define IDC_TINT_SATURATION_LABEL 13090
#define IDC_TINT_GAMMA_LABEL 13091

// LUT colour dialog.
#define IDC_LUT_CHANNEL 13002
#define IDC_LUT_LUT 1026
#define IDC_LUT_CHANNEL_LABEL 13074
#define IDC_LUT_LUT_LABEL 13075
#define IDC_LUT_ASSIGNMENT_GROUP 13076
#define IDC_LUT_SCALING_GROUP 13077
#define IDC_LUT_SCALING_CHANNEL_LABEL 13078
#define IDC_LUT_COARSE_LABEL 13079
#define IDC_LUT_FINE_LABEL 13080
#define IDC_LUT_DARK_LABEL 13081
#define IDC_LUT_SATURATION_LABEL 13082
#define IDC_LUT_GAMMA_LABEL 13083

// Icons of the tint dialog's visibility buttons.
#define IDI_TINT_EYE_OPEN 144
#define IDI_TINT_EYE_CLOSED 147
