#pragma once

// The About box: the program's title, a line of credits and a link to the maker's site.
// Created once, hidden, at start-up; shown modally, centred over the main window, by the
// main window's About command, and hidden again when closed.

#include <string>
#include <vector>

#include "AboutText.h"
#include "FormWindow.h"
#include "controls/WebLabel.h"

namespace valdrake::win32 {

class TfrmAbout final : public FormWindow {
  public:
    TfrmAbout();
    ~TfrmAbout() override;

    // Creates the (hidden) window, owned by `owner`.
    void Create(HWND owner);
    // Shows the box over its owner, which takes no input meanwhile; returns when the box
    // is closed (OK, Return, Escape, the close box or Alt+F4).
    void ShowModal();

  private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PlaceControls(UINT dpi) override;
    void FormCreate();
    void Button1Click();
    // Breaks the credits into lines that stay whole in the label's fixed box.
    void LayOutCredits();
    void DrawCredits(const DRAWITEMSTRUCT& item) const;

    // One line of the credits and its distance from the label's top.
    struct CreditLine {
        std::wstring text;
        int top;
    };

    app::AboutText text_ = app::MakeAboutText();
    HWND owner_ = nullptr;
    HWND Image1_ = nullptr;
    HWND lblName_ = nullptr;
    HWND Label1_ = nullptr;
    std::vector<CreditLine> creditLines_;
    WebLabel WebLabel1_;
    HWND Button1_ = nullptr;
    HFONT linkFont_ = nullptr;
    HICON picture_ = nullptr;
    bool shown_ = false;
};

}  // namespace valdrake::win32
