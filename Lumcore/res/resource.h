// Resource ids of the document and view library.

// --- Image views: the 2-D image panel ---
#define IDD_VIEW2D 151
#define IDC_VIEW2D_POSITION 1164
#define IDC_VIEW2D_LABEL_X 1519
#define IDC_VIEW2D_LABEL_Y 1520
#define IDC_VIEW2D_LABEL_Z 1521
#define IDC_VIEW2D_LABEL_T 1522
#define IDC_VIEW2D_EDIT_X 1030
#define IDC_VIEW2D_EDIT_Y 1032
#define IDC_VIEW2D_EDIT_Z 1036
#define IDC_VIEW2D_EDIT_T 1061
#define IDC_VIEW2D_SCROLL_X 1026
#define IDC_VIEW2D_SCROLL_Y 1031
#define IDC_VIEW2D_SCROLL_Z 1035
#define IDC_VIEW2D_SCROLL_T 1056
#define IDC_VIEW2D_LIVE 1009
#define IDC_VIEW2D_SYNCHRONIZE 1292
#define IDC_VIEW2D_SHOWCURSOR 1316
#define IDC_VIEW2D_ANIMATE_LABEL 1461
#define IDC_VIEW2D_ANIMATE_AXIS 1323
#define IDC_VIEW2D_GO 1396
#define IDC_VIEW2D_BOUNCE 1398
#define IDC_VIEW2D_SPEED 1221
#define IDC_VIEW2D_AUTORESIZE 1038
#define IDC_VIEW2D_INTZOOM 1211
#define IDC_VIEW2D_IGNOREASPECT 1234
#define IDC_VIEW2D_HORIZONTAL 1206
#define IDC_VIEW2D_VERTICAL 1209
#define IDC_VIEW2D_USEUNITS 1161

// --- Documents: template, information window ---
#define IDR_IDSDOCTYPE 129
#define IDR_DATA_MENU 136
#define IDD_IMAGE_INFO 155
#define IDD_INFO_EDIT 156
#define IDC_INFO_LIST 1185
#define IDC_INFO_EDIT 1188
#define IDC_INFO_REMOVE_KEY 1193
#define IDC_INFO_ADD_KEY 1195
#define IDC_INFO_SHOW_ON_STARTUP 1450

// Tracker cursors of the image views (LoadViewCursors).
#define IDC_VIEW_TRACK_NWSE 30983
#define IDC_VIEW_TRACK_NESW 30984
#define IDC_VIEW_TRACK_NS 30985
#define IDC_VIEW_TRACK_WE 30986
#define IDC_VIEW_TRACK_4WAY 30987
#define IDC_VIEW_MOVE_4WAY 30988

// --- Image views: the shared sheet, the view page, the dialog bar and the colour-scheme pages ---
#define IDD_VIEW_PAGE 150
#define IDD_DIALOG_FRAME 154
#define IDD_COLOR_SCHEME_PAGE 216
#define IDD_TRANSMITTED_PAGE 285
#define IDC_VIEW_ZOOM 1003
#define IDC_VIEW_ZOOM_TEXT 1005
#define IDC_VIEW_MODE 1015
#define IDC_VIEW_AXIS 1018
#define IDC_VIEW_PANEL_PLACE 1025
// Tool bars of the views (bitmaps drawn at build time; the data bar's buttons are not built yet).
#define IDR_CHANMUX_BAR 102
#define IDR_VIEW_BAR 139
#define IDR_DATA_BAR 143
