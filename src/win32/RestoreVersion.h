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

namespace valdrake::win32 {

class TfrmRestoreVersion final : public FormWindow {
  public:
    // Lets the user choose among `versions` in a dialog owned by `owner`, which takes no
    // input meanwhile. The chosen line's index, or nothing when the user cancelled.
    static std::optional<std::size_t> Choose(HWND owner, const std::vector<std::string>& versions);

    ~TfrmRestoreVersion() override;

  private:
    TfrmRestoreVersion();
    void Create(HWND owner, const std::vector<std::string>& versions);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PlaceControls(UINT dpi) override;
    void cmdRestoreClick();
    void cmdCancelClick();

    HWND lblVersions_ = nullptr;
    HWND lstVersions_ = nullptr;
    HWND cmdRestore_ = nullptr;
    HWND cmdCancel_ = nullptr;
    bool shown_ = false;
    std::optional<std::size_t> chosen_;
};

}  // namespace valdrake::win32
