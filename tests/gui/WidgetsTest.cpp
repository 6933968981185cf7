// The widget layer and the failure reporter's text, each on its own.

#include <QDesktopServices>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <climits>
#include <map>
#include <utility>

#include "FailureReporter.h"
#include "widgets/TFlatButton.h"
#include "widgets/TFlatSpinEditInteger.h"
#include "widgets/TRxGradientCaption.h"
#include "widgets/TWebLabel.h"

using namespace valdrake::gui;

// Receives the addresses that QDesktopServices is asked to open, in place of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    // Kept in the order asked for. The tests compare the whole list or check that it is empty, so
    // an address opened twice fails as well.
    QList<QUrl> opened;

  public slots:
    // QDesktopServices calls this by the name "open" given to setUrlHandler, so it has to stay a
    // slot with that name, taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// QTest runs the private slots as tests, in the order declared here. A slot ending in _data
// supplies the rows for the test of the same name, and that test then runs once per row.
class WidgetsTest : public QObject {
    Q_OBJECT

  private slots:
    void failureTextGetsAFullStopAfterLettersOnly_data();
    void failureTextGetsAFullStopAfterLettersOnly();
    void spinFieldReadsTheTextAndClampsOnLeaving_data();
    void spinFieldReadsTheTextAndClampsOnLeaving();
    void spinFieldClampsSetValueAndSteps();
    void spinFieldStepsByOneWhateverTheKeyOrModifier_data();
    void spinFieldStepsByOneWhateverTheKeyOrModifier();
    void spinFieldStepsDownFromANumberTooLongForAnInt();
    void spinFieldAcceptsOnlyNumberCharacters();
    void captionClosesTheWindowByCloseBoxAndAltF4();
    void captionMovesTheWindowWhenDragged();
    void captionMovesNothingOnAClickOrAShortTwitch();
    void captionPaintsItsBandsFromTheStartColour();
    void flatButtonShowsTheFocusColourWhenPressed();
    void flatButtonFrameIsItsOutermostPixels();
    void flatButtonIsPressedByReturnEnterAndSpace_data();
    void flatButtonIsPressedByReturnEnterAndSpace();
    void webLabelChangesColourAndOpensItsAddressOnRelease();
    void webLabelOpensNothingButAWebAddress();
};

// The last character decides. A letter or a digit gets a full stop, while a full stop, an
// exclamation mark or a closing bracket leaves the text as it is. The empty row makes sure that a
// text without a last character comes back empty.
void WidgetsTest::failureTextGetsAFullStopAfterLettersOnly_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Stream write error"
                            << "Stream write error.";
    QTest::newRow("quote") << "'1F' is not a valid integer value"
                           << "'1F' is not a valid integer value.";
    QTest::newRow("digit") << "Cannot open file /tmp/a.zs1"
                           << "Cannot open file /tmp/a.zs1.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("bang") << "Stop!"
                          << "Stop!";
    QTest::newRow("bracket") << "failed (2)"
                             << "failed (2)";
    QTest::newRow("empty") << ""
                           << "";
}

void WidgetsTest::failureTextGetsAFullStopAfterLettersOnly() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(FailureReporter::DisplayText(message), shown);
}

// The field runs from 0 to 99. `whileEditing` is what value() reads from the typed text before any
// clamping, `afterLeaving` what it gives once the focus has gone: 150 stays 150 during editing and
// becomes 99 afterwards.
void WidgetsTest::spinFieldReadsTheTextAndClampsOnLeaving_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("whileEditing");
    QTest::addColumn<int>("afterLeaving");
    QTest::newRow("in range") << "42" << 42 << 42;
    QTest::newRow("above") << "150" << 150 << 99;
    QTest::newRow("below") << "-5" << -5 << 0;
    QTest::newRow("sign only") << "-" << 0 << 0;
    QTest::newRow("plus") << "+7" << 7 << 7;
    // The text is read as a whole or not at all. The point does get into the field, since dropping
    // it would leave 15, and a text that is no whole number counts as 0.
    QTest::newRow("separator") << "1.5" << 0 << 0;
    // However long, a number is a number: brought to the nearest bound on leaving.
    QTest::newRow("past int") << "99999999999" << INT_MAX << 99;
    // The row before still fits into 64 bits, this one does not, so reading by way of a wider
    // integer type is not enough to pass.
    QTest::newRow("far past int") << "123456789012345678901234567890" << INT_MAX << 99;
    // Too low a number stops at INT_MIN, keeping its sign, and so ends at the lower bound, not the
    // upper.
    QTest::newRow("below int") << "-99999999999" << INT_MIN << 0;
    QTest::newRow("int max") << "2147483647" << INT_MAX << 99;
    QTest::newRow("two signs") << "--5" << 0 << 0;
}

void WidgetsTest::spinFieldReadsTheTextAndClampsOnLeaving() {
    QFETCH(QString, typed);
    QFETCH(int, whileEditing);
    QFETCH(int, afterLeaving);
    QWidget window;
    auto* field = new TFlatSpinEditInteger(&window);
    // Just the upper bound is set. The rows for negative numbers rely on the field's own lower
    // bound of 0.
    field->setMaxValue(99);
    auto* button = new TFlatButton(&window);
    button->move(0, 40);
    window.show();
    window.activateWindow();
    // A widget has the keyboard focus only while its window is active. Without this wait the focus
    // change below might not happen.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    field->setFocus();
    field->setValue(0);
    // Selects the old "0", so that the typed text replaces it instead of being added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, typed);
    QCOMPARE(field->value(), whileEditing);
    QTest::mouseClick(button, Qt::LeftButton);  // the button takes the focus
    // Had the focus stayed in the field, the comparison after this would say nothing about leaving
    // it.
    QVERIFY(button->hasFocus());
    QCOMPARE(field->value(), afterLeaving);
}

// The field is never shown or focused here: setValue and stepBy have to keep the bounds by
// themselves, without waiting for the focus to leave.
void WidgetsTest::spinFieldClampsSetValueAndSteps() {
    TFlatSpinEditInteger field;
    field.setMaxValue(9999);
    field.setValue(12345);
    QCOMPARE(field.value(), 9999);
    field.stepBy(1);
    QCOMPARE(field.value(), 9999);
    field.setValue(-3);
    QCOMPARE(field.value(), 0);
    field.stepBy(-1);
    QCOMPARE(field.value(), 0);
    field.stepBy(5);  // every step is one, however many Qt asks for
    QCOMPARE(field.value(), 1);
}

namespace {

// A field whose arrows can be found, as the style draws them.
class ArrowedField : public TFlatSpinEditInteger {
  public:
    // initStyleOption is protected in Qt's spin boxes, hence the subclass. The point follows from
    // the field's present size, so ask for it after the field is shown.
    QPoint upArrow() {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, this)
            .center();
    }
};

}  // namespace

// By default a Qt spin box takes ten steps for a page key or with Ctrl held. Here the page keys
// have to leave 50 alone, and Ctrl must not turn 51 into 60.
void WidgetsTest::spinFieldStepsByOneWhateverTheKeyOrModifier_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("expected");  // from 50
    QTest::newRow("Up") << "Up" << 51;
    QTest::newRow("Ctrl+Up") << "Ctrl+Up" << 51;
    QTest::newRow("Ctrl+Down") << "Ctrl+Down" << 49;
    QTest::newRow("PageUp") << "PageUp" << 50;
    QTest::newRow("PageDown") << "PageDown" << 50;
    QTest::newRow("the wheel up with Ctrl") << "Ctrl+wheel" << 51;
    QTest::newRow("a click on the up arrow with Ctrl") << "Ctrl+click" << 51;
}

void WidgetsTest::spinFieldStepsByOneWhateverTheKeyOrModifier() {
    QFETCH(QString, input);
    QFETCH(int, expected);
    ArrowedField field;
    field.setMaxValue(99);
    field.setValue(50);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setFocus();
    // Keyed by the `input` column, letter for letter. The wheel and the click are not in it and
    // are handled below; an input found in neither place would end up as a click on the arrow.
    const std::map<QString, std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {"Up", {Qt::Key_Up, Qt::NoModifier}},
        {"Ctrl+Up", {Qt::Key_Up, Qt::ControlModifier}},
        {"Ctrl+Down", {Qt::Key_Down, Qt::ControlModifier}},
        {"PageUp", {Qt::Key_PageUp, Qt::NoModifier}},
        {"PageDown", {Qt::Key_PageDown, Qt::NoModifier}},
    };
    if (const auto key = keys.find(input); key != keys.end()) {
        QTest::keyClick(&field, key->second.first, key->second.second);
    } else if (input == u"Ctrl+wheel") {
        const QPointF at(field.width() / 2.0, field.height() / 2.0);
        // An angle delta of 120 is one notch of a usual wheel, so one step is due. sendEvent
        // returns after the field has handled it, and the value can be compared at once.
        QWheelEvent wheel(at, field.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&field, &wheel);
    } else {
        QTest::mouseClick(&field, Qt::LeftButton, Qt::ControlModifier, field.upArrow());
    }
    QCOMPARE(field.value(), expected);
}

void WidgetsTest::spinFieldStepsDownFromANumberTooLongForAnInt() {
    TFlatSpinEditInteger field;
    field.setMaxValue(9999);
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&field, QStringLiteral("99999999999"));
    // The typed number reads as INT_MAX, far above the bound. The step down has to land on 9999
    // itself, not on 9998, and the text is compared because it must be rewritten too.
    QTest::keyClick(&field, Qt::Key_Down);  // the arrow is not disabled
    QCOMPARE(field.text(), QStringLiteral("9999"));
}

void WidgetsTest::spinFieldAcceptsOnlyNumberCharacters() {
    TFlatSpinEditInteger field;
    field.setMaxValue(99);
    field.show();
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    // The x, $ and a are dropped as they are typed, and the digits around them join to 12.
    // Comparing text() shows this directly.
    QTest::keyClicks(&field, QStringLiteral("1x$a2"));
    QCOMPARE(field.text(), QStringLiteral("12"));
}

void WidgetsTest::captionClosesTheWindowByCloseBoxAndAltF4() {
    for (const bool byKeyboard : {false, true}) {
        // Made anew for both ways of closing, as the first close hides it. Without a system frame,
        // the caption is the title bar the window has.
        QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
        auto* layout = new QVBoxLayout(&window);
        auto* caption = new TRxGradientCaption(&window);
        layout->addWidget(caption);
        window.resize(300, 100);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (byKeyboard) {
            // Sent to the window, not to the caption, as the keyboard focus need not be on the
            // caption for Alt+F4 to work.
            QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
        } else {
            // Found by its object name, which therefore has to stay "closeBox".
            QTest::mouseClick(caption->findChild<QToolButton*>(QStringLiteral("closeBox")),
                              Qt::LeftButton);
        }
        QVERIFY(!window.isVisible());
    }
}

void WidgetsTest::captionMovesTheWindowWhenDragged() {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* caption = new TRxGradientCaption(&window);
    // No layout here, so the caption gets its size by hand; the points pressed below must lie
    // inside it.
    caption->resize(300, TRxGradientCaption::kHeight);
    window.resize(300, 100);
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read after the window is shown, since a window system may place it elsewhere than at the
    // position asked for.
    const QPoint start = window.pos();
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(50, 8));
    // From (50, 8) to (80, 28) is 30 to the right and 20 down, the offset expected of the window.
    QTest::mouseMove(caption, QPoint(80, 28));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(80, 28));
    // Either the window system moved it, or the caption did so itself.
    QTRY_COMPARE(window.pos(), start + QPoint(30, 20));
}

void WidgetsTest::captionMovesNothingOnAClickOrAShortTwitch() {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* caption = new TRxGradientCaption(&window);
    caption->resize(300, TRxGradientCaption::kHeight);
    window.resize(300, 100);
    window.move(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint start = window.pos();
    // The longest move that is still no drag: with a drag distance of 10, the pointer goes from 50
    // to 59.
    const int slack = QApplication::startDragDistance() - 1;

    // A click, then the pointer moves on with no button held: the window stays.
    QTest::mouseClick(caption, Qt::LeftButton, {}, QPoint(50, 8));
    // Built by hand to state that no button is held. The point is 70 and 52 pixels from the click,
    // well past the drag distance, so a caption that forgot the release would move the window.
    QMouseEvent away(QEvent::MouseMove, QPointF(120, 60), caption->mapToGlobal(QPointF(120, 60)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &away);
    QCOMPARE(window.pos(), start);

    // The button held, but the pointer not past the drag distance.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(50, 8));
    QTest::mouseMove(caption, QPoint(50 + slack, 8));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(50 + slack, 8));
    // A move may come late, through the event loop. Comparing at once could pass before it
    // arrives.
    QTest::qWait(20);
    QCOMPARE(window.pos(), start);
}

void WidgetsTest::captionPaintsItsBandsFromTheStartColour() {
    TRxGradientCaption caption;
    caption.setStartColor(Qt::red);
    // The width is chosen for the pixel numbers below; another width would shift the bands.
    caption.resize(256, TRxGradientCaption::kHeight);
    const QImage image = caption.grab().toImage();
    const int y = TRxGradientCaption::kHeight - 2;  // below the caption's text
    QCOMPARE(image.pixelColor(0, y), QColor(Qt::red));
    // 128 bands over 256 pixels: two pixels a band, each band a step towards the end.
    QCOMPARE(image.pixelColor(2, y), image.pixelColor(3, y));
    // Pixels 0 and 1 are the first band, 2 and 3 the second, so the colour has to change between 1
    // and 2.
    QVERIFY(image.pixelColor(2, y) != image.pixelColor(1, y));
    const QColor end = caption.endColor();
    const QColor last = image.pixelColor(225, y);  // left of the close box, band 112 of 128
    // Band 112 of 128 is seven eighths of the way, leaving about an eighth of the red to go; a
    // quarter is allowed. With an end colour without red, about 32 is left and the limit is 63. An
    // end colour with full red would fail, as 0 is not below 0.
    QVERIFY(std::abs(last.red() - end.red()) < std::abs(255 - end.red()) / 4);
}

void WidgetsTest::flatButtonShowsTheFocusColourWhenPressed() {
    QWidget window;
    auto* other = new TFlatButton(&window);
    auto* button = new TFlatButton(&window);
    button->setGeometry(0, 40, 105, 25);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Gives the focus to the other button first, so that the colour found after the click comes
    // from the click.
    other->setFocus();
    QVERIFY(button->grab().toImage().pixelColor(3, 3) != QColor(143, 183, 207));
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->hasFocus());
    QCOMPARE(button->grab().toImage().pixelColor(3, 3), QColor(143, 183, 207));
    // The corner belongs to the frame, which keeps its own colour while the button has the focus.
    QCOMPARE(button->grab().toImage().pixelColor(0, 0), QColor(160, 150, 131));
}

void WidgetsTest::flatButtonFrameIsItsOutermostPixels() {
    QWidget window;
    auto* button = new TFlatButton(&window);
    button->setGeometry(10, 10, 129, 25);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    const QImage image = button->grab().toImage();
    // grab() renders at the screen's scale. At a scale of 2 the image would be 258 by 50 and the
    // pixel positions below would be wrong, so the size is checked first.
    QCOMPARE(image.size(), QSize(129, 25));
    const QColor frame(160, 150, 131);
    const QColor focus(143, 183, 207);
    // Every pixel of the outermost ring is frame; the focus colour is only inside it.
    for (int x = 0; x < 129; ++x) {
        QCOMPARE(image.pixelColor(x, 0), frame);
        QCOMPARE(image.pixelColor(x, 24), frame);
    }
    for (int y = 0; y < 25; ++y) {
        QCOMPARE(image.pixelColor(0, y), frame);
        QCOMPARE(image.pixelColor(128, y), frame);
    }
    // The opposite corners of the next ring inwards: the frame is exactly one pixel thick there.
    QCOMPARE(image.pixelColor(1, 1), focus);
    QCOMPARE(image.pixelColor(127, 23), focus);
}

void WidgetsTest::flatButtonIsPressedByReturnEnterAndSpace_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
}

// The window is no dialog, where Qt would let Return press an auto-default button, so the button
// has to take the key itself. The second spy shows that the press does not reach its neighbour.
void WidgetsTest::flatButtonIsPressedByReturnEnterAndSpace() {
    QFETCH(int, key);
    QWidget window;
    auto* button = new TFlatButton(&window);
    auto* other = new TFlatButton(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy buttonClicks(button, &QPushButton::clicked);
    QSignalSpy otherClicks(other, &QPushButton::clicked);
    button->setFocus();
    // Through the window, as a keyboard sends it.
    QTest::keyClick(window.windowHandle(), Qt::Key(key));
    QCOMPARE(buttonClicks.count(), 1);
    QCOMPARE(otherClicks.count(), 0);
    button->setEnabled(false);
    // Sent straight to the button: disabling it takes its focus away, and a key sent through the
    // window could press the other one.
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(buttonClicks.count(), 1);  // a disabled button takes no key
}

void WidgetsTest::webLabelChangesColourAndOpensItsAddressOnRelease() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    // The handler holds for the whole process, and a failed check returns early. Declared after
    // the catcher, the guard runs before the catcher is destroyed, so no handler is left pointing
    // to it.
    const auto unset =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); });
    TWebLabel label;
    label.setUrl(QUrl(QStringLiteral("https://orvel.example/")));
    label.setText(QStringLiteral("Visit my site"));
    label.resize(150, 30);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QEvent leave(QEvent::Leave);  // wherever the pointer happens to be
    QApplication::sendEvent(&label, &leave);
    QCOMPARE(label.currentColor(), QColor(Qt::blue));

    // Enter and leave are sent by hand, so the colours do not depend on the real pointer: blue at
    // rest, dark blue under the pointer, red while pressed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), label.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&label, &enter);
    QCOMPARE(label.currentColor(), QColor(0, 0, 128));
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(label.currentColor(), QColor(Qt::red));
    QVERIFY(catcher.opened.isEmpty());  // nothing opens before the button is released
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // The pointer is still over the label after the release, so the colour goes back to dark blue
    // and not to blue.
    QCOMPARE(label.currentColor(), QColor(0, 0, 128));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://orvel.example/"))});
}

void WidgetsTest::webLabelOpensNothingButAWebAddress() {
    UrlCatcher catcher;
    // Catches the file address should the label pass it on, so that the test would record it and
    // no program would open it.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const auto unset =
        qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    TWebLabel label;
    label.setUrl(QUrl(QStringLiteral("file:///etc/passwd")));
    label.resize(150, 30);
    label.show();
    // Has to be connected before the click, or the signal would be missed.
    QSignalSpy errors(&label, &TWebLabel::errorLoading);
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
    // The refusal is reported once, with its text as the signal's first argument, and nothing
    // reaches the catcher.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Unable to load browser"));
    QVERIFY(catcher.opened.isEmpty());
}

// Makes the QApplication that the widgets need before the slots are run.
QTEST_MAIN(WidgetsTest)

#include "WidgetsTest.moc"
