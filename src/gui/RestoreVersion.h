#pragma once

#include <QDialog>
#include <QStringList>
#include <memory>
#include <optional>

namespace Ui {
class TfrmRestoreVersion;
}

namespace valdrake::gui {

class FramePlacer;

// The dialog of "Restore an earlier version…": the kept versions of the open state, one
// line each (when it was kept and its four values), newest first with the newest
// selected; Restore (or Return, or a double click on a line) chooses the selected one,
// Cancel or Escape nothing. Shown modally over the main window.
class TfrmRestoreVersion : public QDialog {
    Q_OBJECT

  public:
    explicit TfrmRestoreVersion(QWidget* parent);
    ~TfrmRestoreVersion() override;

    // The lines to choose from, newest first; the first is selected.
    void setVersions(const QStringList& lines);
    // The line the user chose, once the dialog was accepted.
    std::optional<int> chosen() const;

  protected:
    // Sized to show every line whole, and centred over the main window, each time it is
    // shown.
    void showEvent(QShowEvent* event) override;

  private:
    void FitListToLines();

    std::unique_ptr<Ui::TfrmRestoreVersion> ui;
    FramePlacer* placer_;
};

}  // namespace valdrake::gui
