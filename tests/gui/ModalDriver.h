#pragma once

// Answers the modal windows a command opens (an open-file dialog, a message box, the
// About box) and the menus it pops up, from inside the event loop that their exec() runs,
// the way a user would.

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// How long an answered window may take to close, on a loaded machine under the
// sanitizers, before the test fails naming it.
inline constexpr int kAnsweredWindowClosesWithinMs = 20000;

// After `answered` was answered: waits until it has closed. One that stays open fails the
// test, naming `what` and the window, and is closed, so that the test goes on to its end
// instead of answering it again until the test's time runs out.
inline void ExpectClosedAfterAnswer(QWidget* answered, const char* what) {
    if (answered->isVisible() && !QTest::currentTestFailed() &&
        !QTest::qWaitFor([answered] { return !answered->isVisible(); },
                         kAnsweredWindowClosesWithinMs)) {
        QTest::qFail(qPrintable(QStringLiteral("the %1 \"%2\" (%3) was answered but did not "
                                               "close within %4 s")
                                    .arg(QString::fromLatin1(what), answered->windowTitle(),
                                         answered->objectName())
                                    .arg(kAnsweredWindowClosesWithinMs / 1000)),
                     __FILE__, __LINE__);
    }
    if (answered->isVisible()) {
        answered->close();
    }
}

// While it lives, hands every modal window that is shown to `answer`, which must close
// it. The windows' exec() loops run the watch's looks. A window that opens while another
// is being answered (a message box the answer's key or click brought up) is answered too,
// in its own turn: left alone, it would wait for ever. (So each look is a timer of its
// own: Qt does not fire a timer again while its last firing is still being handled.)
class ModalWatch {
  public:
    explicit ModalWatch(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        LookSoon();
    }

    ModalWatch(const ModalWatch&) = delete;
    ModalWatch& operator=(const ModalWatch&) = delete;

  private:
    void LookSoon() {
        QTimer::singleShot(5, &looks_, [this] { Look(); });
    }

    void Look() {
        LookSoon();
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || answering_.contains(modal)) {
            return;
        }
        answering_.append(modal);
        QPointer<QWidget> answered(modal);
        answer_(modal);
        if (answered != nullptr) {
            ExpectClosedAfterAnswer(answered, "modal window");
        }
        answering_.removeAll(modal);
    }

    std::function<void(QWidget*)> answer_;
    QObject looks_;              // the pending look goes with it
    QList<QWidget*> answering_;  // innermost last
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
                QPointer<QMenu> answered(menu);
                answer_(menu);
                if (answered != nullptr) {
                    ExpectClosedAfterAnswer(answered, "menu");
                }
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
