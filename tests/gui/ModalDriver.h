#pragma once

// Answers the modal windows a command opens (an open-file dialog, a message box, the
// About box) from inside the event loop that their exec() runs, the way a user would.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// While it lives, hands every modal window that is shown to `answer`, which must close
// it. The windows' exec() loops keep the watch's timer running.
class ModalWatch {
  public:
    explicit ModalWatch(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->isVisible() && !answering_) {
                answering_ = true;
                answer_(modal);
                answering_ = false;
            }
        });
        timer_.start();
    }

    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

  private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    bool answering_ = false;
};
