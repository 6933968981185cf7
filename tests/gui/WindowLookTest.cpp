// What the real windows look like and offer beyond their commands: the title bar's system
// menu and its inactive look, the colours of the fields and flat buttons under a palette
// of any desktop, and the Load dialog's list of file types.

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

#include "About.h"
#include "FileFilters.h"
#include "ModalDriver.h"
#include "ShownMainWindow.h"
#include "StateOpenDialog.h"
#include "TestFiles.h"
#include "Valdrake.h"
#include "widgets/TFlatButton.h"
#include "widgets/TFlatSpinEditInteger.h"
#include "widgets/TRxGradientCaption.h"

using namespace valdrake::gui;

namespace {

// The names a file dialog's list shows in the folder it is in.
QStringList ListedNames(QFileDialog* dialog) {
    auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    QStringList names;
    if (list == nullptr || list->model() == nullptr) {
        return names;
    }
    const QModelIndex folder = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(folder); ++row) {
        names << list->model()->index(row, 0, folder).data().toString();
    }
    names.sort();
    return names;
}

// What `widget` shows on the screen now: its window's pixels as last painted, not a
// fresh rendering of it.
QImage OnScreen(QWidget* widget) {
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// A menu entry's text as shown: without its mnemonic's ampersand, and its shortcut apart.
struct Entry {
    QString text;
    QString shortcut;
    bool enabled;
    bool operator==(const Entry&) const = default;
};

QList<Entry> EntriesOf(const QMenu* menu) {
    QList<Entry> entries;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const QStringList parts = action->text().split(u'\t');
        entries.append({QString(parts.value(0)).remove(u'&'), parts.value(1), action->isEnabled()});
    }
    return entries;
}

QAction* EntryNamed(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text().split(u'\t').value(0).remove(u'&') == text) {
            return action;
        }
    }
    qFatal("no menu entry %s", qPrintable(text));
}

}  // namespace

namespace QTest {
template <>
char* toString(const Entry& entry) {
    return qstrdup(
        qPrintable(QStringLiteral("%1 [%2] %3")
                       .arg(entry.text, entry.shortcut,
                            entry.enabled ? QStringLiteral("enabled") : QStringLiteral("greyed"))));
}
}  // namespace QTest

class WindowLookTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void theLoadDialogListsEachFileTypeByItsDescription();
    void theSystemMenuOffersMoveAndCloseBelowTheIcon_data();
    void theSystemMenuOffersMoveAndCloseBelowTheIcon();
    void theSystemMenuOpensFromTheIconAndMovesTheWindow();
    void theCaptionLooksInactiveWhileAnotherWindowIsActive();
    void fieldsAndFlatButtonsTakeTheWindowColour_data();
    void fieldsAndFlatButtonsTakeTheWindowColour();

  private:
    // Presses `button` as a user would; `answer` is handed each modal window it opens and
    // must close it.
    void press(const char* button, const std::function<void(QWidget*)>& answer);
    // Loads `path` by typing it into the Load dialog.
    void load(const QString& path);
    TRxGradientCaption* captionOf(QWidget* window) const {
        return window->findChild<TRxGradientCaption*>(QStringLiteral("RxGradientCaption1"));
    }

    std::unique_ptr<valdrake::test::TempDir> dir_;
    std::unique_ptr<TfrmVDRK4> window_;
    TfrmAbout* about_ = nullptr;
    QString state_;
    QPalette applicationPalette_;
};

void WindowLookTest::init() {
    applicationPalette_ = QApplication::palette();
    dir_ = std::make_unique<valdrake::test::TempDir>();
    state_ = QString::fromStdString(dir_->path("valdrake.zst"));
    valdrake::test::WriteFile(state_.toStdString(), valdrake::test::MakeExampleState());

    QVERIFY(ShowMainWindow(window_, about_));
}

void WindowLookTest::cleanup() {
    window_.reset();
    dir_.reset();
    QApplication::setPalette(applicationPalette_);
}

void WindowLookTest::press(const char* button, const std::function<void(QWidget*)>& answer) {
    ModalWatch user(answer);
    QTest::mouseClick(window_->findChild<TFlatButton*>(QString::fromLatin1(button)),
                      Qt::LeftButton);
}

void WindowLookTest::load(const QString& path) {
    press("cmdLoad", [&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); });
        auto* dialog = qobject_cast<StateOpenDialog*>(modal);
        if (dialog == nullptr) {
            return;
        }
        QTRY_VERIFY(dialog->isActiveWindow());
        for (const QChar c : path) {
            QTest::keyClick(dialog->windowHandle(), c.toLatin1());
        }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    });
    QCOMPARE(window_->currentFile(), path);
}

void WindowLookTest::theLoadDialogListsEachFileTypeByItsDescription() {
    for (const char* name : {"b.000", "c.mss", "notes.txt"}) {
        valdrake::test::WriteFile(dir_->path(name), {1, 2, 3});
    }
    load(state_);  // the dialog then opens in the states' folder

    QStringList shown, listedFirst, listedSecond;
    press("cmdLoad", [&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); });
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog != nullptr);
        QTRY_VERIFY(dialog->isActiveWindow());
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        for (int i = 0; i < types->count(); ++i) {
            shown << types->itemText(i);
        }
        // The list still shows only what the chosen entry's patterns match.
        QTRY_VERIFY(ListedNames(dialog).contains(QStringLiteral("valdrake.zst")));
        listedFirst = ListedNames(dialog);
        QTest::keyClick(types, Qt::Key_Down);  // the next entry, Snes9x
        QTRY_VERIFY(ListedNames(dialog).contains(QStringLiteral("b.000")));
        listedSecond = ListedNames(dialog);
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
    });

    QStringList descriptions;
    for (const valdrake::app::FileFilter& filter : valdrake::app::LoadDialogFilters()) {
        descriptions << QString::fromStdString(filter.description);
    }
    QCOMPARE(shown.value(0), QStringLiteral("ZSNES Save States (*zs*)"));
    QCOMPARE(shown, descriptions);
    QCOMPARE(shown.constLast(), QStringLiteral("All Files"));
    QCOMPARE(listedFirst, QStringList{QStringLiteral("valdrake.zst")});
    QCOMPARE(listedSecond, QStringList{QStringLiteral("b.000")});
}

void WindowLookTest::theSystemMenuOffersMoveAndCloseBelowTheIcon_data() {
    QTest::addColumn<bool>("aboutBox");
    QTest::newRow("main window") << false;
    QTest::newRow("About box") << true;
}

void WindowLookTest::theSystemMenuOffersMoveAndCloseBelowTheIcon() {
    QFETCH(bool, aboutBox);
    QList<Entry> entries;
    QPoint menuAt, expectedAt;
    int iconLeft = -1;
    bool stillShownAfterMenu = false;
    bool closed = false;
    // Alt+Space on the window with the keyboard, then Close from the menu with the mouse.
    const auto useTheMenu = [&](QWidget* window) {
        // A failed check must not leave a modal window open for good.
        const auto closeAnyway = qScopeGuard([window] { window->close(); });
        QTRY_VERIFY(window->isActiveWindow());
        TRxGradientCaption* caption = captionOf(window);
        QTest::keyClick(window->windowHandle(), Qt::Key_Space, Qt::AltModifier);
        QMenu* menu = caption->systemMenu();
        QTRY_VERIFY(menu->isVisible());
        entries = EntriesOf(menu);
        menuAt = menu->geometry().topLeft();
        // Right below the caption, from its left edge: under the icon.
        expectedAt = caption->mapToGlobal(QPoint(0, caption->height()));
        iconLeft = caption->mapToGlobal(caption->iconRect().topLeft()).x();
        stillShownAfterMenu = window->isVisible();
        QAction* close = EntryNamed(menu, QStringLiteral("Close"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(close).center());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(!menu->isVisible());
        closed = true;
    };
    if (aboutBox) {
        press("cmdAbout", useTheMenu);
        QVERIFY(!about_->isVisible());
        QCOMPARE(about_->result(), int(QDialog::Rejected));
        QVERIFY(window_->isVisible());
    } else {
        useTheMenu(window_.get());
    }
    QVERIFY(closed);
    QVERIFY(stillShownAfterMenu);
    QCOMPARE(menuAt, expectedAt);
    QVERIFY(iconLeft >= menuAt.x() && iconLeft < menuAt.x() + 8);
    const QList<Entry> expected{
        {"Restore", "", false},  {"Move", "", true},      {"Size", "", false},
        {"Minimize", "", false}, {"Maximize", "", false}, {"Close", "Alt+F4", true},
    };
    QCOMPARE(entries, expected);
}

void WindowLookTest::theSystemMenuOpensFromTheIconAndMovesTheWindow() {
    TRxGradientCaption* caption = captionOf(window_.get());
    QMenu* menu = caption->systemMenu();
    QVERIFY(!caption->iconRect().isEmpty());
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->iconRect().center());
    QTRY_VERIFY(menu->isVisible());
    // Escape closes the menu and nothing else.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QVERIFY(window_->isVisible());

    // Move: the arrows move the window, Return leaves it there, Escape puts it back.
    // (Off screen there is no window system to move it; the caption does.)
    const QPoint start = window_->pos();
    // Should a key reach a button instead and open a dialog, the test goes on.
    ModalWatch closeWhatOpens([](QWidget* modal) { modal->close(); });
    // Returns false when the first key moved nothing: the rest, Return, would press a
    // button of the window instead.
    const auto move = [&](QList<Qt::Key> keys) {
        QTest::mouseClick(caption, Qt::LeftButton, {}, caption->iconRect().center());
        if (!QTest::qWaitFor([&] { return menu->isVisible(); })) {
            return false;
        }
        QAction* entry = EntryNamed(menu, QStringLiteral("Move"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        const QPoint before = window_->pos();
        for (qsizetype i = 0; i < keys.size(); ++i) {
            QTest::keyClick(window_->windowHandle(), keys.at(i));
            if (i == 0 && window_->pos() == before) {
                return false;
            }
        }
        return true;
    };
    QVERIFY2(move({Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}),
             "Move did not take the arrow keys");
    QVERIFY(!menu->isVisible());
    const QPoint moved = window_->pos();
    QVERIFY(moved.x() > start.x());
    QVERIFY(moved.y() > start.y());
    QCOMPARE(moved.x() - start.x(), 2 * (moved.y() - start.y()));
    // Once the move has ended, the arrows are the window's again.
    QTest::keyClick(window_->windowHandle(), Qt::Key_Right);
    QCOMPARE(window_->pos(), moved);
    // Escape puts the window back where the Move began.
    QVERIFY(move({Qt::Key_Left, Qt::Key_Up, Qt::Key_Escape}));
    QCOMPARE(window_->pos(), moved);
}

void WindowLookTest::theCaptionLooksInactiveWhileAnotherWindowIsActive() {
    TRxGradientCaption* caption = captionOf(window_.get());
    const QPalette colours = caption->palette();
    const QRgb activeEnd = colours.color(QPalette::Active, QPalette::Highlight).rgb();
    const QRgb inactiveEnd = colours.color(QPalette::Inactive, QPalette::Dark).rgb();
    // The gradient's end colour: the last column, below the close box.
    const auto endShown = [](QWidget* bar) {
        const QImage shown = OnScreen(bar);
        return shown.isNull() ? QRgb(0) : shown.pixel(shown.width() - 1, shown.height() - 1);
    };
    QVERIFY(window_->isActiveWindow());
    QTRY_COMPARE(endShown(caption), activeEnd);
    const QImage active = OnScreen(caption);

    QImage whileAbout;
    QRgb aboutEnd = 0;
    press("cmdAbout", [&](QWidget* modal) {
        const auto closeAnyway = qScopeGuard([modal] { modal->close(); });
        QTRY_VERIFY(modal->isActiveWindow());
        QTRY_COMPARE(endShown(caption), inactiveEnd);
        whileAbout = OnScreen(caption);
        QTRY_COMPARE(endShown(captionOf(modal)), activeEnd);
        aboutEnd = endShown(captionOf(modal));
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("Button1")),
                          Qt::LeftButton);
    });
    QVERIFY2(!whileAbout.isNull() && whileAbout != active,
             "the caption looks the same while the About box is active");
    // The About box, the active window, had the active look.
    QCOMPARE(aboutEnd, activeEnd);

    // The window system gives the keyboard back to the main window; off screen there is
    // none to do so. The caption looks active again.
    window_->activateWindow();
    QTRY_VERIFY(window_->isActiveWindow());
    QTRY_COMPARE(endShown(caption), activeEnd);
    QCOMPARE(OnScreen(caption), active);
}

void WindowLookTest::fieldsAndFlatButtonsTakeTheWindowColour_data() {
    QTest::addColumn<bool>("beforeTheWindow");
    QTest::newRow("palette of the desktop at start") << true;
    QTest::newRow("palette changed while running") << false;
}

void WindowLookTest::fieldsAndFlatButtonsTakeTheWindowColour() {
    QFETCH(bool, beforeTheWindow);
    // A palette whose buttons differ from its windows, as some desktops' styles have.
    QPalette twoTone = QApplication::palette();
    const QColor windowColour(236, 226, 198);
    twoTone.setColor(QPalette::Window, windowColour);
    twoTone.setColor(QPalette::Button, QColor(70, 90, 160));
    if (beforeTheWindow) {
        window_.reset();
        QApplication::setPalette(twoTone);
        window_ = std::make_unique<TfrmVDRK4>();
        window_->show();
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    } else {
        QApplication::setPalette(twoTone);
    }
    load(state_);  // fields and buttons enabled
    QApplication::setActiveWindow(window_.get());
    QTRY_VERIFY(window_->isActiveWindow());

    const QImage image = window_->grab().toImage();
    const auto pixelOf = [&](QWidget* control, QPoint at) {
        return image.pixelColor(control->mapTo(window_.get(), at)).rgb();
    };
    QCOMPARE(pixelOf(window_.get(), QPoint(250, 60)), windowColour.rgb());  // the form
    for (const char* name : {"cmdClose", "cmdAbout", "cmdRestorePlayer2"}) {
        auto* button = window_->findChild<TFlatButton*>(QString::fromLatin1(name));
        QVERIFY(!button->hasFocus());
        QVERIFY2(pixelOf(button, QPoint(3, 3)) == windowColour.rgb(), name);
    }
    for (const char* name : {"txtPlayer1Lives", "txtPlayer2Score"}) {
        auto* field = window_->findChild<TFlatSpinEditInteger*>(QString::fromLatin1(name));
        QVERIFY(field->isEnabled());
        // Right of the digits, left of the arrows.
        QVERIFY2(
            pixelOf(field, QPoint(field->width() / 2, field->height() / 2)) == windowColour.rgb(),
            name);
    }
}

QTEST_MAIN(WindowLookTest)

#include "WindowLookTest.moc"
