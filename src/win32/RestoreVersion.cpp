/*
 * Shows a list of text lines in a modal dialog and returns the index of the line picked, if any.
 * Choose builds the dialog on the stack, fills it, centres it and stays in RunModal until a click
 * handler clears shown_; the answer is then read from chosen_. The index is only meaningful
 * because the list box keeps the lines in the order of the caller's vector. The window lives until
 * the object's destructor, so the handlers end the choice without destroying anything.
 */
#include "RestoreVersion.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "Accessibility.h"
#include "AccessibleText.h"
#include "TabOrder.h"

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TfrmRestoreVersion";
// Without WS_VISIBLE the window stays hidden while it is filled, sized and centred; RunModal shows
// it.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
// Restore and Cancel carry the ids the dialog keys send: Return restores, Escape cancels.
constexpr int kRestoreId = IDOK;
constexpr int kCancelId = IDCANCEL;
constexpr int kListId = 300;

}  // namespace

std::optional<std::size_t> TfrmRestoreVersion::Choose(HWND owner,
                                                      const std::vector<std::string>& versions) {
    TfrmRestoreVersion dialog;
    dialog.Create(owner, versions);
    // Centring needs the final size, which the layout at the end of Create has set.
    CentreOver(dialog.window_, owner);
    // Has to be true before RunModal, whose loop would otherwise end before the first message.
    dialog.shown_ = true;
    RunModal(dialog.window_, owner, dialog.lstVersions_, dialog.shown_);
    return dialog.chosen_;
}

TfrmRestoreVersion::TfrmRestoreVersion()
    : FormWindow(app::RestoreVersionForm(), kClassName, kStyle, kExStyle) {}

TfrmRestoreVersion::~TfrmRestoreVersion() {
    // window_ keeps its value after the window is destroyed, for instance along with its owner, so
    // IsWindow is asked as well. This also cleans up when Create throws halfway, since the object
    // is complete by then.
    if (window_ != nullptr && IsWindow(window_)) {
        DestroyWindow(window_);
    }
}

void TfrmRestoreVersion::Create(HWND owner, const std::vector<std::string>& versions) {
    RegisterWindowClass();  // false when registered by an earlier choice
    if (CreateFormWindow(owner) == nullptr) {
        throw std::runtime_error("The list of versions cannot be shown");
    }
    const auto child = [&](const wchar_t* className, const wchar_t* text, DWORD style, int id,
                           DWORD exStyle = 0) {
        return CreateChild(window_, className, text, style, id, exStyle);
    };
    // Creation order is the tab order: the list, Restore, Cancel; then the list's label.
    for (const app::FormControl* control : app::InTabOrder(form_)) {
        const std::wstring text = Widen(control->text);
        if (control->name == "lblVersions") {
            lblVersions_ = child(WC_STATICW, text.c_str(), SS_LEFT | SS_NOPREFIX, 0);
        } else if (control->name == "lstVersions") {
            // There is no LBS_SORT, so a line's place in the list is its index in `versions`.
            // LBS_NOTIFY is what makes a double click arrive as WM_COMMAND, and
            // LBS_NOINTEGRALHEIGHT keeps the height the form gives instead of cutting it to whole
            // lines.
            lstVersions_ =
                child(WC_LISTBOXW, nullptr,
                      WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                      kListId, WS_EX_CLIENTEDGE);
        } else if (control->name == "cmdRestore") {
            cmdRestore_ =
                child(WC_BUTTONW, text.c_str(), WS_TABSTOP | BS_DEFPUSHBUTTON, kRestoreId);
        } else if (control->name == "cmdCancel") {
            cmdCancel_ = child(WC_BUTTONW, text.c_str(), WS_TABSTOP | BS_PUSHBUTTON, kCancelId);
        } else {
            throw std::logic_error("The dialog of versions has no control " +
                                   std::string(control->name));
        }
    }
    SetAccessibleText(lstVersions_, Widen(app::kVersionsListText.name),
                      Widen(app::kVersionsListText.description));
    // The lines go in before Layout, because PlaceControls measures them to set the scrolling
    // width.
    for (const std::string& line : versions) {
        SendMessageW(lstVersions_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(line).c_str()));
    }
    SendMessageW(lstVersions_, LB_SETCURSEL, 0, 0);
    // The owner's resolution is used because the dialog was created at 0, 0, which may be on
    // another monitor than the one it is about to be centred on.
    Layout(DpiOf(owner));
}

void TfrmRestoreVersion::PlaceControls(UINT dpi) {
    UseSmallIcon(dpi);
    const auto place = [&](HWND control, std::string_view name) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        Place(control, name, dpi);
    };
    place(lblVersions_, "lblVersions");
    place(lstVersions_, "lstVersions");
    place(cmdRestore_, "cmdRestore");
    place(cmdCancel_, "cmdCancel");

    // A line wider than the list (a larger font than Tahoma's) can be scrolled into view.
    int widest = 0;
    const auto count = static_cast<int>(SendMessageW(lstVersions_, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETTEXTLEN leaves out the closing NUL that LB_GETTEXT writes, hence the one character
        // more.
        std::wstring line(
            static_cast<std::size_t>(SendMessageW(lstVersions_, LB_GETTEXTLEN, i, 0)) + 1, L'\0');
        SendMessageW(lstVersions_, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        widest = std::max(widest, TextWidth(lstVersions_, font_, line.c_str()));
    }
    // A list box does not work out its scrolling width itself. The margin of 4 pixels becomes 6 at
    // 144 DPI.
    SendMessageW(lstVersions_, LB_SETHORIZONTALEXTENT, widest + Scale(4, dpi), 0);
}

void TfrmRestoreVersion::cmdRestoreClick() {
    const LRESULT selected = SendMessageW(lstVersions_, LB_GETCURSEL, 0, 0);
    // With no line selected, as in an empty list, the dialog stays open.
    if (selected == LB_ERR) {
        return;
    }
    chosen_ = static_cast<std::size_t>(selected);
    shown_ = false;
}

void TfrmRestoreVersion::cmdCancelClick() {
    chosen_.reset();
    shown_ = false;
}

LRESULT TfrmRestoreVersion::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == kRestoreId ||
                (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
                cmdRestoreClick();
            } else if (LOWORD(wParam) == kCancelId) {
                cmdCancelClick();
            }
            return 0;
        // IsDialogMessageW sends this when Return is pressed away from a button, and then sends
        // WM_COMMAND with the id given here.
        case DM_GETDEFID:
            return MAKELRESULT(kRestoreId, DC_HASDEFID);
        case WM_CLOSE:
            // The close box and Alt+F4 cancel; the window goes with the choice.
            cmdCancelClick();
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

}  // namespace valdrake::win32
