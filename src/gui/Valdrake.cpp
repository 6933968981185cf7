/*
 * Connects the Qt widgets to the window behaviour in commands_. Clicks, shortcuts, menu actions,
 * drops and activation are passed to it, and it works back through the view methods overridden
 * here, which ask for a file, fill or read the fields and show messages. Handlers other than Close
 * and About then call UpdateVersionActions, because a command may change what can be undone or
 * restored. Methods that run a dialog and then restore the focus note the focused widget first and
 * hand it to TakeBackKeyboard once the dialog has closed.
 */
#include "Valdrake.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QWindow>

#include "About.h"
#include "AccessibleText.h"
#include "FailureReporter.h"
#include "FileFilters.h"
#include "FocusChain.h"
#include "Fonts.h"
#include "Pictures.h"
#include "Placement.h"
#include "PlayerValues.h"
#include "RestoreVersion.h"
#include "SaveStateFormat.h"
#include "StateOpenDialog.h"
#include "WindowForms.h"
#include "ui_Valdrake.h"
#include "widgets/TFlatSpinEditInteger.h"

namespace valdrake::gui {

// The order matters: setupUi creates the widgets that the lookups and connections below need, and
// the actions must exist before the shortcut loop gives them their keys.
TfrmVDRK4::TfrmVDRK4(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmVDRK4>()) {
    InitFormResources();
    ui->setupUi(this);
    UseFormTabOrder(this, valdrake::app::MainWindowForm());
    setWindowIcon(QIcon(WindowIconPicture()));
    // What a screen reader says of each control (the labels' buddies are set in the form).
    for (const valdrake::app::AccessibleText& text : valdrake::app::MainWindowAccessibleTexts()) {
        // Controls are looked up by object name, so renaming one in the form silently drops its
        // text: an entry without a matching widget is skipped.
        auto* control = findChild<QWidget*>(QString::fromUtf8(text.control));
        if (control == nullptr) {
            continue;
        }
        // An empty name is not set, which leaves the reader to the label whose buddy the control
        // is. The description is set in either case.
        if (!text.name.empty()) {
            control->setAccessibleName(QString::fromUtf8(text.name));
        }
        control->setAccessibleDescription(QString::fromUtf8(text.description));
    }
    // Changing the flags hides a window that is already shown, so this belongs in the constructor,
    // before the first show.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    connect(ui->cmdLoad, &QPushButton::clicked, this, &TfrmVDRK4::cmdLoadClick);
    connect(ui->cmdSave, &QPushButton::clicked, this, &TfrmVDRK4::cmdSaveClick);
    connect(ui->cmdRestorePlayer1, &QPushButton::clicked, this, &TfrmVDRK4::cmdRestorePlayer1Click);
    connect(ui->cmdRestorePlayer2, &QPushButton::clicked, this, &TfrmVDRK4::cmdRestorePlayer2Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &TfrmVDRK4::cmdCloseClick);
    connect(ui->cmdAbout, &QPushButton::clicked, this, &TfrmVDRK4::cmdAboutClick);

    // The context menu's commands.
    attachAction_ = new QAction(QString::fromUtf8(valdrake::app::kAttachLiveCaption), this);
    attachAction_->setObjectName(QStringLiteral("attachAction"));
    attachAction_->setShortcutContext(Qt::WindowShortcut);
    attachAction_->setShortcutVisibleInContextMenu(true);
    // contextMenuEvent builds its menu anew each time, so the window itself has to hold the
    // action; otherwise its key would not work while no menu is open.
    addAction(attachAction_);
    connect(attachAction_, &QAction::triggered, this, &TfrmVDRK4::AttachToRetroArch);
    undoSaveAction_ = new QAction(QString::fromUtf8(valdrake::app::kUndoSaveCaption), this);
    undoSaveAction_->setObjectName(QStringLiteral("undoSaveAction"));
    undoSaveAction_->setShortcutContext(Qt::WindowShortcut);
    undoSaveAction_->setShortcutVisibleInContextMenu(true);
    addAction(undoSaveAction_);
    connect(undoSaveAction_, &QAction::triggered, this, &TfrmVDRK4::UndoSave);
    // The keyboard's way to the commands, beyond Tab and Space, as the form has them
    // (app::MainWindowShortcuts): Ctrl+O Load, Ctrl+S Save (once a state is loaded), F1
    // About, Ctrl+L the running game, Ctrl+Z Undo Save.
    const auto shortcut = [this](const QKeySequence& keys, QWidget* button) {
        // Going through Press rather than straight to the command keeps the key subject to the
        // button's state: a disabled or hidden button does nothing.
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [button] { Press(button); });
    };
    for (const valdrake::app::Shortcut& key : valdrake::app::MainWindowShortcuts()) {
        // Portable text is read the same in every language, whatever the keys are called on the
        // user's desktop.
        const QKeySequence keys(QString::fromStdString(valdrake::app::ShortcutText(key)),
                                QKeySequence::PortableText);
        switch (key.command) {
            case valdrake::app::KeyCommand::Load:
                shortcut(keys, ui->cmdLoad);
                break;
            case valdrake::app::KeyCommand::Save:
                shortcut(keys, ui->cmdSave);
                break;
            case valdrake::app::KeyCommand::About:
                shortcut(keys, ui->cmdAbout);
                break;
            // These last two commands have no button. Their keys go on the actions, which also
            // lets the menu show them; a QShortcut with the same keys in addition would make the
            // key ambiguous, and neither would fire.
            case valdrake::app::KeyCommand::UndoSave:
                undoSaveAction_->setShortcut(keys);
                break;
            case valdrake::app::KeyCommand::AttachLive:
                attachAction_->setShortcut(keys);
                break;
        }
    }
    // The key reaches a field first (its text box, then the field); see eventFilter.
    for (TFlatSpinEditInteger* field : findChildren<TFlatSpinEditInteger*>()) {
        field->installEventFilter(this);
        if (auto* text = field->findChild<QLineEdit*>()) {
            text->installEventFilter(this);
        }
    }
    // No key is assigned to this action, so it is not added to the window as the other two are; it
    // is reached through the context menu.
    restoreVersionAction_ =
        new QAction(QString::fromUtf8(valdrake::app::kRestoreVersionCaption), this);
    restoreVersionAction_->setObjectName(QStringLiteral("restoreVersionAction"));
    connect(restoreVersionAction_, &QAction::triggered, this, &TfrmVDRK4::RestoreVersion);
    // Sets the starting state, and must come after both version actions have been created, since
    // it uses them unchecked.
    UpdateVersionActions();
    setAcceptDrops(true);
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// Ui::TfrmVDRK4, which the header only declares.
TfrmVDRK4::~TfrmVDRK4() = default;

void TfrmVDRK4::showEvent(QShowEvent* event) {
    UseScalableFacesWhenScaled(this);
    // Only the first show centres, so a window that is hidden and shown again stays where the user
    // moved it. Without a screen the flag stays false and the next show tries again.
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        // The final size has to be settled before the frame is measured. A 400x300 frame on an
        // available area of 1920x1040 at the origin then gets its top left corner at (760, 370).
        adjustSize();
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void TfrmVDRK4::cmdLoadClick() {
    commands_.cmdLoadClick();
    UpdateVersionActions();
}

// The command line and a drop both come through here. The path is handed over as UTF-8, the form
// AskForFileToOpen returns as well.
void TfrmVDRK4::OpenFile(const QString& fileName) {
    commands_.OpenFile(fileName.toUtf8().toStdString());
    UpdateVersionActions();
}

void TfrmVDRK4::AttachToRetroArch() {
    commands_.AttachLive();
    UpdateVersionActions();
}

void TfrmVDRK4::UndoSave() {
    commands_.cmdUndoSaveClick();
    UpdateVersionActions();
}

void TfrmVDRK4::RestoreVersion() {
    commands_.cmdRestoreVersionClick();
    UpdateVersionActions();
}

// Disabling an action also disables its shortcut, so Ctrl+Z is as current as the last call of this
// method. Attaching is left enabled throughout.
void TfrmVDRK4::UpdateVersionActions() {
    undoSaveAction_->setEnabled(commands_.canUndoSave());
    restoreVersionAction_->setEnabled(commands_.canRestoreVersion());
}

void TfrmVDRK4::Press(QWidget* button) {
    auto* pressable = qobject_cast<QAbstractButton*>(button);
    if (pressable == nullptr || !pressable->isEnabled() || !pressable->isVisible()) {
        return;
    }
    pressable->setFocus(Qt::ShortcutFocusReason);
    pressable->click();
}

void TfrmVDRK4::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; isActiveWindow()
    // tells the two apart. The end of a dialog counts as a gain too, so WindowActivated can run
    // while the command that opened the dialog is still in progress.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        commands_.WindowActivated();
        UpdateVersionActions();
    }
}

void TfrmVDRK4::contextMenuEvent(QContextMenuEvent* event) {
    UpdateVersionActions();
    // The menu lives only for this call, but the actions belong to the window and outlast it.
    QMenu menu(this);
    menu.addAction(undoSaveAction_);
    menu.addAction(restoreVersionAction_);
    menu.addSeparator();
    menu.addAction(attachAction_);
    menu.exec(event->globalPos());
}

bool TfrmVDRK4::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends ShortcutOverride to the focused widget before it tries any shortcut. If the widget
    // accepts it, the key arrives as ordinary typing; if not, the shortcut fires.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        // The filter sits on both the field and the text box inside it, so `watched` may be either
        // one.
        auto* text = qobject_cast<QLineEdit*>(watched);
        if (text == nullptr) {
            text = watched->findChild<QLineEdit*>();
        }
        // Returning true keeps the event from the line edit, which would otherwise claim Ctrl+Z
        // even with an empty undo history. With something to undo, the event passes on and the
        // field handles the key.
        if (text != nullptr && !text->isUndoAvailable()) {
            event->ignore();  // not the field's: the window's shortcut takes it
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

// The one local file a drag carries, if it carries exactly one.
QString DroppedFile(const QMimeData* data) {
    // The size is tested before front(), which must not be called on an empty list. Two files, or
    // a single web address, give an empty string, which both drag handlers take as a refusal.
    if (data == nullptr || data->urls().size() != 1 || !data->urls().front().isLocalFile()) {
        return {};
    }
    return data->urls().front().toLocalFile();
}

}  // namespace

void TfrmVDRK4::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted here never leads to a drop event on this window.
    if (!DroppedFile(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TfrmVDRK4::dropEvent(QDropEvent* event) {
    const QString fileName = DroppedFile(event->mimeData());
    if (!fileName.isEmpty()) {
        event->acceptProposedAction();
        OpenFile(fileName);
    }
}

void TfrmVDRK4::cmdSaveClick() {
    commands_.cmdSaveClick();
    UpdateVersionActions();
}

void TfrmVDRK4::cmdRestorePlayer1Click() {
    commands_.cmdRestorePlayer1Click();
    UpdateVersionActions();
}

void TfrmVDRK4::cmdRestorePlayer2Click() {
    commands_.cmdRestorePlayer2Click();
    UpdateVersionActions();
}

void TfrmVDRK4::cmdCloseClick() {
    commands_.cmdCloseClick();
}

void TfrmVDRK4::cmdAboutClick() {
    commands_.cmdAboutClick();
}

std::optional<std::string> TfrmVDRK4::AskForFileToOpen() {
    if (cdcLoadZST == nullptr) {
        cdcLoadZST = new StateOpenDialog(this);
        cdcLoadZST->setObjectName(QStringLiteral("cdcLoadZST"));
        // The ZSNES entry comes first, as it always has; states are recognised by their
        // content, so the filters only help to find them.
        QStringList filters;
        for (const valdrake::app::FileFilter& filter : valdrake::app::LoadDialogFilters()) {
            filters << QString::fromStdString(valdrake::app::NameFilter(filter));
        }
        cdcLoadZST->setNameFilters(filters);
    }
    // Noted before the dialog takes the focus. The Load button stands in when nothing had it,
    // because TakeBackKeyboard needs a widget and does not check for null.
    QWidget* focus = focusWidget() != nullptr ? focusWidget() : ui->cmdLoad;
    const QString fileName = cdcLoadZST->choose();
    TakeBackKeyboard(focus);
    if (fileName.isEmpty()) {
        return std::nullopt;
    }
    return fileName.toUtf8().toStdString();
}

void TfrmVDRK4::TakeBackKeyboard(QWidget* focus) {
    activateWindow();
    // Qt ignores activation while a popup is open; if the window system gave this window
    // the keyboard meanwhile, Qt is told now.
    if (QApplication::activeWindow() != this && windowHandle() != nullptr &&
        QGuiApplication::focusWindow() == windowHandle()) {
        QApplication::setActiveWindow(this);
    }
    // The widget may have been disabled or hidden since it was noted; the focus then stays where
    // it is.
    if (focus->isEnabled() && focus->isVisible() && focus->window() == this) {
        // With this reason a text box keeps its cursor and selection, where a Tab reason would
        // select all its text.
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TfrmVDRK4::ShowValues(const valdrake::PlayerValues& values) {
    ui->txtPlayer1Score->setValue(values.player1Score);
    ui->txtPlayer1Lives->setValue(values.player1Lives);
    ui->txtPlayer2Score->setValue(values.player2Score);
    ui->txtPlayer2Lives->setValue(values.player2Lives);
}

valdrake::PlayerValues TfrmVDRK4::ReadValues() {
    // The values are given by position, so their order must match the members of PlayerValues.
    return {ui->txtPlayer1Score->value(), ui->txtPlayer1Lives->value(),
            ui->txtPlayer2Score->value(), ui->txtPlayer2Lives->value()};
}

void TfrmVDRK4::EnableControl(valdrake::app::Control control) {
    using valdrake::app::Control;
    // Used unchecked after the switch, so a new Control needs a case here. Controls are only ever
    // enabled by this method, not disabled again.
    QWidget* widget = nullptr;
    switch (control) {
        case Control::cmdSave:
            widget = ui->cmdSave;
            break;
        case Control::lblPlayer1Score:
            widget = ui->lblPlayer1Score;
            break;
        case Control::txtPlayer1Score:
            widget = ui->txtPlayer1Score;
            break;
        case Control::lblPlayer1Lives:
            widget = ui->lblPlayer1Lives;
            break;
        case Control::txtPlayer1Lives:
            widget = ui->txtPlayer1Lives;
            break;
        case Control::lblPlayer2Score:
            widget = ui->lblPlayer2Score;
            break;
        case Control::txtPlayer2Score:
            widget = ui->txtPlayer2Score;
            break;
        case Control::lblPlayer2Lives:
            widget = ui->lblPlayer2Lives;
            break;
        case Control::txtPlayer2Lives:
            widget = ui->txtPlayer2Lives;
            break;
        case Control::cmdRestorePlayer1:
            widget = ui->cmdRestorePlayer1;
            break;
        case Control::cmdRestorePlayer2:
            widget = ui->cmdRestorePlayer2;
            break;
    }
    widget->setEnabled(true);
}

void TfrmVDRK4::ShowMessage(const std::string& text) {
    // No parent: the box is centred on the screen, and blocks the whole application.
    QWidget* focus = focusWidget();
    QScreen* onScreen = screen();
    CentredMessageBox box(QMessageBox::NoIcon, QString::fromStdString(text), nullptr, [onScreen] {
        return onScreen != nullptr ? onScreen->geometry() : QRect();
    });
    box.exec();
    if (focus != nullptr) {
        TakeBackKeyboard(focus);
    }
}

void TfrmVDRK4::ShowWarning(const std::string& text) {
    FailureReporter::Warn(QString::fromStdString(text), this);
}

void TfrmVDRK4::ShowError(const std::string& text) {
    FailureReporter::Report(QString::fromStdString(text), this);
}

bool TfrmVDRK4::AskAfterFailure(const std::string& text) {
    QWidget* focus = focusWidget();
    // The answer is kept so that the keyboard is back in the window before the caller acts on it.
    const bool yes = FailureReporter::ReportAndAsk(QString::fromStdString(text), this);
    if (focus != nullptr) {
        TakeBackKeyboard(focus);
    }
    return yes;
}

void TfrmVDRK4::ShowAboutBox() {
    // Until setAboutBox has been called there is no box and the command does nothing.
    if (aboutBox_ != nullptr) {
        aboutBox_->exec();
    }
}

void TfrmVDRK4::CloseWindow() {
    // By default Qt ends the event loop when the last visible window closes, which lets main
    // return.
    close();
}

void TfrmVDRK4::ShowTarget(const std::string& title, const std::string& detail) {
    // The desktop's title; the painted caption keeps the program's name.
    setWindowTitle(QString::fromStdString(title));
    ui->RxGradientCaption1->setToolTip(QString::fromStdString(detail));
}

std::optional<std::size_t> TfrmVDRK4::ChooseVersion(const std::vector<std::string>& versions) {
    QStringList lines;
    // The dialog's answer is returned as an index into `versions`, so the lines must stay one for
    // one and in the same order.
    for (const std::string& line : versions) {
        lines.append(QString::fromStdString(line));
    }
    QWidget* focus = focusWidget();
    TfrmRestoreVersion dialog(this);
    dialog.setVersions(lines);
    dialog.exec();
    if (focus != nullptr) {
        TakeBackKeyboard(focus);
    }
    const std::optional<int> chosen = dialog.chosen();
    if (!chosen) {
        return std::nullopt;
    }
    // The choice must not be negative: -1 would become the largest std::size_t.
    return static_cast<std::size_t>(*chosen);
}

bool TfrmVDRK4::AskYesNo(const std::string& question) {
    QWidget* focus = focusWidget();
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    QString::fromStdString(question), QMessageBox::Yes | QMessageBox::No, this);
    // Return pressed without a choice answers No, and so does Escape; only an explicit Yes gives
    // true.
    box.setDefaultButton(QMessageBox::No);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (focus != nullptr) {
        TakeBackKeyboard(focus);
    }
    return yes;
}

}  // namespace valdrake::gui
