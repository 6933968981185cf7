// The form both windows are built from: the controls the window's behaviour enables and
// names are on it, each tab stop once, and the shortcuts as menus show them.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "AboutText.h"
#include "AccessibleText.h"
#include "MainWindowView.h"
#include "WindowForms.h"

namespace valdrake::app {
namespace {

TEST(WindowFormsTest, TabStopsAreNumberedFromZeroWithoutGapsOrRepeats) {
    for (const Form* form : {&MainWindowForm(), &AboutBoxForm(), &RestoreVersionForm()}) {
        std::vector<int> orders;
        for (const FormControl& control : form->controls) {
            // A negative tabOrder marks a control that is no tab stop, so it takes no part in the
            // numbering.
            if (control.tabOrder >= 0) {
                orders.push_back(control.tabOrder);
            }
        }
        // Once sorted, each number must equal its index: 0, 2 fails at index 1 because of the gap,
        // and 0, 1, 1 fails at index 2 because of the repeat.
        std::ranges::sort(orders);
        // A form without tab stops would otherwise pass, as the loop below would have nothing to
        // compare.
        ASSERT_FALSE(orders.empty()) << form->caption;
        for (std::size_t i = 0; i < orders.size(); ++i) {
            EXPECT_EQ(orders[i], static_cast<int>(i)) << form->caption;
        }
    }
}

TEST(WindowFormsTest, EveryControlLiesWithinItsWindowAndApartFromTheOthers) {
    for (const Form* form : {&MainWindowForm(), &AboutBoxForm(), &RestoreVersionForm()}) {
        for (const FormControl& control : form->controls) {
            const Rect& r = control.rect;
            // Right and bottom edges may touch the border of the client area but not cross it, and
            // a control without width or height fails.
            EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.width > 0 && r.height > 0 &&
                        r.left + r.width <= form->clientWidth &&
                        r.top + r.height <= form->clientHeight)
                << form->caption << ": " << control.name;
            for (const FormControl& other : form->controls) {
                const Rect& o = other.rect;
                // Two rectangles are apart when one ends at or before the start of the other on
                // either axis. Touching is allowed: a control at left 0 with width 10 is apart
                // from one at left 10.
                const bool apart = r.left + r.width <= o.left || o.left + o.width <= r.left ||
                                   r.top + r.height <= o.top || o.top + o.height <= r.top;
                // A control overlaps itself, so it is left out by comparing addresses.
                EXPECT_TRUE(&other == &control || apart)
                    << form->caption << ": " << control.name << " and " << other.name;
            }
        }
    }
}

TEST(WindowFormsTest, TheDialogOfVersionsIsNamedAsTheMenuItemThatOpensIt) {
    // The menu item is the dialog's caption plus the single ellipsis character U+2026, not three
    // dots, so the two must be changed together.
    EXPECT_EQ(std::string(RestoreVersionForm().caption) + "\u2026", kRestoreVersionCaption);
}

TEST(WindowFormsTest, EveryControlTheBehaviourNamesIsOnTheMainWindow) {
    const Form& form = MainWindowForm();
    for (const AccessibleText& text : MainWindowAccessibleTexts()) {
        // ControlNamed throws for a name the form lacks, so a control renamed on one side only
        // fails here.
        EXPECT_NO_THROW(ControlNamed(form, text.control)) << text.control;
    }
    // Those a Load enables start disabled; all others start enabled.
    std::set<std::string> enabledByLoad;
    for (const char* name :
         {"cmdSave", "lblPlayer1Score", "txtPlayer1Score", "lblPlayer1Lives", "txtPlayer1Lives",
          "lblPlayer2Score", "txtPlayer2Score", "lblPlayer2Lives", "txtPlayer2Lives",
          "cmdRestorePlayer1", "cmdRestorePlayer2"}) {
        enabledByLoad.insert(name);
    }
    // The names above are written out by hand; comparing the counts catches a control added to
    // kEditingControls and not to this list.
    EXPECT_EQ(enabledByLoad.size(), kEditingControls.size());
    for (const FormControl& control : form.controls) {
        // Works in both directions: a listed control that starts enabled fails, and so does an
        // unlisted one that starts disabled.
        EXPECT_EQ(control.enabledAtStart, !enabledByLoad.contains(std::string(control.name)))
            << control.name;
    }
    EXPECT_THROW(ControlNamed(form, "cmdNothing"), std::out_of_range);
}

TEST(WindowFormsTest, ShortcutsReadAsMenusShowThem) {
    const struct {
        KeyCommand command;
        const char* text;
    } cases[] = {
        {KeyCommand::Load, "Ctrl+O"},       {KeyCommand::Save, "Ctrl+S"},
        {KeyCommand::About, "F1"},          {KeyCommand::UndoSave, "Ctrl+Z"},
        {KeyCommand::AttachLive, "Ctrl+L"},
    };
    // A shortcut added to the window fails here until it has a row in the table.
    EXPECT_EQ(MainWindowShortcuts().size(), std::size(cases));
    for (const auto& shortcut : cases) {
        const auto found = ShortcutOf(shortcut.command);
        // The optional is dereferenced on the next line, so the test must stop if the command has
        // no shortcut.
        ASSERT_TRUE(found.has_value()) << shortcut.text;
        EXPECT_EQ(ShortcutText(*found), shortcut.text);
    }
}

TEST(WindowFormsTest, TheAboutBoxsCreditsBeginWithTheDesignedText) {
    const std::string designed(ControlNamed(AboutBoxForm(), "Label1").text);
    const std::string credits = MakeAboutText("https://orvel.example/").credits;
    // The two added characters are the blank line that must follow the designed text directly.
    EXPECT_EQ(credits.substr(0, designed.size() + 2), designed + "\n\n");
    EXPECT_GT(credits.size(), designed.size() + 2);  // the line naming the emulators
}

}  // namespace
}  // namespace valdrake::app
