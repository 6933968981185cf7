#include "FailureReporter.h"

#include <QApplication>
#include <QMessageBox>

namespace FailureReporter {

QString DisplayText(const QString& message) {
    return QString::fromStdString(valdrake::app::DisplayText(message.toStdString()));
}

namespace {

void Show(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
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
