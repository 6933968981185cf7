#include "TRxGradientCaption.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QWindow>
#include <algorithm>

#include "WindowForms.h"
#include "X11.h"

namespace valdrake::gui {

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

// How far an arrow key moves the window during a Move of the caption's own.
constexpr int kKeyboardMoveStep = 8;

}  // namespace

TRxGradientCaption::TRxGradientCaption(QWidget* parent)
    : QWidget(parent), closeBox_(new QToolButton(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const valdrake::app::FontSpec& caption = valdrake::app::kCaptionFont;
    QFont captionFont(
        QString::fromUtf8(caption.family.data(), static_cast<qsizetype>(caption.family.size())),
        caption.points, caption.bold ? QFont::Bold : QFont::Normal);
    captionFont.setStyleHint(QFont::SansSerif);
    setFont(captionFont);

    closeBox_->setObjectName(QStringLiteral("closeBox"));
    closeBox_->setFocusPolicy(Qt::NoFocus);
    closeBox_->setAutoRaise(true);
    closeBox_->setIcon(CloseGlyph(textColor()));
    closeBox_->setIconSize(QSize(10, 10));
    closeBox_->setToolTip(tr("Close"));
    connect(closeBox_, &QToolButton::clicked, this, [this] { window()->close(); });

    // A frameless window gets no Alt+F4 from a window manager that does not know it.
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    closeKey->setContext(Qt::WindowShortcut);
    connect(closeKey, &QShortcut::activated, this, [this] { window()->close(); });

    // The system menu, entries as Windows names them. Close's key is the Alt+F4 above,
    // shown after a tab as a menu shows a shortcut.
    systemMenu_ = new QMenu(this);
    systemMenu_->setObjectName(QStringLiteral("systemMenu"));
    restoreEntry_ = systemMenu_->addAction(tr("&Restore"));
    moveEntry_ = systemMenu_->addAction(tr("&Move"));
    sizeEntry_ = systemMenu_->addAction(tr("&Size"));
    minimizeEntry_ = systemMenu_->addAction(tr("Mi&nimize"));
    maximizeEntry_ = systemMenu_->addAction(tr("Ma&ximize"));
    systemMenu_->addSeparator();
    closeEntry_ = systemMenu_->addAction(
        tr("&Close") + u'\t' +
        QKeySequence(Qt::ALT | Qt::Key_F4).toString(QKeySequence::NativeText));
    systemMenu_->setDefaultAction(closeEntry_);
    connect(systemMenu_, &QMenu::aboutToShow, this, &TRxGradientCaption::updateSystemMenu);
    connect(restoreEntry_, &QAction::triggered, this, [this] { window()->showNormal(); });
    connect(moveEntry_, &QAction::triggered, this, &TRxGradientCaption::startMove);
    connect(minimizeEntry_, &QAction::triggered, this, [this] { window()->showMinimized(); });
    connect(maximizeEntry_, &QAction::triggered, this, [this] { window()->showMaximized(); });
    // Size needs a resizable window, which these never are; the entry stays for the
    // menu to read as it always does.
    connect(closeEntry_, &QAction::triggered, this, [this] { window()->close(); });

    auto* menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &TRxGradientCaption::showSystemMenu);
}

QRect TRxGradientCaption::iconRect() const {
    if (window()->windowIcon().isNull()) {
        return {};
    }
    const int side = 16;
    return {2, (height() - side) / 2, side, side};
}

void TRxGradientCaption::updateSystemMenu() {
    const QWidget* w = window();
    const bool resizable = w->minimumSize() != w->maximumSize();
    const bool zoomed = w->isMaximized() || w->isMinimized();
    const Qt::WindowFlags flags = w->windowFlags();
    restoreEntry_->setEnabled(zoomed);
    moveEntry_->setEnabled(!w->isMaximized());
    sizeEntry_->setEnabled(resizable && !zoomed);
    minimizeEntry_->setEnabled(flags.testFlag(Qt::WindowMinimizeButtonHint) && !w->isMinimized());
    maximizeEntry_->setEnabled(flags.testFlag(Qt::WindowMaximizeButtonHint) && resizable &&
                               !w->isMaximized());
    closeEntry_->setEnabled(true);
}

void TRxGradientCaption::showSystemMenu() {
    // Below the icon, at the caption's left edge, wherever it was opened from.
    systemMenu_->popup(mapToGlobal(QPoint(0, height())));
}

void TRxGradientCaption::startMove() {
    if (X11StartKeyboardMove(window())) {
        return;
    }
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    // No window system to move it: the caption takes the keyboard and the pointer until
    // Return, a click or Escape, as Windows' own Move does.
    keyboardMoveFrom_ = window()->pos();
    keyboardMovePointer_.reset();
    setMouseTracking(true);
    grabKeyboard();
    grabMouse(Qt::SizeAllCursor);
}

void TRxGradientCaption::endKeyboardMove(bool keepPlace) {
    if (!keepPlace && keyboardMoveFrom_) {
        window()->move(*keyboardMoveFrom_);
    }
    keyboardMoveFrom_.reset();
    keyboardMovePointer_.reset();
    setMouseTracking(false);
    releaseKeyboard();
    releaseMouse();
}

void TRxGradientCaption::keyPressEvent(QKeyEvent* event) {
    if (!keyboardMoveFrom_) {
        QWidget::keyPressEvent(event);
        return;
    }
    QPoint by;
    switch (event->key()) {
        case Qt::Key_Left:
            by = QPoint(-kKeyboardMoveStep, 0);
            break;
        case Qt::Key_Right:
            by = QPoint(kKeyboardMoveStep, 0);
            break;
        case Qt::Key_Up:
            by = QPoint(0, -kKeyboardMoveStep);
            break;
        case Qt::Key_Down:
            by = QPoint(0, kKeyboardMoveStep);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            endKeyboardMove(true);
            break;
        case Qt::Key_Escape:
            endKeyboardMove(false);
            break;
        default:
            break;
    }
    if (!by.isNull()) {
        window()->move(window()->pos() + by);
    }
    event->accept();
}

bool TRxGradientCaption::event(QEvent* event) {
    // The window passes its activation on to its children as these two events (only the
    // window itself gets ActivationChange).
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        closeBox_->setIcon(CloseGlyph(textColor()));
        update();
    }
    return QWidget::event(event);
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

bool TRxGradientCaption::paintedActive() const {
    return window()->isActiveWindow();
}

// Windows' classic colours, as Qt names them: an active title bar is the selection's
// colour with its text's, an inactive one the grey of a button's shadow with the button
// face's colour for its text.
QColor TRxGradientCaption::endColor() const {
    return paintedActive() ? palette().color(QPalette::Active, QPalette::Highlight)
                           : palette().color(QPalette::Inactive, QPalette::Dark);
}

QColor TRxGradientCaption::textColor() const {
    return paintedActive() ? palette().color(QPalette::Active, QPalette::HighlightedText)
                           : palette().color(QPalette::Inactive, QPalette::Window);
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
    if (const QRect icon = iconRect(); !icon.isNull()) {
        window()->windowIcon().paint(&painter, icon);
        textLeft = icon.right() + 5;
    }
    const QString caption = formCaption_.isEmpty() ? window()->windowTitle() : formCaption_;
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(QRect(textLeft, 0, closeBox_->x() - textLeft, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, caption);
}

void TRxGradientCaption::mousePressEvent(QMouseEvent* event) {
    if (keyboardMoveFrom_) {
        endKeyboardMove(true);  // a click ends a Move where the window is
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && iconRect().contains(event->position().toPoint())) {
        showSystemMenu();
        event->accept();
        return;
    }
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
    if (keyboardMoveFrom_) {
        // The window follows the pointer from wherever it was when the Move began.
        const QPoint pointer = event->globalPosition().toPoint();
        if (keyboardMovePointer_) {
            window()->move(window()->pos() + pointer - *keyboardMovePointer_);
        }
        keyboardMovePointer_ = pointer;
        event->accept();
        return;
    }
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

}  // namespace valdrake::gui
