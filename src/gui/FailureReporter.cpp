#include "FailureReporter.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "FailureText.h"
#include "Placement.h"

namespace FailureReporter {

QString DisplayText(const QString& message) {
    return QString::fromStdString(valdrake::app::DisplayText(message.toStdString()));
}

namespace {

void Show(QMessageBox::Icon icon, const QString& text, QWidget* window) {
    // Centred over the window the failure happened in, from where the window system says
    // it is.
    QWidget* owner = QApplication::activeWindow();
    if (owner == nullptr && window != nullptr && window->isVisible()) {
        owner = window->window();
    }
    CentredMessageBox box(icon, text, owner, [owner] {
        if (owner != nullptr) {
            return DesktopFrame(owner);
        }
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen != nullptr ? screen->geometry() : QRect();
    });
    box.exec();
}

}  // namespace

void Report(const QString& text, QWidget* window) {
    Show(QMessageBox::Critical, text, window);
}

void Warn(const QString& text, QWidget* window) {
    Show(QMessageBox::Warning, text, window);
}

}  // namespace FailureReporter
