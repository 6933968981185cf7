#pragma once

// The web link label: a static control that opens its address.

#include <string>

#include "FormLook.h"

namespace valdrake::win32 {

// A label showing a web address's text: blue, navy while the mouse is over it, red while
// the left button is held on it; releasing the button over it opens the address with the
// shell's "open". If that cannot be started, nothing is shown.
class WebLabel {
  public:
    WebLabel() = default;
    WebLabel(const WebLabel&) = delete;
    WebLabel& operator=(const WebLabel&) = delete;

    void Create(HWND parent, int id, const std::wstring& text, const std::wstring& tooltip,
                std::string address);
    HWND handle() const { return label_; }
    // The colour of the text now; the parent sets it in WM_CTLCOLORSTATIC.
    COLORREF Colour() const;

  private:
    static LRESULT CALLBACK LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self);
    void Open() const;

    HWND label_ = nullptr;
    HWND tooltip_ = nullptr;
    std::wstring tooltipText_;
    std::string address_;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace valdrake::win32
