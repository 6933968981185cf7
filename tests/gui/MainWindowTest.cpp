// Drives the real main window, its open-file dialog, its message boxes and the About box.

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTextDocument>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "About.h"
#include "Fonts.h"
#include "MainWindowCommands.h"
#include "ModalDriver.h"
#include "Pictures.h"
#include "RestoreVersion.h"
#include "ShownMainWindow.h"
#include "StateFile.h"
#include "StateFixtures.h"
#include "StateOpenDialog.h"
#include "TestFiles.h"
#include "Valdrake.h"
#include "WindowForms.h"
#include "widgets/TFlatButton.h"
#include "widgets/TFlatSpinEditInteger.h"
#include "widgets/TRxGradientCaption.h"

using namespace valdrake::gui;

using valdrake::test::Bytes;

namespace {

// What a message box showed.
struct Shown {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// An entry of a menu as shown: its text, the shortcut shown beside it, and whether it
// can be chosen.
struct MenuEntry {
    QString text;
    QString shortcut;
    bool enabled = false;
    bool operator==(const MenuEntry&) const = default;
};

// Keys as a keyboard sends them: to the window that has the keyboard, where Qt hands them
// to an open popup (the completer's list) before anything else.
void TypeKeys(QWindow* window, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(window, c.toLatin1());
    }
}

QWidget* CompleterPopup(StateOpenDialog* dialog) {
    return dialog->fileNameBox()->completer()->popup();
}

// Whether the window is a popup that belongs to the dialog (its completer's list).
bool OwnedBy(const QWidget* popup, const QWidget* dialog) {
    for (const QWidget* w = popup; w != nullptr; w = w->parentWidget()) {
        if (w == dialog) {
            return true;
        }
    }
    return false;
}

}  // namespace

namespace QTest {
template <>
char* toString(const MenuEntry& entry) {
    return qstrdup(
        qPrintable(QStringLiteral("%1 [%2] %3")
                       .arg(entry.text, entry.shortcut,
                            entry.enabled ? QStringLiteral("enabled") : QStringLiteral("greyed"))));
}
}  // namespace QTest

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void startsWithOnlyLoadCloseAndAboutEnabled();
    void cancellingTheFirstLoadChangesNothing();
    void loadShowsTheValuesAndEnablesEditing();
    void loadFailuresAreReportedAndChangeNothing_data();
    void loadFailuresAreReportedAndChangeNothing();
    void aFailedLoadKeepsTheFileThatSaveWritesTo();
    void saveAfterACancelledLoadWritesTheLoadedFile();
    void saveWritesTheFieldsAndShowsTheFileAgain();
    void aValueTypedOutOfRangeIsClampedWhenSaveIsPressed();
    void aScoreThatIsNoNumberIsSavedAsZero();
    void saveAndRechargeFailuresAreReported();
    void rechargeFillsHealthAndSaysSo_data();
    void rechargeFillsHealthAndSaysSo();
    void closeEndsWithoutWriting();
    void aRetroArchStateIsEditedAndItsReplayWarnedAbout();
    void theAboutBoxIsTheSameModalWindowEachTime();
    void theLoadDialogIsBuiltOnTheFirstLoadAndKept();
    void closingTheLoadDialogLeavesNoPopupAndGivesTheKeyboardBack_data();
    void closingTheLoadDialogLeavesNoPopupAndGivesTheKeyboardBack();
    void theLoadDialogOpensAtTheLastFileAndOpensWhatIsTyped_data();
    void theLoadDialogOpensAtTheLastFileAndOpensWhatIsTyped();
    void aListingThatComesLateLeavesTheNameOfferedSelected();
    void dialogsAreCentredOverTheWindowAndTheScreen();
    void dialogsStayOnTheScreenWhenTheWindowIsAtItsEdge();
    void aFileOpenedAtStartOrDroppedLoadsAndNamesTheWindow();
    void theKeyboardReachesEveryCommand();
    void ctrlWithAltIsNoShortcut();
    void everyControlHasANameForScreenReaders();
    void changesOnDiskAreNoticedAndNeverOverwrittenUnasked_data();
    void changesOnDiskAreNoticedAndNeverOverwrittenUnasked();
    void yesKeepsTheEmulatorsValuesInFieldsNobodyEdited();
    void rechargeRefillsAnotherGamesState_data();
    void rechargeRefillsAnotherGamesState();
    void theRunningGameIsAttachedFromTheContextMenu();
    void undoAndRestoreAreOfferedOnlyForAStateThatWasLoaded();
    void undoPutsBackWhatTheLastWriteReplaced_data();
    void undoPutsBackWhatTheLastWriteReplaced();
    void anEarlierVersionIsRestoredByteForByte_data();
    void anEarlierVersionIsRestoredByteForByte();
    void aWriteThatCannotKeepACopyAsksFirstAndNoIsTheDefault();
    void ctrlZInAFieldTakesBackItsTypingFirstThenTheSave();
    void aStateThatCannotBeReadIsRestoredFromTheWindow_data();
    void aStateThatCannotBeReadIsRestoredFromTheWindow();

  private:
    template <typename T>
    T* control(const char* name) const {
        T* found = window_->findChild<T*>(QString::fromLatin1(name));
        if (found == nullptr) {
            qFatal("no control %s", name);
        }
        return found;
    }
    TFlatSpinEditInteger* field(const char* name) const {
        return control<TFlatSpinEditInteger>(name);
    }
    QList<int> fieldValues() const;

    void click(const char* button) {
        QTest::mouseClick(control<TFlatButton>(button), Qt::LeftButton);
    }
    // Presses `button` as a user would and answers what it opens: the open-file dialog
    // with `fileToChoose` typed into it (or Escape when that is empty), and every message
    // box with OK. Returns the message boxes shown.
    QList<Shown> press(const char* button, const QString& fileToChoose = QString(),
                       const std::function<void(StateOpenDialog*)>& look = {});
    QList<Shown> load(const QString& path) { return press("cmdLoad", path); }
    void typeInto(const char* fieldName, const QString& text);
    // Right-clicks the window's form, clear of its controls, and clicks `entry` in the menu
    // that opens, as a user would; a greyed entry does nothing and leaves the menu open,
    // which Escape then closes. The modal windows the entry opens are handed to `answer`
    // (left open otherwise). Returns the menu's entries as shown.
    QList<MenuEntry> useContextMenu(const QString& entry,
                                    const std::function<void(QWidget*)>& answer = {});
    // Ctrl+Z pressed on the keyboard, with the window active.
    void pressCtrlZ();
    bool editingEnabled() const;

    std::unique_ptr<valdrake::test::TempDir> dir_;
    std::unique_ptr<TfrmVDRK4> window_;
    TfrmAbout* about_ = nullptr;
    QString state_;
    Bytes original_;
};

void MainWindowTest::init() {
    dir_ = std::make_unique<valdrake::test::TempDir>();
    state_ = QString::fromStdString(dir_->path("valdrake.zst"));
    original_ = valdrake::test::MakeExampleState();
    valdrake::test::WriteFile(state_.toStdString(), original_);

    QVERIFY(ShowMainWindow(window_, about_));
}

void MainWindowTest::cleanup() {
    window_.reset();
    dir_.reset();
}

QList<int> MainWindowTest::fieldValues() const {
    return {field("txtPlayer1Score")->value(), field("txtPlayer1Lives")->value(),
            field("txtPlayer2Score")->value(), field("txtPlayer2Lives")->value()};
}

QList<Shown> MainWindowTest::press(const char* button, const QString& fileToChoose,
                                   const std::function<void(StateOpenDialog*)>& look) {
    QList<Shown> shown;
    ModalWatch user([&](QWidget* modal) {
        if (auto* dialog = qobject_cast<StateOpenDialog*>(modal)) {
            // A user types once the dialog is there with the keyboard.
            QTRY_VERIFY(dialog->isActiveWindow());
            if (look) {
                look(dialog);
            }
            // The keyboard is in the File name box with the last name selected: what is
            // typed replaces it, and Return goes to the completer's list if it is open.
            QWindow* keyboard = dialog->windowHandle();
            if (fileToChoose.isEmpty()) {
                QTest::keyClick(keyboard, Qt::Key_Escape);
                return;
            }
            TypeKeys(keyboard, fileToChoose);
            QTest::keyClick(keyboard, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown.append({box->windowTitle(), box->text(), box->icon()});
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        } else {
            modal->close();
        }
    });
    click(button);
    return shown;
}

void MainWindowTest::typeInto(const char* fieldName, const QString& text) {
    // Back to the main window after a dialog, as a user would be. The off-screen platform
    // has no window manager to hand the activation back, so the test does.
    QApplication::setActiveWindow(window_.get());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));
    TFlatSpinEditInteger* target = field(fieldName);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(10, target->height() / 2));
    QVERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
}

QList<MenuEntry> MainWindowTest::useContextMenu(const QString& entry,
                                                const std::function<void(QWidget*)>& answer) {
    QList<MenuEntry> entries;
    bool opened = false;
    MenuWatch menuUser([&](QMenu* menu) {
        opened = true;
        // A user clicks once the menu is there.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const bool shortcutShown = action->isShortcutVisibleInContextMenu();
            entries.append(
                {action->text(),
                 shortcutShown ? action->shortcut().toString(QKeySequence::NativeText) : QString(),
                 action->isEnabled()});
            if (action->text() == entry) {
                wanted = action;
            }
        }
        if (wanted != nullptr) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wanted).center());
        }
        if (menu->isVisible()) {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    ModalWatch user([&](QWidget* modal) {
        if (answer) {
            answer(modal);
        } else {
            modal->close();
            QTest::qFail(
                qPrintable(QStringLiteral("unexpected window %1").arg(modal->objectName())),
                __FILE__, __LINE__);
        }
    });
    QWidget* form = control<QWidget>("clientArea");
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                      form->mapTo(window_.get(), QPoint(250, 60)));
    if (!opened) {
        QTest::qFail("no menu opened", __FILE__, __LINE__);
    }
    return entries;
}

void MainWindowTest::pressCtrlZ() {
    // Back to the main window after a dialog, as in typeInto; the keyboard's focus stays
    // where the window left it.
    if (QApplication::activeWindow() != window_.get()) {
        QApplication::setActiveWindow(window_.get());
    }
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));
    QTest::keyClick(window_->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
}

bool MainWindowTest::editingEnabled() const {
    bool all = true, none = true;
    for (const char* name :
         {"cmdSave", "lblPlayer1Score", "txtPlayer1Score", "lblPlayer1Lives", "txtPlayer1Lives",
          "lblPlayer2Score", "txtPlayer2Score", "lblPlayer2Lives", "txtPlayer2Lives",
          "cmdRestorePlayer1", "cmdRestorePlayer2"}) {
        const bool enabled = window_->findChild<QWidget*>(QString::fromLatin1(name))->isEnabled();
        all = all && enabled;
        none = none && !enabled;
    }
    if (!all && !none) {
        qFatal("the editing controls are partly enabled");
    }
    return all;
}

void MainWindowTest::startsWithOnlyLoadCloseAndAboutEnabled() {
    QVERIFY(!editingEnabled());
    for (const char* name : {"cmdLoad", "cmdClose", "cmdAbout"}) {
        QVERIFY2(control<TFlatButton>(name)->isEnabled(), name);
    }
    QCOMPARE(window_->windowTitle(), QStringLiteral("Valdrake Hacker"));
    QCOMPARE(control<QWidget>("clientArea")->size(), QSize(420, 138));
    QCOMPARE(fieldValues(), (QList<int>{0, 0, 0, 0}));
    // Tab order: the buttons first, then the four fields, round again.
    QStringList order;
    QWidget* next = control<QWidget>("cmdSave");
    for (int i = 0; i < 11; ++i, next = next->nextInFocusChain()) {
        // Only what Tab stops at; a spin field's inner edit stands for the field.
        while (!(next->focusPolicy() & Qt::TabFocus) ||
               next->objectName() == u"qt_spinbox_lineedit") {
            next = next->nextInFocusChain();
        }
        order << next->objectName();
    }
    QCOMPARE(order, (QStringList{"cmdSave", "cmdLoad", "cmdClose", "cmdAbout", "cmdRestorePlayer1",
                                 "cmdRestorePlayer2", "txtPlayer1Score", "txtPlayer1Lives",
                                 "txtPlayer2Score", "txtPlayer2Lives", "cmdSave"}));
    QVERIFY(window_->cdcLoadZST == nullptr);  // built on the first Load
    QVERIFY(load(QString()).isEmpty());
    const QStringList filters = window_->cdcLoadZST->nameFilters();
    QCOMPARE(filters,
             (QStringList{
                 QStringLiteral("ZSNES Save States (*zs*) (*.zs*)"),
                 QStringLiteral("Snes9x Save States (*.0[0-9][0-9] *.frz *.oops *.undo)"),
                 QStringLiteral("RetroArch Save States (*.state *.state[0-9]* *.state.auto)"),
                 QStringLiteral("Mednafen Save States (*.mc? *.mca)"),
                 QStringLiteral("Mesen Save States (*.mss)"),
                 QStringLiteral("All Files (*)"),
             }));
}

void MainWindowTest::cancellingTheFirstLoadChangesNothing() {
    QVERIFY(load(QString()).isEmpty());
    QVERIFY(!editingEnabled());
    QVERIFY(window_->currentFile().isEmpty());
}

void MainWindowTest::loadShowsTheValuesAndEnablesEditing() {
    QVERIFY(load(state_).isEmpty());
    QVERIFY(editingEnabled());
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, 500, 2}));
    QCOMPARE(window_->currentFile(), state_);
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), original_);
}

void MainWindowTest::loadFailuresAreReportedAndChangeNothing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a number") << 0
                                  << QStringLiteral(
                                         "'1F' is not a valid integer value.\nPlayer 1 lives of "
                                         "%1.");
    QTest::newRow("not a save state")
        << 1
        << QStringLiteral(
               "The file %1 is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state.");
    QTest::newRow("too short") << 2
                               << QStringLiteral(
                                      "The file %1 is too short to be a ZSNES save state.");
    QTest::newRow("locked") << 3
                            << QStringLiteral("Cannot open file %1.\nAnother program has it open.");
}

void MainWindowTest::loadFailuresAreReportedAndChangeNothing() {
    QFETCH(int, kind);
    QFETCH(QString, message);
    const std::string bad = dir_->path("bad.zs1");
    Bytes bytes = original_;
    if (kind == 0) {
        bytes[9907] = 0x1F;
    } else if (kind == 1) {
        bytes = Bytes{'e', 'c', 'h', 'o', '\n'};
    } else if (kind == 2) {
        bytes.resize(9000);
    }
    valdrake::test::WriteFile(bad, bytes);
    std::unique_ptr<valdrake::test::ForeignLock> lock;
    if (kind == 3) {
        lock = std::make_unique<valdrake::test::ForeignLock>(bad);
    }

    const QList<Shown> shown = load(QString::fromStdString(bad));
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Valdrake Hacker"));
    QCOMPARE(shown[0].text,
             message.contains(u"%1") ? message.arg(QString::fromStdString(bad)) : message);
    QCOMPARE(shown[0].icon, QMessageBox::Critical);
    QVERIFY(!editingEnabled());
    QCOMPARE(fieldValues(), (QList<int>{0, 0, 0, 0}));
    QVERIFY(window_->currentFile().isEmpty());
    lock.reset();
    QCOMPARE(valdrake::test::ReadFile(bad), bytes);
}

void MainWindowTest::aFailedLoadKeepsTheFileThatSaveWritesTo() {
    QVERIFY(load(state_).isEmpty());
    const std::string other = dir_->path("other.zs2");
    Bytes otherBytes = original_;
    otherBytes[9907] = 0x0A;  // not packed decimal
    valdrake::test::WriteFile(other, otherBytes);

    QCOMPARE(load(QString::fromStdString(other)).size(), 1);

    QVERIFY(editingEnabled());
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, 500, 2}));
    QCOMPARE(window_->currentFile(), state_);

    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    QVERIFY(press("cmdSave").isEmpty());
    QCOMPARE(valdrake::test::ReadFile(other), otherBytes);
    Bytes expected = original_;
    valdrake::test::Poke(expected, {{9903, 0x21}, {9904, 0x43}, {4105, 0x02}});
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), expected);
}

void MainWindowTest::saveAfterACancelledLoadWritesTheLoadedFile() {
    QVERIFY(load(state_).isEmpty());
    QVERIFY(load(QString()).isEmpty());
    QCOMPARE(window_->currentFile(), state_);
    typeInto("txtPlayer2Lives", QStringLiteral("7"));
    QVERIFY(press("cmdSave").isEmpty());
    Bytes expected = original_;
    expected[4105] = 0x07;
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), expected);
}

void MainWindowTest::saveWritesTheFieldsAndShowsTheFileAgain() {
    QVERIFY(load(state_).isEmpty());
    field("txtPlayer1Score")->setValue(5);
    field("txtPlayer1Lives")->setValue(99);
    field("txtPlayer2Score")->setValue(9999);
    field("txtPlayer2Lives")->setValue(7);
    QVERIFY(press("cmdSave").isEmpty());  // no confirmation, no message

    Bytes expected = original_;
    valdrake::test::Poke(
        expected,
        {{9903, 0x05}, {9904, 0x00}, {9907, 0x99}, {9967, 0x99}, {9968, 0x99}, {4105, 0x07}});
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), expected);
    // Player 2's lives are shown from where they are read, which Save does not write.
    QCOMPARE(fieldValues(), (QList<int>{5, 99, 9999, 2}));
}

void MainWindowTest::aValueTypedOutOfRangeIsClampedWhenSaveIsPressed() {
    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer1Lives", QStringLiteral("150"));
    QCOMPARE(field("txtPlayer1Lives")->value(), 150);
    QVERIFY(press("cmdSave").isEmpty());
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString())[9907], 0x99);
    QCOMPARE(field("txtPlayer1Lives")->value(), 99);
}

void MainWindowTest::aScoreThatIsNoNumberIsSavedAsZero() {
    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer2Score", QStringLiteral("-"));
    QVERIFY(press("cmdSave").isEmpty());
    const Bytes bytes = valdrake::test::ReadFile(state_.toStdString());
    QCOMPARE(bytes[9967], 0x00);
    QCOMPARE(bytes[9968], 0x00);
    QCOMPARE(field("txtPlayer2Score")->value(), 0);
}

void MainWindowTest::saveAndRechargeFailuresAreReported() {
    QVERIFY(load(state_).isEmpty());
    const std::string path = state_.toStdString();
    {
        valdrake::test::ForeignLock lock(path);
        field("txtPlayer1Score")->setValue(1);
        for (const char* button : {"cmdSave", "cmdRestorePlayer1"}) {
            const QList<Shown> shown = press(button);
            QCOMPARE(shown.size(), 1);  // a failed recharge does not claim success
            QCOMPARE(
                shown[0].text,
                QStringLiteral("Cannot open file %1.\nAnother program has it open.").arg(state_));
            QCOMPARE(shown[0].icon, QMessageBox::Critical);
        }
    }
    QCOMPARE(valdrake::test::ReadFile(path), original_);

    // The file was replaced by something else since it was loaded.
    const Bytes text{'s', 'e', 't', ' ', '-', 'e', '\n'};
    valdrake::test::WriteFile(path, text);
    for (const char* button : {"cmdSave", "cmdRestorePlayer2"}) {
        const QList<Shown> shown = press(button);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QStringLiteral(
                     "The file %1 is not a ZSNES, Snes9x, RetroArch, Mednafen or Mesen save state.")
                     .arg(state_));
    }
    QCOMPARE(valdrake::test::ReadFile(path), text);
}

void MainWindowTest::rechargeFillsHealthAndSaysSo_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("message");
    QTest::newRow("player 1") << "cmdRestorePlayer1" << 4189
                              << "Player ones health has been restored.";
    QTest::newRow("player 2") << "cmdRestorePlayer2" << 4301
                              << "Player twos health has been restored.";
}

void MainWindowTest::rechargeFillsHealthAndSaysSo() {
    QFETCH(QString, button);
    QFETCH(int, offset);
    QFETCH(QString, message);
    QVERIFY(load(state_).isEmpty());
    field("txtPlayer1Score")->setValue(77);  // edited, not saved

    const QList<Shown> shown = press(button.toLatin1().constData());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Valdrake Hacker"));
    QCOMPARE(shown[0].text, message);
    QCOMPARE(shown[0].icon, QMessageBox::NoIcon);

    Bytes expected = original_;
    expected[static_cast<std::size_t>(offset)] = 0xFF;
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), expected);
    QCOMPARE(fieldValues(), (QList<int>{77, 3, 500, 2}));  // not reloaded
}

void MainWindowTest::closeEndsWithoutWriting() {
    QVERIFY(load(state_).isEmpty());
    field("txtPlayer1Score")->setValue(42);
    QVERIFY(press("cmdClose").isEmpty());
    QVERIFY(!window_->isVisible());
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), original_);
}

void MainWindowTest::aRetroArchStateIsEditedAndItsReplayWarnedAbout() {
    const QString path = QString::fromStdString(dir_->path("recorded.state"));
    const auto content = [](const Bytes& wram) {
        return valdrake::test::MakeRetroArchContainer(valdrake::test::MakeSnes9xStream(wram), true);
    };
    valdrake::test::WriteFile(path.toStdString(),
                              valdrake::test::Rzip(content(valdrake::test::MakeWram()), 2, 131072));
    QVERIFY(load(path).isEmpty());
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, 500, 2}));

    field("txtPlayer1Lives")->setValue(9);
    const QList<Shown> shown = press("cmdSave");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].icon, QMessageBox::Warning);
    QCOMPARE(shown[0].text, QStringLiteral("The state %1 holds a replay recording, which will no "
                                           "longer match the edited state.")
                                .arg(path));
    Bytes wram = valdrake::test::MakeWram();
    wram[0x1AA0] = 0x09;
    wram[0x03F6] = 0x02;  // Player 2's lives, saved where the game takes them from
    QCOMPARE(valdrake::test::Unrzip(valdrake::test::ReadFile(path.toStdString())), content(wram));
}

void MainWindowTest::theAboutBoxIsTheSameModalWindowEachTime() {
    struct Seen {
        QWidget* window;
        QString name, credits, link;
        bool mainWindowStayedOpen;
    };
    QList<Seen> seen;
    for (int round = 0; round < 2; ++round) {
        ModalWatch user([&](QWidget* modal) {
            // A click on the main window's Close is blocked while the box is shown. It goes
            // through the window system, as a real click does, not straight to the button.
            TFlatButton* close = control<TFlatButton>("cmdClose");
            QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                              close->mapTo(window_.get(), close->rect().center()));
            seen.append({modal, modal->findChild<QLabel*>(QStringLiteral("lblName"))->text(),
                         modal->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                         modal->findChild<QLabel*>(QStringLiteral("WebLabel1"))->text(),
                         window_->isVisible()});
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("Button1")),
                              Qt::LeftButton);
        });
        click("cmdAbout");
        QVERIFY(!about_->isVisible());
        QCOMPARE(about_->result(), int(QDialog::Accepted));
    }
    QCOMPARE(seen.size(), 2);
    for (const Seen& s : seen) {
        QCOMPARE(s.window, static_cast<QWidget*>(about_));
        QCOMPARE(s.name, QStringLiteral("Valdrake Hacker"));
        // The words as written; where the lines break is the label's layout.
        QTextDocument credits;
        credits.setHtml(Qt::mightBeRichText(s.credits)
                            ? s.credits
                            : s.credits.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        QCOMPARE(
            credits.toPlainText().simplified(),
            QStringLiteral("Created by: Orvel. This is a save state editor for Windows. "
                           "Supports ZSNES, Snes9x, RetroArch, Mednafen and Mesen save states."));
        QVERIFY(s.link.startsWith(QStringLiteral("Visit my site for more save state editors ")));
        QVERIFY(s.mainWindowStayedOpen);
    }
}

void MainWindowTest::theLoadDialogIsBuiltOnTheFirstLoadAndKept() {
    QVERIFY(window_->cdcLoadZST == nullptr);
    QVERIFY(window_->findChild<QFileDialog*>() == nullptr);
    QVERIFY(load(state_).isEmpty());
    StateOpenDialog* first = window_->cdcLoadZST;
    QVERIFY(first != nullptr);
    QVERIFY(load(QString()).isEmpty());
    QCOMPARE(window_->cdcLoadZST, first);
    QCOMPARE(first->lastChosen(), state_);
    QCOMPARE(window_->findChildren<QFileDialog*>().size(), 1);
}

void MainWindowTest::closingTheLoadDialogLeavesNoPopupAndGivesTheKeyboardBack_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("Return") << true;
    QTest::newRow("Escape") << false;
}

void MainWindowTest::closingTheLoadDialogLeavesNoPopupAndGivesTheKeyboardBack() {
    QFETCH(bool, accept);
    QVERIFY(load(state_).isEmpty());
    StateOpenDialog* dialog = window_->cdcLoadZST;
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));

    // Typed into the File name box until the completer lists the file, then closed with
    // the list still open.
    bool popupWasOpen = false;
    ModalWatch user([&](QWidget* modal) {
        QTRY_VERIFY(modal->isActiveWindow());
        // The folder's listing comes from another thread, and the completer offers only
        // what has arrived when the name is typed: a user waits until the file is shown.
        auto* files = modal->findChild<QFileSystemModel*>();
        QVERIFY(files != nullptr);
        const QModelIndex folder = files->index(QFileInfo(state_).absolutePath());
        QTRY_VERIFY(files->rowCount(folder) > 0);
        QWindow* keyboard = modal->windowHandle();
        TypeKeys(keyboard, QStringLiteral("valdrake.z"));
        QTRY_VERIFY(CompleterPopup(dialog)->isVisible());
        popupWasOpen = QApplication::activePopupWidget() == CompleterPopup(dialog);
        if (accept) {
            TypeKeys(keyboard, QStringLiteral("st"));
            QTRY_VERIFY(CompleterPopup(dialog)->isVisible());
            QTest::keyClick(keyboard, Qt::Key_Return);
        } else {
            QTest::keyClick(keyboard, Qt::Key_Escape);  // closes the list
            QTest::keyClick(keyboard, Qt::Key_Escape);  // closes the dialog
        }
    });
    click("cmdLoad");
    QVERIFY(popupWasOpen);
    QVERIFY(!dialog->isVisible());

    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY2(popup == nullptr || !OwnedBy(popup, dialog), "a popup of the dialog is left open");
    QVERIFY(!CompleterPopup(dialog)->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));
    // The keyboard is back where it was, and shows it.
    TFlatButton* loadButton = control<TFlatButton>("cmdLoad");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(loadButton));
    QCOMPARE(loadButton->grab().toImage().pixelColor(3, 3), QColor(143, 183, 207));

    // Keys go to the window: Tab moves the focus on, and one click into a field and
    // typing changes it.
    QTest::keyClick(window_->windowHandle(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(control<TFlatButton>("cmdClose")));
    TFlatSpinEditInteger* score = field("txtPlayer1Score");
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {},
                      score->mapTo(window_.get(), QPoint(10, score->height() / 2)));
    QVERIFY(score->hasFocus());
    QTest::keyClick(window_->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    TypeKeys(window_->windowHandle(), QStringLiteral("4321"));
    QCOMPARE(score->value(), 4321);
    QCOMPARE(dialog->fileNameBox()->text().contains(u'4'), false);
}

void MainWindowTest::theLoadDialogOpensAtTheLastFileAndOpensWhatIsTyped_data() {
    QTest::addColumn<QString>("typed");  // %1: the folder of the first file
    QTest::addColumn<QString>("opened");
    QTest::newRow("full path") << "%1/b.zst"
                               << "b.zst";
    QTest::newRow("name in the folder shown") << "b.zst"
                                              << "b.zst";
    QTest::newRow("relative path") << "more/c.zs1"
                                   << "more/c.zs1";
    QTest::newRow("full path of another folder") << "%1/more/c.zs1"
                                                 << "more/c.zs1";
}

void MainWindowTest::theLoadDialogOpensAtTheLastFileAndOpensWhatIsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, opened);
    // The program runs in another folder than the states.
    const QDir folder(QString::fromStdString(dir_->path("")));
    QVERIFY(QDir::currentPath() != folder.absolutePath());
    QVERIFY(folder.mkdir(QStringLiteral("more")));
    Bytes other = original_;
    valdrake::test::Poke(other, {{9903, 0x77}, {9904, 0x07}});  // Player 1 score 777
    for (const char* name : {"b.zst", "more/c.zs1"}) {
        valdrake::test::WriteFile(folder.filePath(QString::fromLatin1(name)).toStdString(), other);
    }

    QVERIFY(load(state_).isEmpty());
    QString folderShown, nameShown, nameSelected;
    bool nameHasKeyboard = false;
    if (typed.contains(u"%1")) {
        typed = typed.arg(folder.absolutePath());
    }
    const QList<Shown> shown = press("cmdLoad", typed, [&](StateOpenDialog* dialog) {
        folderShown = dialog->directory().absolutePath();
        nameShown = dialog->fileNameBox()->text();
        nameSelected = dialog->fileNameBox()->selectedText();
        nameHasKeyboard = dialog->fileNameBox()->hasFocus();
    });
    QVERIFY(shown.isEmpty());
    QCOMPARE(folderShown, folder.absolutePath());
    QCOMPARE(nameShown, QStringLiteral("valdrake.zst"));
    QCOMPARE(nameSelected, QStringLiteral("valdrake.zst"));
    QVERIFY(nameHasKeyboard);
    QCOMPARE(window_->currentFile(), folder.absoluteFilePath(opened));
    QCOMPARE(fieldValues(), (QList<int>{777, 3, 500, 2}));
}

void MainWindowTest::aListingThatComesLateLeavesTheNameOfferedSelected() {
    // On a loaded machine the folder's listing can arrive once the dialog is up, and Qt's
    // dialog then writes the name into the box again, which drops its selection without a
    // word (the text is the same): what the user types must still replace the name.
    Bytes other = original_;
    valdrake::test::Poke(other, {{9903, 0x77}, {9904, 0x07}});  // Player 1 score 777
    valdrake::test::WriteFile(dir_->path("b.zst"), other);
    QVERIFY(load(state_).isEmpty());
    QString selected;
    const QList<Shown> shown = press("cmdLoad", QStringLiteral("b.zst"), [&](StateOpenDialog* d) {
        QLineEdit* name = d->fileNameBox();
        name->setText(name->text());
        selected = name->selectedText();
    });
    QVERIFY(shown.isEmpty());
    QCOMPARE(selected, QStringLiteral("valdrake.zst"));
    QCOMPARE(window_->currentFile(), QString::fromStdString(dir_->path("b.zst")));
    QCOMPARE(fieldValues(), (QList<int>{777, 3, 500, 2}));
}

void MainWindowTest::dialogsAreCentredOverTheWindowAndTheScreen() {
    // Away from the screen's centre, with room on the screen for a dialog centred over it.
    window_->move(110, 150);
    QTRY_COMPARE(window_->frameGeometry().topLeft(), QPoint(110, 150));
    const QPoint windowCentre = window_->frameGeometry().center();
    QList<QPoint> dialogCentres;
    for (int round = 0; round < 2; ++round) {
        const QList<Shown> shown =
            press("cmdLoad", round == 0 ? state_ : QString(), [&](StateOpenDialog* dialog) {
                dialogCentres.append(dialog->frameGeometry().center());
            });
        QVERIFY(shown.isEmpty());
    }
    QCOMPARE(dialogCentres.size(), 2);
    for (const QPoint& centre : dialogCentres) {
        QVERIFY2((centre - windowCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("dialog centred at %1,%2, the window at %3,%4")
                                .arg(centre.x())
                                .arg(centre.y())
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())));
    }

    QPoint boxCentre;
    ModalWatch user([&](QWidget* modal) {
        boxCentre = modal->frameGeometry().center();
        modal->close();
    });
    click("cmdRestorePlayer1");
    const QPoint screenCentre = window_->screen()->geometry().center();
    QVERIFY2(
        (boxCentre - screenCentre).manhattanLength() <= 2,
        qPrintable(
            QStringLiteral("message box centred at %1,%2").arg(boxCentre.x()).arg(boxCentre.y())));
}

void MainWindowTest::dialogsStayOnTheScreenWhenTheWindowIsAtItsEdge() {
    const QRect room = window_->screen()->availableGeometry();
    const QSize windowSize = window_->frameGeometry().size();
    // On the screen where it fits; where it is larger, its title bar still is.
    const auto keptOnScreen = [&](const QRect& frame) {
        return frame.left() >= room.left() && frame.top() >= room.top() &&
               (frame.width() > room.width() || frame.right() <= room.right()) &&
               (frame.height() > room.height() || frame.bottom() <= room.bottom());
    };
    const auto described = [](const char* what, const QRect& frame) {
        return QStringLiteral("%1 at %2,%3 %4x%5")
            .arg(QString::fromLatin1(what))
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height());
    };
    // Two corners of the screen: the open dialog and the About box, larger than the
    // window, would hang off the screen if centred over it.
    for (const QPoint corner : {room.topLeft(), QPoint(room.right() + 1 - windowSize.width(),
                                                       room.bottom() + 1 - windowSize.height())}) {
        window_->move(corner);
        QTRY_COMPARE(window_->frameGeometry().topLeft(), corner);
        QRect dialogFrame;
        const QList<Shown> shown = press("cmdLoad", QString(), [&](StateOpenDialog* dialog) {
            dialogFrame = dialog->frameGeometry();
        });
        QVERIFY(shown.isEmpty());
        QVERIFY2(keptOnScreen(dialogFrame), qPrintable(described("the open dialog", dialogFrame)));
        QRect aboutFrame;
        ModalWatch user([&](QWidget* modal) {
            aboutFrame = modal->frameGeometry();
            modal->close();
        });
        click("cmdAbout");
        QVERIFY2(keptOnScreen(aboutFrame), qPrintable(described("the About box", aboutFrame)));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrake Hacker"));
    UseWindowsFonts();  // as the program does
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

void MainWindowTest::aFileOpenedAtStartOrDroppedLoadsAndNamesTheWindow() {
    QCOMPARE(window_->windowTitle(), QStringLiteral("Valdrake Hacker"));
    window_->OpenFile(state_);
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, 500, 2}));
    QVERIFY(editingEnabled());
    // The desktop's title names the file; the painted caption keeps the program's name
    // and gives the whole path as its tooltip.
    QCOMPARE(window_->windowTitle(), QStringLiteral("valdrake.zst \u2014 Valdrake Hacker"));
    auto* caption = window_->findChild<TRxGradientCaption*>(QStringLiteral("RxGradientCaption1"));
    QCOMPARE(caption->formCaption(), QStringLiteral("Valdrake Hacker"));
    QCOMPARE(caption->toolTip(), state_);

    // A state dropped on the window opens the same way.
    const QString other = QString::fromStdString(dir_->path("other.zs1"));
    Bytes otherBytes = original_;
    otherBytes[9907] = 0x42;
    valdrake::test::WriteFile(other.toStdString(), otherBytes);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    const QPoint at(200, 60);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &drop);
    QCOMPARE(fieldValues(), (QList<int>{1234, 42, 500, 2}));
    QCOMPARE(window_->currentFile(), other);
    QCOMPARE(window_->windowTitle(), QStringLiteral("other.zs1 \u2014 Valdrake Hacker"));
}

void MainWindowTest::theKeyboardReachesEveryCommand() {
    // Ctrl+S does nothing before a state is loaded.
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), original_);

    // Ctrl+O opens the Load dialog.
    QList<Shown> shown;
    {
        ModalWatch user([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<StateOpenDialog*>(modal)) {
                QTRY_VERIFY(dialog->isActiveWindow());
                TypeKeys(dialog->windowHandle(), state_);
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
            }
        });
        QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    }
    QCOMPARE(window_->currentFile(), state_);

    // Ctrl+S saves what is typed, brought into range as a click on Save would.
    typeInto("txtPlayer1Lives", QStringLiteral("150"));
    QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString())[9907], 0x99);
    QCOMPARE(field("txtPlayer1Lives")->value(), 99);

    // F1 shows the About box.
    bool aboutShown = false;
    {
        ModalWatch user([&](QWidget* modal) {
            aboutShown = modal == about_;
            modal->close();
        });
        QTest::keyClick(window_.get(), Qt::Key_F1);
    }
    QVERIFY(aboutShown);
}

void MainWindowTest::ctrlWithAltIsNoShortcut() {
    // AltGr arrives as Ctrl+Alt on some systems, and with S, O, Z or L types a letter on
    // some layouts (Polish s, o, z, l with an accent): typed into a field, none of them
    // may Save, Load, Undo Save or attach to RetroArch.
    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    QVERIFY(press("cmdSave").isEmpty());
    const Bytes saved = valdrake::test::ReadFile(state_.toStdString());
    typeInto("txtPlayer2Score", QStringLiteral("77"));
    const QString title = window_->windowTitle();
    QStringList opened;
    {
        ModalWatch user([&](QWidget* modal) {
            opened.append(modal->objectName() + " " + modal->windowTitle());
            modal->close();
        });
        // A shortcut runs its command, and any window it opens, within the key's click.
        for (const Qt::Key key : {Qt::Key_S, Qt::Key_O, Qt::Key_Z, Qt::Key_L}) {
            QTest::keyClick(field("txtPlayer2Score"), key, Qt::ControlModifier | Qt::AltModifier);
        }
    }
    QCOMPARE(opened, QStringList());
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), saved);
    QCOMPARE(fieldValues(), (QList<int>{4321, 3, 77, 2}));
    QCOMPARE(window_->windowTitle(), title);
    QCOMPARE(window_->currentFile(), state_);
}

void MainWindowTest::everyControlHasANameForScreenReaders() {
    load(state_);
    // What a screen reader reads of each field: its name, then its value.
    const struct {
        const char* label;
        const char* field;
        const char* name;
        const char* value;
        const char* description;
    } fields[] = {
        {"lblPlayer1Score", "txtPlayer1Score", "Player 1 Score", "1234",
         "Player 1's score, 0 to 9999"},
        {"lblPlayer1Lives", "txtPlayer1Lives", "Player 1 Lives", "3", "Player 1's lives, 0 to 99"},
        {"lblPlayer2Score", "txtPlayer2Score", "Player 2 Score", "500",
         "Player 2's score, 0 to 9999"},
        {"lblPlayer2Lives", "txtPlayer2Lives", "Player 2 Lives", "2", "Player 2's lives, 0 to 99"}};
    for (const auto& expected : fields) {
        QCOMPARE(control<QLabel>(expected.label)->buddy(),
                 static_cast<QWidget*>(field(expected.field)));
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(field(expected.field));
        QVERIFY2(reader != nullptr, expected.field);
        QCOMPARE(reader->text(QAccessible::Name), QString::fromLatin1(expected.name));
        QCOMPARE(reader->text(QAccessible::Value), QString::fromLatin1(expected.value));
        QCOMPARE(reader->text(QAccessible::Description), QString::fromLatin1(expected.description));
    }
    // A button is named by its text and says what it does.
    for (const char* button :
         {"cmdSave", "cmdLoad", "cmdClose", "cmdAbout", "cmdRestorePlayer1", "cmdRestorePlayer2"}) {
        QAccessibleInterface* reader =
            QAccessible::queryAccessibleInterface(control<TFlatButton>(button));
        QVERIFY2(reader != nullptr, button);
        QCOMPARE(reader->text(QAccessible::Name), control<TFlatButton>(button)->text());
        QVERIFY2(!reader->text(QAccessible::Description).isEmpty(), button);
    }
}

void MainWindowTest::changesOnDiskAreNoticedAndNeverOverwrittenUnasked_data() {
    QTest::addColumn<bool>("renamedOver");
    QTest::newRow("another program writes in place") << false;
    QTest::newRow("a new file is renamed over the state") << true;
}

void MainWindowTest::changesOnDiskAreNoticedAndNeverOverwrittenUnasked() {
    QFETCH(bool, renamedOver);
    load(state_);
    const std::string path = state_.toStdString();
    // The emulator saves over the state while the window is in the background: the
    // command-line tool writing into it, or a new file written beside it and renamed
    // over it, as emulators that save atomically do.
    const auto emulatorSaves = [&](int score) {
        if (renamedOver) {
            const std::string written = path + ".new";
            valdrake::test::WriteFile(written, valdrake::test::ReadFile(path));
            (void)valdrake::WritePlayerValues(written, {.player1Score = score});
            std::filesystem::rename(written, path);
            return;
        }
        QProcess cli;
        cli.start(
            QStringLiteral(VALDRAKE_CLI),
            {QStringLiteral("set"), state_, QStringLiteral("--p1-score"), QString::number(score)});
        QVERIFY(cli.waitForFinished());
        QCOMPARE(cli.exitCode(), 0);
    };
    const auto activate = [&] {
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(window_.get());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));
    };
    emulatorSaves(7777);
    activate();
    QCOMPARE(fieldValues(), (QList<int>{7777, 3, 500, 2}));

    // Edited values stay, and Save asks before writing over newer ones.
    typeInto("txtPlayer2Score", QStringLiteral("42"));
    emulatorSaves(8888);
    activate();
    QCOMPARE(fieldValues(), (QList<int>{7777, 3, 42, 2}));
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        QStringList questions;
        ModalWatch user([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            questions.append(box->text());
            QTest::mouseClick(box->button(answer), Qt::LeftButton);
        });
        click("cmdSave");
        QCOMPARE(questions, QStringList{QString::fromUtf8(valdrake::app::kChangedOnDiskQuestion)});
        // Yes writes the edited field; the score nobody edited keeps the emulator's 8888.
        const valdrake::PlayerValues now = valdrake::ReadPlayerValues(path);
        QCOMPARE(now.player1Score, 8888);
        QCOMPARE(now.player2Score, answer == QMessageBox::No ? 500 : 42);
    }
    QCOMPARE(fieldValues(), (QList<int>{8888, 3, 42, 2}));
}

void MainWindowTest::yesKeepsTheEmulatorsValuesInFieldsNobodyEdited() {
    QVERIFY(load(state_).isEmpty());
    const std::string path = state_.toStdString();
    typeInto("txtPlayer1Lives", QStringLiteral("9"));
    // Meanwhile the emulator saves: the command-line tool writes Player 2's score, and
    // Player 2's lives change where the game shows them from.
    QProcess cli;
    cli.start(QStringLiteral(VALDRAKE_CLI),
              {QStringLiteral("set"), state_, QStringLiteral("--p2-score"), QStringLiteral("777")});
    QVERIFY(cli.waitForFinished());
    QCOMPARE(cli.exitCode(), 0);
    Bytes saved = valdrake::test::ReadFile(path);
    saved[9971] = 0x05;
    valdrake::test::WriteFile(path, saved);

    // Ctrl+S asks; Yes.
    QStringList questions;
    {
        ModalWatch user([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            questions.append(box->text());
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::keyClick(window_.get(), Qt::Key_S, Qt::ControlModifier);
    }
    QCOMPARE(questions, QStringList{QString::fromUtf8(valdrake::app::kChangedOnDiskQuestion)});
    // The edited lives are the user's; Player 2's score is the emulator's 777, and
    // Player 2's lives, nobody's edit, are saved as the file shows them: 5.
    Bytes expected = saved;
    valdrake::test::Poke(expected, {{9907, 0x09}, {4105, 0x05}});
    QCOMPARE(valdrake::test::ReadFile(path), expected);
    QCOMPARE(fieldValues(), (QList<int>{1234, 9, 777, 5}));
}

void MainWindowTest::rechargeRefillsAnotherGamesState_data() {
    QTest::addColumn<bool>("edited");
    QTest::newRow("nothing edited") << false;
    QTest::newRow("a field edited") << true;
}

void MainWindowTest::rechargeRefillsAnotherGamesState() {
    QFETCH(bool, edited);
    QVERIFY(load(state_).isEmpty());
    if (edited) {
        typeInto("txtPlayer2Score", QStringLiteral("42"));
    }
    // The emulator saves another game's state into the slot: its bytes at Player 1's
    // lives are not packed decimal.
    const std::string path = state_.toStdString();
    Bytes saved = original_;
    saved[9907] = 0x1F;
    valdrake::test::WriteFile(path, saved);

    const QList<Shown> shown = press("cmdRestorePlayer1");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Player ones health has been restored."));
    QCOMPARE(shown[0].icon, QMessageBox::NoIcon);
    saved[4189] = 0xFF;
    QCOMPARE(valdrake::test::ReadFile(path), saved);
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, edited ? 42 : 500, 2}));
}

void MainWindowTest::theRunningGameIsAttachedFromTheContextMenu() {
    auto* attach = window_->findChild<QAction*>(QStringLiteral("attachAction"));
    QVERIFY(attach != nullptr);
    QCOMPARE(attach->text(), QStringLiteral("Attach to running RetroArch"));
    QCOMPARE(attach->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    // Nothing answers here: the reason is shown, and the window stays as it was.
    QList<Shown> shown;
    {
        ModalWatch user([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown.append({box->windowTitle(), box->text(), box->icon()});
                box->accept();
            }
        });
        QTest::keyClick(window_.get(), Qt::Key_L, Qt::ControlModifier);
    }
    QCOMPARE(shown.size(), 1);
    QVERIFY2(
        shown[0].text.startsWith(QStringLiteral("RetroArch does not answer on 127.0.0.1:55355")),
        qPrintable(shown[0].text));
    QVERIFY(!window_->live());
    QVERIFY(!editingEnabled());
}

void MainWindowTest::undoAndRestoreAreOfferedOnlyForAStateThatWasLoaded() {
    const QString undo = QString::fromUtf8(valdrake::app::kUndoSaveCaption);
    const QString restore = QString::fromUtf8(valdrake::app::kRestoreVersionCaption);
    const auto entries = [&](bool undoEnabled, bool restoreEnabled) {
        return QList<MenuEntry>{
            {undo, QStringLiteral("Ctrl+Z"), undoEnabled},
            {restore, QString(), restoreEnabled},
            {QStringLiteral("Attach to running RetroArch"), QStringLiteral("Ctrl+L"), true}};
    };
    // Before a Load both are greyed: clicking them, or Ctrl+Z, does nothing.
    QCOMPARE(useContextMenu(undo), entries(false, false));
    QCOMPARE(useContextMenu(restore), entries(false, false));
    QStringList opened;
    {
        ModalWatch user([&](QWidget* modal) {
            opened.append(modal->objectName());
            modal->close();
        });
        pressCtrlZ();
    }
    QCOMPARE(opened, QStringList());
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), original_);
    QVERIFY(window_->currentFile().isEmpty());
    QVERIFY(!editingEnabled());

    // Loaded: there are versions to look for, but nothing of this window's to undo.
    QVERIFY(load(state_).isEmpty());
    QCOMPARE(useContextMenu(undo), entries(false, true));
    QStringList messages;
    QCOMPARE(useContextMenu(restore,
                            [&](QWidget* modal) {
                                auto* box = qobject_cast<QMessageBox*>(modal);
                                QVERIFY(box != nullptr);
                                messages.append(box->text());
                                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                            }),
             entries(false, true));
    QCOMPARE(messages, QStringList{QStringLiteral("No earlier version of valdrake.zst is kept.")});
    pressCtrlZ();
    QCOMPARE(valdrake::test::ReadFile(state_.toStdString()), original_);

    // Saved: both are offered.
    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    QVERIFY(press("cmdSave").isEmpty());
    QCOMPARE(useContextMenu(QString()), entries(true, true));
}

void MainWindowTest::undoPutsBackWhatTheLastWriteReplaced_data() {
    QTest::addColumn<bool>("rzip");         // a RetroArch RZIP state, rewritten whole
    QTest::addColumn<bool>("recharge");     // Recharge Player 1 Health instead of Save
    QTest::addColumn<bool>("fromTheMenu");  // the context menu instead of Ctrl+Z
    QTest::newRow("ZSNES, Save, Ctrl+Z") << false << false << false;
    QTest::newRow("ZSNES, Recharge, the context menu") << false << true << true;
    QTest::newRow("RZIP, Save, the context menu") << true << false << true;
    QTest::newRow("RZIP, Recharge, Ctrl+Z") << true << true << false;
}

void MainWindowTest::undoPutsBackWhatTheLastWriteReplaced() {
    QFETCH(bool, rzip);
    QFETCH(bool, recharge);
    QFETCH(bool, fromTheMenu);
    QString path = state_;
    if (rzip) {
        path = QString::fromStdString(dir_->path("valdrake.state"));
        valdrake::test::WriteFile(
            path.toStdString(),
            valdrake::test::Rzip(valdrake::test::MakeRetroArchContainer(
                                     valdrake::test::MakeSnes9xStream(valdrake::test::MakeWram())),
                                 2, 131072));
    }
    const Bytes before = valdrake::test::ReadFile(path.toStdString());
    QVERIFY(load(path).isEmpty());
    const QList<int> loaded{1234, 3, 500, 2};
    QCOMPARE(fieldValues(), loaded);

    QList<int> written = loaded;
    if (recharge) {
        const QList<Shown> shown = press("cmdRestorePlayer1");
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("Player ones health has been restored."));
    } else {
        typeInto("txtPlayer1Score", QStringLiteral("4321"));
        QVERIFY(press("cmdSave").isEmpty());
        written[0] = 4321;
    }
    const Bytes after = valdrake::test::ReadFile(path.toStdString());
    QVERIFY(after != before);
    QCOMPARE(fieldValues(), written);

    const auto undo = [&] {
        if (fromTheMenu) {
            useContextMenu(QString::fromUtf8(valdrake::app::kUndoSaveCaption));
        } else {
            pressCtrlZ();
        }
    };
    // The state's bytes as they were before the write, and the fields show its values.
    undo();
    QCOMPARE(valdrake::test::ReadFile(path.toStdString()), before);
    QCOMPARE(fieldValues(), loaded);
    // The undo was a write too: undone in turn, the write is back.
    undo();
    QCOMPARE(valdrake::test::ReadFile(path.toStdString()), after);
    QCOMPARE(fieldValues(), written);
}

void MainWindowTest::anEarlierVersionIsRestoredByteForByte_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Down and Return") << "keys";
    QTest::newRow("a double click on the line") << "double click";
    QTest::newRow("a click on the line and Restore") << "Restore";
}

void MainWindowTest::anEarlierVersionIsRestoredByteForByte() {
    QFETCH(QString, how);
    const std::string path = state_.toStdString();
    QVERIFY(load(state_).isEmpty());
    // Three saves: the state held Player 1 scores of 1234, 1111, 2222 and now 3333.
    QList<Bytes> held{valdrake::test::ReadFile(path)};
    for (const char* score : {"1111", "2222", "3333"}) {
        typeInto("txtPlayer1Score", QString::fromLatin1(score));
        QVERIFY(press("cmdSave").isEmpty());
        held.append(valdrake::test::ReadFile(path));
    }
    const auto valuesLine = [](int score) {
        return QStringLiteral("Player 1: score %1, lives 3   Player 2: score 500, lives 2")
            .arg(score);
    };
    // Opens the dialog from the context menu; `choose` is handed it, with the keyboard.
    struct Seen {
        QString title, caption;
        QStringList lines;
        int selected = -1;
        bool overTheWindow = false;
    };
    const auto restoreFromTheMenu = [&](const std::function<void(TfrmRestoreVersion*)>& choose) {
        Seen seen;
        useContextMenu(
            QString::fromUtf8(valdrake::app::kRestoreVersionCaption), [&](QWidget* modal) {
                auto* dialog = qobject_cast<TfrmRestoreVersion*>(modal);
                QVERIFY2(dialog != nullptr, qPrintable(modal->objectName()));
                const auto closeAnyway = qScopeGuard([dialog] { dialog->close(); });
                QTRY_VERIFY(dialog->isActiveWindow());
                seen.title = dialog->windowTitle();
                seen.caption = dialog->findChild<TRxGradientCaption*>()->formCaption();
                auto* list = dialog->findChild<QListWidget*>();
                for (int row = 0; row < list->count(); ++row) {
                    seen.lines.append(list->item(row)->text());
                }
                // Shown selected, and where the arrow keys start.
                const QList<QListWidgetItem*> selected = list->selectedItems();
                if (selected.size() == 1 && list->row(selected[0]) == list->currentRow()) {
                    seen.selected = list->currentRow();
                }
                seen.overTheWindow = dialog->parentWidget() == window_.get() && dialog->isModal();
                choose(dialog);
            });
        return seen;
    };

    const Seen first = restoreFromTheMenu([&](TfrmRestoreVersion* dialog) {
        auto* list = dialog->findChild<QListWidget*>();
        QWindow* keyboard = dialog->windowHandle();
        const QPoint second = list->visualItemRect(list->item(1)).center();
        if (how == u"keys") {
            QTest::keyClick(keyboard, Qt::Key_Down);
            QTest::keyClick(keyboard, Qt::Key_Return);
        } else if (how == u"double click") {
            // A double click arrives as a click and then a second press.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("cmdRestore")),
                              Qt::LeftButton);
        }
    });
    QCOMPARE(first.title, QStringLiteral("Restore an earlier version"));
    QCOMPARE(first.caption, QStringLiteral("Restore an earlier version"));
    QVERIFY(first.overTheWindow);
    // Newest first, each with when it was kept and its values; the newest selected.
    QCOMPARE(first.lines.size(), 3);
    const QRegularExpression keptAt(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d   "));
    for (qsizetype i = 0; i < first.lines.size(); ++i) {
        QVERIFY2(keptAt.match(first.lines[i]).hasMatch(), qPrintable(first.lines[i]));
        QVERIFY2(first.lines[i].endsWith(valuesLine(QList<int>{2222, 1111, 1234}[i])),
                 qPrintable(first.lines[i]));
    }
    QCOMPARE(first.selected, 0);
    // The second line chosen: the state holds the bytes it held then, and shows them.
    QCOMPARE(valdrake::test::ReadFile(path), held[1]);
    QCOMPARE(fieldValues(), (QList<int>{1111, 3, 500, 2}));

    // What the restore replaced was kept as the newest version; Escape restores nothing.
    const Seen again = restoreFromTheMenu([](TfrmRestoreVersion* dialog) {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });
    QCOMPARE(again.lines.size(), 4);
    QVERIFY2(again.lines[0].endsWith(valuesLine(3333)), qPrintable(again.lines[0]));
    QCOMPARE(valdrake::test::ReadFile(path), held[1]);
    QCOMPARE(fieldValues(), (QList<int>{1111, 3, 500, 2}));
    // And Ctrl+Z undoes the restore.
    pressCtrlZ();
    QCOMPARE(valdrake::test::ReadFile(path), held[3]);
    QCOMPARE(fieldValues(), (QList<int>{3333, 3, 500, 2}));
}

void MainWindowTest::aWriteThatCannotKeepACopyAsksFirstAndNoIsTheDefault() {
    // The versions' folder cannot be made: where it should be is under a regular file.
    const std::string blocker = dir_->path("not-a-folder");
    valdrake::test::WriteFile(blocker, {'x'});
    const QByteArray versionsHome = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(blocker + "/state"));
    const auto restoreHome = qScopeGuard([&] { qputenv("XDG_STATE_HOME", versionsHome); });
    const std::string path = state_.toStdString();

    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    // Return takes the default answer; Yes writes without a copy.
    struct Asked {
        QString text;
        bool noIsDefault = false;
    };
    const auto answering = [](QList<Asked>& asked, QMessageBox::StandardButton answer) {
        return [&asked, answer](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY2(box != nullptr, qPrintable(modal->objectName()));
            QTRY_VERIFY(box->isActiveWindow());
            asked.append({box->text(), box->defaultButton() == box->button(QMessageBox::No)});
            if (box->icon() != QMessageBox::Question || answer == QMessageBox::Ok) {
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            } else if (answer == QMessageBox::NoButton) {
                QTest::keyClick(box->windowHandle(), Qt::Key_Return);
            } else {
                QTest::mouseClick(box->button(answer), Qt::LeftButton);
            }
        };
    };
    const QRegularExpression question(
        QStringLiteral("^No copy of valdrake\\.zst could be kept \\((.+)\\)\\. Save anyway\\?$"));
    for (const char* button : {"cmdSave", "cmdRestorePlayer1"}) {
        QList<Asked> asked;
        {
            ModalWatch user(answering(asked, QMessageBox::NoButton));
            click(button);
        }
        QCOMPARE(asked.size(), 1);  // and no word of a refill
        QVERIFY2(question.match(asked[0].text).hasMatch(), qPrintable(asked[0].text));
        QVERIFY(asked[0].noIsDefault);
        QCOMPARE(valdrake::test::ReadFile(path), original_);
    }
    QCOMPARE(fieldValues(), (QList<int>{4321, 3, 500, 2}));  // the edit is still there

    QList<Asked> asked;
    {
        ModalWatch user(answering(asked, QMessageBox::Yes));
        click("cmdSave");
    }
    QCOMPARE(asked.size(), 1);
    QVERIFY2(question.match(asked[0].text).hasMatch(), qPrintable(asked[0].text));
    Bytes expected = original_;
    valdrake::test::Poke(expected, {{9903, 0x21}, {9904, 0x43}, {4105, 0x02}});
    QCOMPARE(valdrake::test::ReadFile(path), expected);
    // Nothing was kept, so there is nothing to undo.
    const QList<MenuEntry> entries =
        useContextMenu(QString::fromUtf8(valdrake::app::kUndoSaveCaption));
    QVERIFY(!entries.isEmpty());
    QVERIFY(!entries[0].enabled);
    pressCtrlZ();
    QCOMPARE(valdrake::test::ReadFile(path), expected);
}

void MainWindowTest::ctrlZInAFieldTakesBackItsTypingFirstThenTheSave() {
    const std::string path = state_.toStdString();
    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    QVERIFY(press("cmdSave").isEmpty());
    QVERIFY(valdrake::test::ReadFile(path) != original_);
    // Something typed in a field is what Ctrl+Z there takes back; the state stays saved.
    typeInto("txtPlayer2Lives", QStringLiteral("7"));
    pressCtrlZ();
    QVERIFY(field("txtPlayer2Lives")->hasFocus());
    QVERIFY(field("txtPlayer2Lives")->value() != 7);
    QVERIFY(valdrake::test::ReadFile(path) != original_);
    // With nothing typed in it (a click into Player 2's score), Ctrl+Z is Undo Save.
    TFlatSpinEditInteger* score = field("txtPlayer2Score");
    QTest::mouseClick(score, Qt::LeftButton, {}, QPoint(10, score->height() / 2));
    QVERIFY(score->hasFocus());
    pressCtrlZ();
    QCOMPARE(valdrake::test::ReadFile(path), original_);
    QCOMPARE(field("txtPlayer1Score")->value(), 1234);
}

void MainWindowTest::aStateThatCannotBeReadIsRestoredFromTheWindow_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("header");  // a header no emulator writes, else another game's lives
    QTest::newRow("Ctrl+Z, another game's lives") << "Ctrl+Z" << false;
    QTest::newRow("the menu's Restore, a broken header") << "Restore" << true;
    QTest::newRow("a Load, another game's lives") << "Load" << false;
    QTest::newRow("a Load, a broken header") << "Load" << true;
}

void MainWindowTest::aStateThatCannotBeReadIsRestoredFromTheWindow() {
    QFETCH(QString, how);
    QFETCH(bool, header);
    const std::string path = state_.toStdString();
    QVERIFY(load(state_).isEmpty());
    typeInto("txtPlayer1Score", QStringLiteral("4321"));
    QVERIFY(press("cmdSave").isEmpty());
    // The emulator writes another game's bytes into the slot.
    Bytes damaged = valdrake::test::ReadFile(path);
    if (header) {
        valdrake::test::Poke(damaged, {{0, 'X'}, {1, 'X'}, {2, 'X'}, {3, 'X'}});
    } else {
        valdrake::test::Poke(damaged, {{9907, 0x1F}});
    }
    valdrake::test::WriteFile(path, damaged);
    const QString why = header ? QStringLiteral(
                                     "The file %1 is not a ZSNES, Snes9x, RetroArch, "
                                     "Mednafen or Mesen save state.")
                                     .arg(state_)
                               : QStringLiteral(
                                     "'1F' is not a valid integer value.\nPlayer 1 "
                                     "lives of %1.")
                                     .arg(state_);

    // Every box is answered Yes (and one with OK only is a failure nobody expected); the
    // list of versions is answered with Return, which restores the newest, selected.
    QList<Shown> asked;
    bool noIsDefault = true;
    int chooserShown = 0;
    const auto answer = [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<StateOpenDialog*>(modal)) {
            QTRY_VERIFY(dialog->isActiveWindow());
            TypeKeys(dialog->windowHandle(), state_);
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            QTRY_VERIFY(box->isActiveWindow());
            asked.append({box->windowTitle(), box->text(), box->icon()});
            QVERIFY2(box->button(QMessageBox::Yes) != nullptr, qPrintable(box->text()));
            noIsDefault = noIsDefault && box->defaultButton() == box->button(QMessageBox::No);
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        } else if (auto* chooser = qobject_cast<TfrmRestoreVersion*>(modal)) {
            ++chooserShown;
            QTRY_VERIFY(chooser->isActiveWindow());
            QTest::keyClick(chooser->windowHandle(), Qt::Key_Return);
        } else {
            modal->close();
            QFAIL(qPrintable(QStringLiteral("unexpected window %1").arg(modal->objectName())));
        }
    };
    if (how == u"Ctrl+Z") {
        ModalWatch user(answer);
        pressCtrlZ();
    } else if (how == u"Restore") {
        useContextMenu(QString::fromUtf8(valdrake::app::kRestoreVersionCaption), answer);
    } else {
        ModalWatch user(answer);
        click("cmdLoad");
    }
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].title, QStringLiteral("Valdrake Hacker"));
    if (how == u"Load") {
        // The failure, and the question whether to choose a version.
        QCOMPARE(asked[0].icon, QMessageBox::Critical);
        QCOMPARE(
            asked[0].text,
            why + "\n\n" + QString::fromUtf8(valdrake::app::kChooseVersionAfterFailureQuestion));
    } else {
        QCOMPARE(asked[0].icon, QMessageBox::Question);
        QCOMPARE(asked[0].text,
                 "valdrake.zst cannot be read as it is now: " + why + "\n\n" +
                     QString::fromUtf8(valdrake::app::kRestoreOverUnreadableQuestion));
    }
    QVERIFY(noIsDefault);
    QCOMPARE(chooserShown, how == u"Ctrl+Z" ? 0 : 1);
    // The state holds what it held before the Save, and the fields show it.
    QCOMPARE(valdrake::test::ReadFile(path), original_);
    QCOMPARE(fieldValues(), (QList<int>{1234, 3, 500, 2}));
    QVERIFY(editingEnabled());
}

#include "MainWindowTest.moc"
