// Resource numbers of the shell tests' own resource script.
#pragma once

#define IDS_TEST_EXIT 103
#define IDS_TEST_HELP 104
#define IDS_TEST_LEFT 120
#define IDS_TEST_OFF 121

#define IDM_TEST_EXIT 40000
#define IDM_TEST_HELP 40001
#define IDM_TEST_ABOUT 40002
#define IDM_TEST_LEFT 41000
#define IDM_TEST_OFF 41001

#define IDR_TEST_MENU 102  // menu and the program-like menu bar record
#define IDR_BAR_TRUNCATED 110
#define IDR_BAR_NO_LABEL 111
#define IDR_BAR_NO_POPUP 112
#define IDR_BAR_NO_MENU 113
#define IDR_BAR_DISABLED 114
#define IDR_BAR_TOO_SHORT 115
#define IDR_BAR_ABSENT 199

#define IDD_TEST_ABOUT 105  // like the program's About dialog
#define IDD_TEST_PLAIN 106  // no caption OK button
#define IDC_TEST_TEXT 202
