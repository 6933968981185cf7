#pragma once

#include <QString>

class QWidget;

namespace valdrake::gui {

// The one place where a failed command reaches the user: a message box captioned with
// the application's title, with the error icon and an OK button. The words follow the
// window behaviour's rules (app::FailureText): the message with its full stop, and the
// reason the system gave as a second line.
namespace FailureReporter {

QString DisplayText(const QString& message);

// Shows `text` as it stands, already worded by those rules, centred over the active
// window, or over `window` when none is active (a dialog of it has just closed and the
// window manager has not yet given it the keyboard back).
void Report(const QString& text, QWidget* window = nullptr);

// The same box with Yes and No (No the default) in place of OK, for a failure the user
// can act on: `text` says what failed and asks. True for Yes.
bool ReportAndAsk(const QString& text, QWidget* window = nullptr);

// A message box with the warning icon, for what a command that succeeded wants said.
void Warn(const QString& text, QWidget* window = nullptr);

}  // namespace FailureReporter

}  // namespace valdrake::gui
