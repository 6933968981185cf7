// The Qt windows' Designer files (the main window, the About box, the dialog of versions),
// as the program builds them (the code uic makes of them), against the form both toolkits
// share (app/WindowForms.h): every control's kind, place, text and start state, the
// windows' size, fonts and colours; and the windows themselves: their tab order and the
// main window's shortcuts. The Windows windows are built from that form, so a difference
// here is a difference between the two.

#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QtTest>
#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

#include "About.h"
#include "FocusChain.h"
#include "Pictures.h"
#include "RestoreVersion.h"
#include "Valdrake.h"
#include "WindowForms.h"
#include "ui_About.h"
#include "ui_RestoreVersion.h"
#include "ui_Valdrake.h"
#include "widgets/TFlatButton.h"
#include "widgets/TFlatSpinEditInteger.h"
#include "widgets/TRxGradientCaption.h"
#include "widgets/TWebLabel.h"

using namespace valdrake::gui;

namespace app = valdrake::app;

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ColorOf(const app::Colour& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

// A Designer form built into a fresh window, as the window's constructor builds it.
struct BuiltForm {
    std::unique_ptr<QWidget> window;
    const app::Form* form;
};

BuiltForm Build(const QString& which) {
    InitFormResources();
    if (which == u"main window") {
        auto window = std::make_unique<QWidget>();
        Ui::TfrmVDRK4 ui;
        ui.setupUi(window.get());
        return {std::move(window), &app::MainWindowForm()};
    }
    auto window = std::make_unique<QDialog>();
    if (which == u"About box") {
        Ui::TfrmAbout ui;
        ui.setupUi(window.get());
        return {std::move(window), &app::AboutBoxForm()};
    }
    Ui::TfrmRestoreVersion ui;
    ui.setupUi(window.get());
    return {std::move(window), &app::RestoreVersionForm()};
}

// The names of what Tab stops at, round the focus chain once from `first` and back to
// it, or as far as one stop more than `most`. A spin field's inner edit stands for the
// field.
QStringList TabRound(QWidget* first, qsizetype most) {
    QStringList visited;
    QWidget* next = first;
    do {
        if ((next->focusPolicy() & Qt::TabFocus) && next->objectName() != u"qt_spinbox_lineedit") {
            visited << next->objectName();
        }
        next = next->nextInFocusChain();
    } while (next != first && visited.size() <= most);
    return visited;
}

// The window itself, as the program makes it, with the form it is built from.
BuiltForm Make(const QString& which) {
    if (which == u"main window") {
        return {std::make_unique<TfrmVDRK4>(), &app::MainWindowForm()};
    }
    if (which == u"About box") {
        return {std::make_unique<TfrmAbout>(), &app::AboutBoxForm()};
    }
    return {std::make_unique<TfrmRestoreVersion>(nullptr), &app::RestoreVersionForm()};
}

}  // namespace

class FormTest : public QObject {
    Q_OBJECT

  private slots:
    void theDesignerFileHoldsTheFormsControls_data();
    void theDesignerFileHoldsTheFormsControls();
    void theDesignerFileHasTheFormsLook_data();
    void theDesignerFileHasTheFormsLook();
    void tabVisitsTheFormsStopsInItsOrder_data();
    void tabVisitsTheFormsStopsInItsOrder();
    void theFocusChainFollowsTheFormWhateverTheOrderOfCreation();
    void theMainWindowAnswersExactlyTheFormsShortcuts();
};

void FormTest::theDesignerFileHoldsTheFormsControls_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("main window") << QStringLiteral("main window");
    QTest::newRow("About box") << QStringLiteral("About box");
    QTest::newRow("versions dialog") << QStringLiteral("versions dialog");
}

void FormTest::theDesignerFileHoldsTheFormsControls() {
    QFETCH(QString, which);
    const BuiltForm built = Build(which);
    auto* clientArea = built.window->findChild<QWidget*>(QStringLiteral("clientArea"));
    QVERIFY(clientArea != nullptr);

    QStringList inForm;
    for (const app::FormControl& control : built.form->controls) {
        const QString name = Text(control.name);
        inForm << name;
        auto* widget = clientArea->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        QVERIFY2(widget != nullptr, qPrintable(name));
        const app::Rect& rect = control.rect;
        QCOMPARE(widget->geometry(), QRect(rect.left, rect.top, rect.width, rect.height));
        QVERIFY2(widget->isEnabled() == control.enabledAtStart, qPrintable(name));
        switch (control.kind) {
            case app::ControlKind::Label: {
                auto* label = qobject_cast<QLabel*>(widget);
                QVERIFY2(label != nullptr && qobject_cast<TWebLabel*>(widget) == nullptr,
                         qPrintable(name));
                QCOMPARE(label->text(), Text(control.text));
                break;
            }
            case app::ControlKind::SpinField: {
                auto* field = qobject_cast<TFlatSpinEditInteger*>(widget);
                QVERIFY2(field != nullptr, qPrintable(name));
                QCOMPARE(field->minValue(), 0);
                QCOMPARE(field->maxValue(), control.maximum);
                QCOMPARE(field->value(), 0);
                break;
            }
            case app::ControlKind::FlatButton: {
                auto* button = qobject_cast<TFlatButton*>(widget);
                QVERIFY2(button != nullptr, qPrintable(name));
                QCOMPARE(button->text(), Text(control.text));
                QCOMPARE(button->colorFocused(), ColorOf(app::kFlatButtonFocused));
                QCOMPARE(button->colorHighlight(), ColorOf(app::kFlatButtonFrame));
                QCOMPARE(button->colorShadow(), ColorOf(app::kFlatButtonFrame));
                break;
            }
            case app::ControlKind::Button: {
                auto* button = qobject_cast<QPushButton*>(widget);
                QVERIFY2(button != nullptr && qobject_cast<TFlatButton*>(widget) == nullptr,
                         qPrintable(name));
                QCOMPARE(button->text(), Text(control.text));
                break;
            }
            case app::ControlKind::Picture:
                // The picture is the program's icon, set as the window is built.
                QVERIFY2(qobject_cast<QLabel*>(widget) != nullptr, qPrintable(name));
                break;
            case app::ControlKind::LinkLabel: {
                auto* link = qobject_cast<TWebLabel*>(widget);
                QVERIFY2(link != nullptr, qPrintable(name));
                QCOMPARE(link->font().family(), Text(app::kLinkFont.family));
                QCOMPARE(link->font().pointSize(), app::kLinkFont.points);
                QCOMPARE(link->normalColor(), ColorOf(app::kLinkNormal));
                QCOMPARE(link->hoverColor(), ColorOf(app::kLinkHover));
                QCOMPARE(link->pressedColor(), ColorOf(app::kLinkPressed));
                break;
            }
            case app::ControlKind::List: {
                auto* list = qobject_cast<QListWidget*>(widget);
                QVERIFY2(list != nullptr, qPrintable(name));
                QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
                break;
            }
        }
    }
    // Nor has the Designer file a control the form lacks.
    QStringList inFile;
    for (const QWidget* widget :
         clientArea->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        inFile << widget->objectName();
    }
    inFile.sort();
    inForm.sort();
    QCOMPARE(inFile, inForm);
}

void FormTest::theDesignerFileHasTheFormsLook_data() {
    theDesignerFileHoldsTheFormsControls_data();
}

void FormTest::theDesignerFileHasTheFormsLook() {
    QFETCH(QString, which);
    const BuiltForm built = Build(which);
    const app::Form& form = *built.form;
    QCOMPARE(built.window->windowTitle(), Text(form.caption));
    QCOMPARE(built.window->font().family(), Text(form.font.family));
    QCOMPARE(built.window->font().pointSize(), form.font.points);
    QCOMPARE(built.window->font().bold(), form.font.bold);
    auto* clientArea = built.window->findChild<QWidget*>(QStringLiteral("clientArea"));
    QVERIFY(clientArea != nullptr);
    QCOMPARE(clientArea->minimumSize(), QSize(form.clientWidth, form.clientHeight));
    QCOMPARE(clientArea->maximumSize(), QSize(form.clientWidth, form.clientHeight));
    auto* caption =
        built.window->findChild<TRxGradientCaption*>(QStringLiteral("RxGradientCaption1"));
    QVERIFY(caption != nullptr);
    QCOMPARE(caption->formCaption(), Text(form.caption));
    QCOMPARE(caption->startColor(), ColorOf(form.gradientStart));
    QCOMPARE(caption->gradientSteps(), form.gradientSteps);
    QCOMPARE(caption->font().family(), Text(app::kCaptionFont.family));
    QCOMPARE(caption->font().pointSize(), app::kCaptionFont.points);
    QCOMPARE(caption->font().bold(), app::kCaptionFont.bold);
}

void FormTest::tabVisitsTheFormsStopsInItsOrder_data() {
    theDesignerFileHoldsTheFormsControls_data();
}

void FormTest::tabVisitsTheFormsStopsInItsOrder() {
    QFETCH(QString, which);
    const BuiltForm built = Make(which);
    QStringList expected;
    for (int order = 0;; ++order) {
        const auto stop =
            std::ranges::find(built.form->controls, order, &app::FormControl::tabOrder);
        if (stop == built.form->controls.end()) {
            break;
        }
        expected << Text(stop->name);
    }
    QVERIFY(!expected.isEmpty());
    QWidget* first = built.window->findChild<QWidget*>(expected.front());
    QVERIFY(first != nullptr);
    QCOMPARE(TabRound(first, expected.size()), expected);
}

void FormTest::theFocusChainFollowsTheFormWhateverTheOrderOfCreation() {
    // Created a, b, c, d; the form has Tab visit c, a and d, and b (a label) not at all.
    using app::ControlKind;
    const std::array controls = {
        app::FormControl{"a", ControlKind::Button, {0, 0, 10, 10}, "", true, 1, 0},
        app::FormControl{"b", ControlKind::Label, {0, 10, 10, 10}, "", true, -1, 0},
        app::FormControl{"c", ControlKind::Button, {0, 20, 10, 10}, "", true, 0, 0},
        app::FormControl{"d", ControlKind::Button, {0, 30, 10, 10}, "", true, 2, 0},
    };
    const app::Form form{"Test", 100, 100, {"Tahoma", 8}, {0, 0, 0}, 1, controls};
    QWidget window;
    for (const char* name : {"a", "b", "c", "d"}) {
        QWidget* control = *name == 'b' ? static_cast<QWidget*>(new QLabel(&window))
                                        : static_cast<QWidget*>(new QPushButton(&window));
        control->setObjectName(QString::fromLatin1(name));
    }
    UseFormTabOrder(&window, form);
    QCOMPARE(TabRound(window.findChild<QWidget*>(QStringLiteral("c")), 3),
             (QStringList{"c", "a", "d"}));
    // A form naming a control the window lacks is a fault of the program's, said at once.
    QWidget empty;
    QVERIFY_THROWS_EXCEPTION(std::logic_error, UseFormTabOrder(&empty, form));
}

void FormTest::theMainWindowAnswersExactlyTheFormsShortcuts() {
    TfrmVDRK4 window;
    QList<QKeySequence> answered;
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        // The title bar's own keys (Alt+F4, Alt+Space) are the window system's, not the
        // form's.
        if (shortcut->parent() == &window) {
            answered << shortcut->key();
        }
    }
    for (const QAction* action : window.actions()) {
        if (!action->shortcut().isEmpty()) {
            answered << action->shortcut();
        }
    }
    QList<QKeySequence> expected;
    for (const app::Shortcut& shortcut : app::MainWindowShortcuts()) {
        expected << QKeySequence(QString::fromStdString(app::ShortcutText(shortcut)),
                                 QKeySequence::PortableText);
    }
    const auto byText = [](const QKeySequence& a, const QKeySequence& b) {
        return a.toString() < b.toString();
    };
    std::ranges::sort(answered, byText);
    std::ranges::sort(expected, byText);
    QCOMPARE(answered, expected);
    // What the table says, as a user reads it in the README.
    QStringList texts;
    for (const QKeySequence& keys : expected) {
        texts << keys.toString(QKeySequence::PortableText);
    }
    QCOMPARE(texts, (QStringList{"Ctrl+L", "Ctrl+O", "Ctrl+S", "Ctrl+Z", "F1"}));
}

QTEST_MAIN(FormTest)
#include "FormTest.moc"
