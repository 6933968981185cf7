#pragma once

// The About box: the program's title, a line of credits and a link to the maker's site.
// Created once, hidden, at start-up; shown modally, centred over the main window, by the
// main window's About command, and hidden again when closed.

#include <memory>
#include <string>
#include <vector>

#include "AboutText.h"
#include "FormWindow.h"
#include "controls/GradientCaption.h"
#include "controls/WebLabel.h"

namespace valdrake::win32 {

class TfrmAbout {
  public:
    TfrmAbout();
    ~TfrmAbout();
    TfrmAbout(const TfrmAbout&) = delete;
    TfrmAbout& operator=(const TfrmAbout&) = delete;

    // Creates the (hidden) window, owned by `owner`.
    void Create(HWND owner);
    // Shows the box over its owner, which takes no input meanwhile; returns when the box
    // is closed (OK, Return, Escape, the close box or Alt+F4).
    void ShowModal();

    HWND handle() const { return window_; }

  private:
    template <typename Form>
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void FormCreate();
    void Button1Click();
    void Layout(UINT dpi);
    // Breaks the credits into lines that stay whole in the label's fixed box.
    void LayOutCredits();
    void DrawCredits(const DRAWITEMSTRUCT& item) const;

    // One line of the credits and its distance from the label's top.
    struct CreditLine {
        std::wstring text;
        int top;
    };

    app::AboutText text_ = app::MakeAboutText();
    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    HWND Image1_ = nullptr;
    HWND lblName_ = nullptr;
    HWND Label1_ = nullptr;
    std::vector<CreditLine> creditLines_;
    WebLabel WebLabel1_;
    HWND Button1_ = nullptr;
    GradientCaption RxGradientCaption1_{ColourRef(app::AboutBoxForm().gradientStart),
                                        app::AboutBoxForm().gradientSteps};
    UINT dpi_ = kDesignDpi;
    HFONT font_ = nullptr;
    HFONT linkFont_ = nullptr;
    HICON smallIcon_ = nullptr;
    HICON picture_ = nullptr;
    HBRUSH face_ = nullptr;
    bool shown_ = false;
};

}  // namespace valdrake::win32
