/*
 * Builds the main window from its form and connects it to commands_, which does the actual work.
 * Button clicks, shortcuts, menu choices and dropped files all end in a call on commands_; the
 * Show, Ask, Read and Enable methods are the other direction, with which values, questions and
 * results reach the screen. Controls are found by id: names from the form and the shared Control
 * values are both translated to a ControlId, and the four spin fields have objects of their own
 * behind FieldWithId. Create has to run before the other methods, as they need the window and its
 * controls.
 */
#include "Valdrake.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "About.h"
#include "Accessibility.h"
#include "AccessibleText.h"
#include "FailureText.h"
#include "FileFilters.h"
#include "RestoreVersion.h"
#include "TabOrder.h"
#include "Version.h"
#include "WindowForms.h"

namespace valdrake::win32 {

namespace {

constexpr const wchar_t* kClassName = L"TfrmVDRK4";
// No sizing border and no maximize box: the size comes from the layout alone.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

// Control ids; a spin field's up-down control has the id after its edit's. None is
// IDOK or IDCANCEL, which the dialog keys send.
enum ControlId : int {
    // The six buttons have to stay consecutive, from 100 to 105, because IsButton tests the range.
    // The fields go up in steps of two to leave room for their up-down controls: 110 is an edit,
    // 111 its up-down.
    cmdSave = 100,
    cmdLoad,
    cmdClose,
    cmdAbout,
    cmdRestorePlayer1,
    cmdRestorePlayer2,
    txtPlayer1Score = 110,
    txtPlayer1Lives = 112,
    txtPlayer2Score = 114,
    txtPlayer2Lives = 116,
    lblPlayer1Score = 120,
    lblPlayer1Lives,
    lblPlayer2Score,
    lblPlayer2Lives,
    // The context menu's commands.
    mnuAttachLive = 130,
    mnuUndoSave,
    mnuRestoreVersion,
};

// The id of the main window's control `name`.
ControlId IdNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, ControlId> kIds[] = {
        {"cmdSave", cmdSave},
        {"cmdLoad", cmdLoad},
        {"cmdClose", cmdClose},
        {"cmdAbout", cmdAbout},
        {"cmdRestorePlayer1", cmdRestorePlayer1},
        {"cmdRestorePlayer2", cmdRestorePlayer2},
        {"txtPlayer1Score", txtPlayer1Score},
        {"txtPlayer1Lives", txtPlayer1Lives},
        {"txtPlayer2Score", txtPlayer2Score},
        {"txtPlayer2Lives", txtPlayer2Lives},
        {"lblPlayer1Score", lblPlayer1Score},
        {"lblPlayer1Lives", lblPlayer1Lives},
        {"lblPlayer2Score", lblPlayer2Score},
        {"lblPlayer2Lives", lblPlayer2Lives},
    };
    // The projection compares only the names of the pairs. A name in the form without an entry
    // here is a programming error, so it throws instead of returning an id that no control has.
    const auto found =
        std::ranges::find(kIds, name, &std::pair<std::string_view, ControlId>::first);
    if (found == std::end(kIds)) {
        throw std::logic_error("The main window has no control " + std::string(name));
    }
    return found->second;
}

ControlId IdOf(app::Control control) {
    // There is no default case, so a compiler that checks switches over enumerations can point out
    // a value added to app::Control and not handled here.
    switch (control) {
        case app::Control::cmdSave:
            return cmdSave;
        case app::Control::lblPlayer1Score:
            return lblPlayer1Score;
        case app::Control::txtPlayer1Score:
            return txtPlayer1Score;
        case app::Control::lblPlayer1Lives:
            return lblPlayer1Lives;
        case app::Control::txtPlayer1Lives:
            return txtPlayer1Lives;
        case app::Control::lblPlayer2Score:
            return lblPlayer2Score;
        case app::Control::txtPlayer2Score:
            return txtPlayer2Score;
        case app::Control::lblPlayer2Lives:
            return lblPlayer2Lives;
        case app::Control::txtPlayer2Lives:
            return txtPlayer2Lives;
        case app::Control::cmdRestorePlayer1:
            return cmdRestorePlayer1;
        case app::Control::cmdRestorePlayer2:
            return cmdRestorePlayer2;
    }
    return cmdSave;
}

bool IsButton(int id) {
    return id >= cmdSave && id <= cmdRestorePlayer2;
}

// The open dialog's filter: pairs of description and patterns, each ended by a NUL.
std::wstring DialogFilter() {
    // Two patterns "*.a" and "*.b" under the description "States" give "States", NUL, "*.a;*.b",
    // NUL. The list has to end with one NUL more, which the string's own terminator supplies when
    // c_str() is passed on.
    std::wstring filter;
    for (const app::FileFilter& entry : app::LoadDialogFilters()) {
        std::string patterns;
        for (const std::string& pattern : entry.patterns) {
            patterns += (patterns.empty() ? "" : ";") + app::WindowsPattern(pattern);
        }
        filter += Widen(entry.description) + L'\0' + Widen(patterns) + L'\0';
    }
    return filter;
}

}  // namespace

TfrmVDRK4::TfrmVDRK4(TfrmAbout& about)
    : FormWindow(app::MainWindowForm(), kClassName, kStyle), about_(about) {}

TfrmVDRK4::~TfrmVDRK4() {
    // After an ordinary close the window is already destroyed while window_ still holds its old
    // handle, so IsWindow decides. The window goes before the big icon here and before the font,
    // brush and small icon that the base class frees afterwards.
    if (window_ != nullptr && IsWindow(window_)) {
        DestroyWindow(window_);
    }
    if (bigIcon_ != nullptr) {
        DestroyIcon(bigIcon_);
    }
}

void TfrmVDRK4::Create(int show) {
    // The window class's icons, at the system's resolution.
    const UINT systemDpi = DpiOf(nullptr);
    bigIcon_ = LoadProgramIcon(MetricAt(SM_CXICON, systemDpi));
    // Kept in the base class's member, so the base destructor frees it; only the big icon is this
    // class's own to free.
    smallIcon_ = LoadProgramIcon(MetricAt(SM_CXSMICON, systemDpi));

    // Unlike the dialog of versions, this window is made once, so a failed registration is an
    // error and not a sign of an earlier window.
    if (!RegisterWindowClass(bigIcon_, smallIcon_)) {
        throw std::runtime_error("The main window's class cannot be registered");
    }
    if (CreateFormWindow(nullptr, CW_USEDEFAULT, CW_USEDEFAULT) == nullptr) {
        throw std::runtime_error("The main window cannot be created");
    }

    // Windows created one after another follow each other in the Tab order, so the controls are
    // made in the form's tab order and not in the order they are listed.
    for (const app::FormControl* control : app::InTabOrder(form_)) {
        const int id = IdNamed(control->name);
        const DWORD enabled = control->enabledAtStart ? 0 : WS_DISABLED;
        switch (control->kind) {
            case app::ControlKind::FlatButton:
                // BS_OWNERDRAW makes the button ask for its painting with WM_DRAWITEM, which
                // Handle answers.
                TrackFlatButtonHover(CreateChild(window_, WC_BUTTONW, Widen(control->text).c_str(),
                                                 WS_TABSTOP | BS_OWNERDRAW | enabled, id));
                break;
            case app::ControlKind::SpinField:
                // FieldWithId gives null for an id that is not one of the four fields, so a spin
                // field added to the form needs an entry there and a member of its own.
                FieldWithId(id)->Create(window_, id, control->enabledAtStart);
                break;
            case app::ControlKind::Label:
                CreateChild(window_, WC_STATICW, Widen(control->text).c_str(),
                            SS_LEFTNOWORDWRAP | SS_NOPREFIX | enabled, id);
                break;
            default:
                throw std::logic_error("The main window has no control of the kind of " +
                                       std::string(control->name));
        }
    }
    // What a screen reader says of each control.
    for (const app::AccessibleText& text : app::MainWindowAccessibleTexts()) {
        SetAccessibleText(GetDlgItem(window_, IdNamed(text.control)), Widen(text.name),
                          Widen(text.description));
    }
    DragAcceptFiles(window_, TRUE);
    RxGradientCaption1_.SetIcon(smallIcon_);
    // Comes after all the controls exist, since PlaceControls looks them up by id, and before the
    // centring, which needs the final size.
    Layout(DpiOf(window_));

    // Centred on the desktop (the work area of the monitor it is on).
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT frame;
    GetWindowRect(window_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // Half the sum of the edges less the width gives the left side: on a work area from 0 to 1920,
    // a window 400 wide goes to 760.
    SetWindowPos(window_, nullptr, (monitor.rcWork.left + monitor.rcWork.right - width) / 2,
                 (monitor.rcWork.top + monitor.rcWork.bottom - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The About box comes second, hidden until the About command shows it.
    about_.Create(window_);
    ShowWindow(window_, show);
    UpdateWindow(window_);
}

// Null for an id that is not a field's is a normal answer: callers use it to tell spin fields from
// plain controls.
SpinField* TfrmVDRK4::FieldWithId(int id) {
    switch (id) {
        case txtPlayer1Score:
            return &txtPlayer1Score_;
        case txtPlayer1Lives:
            return &txtPlayer1Lives_;
        case txtPlayer2Score:
            return &txtPlayer2Score_;
        case txtPlayer2Lives:
            return &txtPlayer2Lives_;
        default:
            return nullptr;
    }
}

void TfrmVDRK4::PlaceControls(UINT dpi) {
    for (const app::FormControl& control : form_.controls) {
        const int id = IdNamed(control.name);
        const RECT rect = ScaledRect(control.rect, dpi);
        // A spin field is an edit and an up-down together, so its object divides the rectangle;
        // the other controls are single windows that are moved directly.
        if (SpinField* field = FieldWithId(id)) {
            field->Place(rect, dpi);
            field->SetFont(font_);
            continue;
        }
        const HWND handle = GetDlgItem(window_, id);
        SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
        // Labels are as wide as their text in the window's font (73 and 70 pixels in
        // Tahoma 8 pt); the height stays as laid out.
        const int width = control.kind == app::ControlKind::Label
                              ? TextWidth(handle, font_, Widen(control.text).c_str())
                              : rect.right - rect.left;
        MoveWindow(handle, rect.left, rect.top, width, rect.bottom - rect.top, TRUE);
    }
}

app::FieldRange TfrmVDRK4::RangeOf(std::string_view name) {
    // The lower end is 0 for each field; only the upper end comes from the form. An unknown name
    // is left to ControlNamed.
    return {0, app::ControlNamed(app::MainWindowForm(), name).maximum};
}

// ---- The view's side of the commands -----------------------------------------------

std::optional<std::string> TfrmVDRK4::AskForFileToOpen() {
    static const std::wstring filter = DialogFilter();
    // Room for any path Windows allows.
    std::vector<wchar_t> fileName(32768, L'\0');
    // The dialog opens with the last file chosen. At most 32767 characters are copied into the
    // zeroed buffer, so a closing NUL remains although copy writes none.
    cdcLoadZST_.copy(fileName.data(), std::min(cdcLoadZST_.size(), fileName.size() - 1));

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = fileName.data();
    dialog.nMaxFile = static_cast<DWORD>(fileName.size());
    // OFN_NOCHANGEDIR keeps browsing from changing the current directory of the whole process.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                   OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    // False stands for both Cancel and failure; CommDlgExtendedError tells them apart, being 0
    // when the user cancelled.
    if (!GetOpenFileNameW(&dialog)) {
        if (const DWORD error = CommDlgExtendedError()) {
            throw std::runtime_error("The open dialog failed (error " + std::to_string(error) +
                                     ")");
        }
        return std::nullopt;
    }
    // Assigned from the pointer, so the text ends at the first NUL and not at the buffer's 32768
    // characters.
    cdcLoadZST_ = fileName.data();
    return Narrow(cdcLoadZST_);
}

void TfrmVDRK4::ShowValues(const PlayerValues& values) {
    txtPlayer1Score_.SetValue(values.player1Score);
    txtPlayer1Lives_.SetValue(values.player1Lives);
    txtPlayer2Score_.SetValue(values.player2Score);
    txtPlayer2Lives_.SetValue(values.player2Lives);
}

PlayerValues TfrmVDRK4::ReadValues() {
    // The values are matched to the members of PlayerValues by position, so this order has to
    // follow the order of its declaration.
    return {txtPlayer1Score_.Value(), txtPlayer1Lives_.Value(), txtPlayer2Score_.Value(),
            txtPlayer2Lives_.Value()};
}

void TfrmVDRK4::EnableControl(app::Control control) {
    const ControlId id = IdOf(control);
    // A spin field is enabled through its object, because GetDlgItem with its id would reach only
    // the edit and not the up-down beside it.
    if (SpinField* field = FieldWithId(id)) {
        field->Enable(true);
    } else {
        EnableWindow(GetDlgItem(window_, id), TRUE);
    }
}

void TfrmVDRK4::ShowBox(const std::string& text, UINT kind) {
    // `kind` is an icon flag added to the OK button; 0 shows no icon.
    MessageBoxW(window_, Widen(text).c_str(), Widen(kProgramTitle).c_str(), MB_OK | kind);
}

void TfrmVDRK4::ShowMessage(const std::string& text) {
    ShowBox(text, 0);
}

void TfrmVDRK4::ShowWarning(const std::string& text) {
    ShowBox(text, MB_ICONWARNING);
}

void TfrmVDRK4::ShowError(const std::string& text) {
    ShowFailure(window_, text);
}

void TfrmVDRK4::ShowAboutBox() {
    about_.ShowModal();
}

void TfrmVDRK4::ShowTarget(const std::string& title, const std::string& detail) {
    // The task bar's title; the painted caption keeps the program's name and shows the
    // full path as its tip.
    SetWindowTextW(window_, Widen(title).c_str());
    RxGradientCaption1_.SetTooltip(Widen(detail));
}

bool TfrmVDRK4::AskYesNo(const std::string& question) {
    // MB_DEFBUTTON2 makes No the default, so pressing Return without reading does not agree.
    return MessageBoxW(window_, Widen(question).c_str(), Widen(kProgramTitle).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool TfrmVDRK4::AskAfterFailure(const std::string& text) {
    return MessageBoxW(window_, Widen(text).c_str(), Widen(kProgramTitle).c_str(),
                       MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) == IDYES;
}

std::optional<std::size_t> TfrmVDRK4::ChooseVersion(const std::vector<std::string>& versions) {
    return TfrmRestoreVersion::Choose(window_, versions);
}

void TfrmVDRK4::Press(int id) {
    const HWND button = GetDlgItem(window_, id);
    // OnCommand does not check the button's state, so a shortcut is held back here while its
    // button is disabled.
    if (button == nullptr || !IsWindowEnabled(button)) {
        return;
    }
    // The focus moves to the button as it would with a mouse click, and so leaves the field being
    // edited before the command runs.
    SetFocus(button);
    OnCommand(id, BN_CLICKED, button);
}

bool TfrmVDRK4::HandleShortcut(const MSG& message) {
    // Only key presses meant for this window or its children count, so keys typed in the About box
    // or another window do not run commands here. True tells the caller that the key has been used
    // up.
    if (message.message != WM_KEYDOWN ||
        (message.hwnd != window_ && !IsChild(window_, message.hwnd))) {
        return false;
    }
    // The high bit of GetKeyState means that the key is down, as of the message being handled and
    // not of this instant.
    const auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    // Ctrl with Alt is AltGr, which types a letter on many layouts (Polish ś, ó, ż, ł), and
    // Ctrl with Shift another key: neither is a command.
    if (held(VK_MENU) || held(VK_SHIFT)) {
        return false;
    }
    const bool control = held(VK_CONTROL);
    for (const app::Shortcut& shortcut : app::MainWindowShortcuts()) {
        // A letter's virtual key code is its capital's character code. Function keys count from 1,
        // so functionKey 5 gives VK_F1 + 4, which is VK_F5.
        const WPARAM key = shortcut.letter != 0
                               ? static_cast<WPARAM>(shortcut.letter)
                               : static_cast<WPARAM>(VK_F1 + shortcut.functionKey - 1);
        // Ctrl has to match in both directions: a plain function key does not run while Ctrl is
        // held, and a letter meant for Ctrl is left alone as ordinary typing.
        if (message.wParam == key && control == shortcut.control) {
            RunShortcut(shortcut.command);
            return true;
        }
    }
    return false;
}

void TfrmVDRK4::RunShortcut(app::KeyCommand command) {
    switch (command) {
        case app::KeyCommand::Load:
            Press(cmdLoad);
            break;
        case app::KeyCommand::Save:
            Press(cmdSave);
            break;
        case app::KeyCommand::About:
            Press(cmdAbout);
            break;
        case app::KeyCommand::AttachLive:
            // This command has no button, so there is no enabled state to check and it goes
            // straight to commands_.
            commands_.AttachLive();
            break;
        case app::KeyCommand::UndoSave: {
            // In a field it first takes back what was typed there; only a field with nothing
            // to take back lets it undo the last write (with nothing to undo, it does nothing).
            const HWND focus = GetFocus();
            SpinField* field = focus != nullptr && IsChild(window_, focus)
                                   ? FieldWithId(GetDlgCtrlID(focus))
                                   : nullptr;
            // The order of the tests matters: UndoTyping changes the field, so it is reached only
            // when the focus is in that field's edit. Its false result means that nothing was
            // taken back.
            if (field == nullptr || field->edit() != focus || !field->UndoTyping()) {
                commands_.cmdUndoSaveClick();
            }
            break;
        }
    }
}

void TfrmVDRK4::CloseWindow() {
    // Closed once the command has returned, not from inside it.
    PostMessageW(window_, WM_CLOSE, 0, 0);
}

// ---- Messages ----------------------------------------------------------------------

LRESULT TfrmVDRK4::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code == UDN_DELTAPOS) {
                // The notification carries the up-down's id, one above its edit's: 113 less 1 is
                // 112, the field txtPlayer1Lives.
                if (SpinField* field = FieldWithId(static_cast<int>(header->idFrom) - 1)) {
                    // The return value counts: a nonzero answer to UDN_DELTAPOS stops the up-down
                    // from changing its position itself.
                    return field->OnDeltaPos(*reinterpret_cast<const NMUPDOWN*>(lParam));
                }
            }
            return 0;
        }
        case WM_DRAWITEM:
            DrawFlatButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), buttonColours_);
            return TRUE;
        // A disabled edit asks for its colours with WM_CTLCOLORSTATIC instead of WM_CTLCOLOREDIT,
        // so both messages share one answer.
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            // Labels and fields on the button face; disabled ones greyed.
            const auto dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            SetTextColor(
                dc, GetSysColor(IsWindowEnabled(reinterpret_cast<HWND>(lParam)) ? COLOR_WINDOWTEXT
                                                                                : COLOR_GRAYTEXT));
            // The system paints with this brush but does not take it over; it stays the base
            // class's to free.
            return reinterpret_cast<LRESULT>(face_);
        }
        case WM_ACTIVATE:
            // The keyboard focus goes back to the control that had it, as in a dialog.
            if (LOWORD(wParam) == WA_INACTIVE) {
                const HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window_, focus)) {
                    focusBeforeDeactivation_ = focus;
                }
            } else if (!IsIconic(window_)) {
                HWND focus = focusBeforeDeactivation_;
                // The remembered control may have been disabled meanwhile; the first enabled
                // control in the tab order then gets the focus.
                if (focus == nullptr || !IsWindowEnabled(focus)) {
                    focus = GetNextDlgTabItem(window_, nullptr, FALSE);
                }
                SetFocus(focus);
                // The emulator may have saved over the state meanwhile.
                commands_.WindowActivated();
            }
            // Not passed on to DefWindowProcW, which would give the focus to the window itself and
            // undo the choice made above.
            return 0;
        case WM_CONTEXTMENU: {
            // Right click or the menu key: the open state's earlier versions, and the
            // running game in RetroArch.
            const HMENU menu = CreatePopupMenu();
            const auto grayedUnless = [](bool enabled) { return enabled ? 0u : MF_GRAYED; };
            // A command's shortcut follows its caption after a tab.
            const auto entry = [](const char* caption, app::KeyCommand command) {
                std::string text = caption;
                if (const auto shortcut = app::ShortcutOf(command)) {
                    text += '\t' + app::ShortcutText(*shortcut);
                }
                return Widen(text);
            };
            // Whether the entries are grey is asked anew each time the menu opens, so nothing has
            // to keep a menu up to date between uses.
            AppendMenuW(menu, MF_STRING | grayedUnless(commands_.canUndoSave()), mnuUndoSave,
                        entry(app::kUndoSaveCaption, app::KeyCommand::UndoSave).c_str());
            AppendMenuW(menu, MF_STRING | grayedUnless(commands_.canRestoreVersion()),
                        mnuRestoreVersion, Widen(app::kRestoreVersionCaption).c_str());
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(menu, MF_STRING, mnuAttachLive,
                        entry(app::kAttachLiveCaption, app::KeyCommand::AttachLive).c_str());
            // The signed macros are needed because a monitor to the left of or above the primary
            // one has negative coordinates.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The menu key sends -1, -1 in place of a position; the menu then opens at the client
            // area's top left corner.
            if (at.x == -1 && at.y == -1) {
                at = {0, 0};
                ClientToScreen(window_, &at);
            }
            // TPM_RETURNCMD gives the chosen id back instead of sending WM_COMMAND, so OnCommand
            // has no cases for the menu. 0 means that the menu was dismissed, and matches none of
            // the ids below.
            const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                              window_, nullptr);
            DestroyMenu(menu);
            if (chosen == mnuUndoSave) {
                commands_.cmdUndoSaveClick();
            } else if (chosen == mnuRestoreVersion) {
                commands_.cmdRestoreVersionClick();
            } else if (chosen == mnuAttachLive) {
                commands_.AttachLive();
            }
            return 0;
        }
        case WM_DROPFILES: {
            // A state dropped on the window opens as a Load of it would.
            const auto drop = reinterpret_cast<HDROP>(wParam);
            // The index 0xFFFFFFFF asks for the number of files. A drop of several files is
            // ignored, since only one state is open at a time.
            if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
                // With no buffer the call gives the length without the closing NUL, so one
                // character is added for it; the resize then cuts the string to the characters
                // copied.
                std::wstring path(DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
                path.resize(DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
                // The drop is released before the file is opened, so its memory is freed even if
                // OpenFile throws.
                DragFinish(drop);
                commands_.OpenFile(Narrow(path));
            } else {
                DragFinish(drop);
            }
            return 0;
        }
        case WM_CLOSE:
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY:
            // Ends the message loop; if a modal dialog's loop gets the request first, RunModal
            // posts it again for the main loop.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void TfrmVDRK4::OnCommand(int id, int code, HWND control) {
    if (id == IDOK && control == nullptr) {
        // Return, sent by the dialog keys to the window: it presses the focused button.
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus) && IsButton(GetDlgCtrlID(focus)) &&
            IsWindowEnabled(focus)) {
            // Calls itself once at most: the id is now a button's, from 100 to 105, and no longer
            // IDOK.
            OnCommand(GetDlgCtrlID(focus), BN_CLICKED, focus);
        }
        return;
    }
    // Edits report under the field's own id. Their other notifications fall through to the next
    // test, which drops them.
    if (SpinField* field = FieldWithId(id); field != nullptr && code == EN_CHANGE) {
        field->OnTextChanged();
        return;
    }
    // The dialog keys send code 0, which is also BN_CLICKED, so Escape passes this test as
    // IDCANCEL; it then matches no case below and the window stays open.
    if (code != BN_CLICKED) {
        return;
    }
    switch (id) {
        case cmdLoad:
            commands_.cmdLoadClick();
            break;
        case cmdSave:
            commands_.cmdSaveClick();
            break;
        case cmdRestorePlayer1:
            commands_.cmdRestorePlayer1Click();
            break;
        case cmdRestorePlayer2:
            commands_.cmdRestorePlayer2Click();
            break;
        case cmdClose:
            commands_.cmdCloseClick();
            break;
        case cmdAbout:
            commands_.cmdAboutClick();
            break;
        default:
            break;
    }
}

}  // namespace valdrake::win32
