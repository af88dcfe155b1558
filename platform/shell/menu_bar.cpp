// SHCreateMenuBar: the soft key bar built from a menu bar record.
#include "platform/shell/menu_bar_record.h"
#include "platform/shell/shell.h"
#include "platform/shell/soft_key_bar.h"

#include <commctrl.h>

namespace {

using kivlode::shell::MenuBarRecord;
using kivlode::shell::SoftKey;

// Finds the raw-data resource and parses it. Empty with the last error set: by the failed lookup
// when there is no such resource, or to ERROR_INVALID_DATA when its bytes do not parse.
std::optional<MenuBarRecord> LoadRecord(HINSTANCE module, UINT id)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (found == nullptr)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    // A resource that fails to load gives null here, which the parser turns down like bad data.
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    std::optional<MenuBarRecord> record = kivlode::shell::ParseMenuBarRecord(bytes, SizeofResource(module, found));
    if (!record)
        SetLastError(ERROR_INVALID_DATA);
    return record;
}

// The keys of the record, with labels from the string table and popups from
// its menu; false, with ERROR_RESOURCE_NAME_NOT_FOUND, when a label or a
// popup is missing. The menu, if loaded, goes to *menu.
bool BuildKeys(HINSTANCE module, const MenuBarRecord& record, std::vector<SoftKey>* keys, HMENU* menu)
{
    *menu = nullptr;
    for (const auto& button : record.buttons) {
        const wchar_t* text = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the string inside the module's
        // resources instead of copying it. That text need not end in a null, so the label is built
        // from the returned length.
        int length = LoadStringW(module, button.label, reinterpret_cast<LPWSTR>(&text), 0);
        if (length <= 0 || text == nullptr) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return false;
        }
        SoftKey key;
        key.label.assign(text, static_cast<size_t>(length));
        key.command = button.command;
        key.enabled = (button.state & TBSTATE_ENABLED) != 0;
        if (button.popup != kivlode::shell::kNoPopup) {
            // The menu is loaded at the first button that has a popup and shared by the later
            // ones. A bar without popups loads none.
            if (*menu == nullptr)
                *menu = LoadMenuW(module, MAKEINTRESOURCEW(record.menu));
            // The submenu still belongs to the loaded menu, which must therefore outlive the keys
            // that point into it.
            key.popup = *menu != nullptr ? GetSubMenu(*menu, button.popup) : nullptr;
            if (key.popup == nullptr) {
                SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return false;
            }
        }
        keys->push_back(std::move(key));
    }
    return true;
}

}  // namespace

BOOL SHCreateMenuBar(SHMENUBARINFO* info)
{
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared before the other checks, so a failed call does not leave an old window handle
    // behind.
    info->hwndMB = nullptr;
    if ((info->cbSize != SHMENUBARINFO_DEVICE_SIZE && info->cbSize != sizeof(SHMENUBARINFO)) ||
        !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    kivlode::shell::SoftKeyBarSetup setup;
    // An empty bar needs no resource: it is created with no keys and no menu.
    if ((info->dwFlags & SHCMBF_EMPTYBAR) == 0) {
        std::optional<MenuBarRecord> record = LoadRecord(info->hInstRes, info->nToolBarId);
        if (!record)
            return FALSE;
        if (!BuildKeys(info->hInstRes, *record, &setup.keys, &setup.menu)) {
            // A later button can fail after an earlier one has loaded the menu, and no bar exists
            // yet to take it over.
            if (setup.menu != nullptr)
                DestroyMenu(setup.menu);
            return FALSE;
        }
    }
    const DEVICESCREEN& screen = DeviceScreen();
    setup.owner = info->hwndParent;
    setup.target = info->hwndParent;
    // The bar spans the full width at the bottom: with a bottom edge of 320 and a height of 26 it
    // starts at 294.
    setup.rect = RECT{screen.screen.left, screen.screen.bottom - screen.menuBarHeight, screen.screen.right,
                      screen.screen.bottom};
    info->hwndMB = kivlode::shell::CreateSoftKeyBar(std::move(setup));
    return info->hwndMB != nullptr;
}
