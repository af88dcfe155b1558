// Numbers of the program's resources and commands, shared by the resource
// script and the code.
#pragma once

#define IDS_APP_TITLE 1
#define IDS_APP_CLASS 2
#define IDS_EXIT 103
#define IDS_HELP 104

#define IDR_MENU 102  // menu and menu bar record
#define IDR_ACCELERATORS 2
#define IDD_ABOUTBOX 105

#define IDI_KIVLODE 129
#define IDB_ABOUT 130
#define IDI_CAR 131
#define IDI_PERSON 132
#define IDI_NORTH 133

#define IDC_ABOUT_ICON 201
#define IDC_ABOUT_VERSION 202
#define IDC_ABOUT_NOTICE 203
#define IDC_ABOUT_WEB 204
#define IDC_ABOUT_NOTE 205

#define IDM_EXIT 40000
#define IDM_HELP 40001
#define IDM_HELP_ABOUT 40002
