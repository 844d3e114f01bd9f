// Resource ids of the document and view library.

// --- Documents: template, information window ---
#define IDR_IDSDOCTYPE 129
#define IDD_IMAGE_INFO 155
#define IDD_INFO_EDIT 156
#define IDC_INFO_LIST 1185
#define IDC_INFO_EDIT 1188
#define IDC_INFO_REMOVE_KEY 1193
#define IDC_INFO_ADD_KEY 1195
#define IDC_INFO_SHOW_ON_STARTUP 1450
