#include "TFlatButton.h"

#include <QKeyEvent>
#include <QPainter>

namespace valdrake::gui {

TFlatButton::TFlatButton(QWidget* parent) : QPushButton(parent) {
    // Pressing the button must move the focus to it on every platform.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TFlatButton::setColorFocused(const QColor& color) {
    colorFocused_ = color;
    update();
}

void TFlatButton::setColorHighlight(const QColor& color) {
    colorHighlight_ = color;
    update();
}

void TFlatButton::setColorShadow(const QColor& color) {
    colorShadow_ = color;
    update();
}

void TFlatButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void TFlatButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void TFlatButton::keyPressEvent(QKeyEvent* event) {
    // Return and Enter press a focused button, as on any Windows push button; Space is
    // QPushButton's own.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TFlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool down = isDown();

    // The face is the window's colour, not the style's button colour, which some styles
    // and desktops set apart from it.
    QColor face = palette().color(QPalette::Window);
    if (isEnabled() && (hasFocus() || down)) {
        face = colorFocused_;
    }
    painter.fillRect(rect(), face);

    // Raised while the mouse is over it, sunken while pressed, otherwise a plain frame.
    QColor topLeft = colorHighlight_;
    QColor bottomRight = colorShadow_;
    if (isEnabled() && (hovered_ || down)) {
        topLeft = down ? colorShadow_.darker(130) : palette().color(QPalette::Light);
        bottomRight = down ? palette().color(QPalette::Light) : colorShadow_.darker(130);
    }
    // The frame is the button's outermost pixels all round, filled as rectangles: at a
    // fractional scale (1.5) a one-pixel line on the edge may fall outside the widget and
    // vanish, where a filled strip always covers whole device pixels inside it.
    const int w = width();
    const int h = height();
    painter.fillRect(QRect(0, 0, w, 1), topLeft);
    painter.fillRect(QRect(0, 0, 1, h), topLeft);
    painter.fillRect(QRect(0, h - 1, w, 1), bottomRight);
    painter.fillRect(QRect(w - 1, 0, 1, h), bottomRight);

    const QRect textArea = down ? rect().translated(1, 1) : rect();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

}  // namespace valdrake::gui
