// Resource identifiers of the scheme choosers, the colour-scheme property page and the name prompt.
#pragma once

#define IDD_SCHEME_DLG 103
#define IDD_SCHEME_TD_DLG 13018
#define IDD_COLOR_SCHEME_PROP_PAGE 13003
#define IDD_GET_STRING 183

// The scheme chooser.
#define IDC_SCHEME_MODE 13001
#define IDC_SCHEME_OPTIONS 1010
// Says that the active colour mode has no dialog to host.
#define IDC_SCHEME_STATUS 13002

// The transmitted-light chooser.
#define IDC_TD_SPECTRAL 13064
#define IDC_TD_TRANS 13063
#define IDC_TD_TRANS_SHARE 1040
#define IDC_TD_TRANS_SLIDER 1009
#define IDC_TD_SPECTRAL_SHARE 1039
#define IDC_TD_SLICE 13058
#define IDC_TD_SLICE_SCROLL 13062
#define IDC_TD_ACTUAL 13066
#define IDC_TD_REFERENCE 13067
#define IDC_TD_FIXED 13068

// The colour-scheme property page.
#define IDC_PROP_SHARE_MODE 13003
#define IDC_PROP_SHARE_MAP 13004
#define IDC_PROP_SHARE_STRETCH 13005

// The name prompt.
#define IDC_GET_STRING_VALUE 1065
#define IDC_GET_STRING_PROMPT 1068
