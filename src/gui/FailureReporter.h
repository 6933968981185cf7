#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "FailureText.h"

// The one place where a failed command reaches the user: a message box captioned with
// the application's title, with the error icon and an OK button. The words follow the
// window behaviour's rules (app::FailureText): the message with its full stop, and the
// reason the system gave as a second line.
namespace FailureReporter {

QString DisplayText(const QString& message);

// Shows `text` as it stands, already worded by those rules.
void Report(const QString& text);

// A message box with the warning icon, for what a command that succeeded wants said.
void Warn(const QString& text);

// Runs one command. Qt's widget code must never be unwound by an exception, so every
// failure stops here and is reported; the event loop goes on.
template <typename Command>
void Run(Command&& command) {
    try {
        std::forward<Command>(command)();
    } catch (const std::exception& error) {
        Report(QString::fromStdString(valdrake::app::FailureText(error)));
    } catch (...) {
        Report(
            QString::fromStdString(valdrake::app::DisplayText(valdrake::app::kUnexpectedFailure)));
    }
}

}  // namespace FailureReporter
