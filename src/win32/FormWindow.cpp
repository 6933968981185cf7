#include "FormWindow.h"

#include <algorithm>
#include <climits>

#include "Resources.h"
#include "Version.h"

namespace valdrake::win32 {

void ShowFailure(HWND owner, const std::string& text) {
    MessageBoxW(owner, Widen(text).c_str(), Widen(kProgramTitle).c_str(), MB_OK | MB_ICONERROR);
}

std::vector<const app::FormControl*> InCreationOrder(const app::Form& form) {
    std::vector<const app::FormControl*> order;
    for (const app::FormControl& control : form.controls) {
        order.push_back(&control);
    }
    // Stable: the controls without a tab stop keep the form's order after the stops.
    std::ranges::stable_sort(order, [](const app::FormControl* a, const app::FormControl* b) {
        const auto rank = [](const app::FormControl* control) {
            return control->tabOrder < 0 ? INT_MAX : control->tabOrder;
        };
        return rank(a) < rank(b);
    });
    return order;
}

HICON LoadProgramIcon(int side) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), kIconResource, IMAGE_ICON, side,
                                         side, LR_DEFAULTCOLOR));
}

HWND CreateChild(HWND parent, const wchar_t* className, const wchar_t* text, DWORD style, int id,
                 DWORD exStyle) {
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace valdrake::win32
