// The Windows Mobile shell's interface as the program sees it: menu bar,
// dialog set-up, activation, notifications and the registry DWORD reader.
// Record sizes differ from the 32-bit device; the program sets cbSize and
// cbStruct to the device's values and the layer accepts those.
#pragma once

#include <windows.h>

// --- activation ---------------------------------------------------------
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
constexpr DWORD SHACTIVATEINFO_DEVICE_SIZE = 12;

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// Sets up the device screen for this process; call before creating windows.
BOOL SHInitExtraControls();

// --- menu bar -----------------------------------------------------------
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;   // RCDATA menu bar record in hInstRes
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;       // out: the bar
    COLORREF clrBk;
};
constexpr DWORD SHMENUBARINFO_DEVICE_SIZE = 36;

BOOL SHCreateMenuBar(SHMENUBARINFO* info);

// --- dialogs --------------------------------------------------------------
struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;

BOOL SHInitDialog(SHINITDLGINFO* info);

// Extended style of a dialog template: an OK button in the caption bar.
constexpr DWORD WS_EX_CAPTIONOKBTN = 0x80000000;

// --- notifications ----------------------------------------------------------
enum SHNP { SHNP_ICONIC = 432, SHNP_INFORM = 433 };

struct SOFTKEYCMD {
    WPARAM wpCmd;
    DWORD grfFlags;
};
struct SOFTKEYNOTIFY {
    LPCWSTR pszTitle;
    SOFTKEYCMD skc;
};
struct SOFTKEYMENU {
    HMENU hMenu;
    SOFTKEYCMD* prgskc;
    UINT cskc;
};
constexpr int NOTIF_NUM_SOFTKEYS = 2;

struct SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;
    SHNP npPriority;
    DWORD csDuration;   // seconds
    HICON hicon;
    DWORD grfFlags;
    CLSID clsid;
    HWND hwndSink;
    LPCWSTR pszHTML;
    LPCWSTR pszTitle;
    LPARAM lParam;
    union {
        SOFTKEYMENU skm;
        SOFTKEYNOTIFY rgskn[NOTIF_NUM_SOFTKEYS];
    };
    LPCWSTR pszTodaySK;
    LPCWSTR pszTodayExec;
};
constexpr DWORD SHNOTIFICATIONDATA_DEVICE_SIZE = 88;

// Update mask bits.
constexpr DWORD SHNUM_PRIORITY = 0x0001;
constexpr DWORD SHNUM_DURATION = 0x0002;
constexpr DWORD SHNUM_ICON = 0x0004;
constexpr DWORD SHNUM_HTML = 0x0008;
constexpr DWORD SHNUM_TITLE = 0x0010;
constexpr DWORD SHNUM_SOFTKEYS = 0x0020;
constexpr DWORD SHNUM_TODAYKEY = 0x0040;
constexpr DWORD SHNUM_TODAYEXEC = 0x0080;
constexpr DWORD SHNUM_SOFTKEYCMDS = 0x0100;
constexpr DWORD SHNUM_FLAGS = 0x0200;

LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);
LRESULT SHNotificationUpdate(DWORD updateMask, SHNOTIFICATIONDATA* data);
LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id);
// Fills data with the live notification's record; its strings stay valid
// until the calling process ends.
LRESULT SHNotificationGetData(const CLSID* clsid, DWORD id, SHNOTIFICATIONDATA* data);

// --- registry -------------------------------------------------------------
// Copies the REG_DWORD value into *data; leaves it untouched otherwise.
HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
