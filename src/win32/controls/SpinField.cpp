#include "SpinField.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>

namespace valdrake::win32 {

namespace {

wchar_t DecimalSeparator() {
    wchar_t separator[8] = {};
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                       static_cast<int>(std::size(separator))) > 0 &&
        separator[0] != L'\0') {
        return separator[0];
    }
    return L'.';
}

bool MayBeTyped(wchar_t c) {
    return app::MayBeTypedIntoField(static_cast<char32_t>(c),
                                    static_cast<char32_t>(DecimalSeparator()));
}

// The clipboard's text, empty when it holds none.
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) {
        return text;
    }
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

}  // namespace

void SpinField::Create(HWND parent, int id, bool enabled) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD disabled = enabled ? 0 : WS_DISABLED;
    edit_ = CreateWindowExW(
        0, WC_EDITW, L"0",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | disabled, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    arrows_ = CreateWindowExW(
        0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE | UDS_HOTTRACK | disabled, 0, 0, 0, 0,
        parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id + 1)), instance, nullptr);
    SendMessageW(arrows_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
    SendMessageW(arrows_, UDM_SETRANGE32, range_.minimum, range_.maximum);
    // The arrows step by 1 however long they are held (Windows' default speeds up to 5
    // and 20).
    UDACCEL byOne{0, 1};
    SendMessageW(arrows_, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&byOne));
    SetWindowSubclass(edit_, EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(arrows_, ArrowsProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

void SpinField::Place(RECT rect, UINT dpi) {
    const int arrowsWidth = std::min<int>(Scale(16, dpi), rect.right - rect.left);
    MoveWindow(edit_, rect.left, rect.top, rect.right - rect.left - arrowsWidth,
               rect.bottom - rect.top, TRUE);
    MoveWindow(arrows_, rect.right - arrowsWidth, rect.top, arrowsWidth, rect.bottom - rect.top,
               TRUE);
}

void SpinField::SetFont(HFONT font) {
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void SpinField::Enable(bool enabled) {
    EnableWindow(edit_, enabled);
    EnableWindow(arrows_, enabled);
}

std::string SpinField::Text() const {
    const int length = GetWindowTextLengthW(edit_);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
    return Narrow(text);
}

int SpinField::Value() const {
    return app::FieldValue(Text(), range_);
}

void SpinField::SetValue(int value) {
    SetText(app::FieldText(value, range_));
}

void SpinField::SetText(const std::string& text) {
    if (Text() != text) {
        SetWindowTextW(edit_, Widen(text).c_str());
    }
}

void SpinField::ClampText() {
    if (const auto clamped = app::TextOnLeaving(Text(), range_)) {
        SetText(*clamped);
    }
}

void SpinField::Step(bool up) {
    const long long stepped = static_cast<long long>(Value()) + (up ? 1 : -1);
    SetValue(static_cast<int>(std::clamp<long long>(stepped, range_.minimum, range_.maximum)));
    SendMessageW(edit_, EM_SETSEL, 0, -1);
}

void SpinField::Wheel(int delta) {
    // One step a notch; a finer wheel's turns add up to notches.
    wheelDelta_ += delta;
    for (; wheelDelta_ >= WHEEL_DELTA; wheelDelta_ -= WHEEL_DELTA) {
        Step(true);
    }
    for (; wheelDelta_ <= -WHEEL_DELTA; wheelDelta_ += WHEEL_DELTA) {
        Step(false);
    }
}

bool SpinField::UndoTyping() {
    if (SendMessageW(edit_, EM_CANUNDO, 0, 0) == 0) {
        return false;
    }
    SendMessageW(edit_, EM_UNDO, 0, 0);
    // The edit would next redo what it took back: with the typing gone, the next Ctrl+Z
    // is the window's.
    SendMessageW(edit_, EM_EMPTYUNDOBUFFER, 0, 0);
    return true;
}

LRESULT SpinField::OnDeltaPos(const NMUPDOWN& change) {
    if (change.iDelta != 0) {
        Step(change.iDelta > 0);
    }
    // The field keeps its own value; the up-down control's position follows the text.
    return TRUE;
}

void SpinField::OnTextChanged() {
    SendMessageW(arrows_, UDM_SETPOS32, 0, std::clamp(Value(), range_.minimum, range_.maximum));
}

LRESULT CALLBACK SpinField::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self) {
    auto* field = reinterpret_cast<SpinField*>(self);
    switch (message) {
        case WM_CHAR:
            if (wParam < L' ') {
                // Control characters (Backspace, Ctrl+A, Ctrl+V ...) do what they always do,
                // but not with Alt too: Ctrl+Alt is AltGr, and Ctrl+Alt+Z is no Ctrl+Z.
                if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) < 0) {
                    return 0;
                }
            } else if (!MayBeTyped(static_cast<wchar_t>(wParam))) {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // Up and Down step, with Ctrl too (PageUp and PageDown step nothing). The field
            // steps itself: Wine's up-down control, stepping by a key while the pointer
            // rests on its arrows, steps once more when it lets the arrow up.
            if (wParam == VK_UP || wParam == VK_DOWN) {
                field->Step(wParam == VK_UP);
                return 0;
            }
            break;
        case WM_MOUSEWHEEL:
            field->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_PASTE: {
            const std::wstring pasted = ClipboardText(edit);
            if (!std::all_of(pasted.begin(), pasted.end(), MayBeTyped)) {
                MessageBeep(MB_OK);
                return 0;
            }
            break;
        }
        case WM_KILLFOCUS:
            field->ClampText();
            break;
        case WM_NCDESTROY:
            RemoveWindowSubclass(edit, EditProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK SpinField::ArrowsProc(HWND arrows, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self) {
    switch (message) {
        case WM_MOUSEWHEEL:
            // The wheel over the arrows steps the field as over its text (the control's
            // own takes no notch with Ctrl or Shift held, and drops a finer wheel's turns).
            reinterpret_cast<SpinField*>(self)->Wheel(GET_WHEEL_DELTA_WPARAM(wParam));
            return 0;
        case WM_NCDESTROY:
            RemoveWindowSubclass(arrows, ArrowsProc, 0);
            break;
        default:
            break;
    }
    return DefSubclassProc(arrows, message, wParam, lParam);
}

}  // namespace valdrake::win32
