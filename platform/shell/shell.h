// The Windows Mobile shell's interface as the program sees it: menu bar,
// dialog set-up, activation, notifications and the registry DWORD reader.
// Record sizes differ from the 32-bit device; the program sets cbSize and
// cbStruct to the device's values and the layer accepts those. A call that
// returns BOOL fails with FALSE and sets the last error:
// ERROR_INVALID_PARAMETER for a null or wrongly sized record or no window.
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

// WM_ACTIVATE as the shell handles it: fActive follows the window; on
// deactivation the focused control is kept in hwndLastFocus and on
// activation the focus returns to it (else to the window). cbSize must be 12
// or sizeof.
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
// The shell resizes windows here when the input panel rises or falls; the
// desktop has none, so a valid call changes nothing and returns TRUE.
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);

// Sets up the device screen for the calling thread; call before creating
// windows. From then on a top-level overlapped window that the thread
// creates (neither WS_POPUP nor WS_CHILD) fills the work area, borderless,
// as on the phone, owned by the screen's frame where there is one. Warns
// on stderr when the screen's dpi and the display's
// LOGPIXELSY differ.
BOOL SHInitExtraControls();

// --- device screen ----------------------------------------------------------
// The phone's screen, chosen by the environment setting KIVLODE_SCREEN:
// "qvga" (240x320 at 96 dpi, the default) or "vga" (480x640 at 192 dpi).
// It is the whole desktop when the primary monitor is its size (the Wine
// desktop that the launcher sizes to it), else the client area of a
// captioned frame window (platform/shell/phone_frame.h). Rectangles are in
// screen coordinates, where the screen is now.
struct DEVICESCREEN {
    LPCWSTR name;  // L"qvga" or L"vga"
    int width;
    int height;
    int dpi;
    int taskbarHeight;  // the strip along the top
    int menuBarHeight;  // the soft key bar along the bottom
    RECT screen;
    RECT workArea;  // the screen below the taskbar strip
};
// The profile of this process, read once (a bad KIVLODE_SCREEN gives one
// message on stderr and the default), at the screen's present place. The
// record is the calling thread's, renewed by each call.
const DEVICESCREEN& DeviceScreen();

// --- menu bar -----------------------------------------------------------
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;  // RCDATA menu bar record in hInstRes
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out: the bar
    COLORREF clrBk;
};
constexpr DWORD SHMENUBARINFO_DEVICE_SIZE = 36;

// dwFlags: a bar with no soft keys; nToolBarId and hInstRes are not read.
constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;

// Builds the soft key bar along the bottom of the device screen, owned by
// hwndParent, from the RCDATA record nToolBarId of hInstRes: a word with the
// menu whose popups the keys open, a word with the number of keys, then per
// key seven words (image, command, state, style, label string, reserved,
// popup index or 0xFFFF for none). A key with a popup opens it; any other
// enabled key posts WM_COMMAND with its command to hwndParent, as does the
// chosen popup item; F1 and F2 press the first and second key of the active
// window's bar. FALSE and a null hwndMB when the record, a label or a popup
// is missing (ERROR_RESOURCE_NAME_NOT_FOUND, or the loader's own error) or
// the record is malformed (ERROR_INVALID_DATA).
// The bar answers TB_BUTTONCOUNT, TB_GETBUTTONTEXTW (by command) and
// TB_GETITEMRECT (by index, client coordinates).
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

// SHIDIF_SIZEDLG and SHIDIF_SIZEDLGFULLSCREEN size the dialog to the work
// area above the menu bar, SHIDIF_FULLSCREENNOMENUBAR to the whole work
// area; a sized dialog loses its frame. SHIDIF_DONEBUTTON (or WS_EX_CAPTIONOKBTN on
// the dialog) puts its caption bar in the taskbar strip: the title and an
// "ok" key that posts WM_COMMAND IDOK to the dialog. SHIDIF_EMPTYMENU gives
// it an empty menu bar. SHIDIF_SIPDOWN is accepted: there is no input panel.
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
// SOFTKEYCMD.grfFlags: what pressing the key does to its notification,
// after WM_COMMAND wpCmd went to hwndSink (when there is one).
constexpr DWORD NOTIF_SOFTKEY_FLAGS_DISMISS = 0x0000;   // removes it
constexpr DWORD NOTIF_SOFTKEY_FLAGS_HIDE = 0x0001;      // hides the bubble, keeps it
constexpr DWORD NOTIF_SOFTKEY_FLAGS_STAYOPEN = 0x0002;  // leaves the bubble up

struct SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;
    SHNP npPriority;
    DWORD csDuration;  // seconds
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

// A notification outlives the process that posts it. Its record is kept
// under HKEY_CURRENT_USER\Software\kivLODE\Shell\Notifications\{clsid}\<id>
// and its bubble by the notification host (kivlode-shell-host.exe, found
// through KIVLODE_SHELL_HOST or beside the calling module, started on
// demand). An informative bubble drops from the top of the device screen for
// csDuration seconds (0: until a soft key ends it) and is shown again by each
// update; SHNP_ICONIC shows none. The soft keys come from rgskn; an HICON is
// carried as its pixels. The HTML is shown as text: html and body tags
// dropped, br as a line break, character entities decoded, anything else as
// it stands.
// Results: S_OK; E_INVALIDARG for a null record or a cbStruct other than 88
// or sizeof; HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when Update, Remove or
// GetData finds no live notification of that class id and id; E_FAIL when
// the record cannot be stored.
// Add with the class id and id of a live notification replaces it.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);
LRESULT SHNotificationUpdate(DWORD updateMask, SHNOTIFICATIONDATA* data);
LRESULT SHNotificationRemove(const CLSID* clsid, DWORD id);
// Fills data with the live notification's record; its strings and icon stay
// valid until the calling process ends.
LRESULT SHNotificationGetData(const CLSID* clsid, DWORD id, SHNOTIFICATIONDATA* data);

// --- registry -------------------------------------------------------------
// Copies the REG_DWORD value into *data; leaves it untouched otherwise.
HRESULT RegistryGetDWORD(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data);
