// Ids of the test script.
#define IDS_HELLO 101
#define IDS_ESCAPES 102
#define IDS_LONG 103
#define IDS_UTF8 104
#define IDS_BLOCK_END 111
#define IDD_ABOUT 200
#define IDC_NAME 1001
// Comes to 1002 through an earlier define; the parentheses keep the sum whole inside larger
// expressions.
#define IDC_ENABLE (IDC_NAME + 1)
#define IDC_LIST 1003
#define IDC_MODE_A 1004
#define IDC_CUSTOM 1005
#define IDR_MAIN 300
#define IDI_APP 400
#define IDB_DOT 401
#define ID_FILE_OPEN_X 40001
#define ID_FILE_EXIT_X 40002
#define ID_VIEW_ZOOM 40003
#define ID_HELP_ABOUT_X 40004
#define ID_EDIT_COPY_X 40005
#define IDR_SCRIPT 282
#ifdef NEVER_DEFINED
// Skipped while NEVER_DEFINED is not defined, so IDS_HELLO stays 101.
#define IDS_HELLO 999
#endif
