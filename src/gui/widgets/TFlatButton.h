#pragma once

#include <QColor>
#include <QPushButton>

namespace valdrake::gui {

// A flat push button: a plain face with a one-pixel frame, coloured while it has the
// focus. Return, Enter and Space press it when it has the focus. It takes the focus when pressed,
// so that a spin field being edited has been left, and brought into its range, before the button's
// click handler runs.
class TFlatButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor colorFocused READ colorFocused WRITE setColorFocused)
    Q_PROPERTY(QColor colorHighlight READ colorHighlight WRITE setColorHighlight)
    Q_PROPERTY(QColor colorShadow READ colorShadow WRITE setColorShadow)

  public:
    explicit TFlatButton(QWidget* parent = nullptr);

    QColor colorFocused() const { return colorFocused_; }
    void setColorFocused(const QColor& color);
    QColor colorHighlight() const { return colorHighlight_; }
    void setColorHighlight(const QColor& color);
    QColor colorShadow() const { return colorShadow_; }
    void setColorShadow(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QColor colorFocused_{143, 183, 207};
    QColor colorHighlight_{160, 150, 131};
    QColor colorShadow_{160, 150, 131};
    bool hovered_ = false;
};

}  // namespace valdrake::gui
