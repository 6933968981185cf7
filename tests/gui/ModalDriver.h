#pragma once

// Answers the modal windows a command opens (an open-file dialog, a message box, the
// About box) and the menus it pops up, from inside the event loop that their exec() runs,
// the way a user would.

#include <QApplication>
#include <QMenu>
#include <QTest>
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
                // An answer that failed part way leaves its window open: close it, so the
                // test ends with that failure instead of answering again until it times out.
                if (QTest::currentTestFailed() && modal->isVisible()) {
                    modal->close();
                }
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

// While it lives, hands every popup menu that opens to `answer`, which must close it
// (by choosing an entry, or by Escape). The menu's exec() loop keeps the watch's timer
// running; a modal window the chosen entry opens is a ModalWatch's to answer.
class MenuWatch {
  public:
    explicit MenuWatch(std::function<void(QMenu*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu != nullptr && menu->isVisible() && !answering_) {
                answering_ = true;
                answer_(menu);
                answering_ = false;
            }
        });
        timer_.start();
    }

    MenuWatch(const MenuWatch&) = delete;
    MenuWatch& operator=(const MenuWatch&) = delete;

  private:
    std::function<void(QMenu*)> answer_;
    QTimer timer_;
    bool answering_ = false;
};
