#pragma once

// The dialog of "Restore an earlier version…": the kept versions of the open state, one
// line each (when it was kept and its four values), newest first, the newest selected;
// Restore (the default button, or a double click on a line) takes the selected one,
// Cancel (or Escape, the close box, Alt+F4) none. Made anew, modally over its owner, for
// each choice.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FormWindow.h"
#include "controls/GradientCaption.h"

namespace valdrake::win32 {

class TfrmRestoreVersion {
  public:
    // Lets the user choose among `versions` in a dialog owned by `owner`, which takes no
    // input meanwhile. The chosen line's index, or nothing when the user cancelled.
    static std::optional<std::size_t> Choose(HWND owner, const std::vector<std::string>& versions);

    ~TfrmRestoreVersion();
    TfrmRestoreVersion(const TfrmRestoreVersion&) = delete;
    TfrmRestoreVersion& operator=(const TfrmRestoreVersion&) = delete;

  private:
    TfrmRestoreVersion() = default;
    void Create(HWND owner, const std::vector<std::string>& versions);
    template <typename Form>
    friend LRESULT CALLBACK FormWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout(UINT dpi);
    void cmdRestoreClick();
    void cmdCancelClick();

    HWND window_ = nullptr;
    HWND owner_ = nullptr;
    GradientCaption RxGradientCaption1_{ColourRef(app::RestoreVersionForm().gradientStart),
                                        app::RestoreVersionForm().gradientSteps};
    HWND lblVersions_ = nullptr;
    HWND lstVersions_ = nullptr;
    HWND cmdRestore_ = nullptr;
    HWND cmdCancel_ = nullptr;
    HFONT font_ = nullptr;
    HICON smallIcon_ = nullptr;
    bool shown_ = false;
    std::optional<std::size_t> chosen_;
};

}  // namespace valdrake::win32
