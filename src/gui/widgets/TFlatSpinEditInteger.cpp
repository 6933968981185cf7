#include "TFlatSpinEditInteger.h"

#include <QLineEdit>
#include <QLocale>
#include <algorithm>
#include <optional>

#include "Conversions.h"
#include "StateError.h"

namespace {

std::optional<int> IntegerIn(const QString& text) {
    // Only signs and decimal digits can be typed, so "$" hexadecimal never arrives here.
    try {
        return valdrake::StrToInt(text.toStdString());
    } catch (const valdrake::StateError&) {
        return std::nullopt;
    }
}

}  // namespace

TFlatSpinEditInteger::TFlatSpinEditInteger(QWidget* parent) : QAbstractSpinBox(parent) {
    // The field takes its background from the window rather than the white of an edit.
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    setPalette(colours);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setAccelerated(true);
    lineEdit()->setText(QStringLiteral("0"));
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
    return IntegerIn(lineEdit()->text()).value_or(minValue_);
}

void TFlatSpinEditInteger::setValue(int value) {
    const int clamped = std::clamp(value, minValue_, maxValue_);
    const QString text = QString::number(clamped);
    if (lineEdit()->text() != text) {
        lineEdit()->setText(text);
    }
}

void TFlatSpinEditInteger::stepBy(int steps) {
    const long long stepped = static_cast<long long>(value()) + steps;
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

void TFlatSpinEditInteger::focusOutEvent(QFocusEvent* event) {
    clampText();
    QAbstractSpinBox::focusOutEvent(event);
}

void TFlatSpinEditInteger::clampText() {
    if (const std::optional<int> number = IntegerIn(lineEdit()->text())) {
        if (*number < minValue_ || *number > maxValue_) {
            setValue(*number);
        }
    }
}
