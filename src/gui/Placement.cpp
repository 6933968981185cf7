#include "Placement.h"

#include <QEvent>
#include <QMargins>
#include <QWidget>
#include <QWindow>
#include <utility>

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
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size())
        .marginsAdded(FrameMargins(window));
}

FramePlacer::FramePlacer(QWidget* window, std::function<QRect()> area)
    : QObject(window), window_(window), area_(std::move(area)) {}

void FramePlacer::place() {
    const QMargins margins = FrameMargins(window_);
    QRect frame = QRect(QPoint(0, 0), window_->size()).marginsAdded(margins);
    frame.moveCenter(area_().center());
    // move() places a window's frame, not its inside.
    window_->move(frame.topLeft());
    if (QWindow* handle = window_->windowHandle(); handle != nullptr && !handle->isExposed()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
        awaitingFrame_ = true;
    }
}

bool FramePlacer::eventFilter(QObject* watched, QEvent* event) {
    if (awaitingFrame_ && event->type() == QEvent::Expose && watched == window_->windowHandle() &&
        window_->windowHandle()->isExposed()) {
        awaitingFrame_ = false;
        const QRect wanted = [&] {
            QRect frame = QRect(QPoint(0, 0), window_->size()).marginsAdded(FrameMargins(window_));
            frame.moveCenter(area_().center());
            return frame;
        }();
        if (DesktopFrame(window_).topLeft() != wanted.topLeft()) {
            window_->move(wanted.topLeft());
        }
    }
    return QObject::eventFilter(watched, event);
}
