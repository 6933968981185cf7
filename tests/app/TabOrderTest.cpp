// The order Tab visits a form's controls in (app/TabOrder.h), which both windows give their
// controls: the stops by their tab order wherever they stand in the form, then the others
// in the form's order.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TabOrder.h"
#include "WindowForms.h"

namespace valdrake::app {
namespace {

// Copies the names out so that EXPECT_EQ compares text rather than control addresses, and a
// mismatch prints readable names.
std::vector<std::string> Names(const std::vector<const FormControl*>& controls) {
    std::vector<std::string> names;
    for (const FormControl* control : controls) {
        names.emplace_back(control->name);
    }
    return names;
}

// The buttons differ only in name and tab order, so nothing else about them can explain their
// place in the result. A tab order of -1 makes one that Tab does not stop at.
FormControl ButtonWith(const char* name, int tabOrder) {
    return {name, ControlKind::Button, {0, 0, 10, 10}, "", true, tabOrder, 0};
}

// The span views the caller's array without copying it, so the arrays below are named locals that
// outlive the table of cases.
Form FormOf(std::span<const FormControl> controls) {
    return {"Test", 100, 100, {"Tahoma", 8}, {0, 0, 0}, 1, controls};
}

TEST(TabOrderTest, StopsComeInTheirOrderThenTheOthersInTheFormsOrder) {
    // The stops d (0), b (1) and e (2) come first, then a and c, both -1, as they stand here.
    const std::array mixed = {ButtonWith("a", -1), ButtonWith("b", 1), ButtonWith("c", -1),
                              ButtonWith("d", 0), ButtonWith("e", 2)};
    const std::array noStops = {ButtonWith("a", -1), ButtonWith("b", -1)};
    // Sorting by tab order gives c, b, a; keeping the form's order would give a, b, c and fail.
    const std::array reversed = {ButtonWith("a", 2), ButtonWith("b", 1), ButtonWith("c", 0)};
    const struct {
        const char* what;
        Form form;
        // Lists every control of the form; the stops below are the leading part of this list in
        // each case.
        std::vector<std::string> order;
        std::vector<std::string> stops;
    } cases[] = {
        {"stops among the others", FormOf(mixed), {"d", "b", "e", "a", "c"}, {"d", "b", "e"}},
        {"no stops", FormOf(noStops), {"a", "b"}, {}},
        {"stops against the form's order", FormOf(reversed), {"c", "b", "a"}, {"c", "b", "a"}},
        {"the About box",
         AboutBoxForm(),
         {"Button1", "Image1", "lblName", "Label1", "WebLabel1"},
         {"Button1"}},
        {"the dialog of versions",
         RestoreVersionForm(),
         {"lstVersions", "cmdRestore", "cmdCancel", "lblVersions"},
         {"lstVersions", "cmdRestore", "cmdCancel"}},
        {"the main window",
         MainWindowForm(),
         {"cmdSave", "cmdLoad", "cmdClose", "cmdAbout", "cmdRestorePlayer1", "cmdRestorePlayer2",
          "txtPlayer1Score", "txtPlayer1Lives", "txtPlayer2Score", "txtPlayer2Lives",
          "lblPlayer1Score", "lblPlayer1Lives", "lblPlayer2Score", "lblPlayer2Lives"},
         {"cmdSave", "cmdLoad", "cmdClose", "cmdAbout", "cmdRestorePlayer1", "cmdRestorePlayer2",
          "txtPlayer1Score", "txtPlayer1Lives", "txtPlayer2Score", "txtPlayer2Lives"}},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the label tells which one
    // failed.
    for (const auto& c : cases) {
        EXPECT_EQ(Names(InTabOrder(c.form)), c.order) << c.what;
        EXPECT_EQ(Names(TabStops(c.form)), c.stops) << c.what;
    }
}

}  // namespace
}  // namespace valdrake::app
