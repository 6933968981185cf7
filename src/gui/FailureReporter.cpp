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

void Report(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), DisplayText(message),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

}  // namespace FailureReporter
