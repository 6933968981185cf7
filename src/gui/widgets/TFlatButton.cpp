#include "TFlatButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>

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

void TFlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const bool down = isDown();

    QColor face = palette().color(QPalette::Button);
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
    painter.setPen(topLeft);
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());

    const QRect textArea = down ? rect().translated(1, 1) : rect();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.setFont(font());
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}
