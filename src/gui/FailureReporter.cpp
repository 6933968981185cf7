#include "FailureReporter.h"

#include <QApplication>
#include <QMessageBox>

namespace FailureReporter {

QString DisplayText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') {
        return message + u'.';
    }
    return message;
}

namespace {

void Show(QMessageBox::Icon icon, const QString& message) {
    QMessageBox box(icon, QApplication::applicationName(), DisplayText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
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
