#include "TFlatSpinEditInteger.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <optional>
#include <string>

#include "SpinFieldText.h"

namespace valdrake::gui {

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent) : QAbstractSpinBox(parent) {
    takeWindowColours();
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
    lineEdit()->setText(QStringLiteral("0"));
}

void TFlatSpinEditInteger::takeWindowColours() {
    // The field and its arrows take their background from the window rather than the
    // white of an edit or the style's button colour, which some styles and desktops set
    // apart from the window's.
    QPalette colours = palette();
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive,
                                           QPalette::Disabled};
    for (const QPalette::ColorGroup group : groups) {
        const QColor window = colours.color(group, QPalette::Window);
        colours.setColor(group, QPalette::Base, window);
        colours.setColor(group, QPalette::Button, window);
    }
    if (colours != palette()) {
        setPalette(colours);
    }
}

void TFlatSpinEditInteger::changeEvent(QEvent* event) {
    // A palette set on the application or the window later (a desktop's theme) brings
    // its own window colour.
    if (event->type() == QEvent::PaletteChange) {
        takeWindowColours();
    }
    QAbstractSpinBox::changeEvent(event);
}

void TFlatSpinEditInteger::setMinValue(int minimum) {
    minValue_ = minimum;
    maxValue_ = std::max(maxValue_, minimum);
    setValue(value());
}

void TFlatSpinEditInteger::setMaxValue(int maximum) {
    maxValue_ = maximum;
    minValue_ = std::min(minValue_, maximum);
    setValue(value());
}

int TFlatSpinEditInteger::value() const {
    // The field's rules (src/app) read the text as UTF-8, in which no byte of a
    // character beyond ASCII is a digit or a sign.
    return app::FieldValue(lineEdit()->text().toStdString(), {minValue_, maxValue_});
}

void TFlatSpinEditInteger::setValue(int value) {
    const int clamped = std::clamp(value, minValue_, maxValue_);
    const QString text = QString::number(clamped);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
}

void TFlatSpinEditInteger::stepBy(int steps) {
    // Qt steps by 10 with Ctrl held (arrow keys, arrow clicks, the wheel): one step here.
    const long long stepped = static_cast<long long>(value()) + (steps > 0) - (steps < 0);
    setValue(static_cast<int>(std::clamp<long long>(stepped, minValue_, maxValue_)));
    selectAll();
}

QValidator::State TFlatSpinEditInteger::validate(QString& input, int&) const {
    // Digits, signs and the decimal separator may be typed; what they spell is judged
    // when the value is read.
    const QString separator = locale().decimalPoint();
    for (const QChar c : input) {
        if ((c < u'0' || c > u'9') && c != u'+' && c != u'-' && !separator.contains(c)) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TFlatSpinEditInteger::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (isReadOnly()) {
        return enabled;
    }
    if (value() < maxValue_) {
        enabled |= StepUpEnabled;
    }
    if (value() > minValue_) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

void TFlatSpinEditInteger::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void TFlatSpinEditInteger::focusOutEvent(QFocusEvent* event) {
    clampText();
    QAbstractSpinBox::focusOutEvent(event);
}

void TFlatSpinEditInteger::clampText() {
    if (const std::optional<std::string> text =
            app::TextOnLeaving(lineEdit()->text().toStdString(), {minValue_, maxValue_})) {
        lineEdit()->setText(QString::fromStdString(*text));
    }
}

}  // namespace valdrake::gui
