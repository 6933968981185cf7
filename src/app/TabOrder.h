#pragma once

// The order the Tab key visits a form's controls in (app/WindowForms.h), which both windows
// give their controls: the tab stops by their tab order, then the controls Tab does not stop
// at, in the form's order.

#include <vector>

#include "WindowForms.h"

namespace valdrake::app {

// Every control of `form`: its tab stops first, in their tab order, then the others in the
// form's order.
std::vector<const FormControl*> InTabOrder(const Form& form);

// The tab stops of `form` alone, in their tab order.
std::vector<const FormControl*> TabStops(const Form& form);

}  // namespace valdrake::app
