#pragma once

// The integer spin field: an edit with an up-down control beside it.

#include <string>

#include "Platform.h"
#include "SpinFieldText.h"

#include <commctrl.h>

namespace valdrake::win32 {

// An edit box with an up-down control beside it, holding an integer of a range. Only
// digits, signs and the decimal separator can be typed or pasted; leaving the field
// brings a number out of range to the nearest bound. The arrows, Up and Down and each
// notch of the mouse wheel step by 1, with Ctrl held or not; PageUp and PageDown nothing.
class SpinField {
  public:
    SpinField(app::FieldRange range) : range_(range) {}
    SpinField(const SpinField&) = delete;
    SpinField& operator=(const SpinField&) = delete;

    // Creates the edit (with `id`) and then the up-down control, disabled or not.
    void Create(HWND parent, int id, bool enabled);
    // Places both in `rect` (client pixels of the parent): the arrows take its right end.
    void Place(RECT rect, UINT dpi);
    void SetFont(HFONT font);
    void Enable(bool enabled);

    int Value() const;
    void SetValue(int value);
    std::string Text() const;

    HWND edit() const { return edit_; }
    HWND arrows() const { return arrows_; }

    // Ctrl+Z: takes back what was typed since the field last took a value. False when
    // there is nothing to take back (the key is then the window's).
    bool UndoTyping();

    // The parent forwards the up-down control's UDN_DELTAPOS here.
    LRESULT OnDeltaPos(const NMUPDOWN& change);
    // The parent forwards the edit's EN_CHANGE here.
    void OnTextChanged();

  private:
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR self);
    static LRESULT CALLBACK ArrowsProc(HWND arrows, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR self);
    void SetText(const std::string& text);
    void ClampText();
    // Up (`up`) or down by 1, within the range.
    void Step(bool up);
    void Wheel(int delta);

    app::FieldRange range_;
    HWND edit_ = nullptr;
    HWND arrows_ = nullptr;
    int wheelDelta_ = 0;  // turned since the last notch
};

}  // namespace valdrake::win32
