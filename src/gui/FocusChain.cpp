/*
 * Links a window's controls into a focus chain by walking the form's tab stops in order.
 */
#include "FocusChain.h"

#include <stdexcept>
#include <string>

#include "TabOrder.h"

namespace valdrake::gui {

void UseFormTabOrder(QWidget* window, const app::Form& form) {
    QWidget* previous = nullptr;
    for (const app::FormControl* stop : app::TabStops(form)) {
        auto* control = window->findChild<QWidget*>(
            QString::fromUtf8(stop->name.data(), static_cast<qsizetype>(stop->name.size())));
        if (control == nullptr) {
            throw std::logic_error("The window has no control " + std::string(stop->name));
        }
        // setTabOrder takes pairs, so the first stop only starts the chain: A, B, C gives A-B,
        // then B-C.
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        previous = control;
    }
}

}  // namespace valdrake::gui
