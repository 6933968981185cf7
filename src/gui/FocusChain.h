#pragma once

// The Qt windows' focus chain, in the tab order their form gives (app/TabOrder.h), as the
// Windows windows' is: Tab visits the form's tab stops in their order.

#include <QWidget>

#include "WindowForms.h"

namespace valdrake::gui {

// Chains the tab stops of `form`, found by name among the children of `window`, in their
// tab order. Throws std::logic_error when `window` lacks one of them.
void UseFormTabOrder(QWidget* window, const app::Form& form);

}  // namespace valdrake::gui
