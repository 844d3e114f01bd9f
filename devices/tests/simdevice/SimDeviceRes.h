// Resource ids of the simulated device.
#define IDD_SIM_PAGE 300
#define IDC_SIM_ACQUISITION 1001
#define IDC_SIM_PATTERN 1002
#define IDC_SIM_THRESHOLD 1003
#define IDC_SIM_RATE 1004
#define IDC_SIM_GAIN 1005
#define IDC_SIM_INVERT 1006
#define IDC_SIM_COMMENT 1007
