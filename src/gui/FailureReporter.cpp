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

void Show(QMessageBox::Icon icon, const QString& text) {
    // Centred over the window the failure happened in, from where the window system says
    // it is.
    QWidget* owner = QApplication::activeWindow();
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

void Report(const QString& text) {
    Show(QMessageBox::Critical, text);
}

void Warn(const QString& text) {
    Show(QMessageBox::Warning, text);
}

}  // namespace FailureReporter
