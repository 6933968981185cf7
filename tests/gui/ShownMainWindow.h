#pragma once

// The main window as start-up makes it: with its About box handed to it, shown, and the
// active window, as the tests that drive it by keys and clicks need it.

#include <QtTest>
#include <memory>

#include "About.h"
#include "Valdrake.h"

// Makes the window and its About box into `window` and `about`, shows the window and
// waits until it is active; false when it never becomes active.
[[nodiscard]] inline bool ShowMainWindow(std::unique_ptr<valdrake::gui::TfrmVDRK4>& window,
                                         valdrake::gui::TfrmAbout*& about) {
    window = std::make_unique<valdrake::gui::TfrmVDRK4>();
    about = new valdrake::gui::TfrmAbout(window.get());
    window->setAboutBox(about);
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
}
