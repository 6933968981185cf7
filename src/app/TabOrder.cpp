#include "TabOrder.h"

#include <algorithm>

namespace valdrake::app {

namespace {

bool IsTabStop(const FormControl* control) {
    return control->tabOrder >= 0;
}

}  // namespace

std::vector<const FormControl*> InTabOrder(const Form& form) {
    std::vector<const FormControl*> order;
    for (const FormControl& control : form.controls) {
        order.push_back(&control);
    }
    // Stable: the controls without a tab stop keep the form's order after the stops.
    // std::stable_sort, not std::ranges: the browser build's C++ library lacks the latter.
    std::stable_sort(order.begin(), order.end(), [](const FormControl* a, const FormControl* b) {
        return IsTabStop(a) && (!IsTabStop(b) || a->tabOrder < b->tabOrder);
    });
    return order;
}

std::vector<const FormControl*> TabStops(const Form& form) {
    std::vector<const FormControl*> stops = InTabOrder(form);
    stops.erase(std::find_if_not(stops.begin(), stops.end(), IsTabStop), stops.end());
    return stops;
}

}  // namespace valdrake::app
