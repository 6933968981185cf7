#include "FailureReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "Placement.h"

namespace FailureReporter {

QString DisplayText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

namespace {

void Show(QMessageBox::Icon icon, const QString& message) {
    // Centred over the window the failure happened in, from where the window system says
    // it is.
    QWidget* owner = QApplication::activeWindow();
    CentredMessageBox box(icon, DisplayText(message), owner, [owner] {
        if (owner != nullptr) {
            return DesktopFrame(owner);
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->geometry() : QRect();
    });
    box.exec();
}

}  // namespace

void Report(const QString& message) {
    Show(QMessageBox::Critical, message);
}

void Warn(const QString& message) {
    Show(QMessageBox::Warning, message);
}

}  // namespace FailureReporter
