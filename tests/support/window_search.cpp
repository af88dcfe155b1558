/*
 * Finds top-level windows by class and puts what they show into text for the tests' checks. The
 * search for a shown window is the general search with a filter on owner and visibility, and the
 * description of a window reads its title through the same helper as the tests.
 */
#include "tests/support/window_search.h"

#include "platform/ce/utf8.h"

#include <sstream>

namespace kivlode_test {

std::vector<HWND> TopLevelWindows(LPCWSTR className, const std::function<bool(HWND)>& keep)
{
    struct Search {
        LPCWSTR className;
        const std::function<bool(HWND)>* keep;
        std::vector<HWND> found;
    } search{className, &keep, {}};
    // A callback without captures is what EnumWindows accepts, so the search state travels through
    // its LPARAM. Returning TRUE after a match too keeps the enumeration going to the last window.
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            wchar_t name[128];
            if (GetClassNameW(window, name, 128) && lstrcmpW(name, s->className) == 0 &&
                (!*s->keep || (*s->keep)(window)))
                s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ShownWindowOfProcess(LPCWSTR className, DWORD processId)
{
    const std::vector<HWND> found = TopLevelWindows(className, [processId](HWND window) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        return (processId == 0 || owner == processId) && IsWindowVisible(window);
    });
    return found.empty() ? nullptr : found.front();
}

std::wstring WindowText(HWND window)
{
    // One character more than the reported length leaves room for the terminator. That length may
    // exceed the real one, so the text is cut to what was copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string WindowDescription(HWND window)
{
    std::ostringstream out;
    if (window == nullptr)
        return "no window";
    out << window;
    // A handle may outlive its window, so this is settled before class, title and rectangle are
    // asked for.
    if (!IsWindow(window))
        return out.str() + " gone";
    char className[128] = "";
    GetClassNameA(window, className, sizeof className);
    RECT rect{};
    GetWindowRect(window, &rect);
    out << " class " << className << ", title \"" << kivlode::ce::Utf8(WindowText(window)) << "\", {" << rect.left
        << "," << rect.top << "," << rect.right << "," << rect.bottom << "}, "
        << (IsWindowVisible(window) ? "shown" : "hidden");
    return out.str();
}

}  // namespace kivlode_test
