// Resource ids of the utility library.
#define IDD_GETSTRING 183
#define IDD_GETCOMBO 193
#define IDC_GETSTRING_TEXT 1069
#define IDC_GETSTRING_PROMPT 1072
#define IDC_GETCOMBO_COMBO 1326
#define IDR_TOOLBAR 282
