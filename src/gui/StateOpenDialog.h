#pragma once

#include <QFileDialog>
#include <QString>

class QLineEdit;

namespace valdrake::gui {

class FramePlacer;

// The open-file dialog of Load: Qt's own dialog, whatever the desktop, because the
// program needs what it offers (its File name box, the filters, the size grip).
//
// It remembers the file last chosen in it and opens in that file's folder with the
// name selected. What is typed into the File name box, a full path or one relative to
// the folder shown, is what Return opens, whatever the list or the completer's list
// shows. However it is closed, it leaves no popup of its own behind.
class StateOpenDialog : public QFileDialog {
    Q_OBJECT

  public:
    explicit StateOpenDialog(QWidget* parent);

    // Runs the dialog modally; the file chosen, or an empty string when cancelled.
    QString choose();

    // The file chosen last, which the dialog offers again; empty before the first.
    QString lastChosen() const { return lastChosen_; }

    QLineEdit* fileNameBox() const;

  protected:
    void accept() override;
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void closeOwnPopups();

    QString lastChosen_;
    QString chosen_;
    QString typed_;
    // Whether the user has typed into the File name box, clicked into it or moved its
    // cursor since the dialog opened.
    bool nameTouched_ = false;
    FramePlacer* placer_;
};

}  // namespace valdrake::gui
