/*
 * A text label that acts as a web link: hover and press handlers recolour it through the palette's
 * WindowText, and a left click released inside it hands url_ to the desktop's browser. hovered_
 * decides which colour returns after a release or a colour change.
 */
#include "TWebLabel.h"

#include <QDesktopServices>
#include <QMouseEvent>

namespace valdrake::gui {

TWebLabel::TWebLabel(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    showColor(normalColor_);
}

void TWebLabel::setNormalColor(const QColor& color) {
    normalColor_ = color;
    showColor(hovered_ ? hoverColor_ : normalColor_);
}

void TWebLabel::setHoverColor(const QColor& color) {
    hoverColor_ = color;
    showColor(hovered_ ? hoverColor_ : normalColor_);
}

// Shows nothing by itself: the new colour is first seen at the next left press.
void TWebLabel::setPressedColor(const QColor& color) {
    pressedColor_ = color;
}

QColor TWebLabel::currentColor() const {
    return palette().color(QPalette::WindowText);
}

// Sets the role in all colour groups, so the text looks the same in an inactive window.
void TWebLabel::showColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, color);
    setPalette(colours);
}

void TWebLabel::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    showColor(hoverColor_);
    QLabel::enterEvent(event);
}

void TWebLabel::leaveEvent(QEvent* event) {
    hovered_ = false;
    showColor(normalColor_);
    QLabel::leaveEvent(event);
}

void TWebLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        showColor(pressedColor_);
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TWebLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    showColor(hovered_ ? hoverColor_ : normalColor_);
    event->accept();
    // Like a button, a press that is dragged off the label and released there is no click.
    if (!rect().contains(event->position().toPoint())) {
        return;
    }
    // Only an address the label was given is opened, and only as a web address.
    const bool web = url_.isValid() && (url_.scheme() == u"https" || url_.scheme() == u"http");
    // The signal covers both failures: an ftp address is refused before openUrl is tried, an https
    // one reports only when openUrl returns false.
    if (!web || !QDesktopServices::openUrl(url_)) {
        emit errorLoading(tr("Unable to load browser"));
    }
}

}  // namespace valdrake::gui
