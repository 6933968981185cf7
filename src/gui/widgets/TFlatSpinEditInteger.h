#pragma once

#include <QAbstractSpinBox>

namespace valdrake::gui {

// An integer field with up and down arrows and a range, used for the player values.
//
// Unlike QSpinBox it lets the user type a number outside the range (150 into a field of
// 0..99); value() is then what the text spells (however many digits: a number too long
// for an int reads as the nearest int), and leaving the field replaces it by the
// nearest bound. value() of a text that is no integer at all (a lone minus sign)
// is the minimum. setValue() clamps to the range.
//
// Every step is by 1, as on the native Windows window's fields: the arrows, Up and Down
// and the wheel, with or without Ctrl; PageUp and PageDown step nothing.
class TFlatSpinEditInteger : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue USER true)

  public:
    explicit TFlatSpinEditInteger(QWidget* parent = nullptr);

    int minValue() const { return minValue_; }
    void setMinValue(int minimum);
    int maxValue() const { return maxValue_; }
    void setMaxValue(int maximum);

    int value() const;
    void setValue(int value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;

  protected:
    StepEnabled stepEnabled() const override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Base and Button from the palette's Window colour, in every colour group.
    void takeWindowColours();
    // Replaces an out-of-range number in the text by the nearest bound.
    void clampText();

    int minValue_ = 0;
    int maxValue_ = 100;
};

}  // namespace valdrake::gui
