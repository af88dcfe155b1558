/*
 * Fills the screen with the dialog, then ends it with IDOK or IDCANCEL as the result.
 */
#include "platform/shell/shell.h"
#include "ui/guidance_window.h"

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        SHINITDLGINFO info{};
        info.dwMask = SHIDIM_FLAGS;
        info.hDlg = dialog;
        // The done button is the OK in the title bar; a tap on it arrives below as WM_COMMAND with
        // IDOK.
        info.dwFlags = SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN | SHIDIF_EMPTYMENU;
        SHInitDialog(&info);
        // TRUE lets the system set the initial focus.
        return TRUE;
    }
    case WM_COMMAND:
        // Only OK ends the dialog; IDCANCEL (Escape) leaves it open.
        if (LOWORD(wParam) == IDOK) {
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    default:
        return FALSE;
    }
}
