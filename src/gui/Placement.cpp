#include "Placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <utility>

#include "X11.h"

namespace valdrake::gui {

namespace {

// The frame the window manager drew round the last framed window of ours that it showed:
// the best guess for a window that has not been shown yet.
QMargins lastFrameMargins;

QMargins FrameMargins(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (handle == nullptr || window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        return {};
    }
    const QMargins margins = handle->frameMargins();
    if (!margins.isNull()) {
        lastFrameMargins = margins;
        return margins;
    }
    return handle->isExposed() ? margins : lastFrameMargins;
}

}  // namespace

QRect DesktopFrame(const QWidget* window) {
    const QPoint inside = X11InsidePosition(window).value_or(window->mapToGlobal(QPoint(0, 0)));
    return QRect(inside, window->size()).marginsAdded(FrameMargins(window));
}

FramePlacer::FramePlacer(QWidget* window, std::function<QRect()> area)
    : QObject(window), window_(window), area_(std::move(area)) {}

QPoint FramePlacer::wantedInsidePosition() const {
    const QMargins margins = FrameMargins(window_);
    QRect frame = QRect(QPoint(0, 0), window_->size()).marginsAdded(margins);
    frame.moveCenter(area_().center());
    // Centred over a window near the screen's edge, a larger dialog would hang off it:
    // kept on the screen instead, and where it is larger than the screen, with its title
    // bar (the way to move it) on it.
    const QScreen* screen = QGuiApplication::screenAt(area_().center());
    if (screen == nullptr) {
        screen = window_->screen();
    }
    if (screen != nullptr) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(
            std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())));
        frame.moveTop(
            std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
    }
    return frame.topLeft() + QPoint(margins.left(), margins.top());
}

void FramePlacer::moveInsideTo(const QPoint& inside) {
    // The window's own position, not its frame's (as move() would take it): what Qt
    // believes the frame to be can be stale under a reparenting window manager.
    window_->setGeometry(QRect(inside, window_->size()));
}

void FramePlacer::place() {
    moveInsideTo(wantedInsidePosition());
    if (QWindow* handle = window_->windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
        awaitingFrame_ = true;
    }
}

bool FramePlacer::eventFilter(QObject* watched, QEvent* event) {
    if (awaitingFrame_ && event->type() == QEvent::Expose && watched == window_->windowHandle() &&
        window_->windowHandle()->isExposed()) {
        // On screen now, with the frame the window manager gave it.
        awaitingFrame_ = false;
        const QPoint wanted = wantedInsidePosition();
        const QPoint now = X11InsidePosition(window_).value_or(window_->geometry().topLeft());
        if (now != wanted) {
            moveInsideTo(wanted);
        }
    }
    return QObject::eventFilter(watched, event);
}

CentredMessageBox::CentredMessageBox(QMessageBox::Icon icon, const QString& text, QWidget* parent,
                                     std::function<QRect()> area)
    : QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent),
      placer_(new FramePlacer(this, std::move(area))) {}

void CentredMessageBox::showEvent(QShowEvent* event) {
    // QMessageBox finds its size as it is shown: placed after that.
    QMessageBox::showEvent(event);
    placer_->place();
}

}  // namespace valdrake::gui
