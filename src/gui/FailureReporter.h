#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The one place where a failed command reaches the user: a message box captioned with
// the application's title, with the error icon and an OK button. The message gets a
// full stop when its last character sorts after "." ("Stream write error" becomes
// "Stream write error.").
namespace FailureReporter {

QString DisplayText(const QString& message);

void Report(const QString& message);

// A message box with the warning icon, for what a command that succeeded wants said.
void Warn(const QString& message);

// Runs one command of a window. Qt's widget code must never be unwound by an exception,
// so every failure stops here and is reported; the event loop goes on.
template <typename Command>
void Run(Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::exception& error) {
        Report(QString::fromStdString(error.what()));
    } catch (...) {
        Report(QStringLiteral("Unexpected failure"));
    }
}

}  // namespace FailureReporter
