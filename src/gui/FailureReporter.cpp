/*
 * Shows failures and warnings in a modal box and waits until it is closed. Show picks the owner
 * window, runs the box and returns the button pressed; Report and Warn drop that answer,
 * ReportAndAsk turns it into a bool.
 */
#include "FailureReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "FailureText.h"
#include "Placement.h"

namespace valdrake::gui {

namespace FailureReporter {

QString DisplayText(const QString& message) {
    return QString::fromStdString(valdrake::app::DisplayText(message.toStdString()));
}

namespace {

// The button the box was closed with.
int Show(QMessageBox::Icon icon, const QString& text, QWidget* window,
         QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
    // Centred over the window the failure happened in, from where the window system says
    // it is.
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && window != nullptr && window->isVisible()) {
        owner = window->window();
    }
    // Called when the box is placed, not here, so the owner's frame is current; without an owner
    // the box centres on the primary screen.
    CentredMessageBox box(icon, text, owner, [owner] {
        if (owner != nullptr) {
            return DesktopFrame(owner);
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->geometry() : QRect();
    });
    // The box already has OK; with Yes and No, a stray Return answers No.
    if (buttons != QMessageBox::Ok) {
        box.setStandardButtons(buttons);
        box.setDefaultButton(QMessageBox::No);
    }
    return box.exec();
}

}  // namespace

void Report(const QString& text, QWidget* window) {
    Show(QMessageBox::Critical, text, window);
}

bool ReportAndAsk(const QString& text, QWidget* window) {
    // Escape also gives No, hence false.
    return Show(QMessageBox::Critical, text, window, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void Warn(const QString& text, QWidget* window) {
    Show(QMessageBox::Warning, text, window);
}

}  // namespace FailureReporter

}  // namespace valdrake::gui
