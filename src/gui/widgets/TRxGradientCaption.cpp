#include "TRxGradientCaption.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

namespace {

// The cross of a close box, drawn rather than taken from the style, whose title-bar
// glyphs differ from one platform to the next.
QIcon CloseGlyph(const QColor& colour) {
    QPixmap glyph(20, 20);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(4, 4, 15, 15);
    painter.drawLine(15, 4, 4, 15);
    return QIcon(glyph);
}

}  // namespace

TRxGradientCaption::TRxGradientCaption(QWidget* parent)
    : QWidget(parent), closeBox_(new QToolButton(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont captionFont(QStringLiteral("Tahoma"), 8, QFont::Bold);
    captionFont.setStyleHint(QFont::SansSerif);
    setFont(captionFont);

    closeBox_->setObjectName(QStringLiteral("closeBox"));
    closeBox_->setFocusPolicy(Qt::NoFocus);
    closeBox_->setAutoRaise(true);
    closeBox_->setIcon(CloseGlyph(palette().color(QPalette::Active, QPalette::HighlightedText)));
    closeBox_->setIconSize(QSize(10, 10));
    closeBox_->setToolTip(tr("Close"));
    connect(closeBox_, &QToolButton::clicked, this, [this] { window()->close(); });

    // A frameless window gets no Alt+F4 from a window manager that does not know it.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] { window()->close(); });
}

void TRxGradientCaption::showEvent(QShowEvent* event) {
    // Installing the same filter again only moves it to the front.
    if (window() != this) {
        window()->installEventFilter(this);
    }
    QWidget::showEvent(event);
}

bool TRxGradientCaption::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::Paint) {
        QPainter painter(window());
        painter.setPen(palette().color(QPalette::Shadow));
        painter.drawRect(window()->rect().adjusted(0, 0, -1, -1));
    }
    return QWidget::eventFilter(watched, event);
}

void TRxGradientCaption::setFormCaption(const QString& caption) {
    formCaption_ = caption;
    update();
}

void TRxGradientCaption::setStartColor(const QColor& color) {
    startColor_ = color;
    update();
}

void TRxGradientCaption::setGradientSteps(int steps) {
    gradientSteps_ = std::max(1, steps);
    update();
}

QColor TRxGradientCaption::endColor() const {
    return palette().color(QPalette::Active, QPalette::Highlight);
}

void TRxGradientCaption::resizeEvent(QResizeEvent*) {
    const int side = kHeight - 4;
    closeBox_->setGeometry(width() - side - 2, 2, side, side);
}

void TRxGradientCaption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Bands of equal width from left to right, each one step nearer the end colour.
    const QColor from = startColor_.toRgb();
    const QColor to = endColor().toRgb();
    for (int band = 0; band < gradientSteps_; ++band) {
        const int left = width() * band / gradientSteps_;
        const int right = width() * (band + 1) / gradientSteps_;
        const double t = gradientSteps_ > 1 ? double(band) / (gradientSteps_ - 1) : 1.0;
        const QColor colour =
            QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                             static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                             static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
        painter.fillRect(QRect(left, 0, right - left, height()), colour);
    }

    int textLeft = 4;
    const QIcon icon = window()->windowIcon();
    if (!icon.isNull()) {
        const int side = 16;
        icon.paint(&painter, QRect(2, (height() - side) / 2, side, side));
        textLeft = side + 6;
    }
    const QString caption = formCaption_.isEmpty() ? window()->windowTitle() : formCaption_;
    painter.setPen(palette().color(QPalette::Active, QPalette::HighlightedText));
    painter.setFont(font());
    painter.drawText(QRect(textLeft, 0, closeBox_->x() - textLeft, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
}

void TRxGradientCaption::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press alone moves nothing: a click on the title bar must not hand the window to
    // the window manager, which would then keep it on the pointer after the release.
    pressedAt_ = event->globalPosition().toPoint();
    grabOffset_.reset();
    event->accept();
}

void TRxGradientCaption::mouseMoveEvent(QMouseEvent* event) {
    if (!pressedAt_ || !(event->buttons() & Qt::LeftButton)) {
        pressedAt_.reset();
        grabOffset_.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pointer = event->globalPosition().toPoint();
    if (!grabOffset_) {
        if ((pointer - *pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
            event->accept();
            return;
        }
        // A drag: let the window system move the window if it can (it follows the
        // pointer until the button is released); otherwise follow the pointer here.
        QWindow* handle = window()->windowHandle();
        if (handle != nullptr && handle->startSystemMove()) {
            pressedAt_.reset();
            event->accept();
            return;
        }
        grabOffset_ = *pressedAt_ - window()->frameGeometry().topLeft();
    }
    window()->move(pointer - *grabOffset_);
    event->accept();
}

void TRxGradientCaption::mouseReleaseEvent(QMouseEvent* event) {
    pressedAt_.reset();
    grabOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}
