#pragma once

#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <functional>

class QWidget;

namespace valdrake::gui {

// Where a window is on the desktop, frame included, as the window system has it now.
// Asks the window system rather than trusting the position Qt last heard of: under a
// reparenting window manager that can still be the frame's 0,0 for a while after a move.
QRect DesktopFrame(const QWidget* window);

// Keeps a window centred over an area of the desktop each time it is shown: placed as
// it is shown, from the frame the window system gave it last (or the one it gave another
// window of the program), and placed again once the window is on screen and its frame is
// known, should the frame have turned out different.
class FramePlacer : public QObject {
  public:
    FramePlacer(QWidget* window, std::function<QRect()> area);

    // Places the window now; call it from the window's showEvent, after its size is final.
    void place();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPoint wantedInsidePosition() const;
    void moveInsideTo(const QPoint& inside);

    QWidget* window_;
    std::function<QRect()> area_;
    bool awaitingFrame_ = false;
};

// A message box with the application's title and an OK button, centred over `area` each
// time it is shown (once it knows its own size).
class CentredMessageBox : public QMessageBox {
  public:
    CentredMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent,
                      std::function<QRect()> area);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    FramePlacer* placer_;
};

}  // namespace valdrake::gui
