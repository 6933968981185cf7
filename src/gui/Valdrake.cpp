#include "Valdrake.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "About.h"
#include "FailureReporter.h"
#include "Fonts.h"
#include "Forms.h"
#include "Placement.h"
#include "PlayerValues.h"
#include "StateOpenDialog.h"
#include "ui_Valdrake.h"

namespace {

std::string ToPath(const QString& fileName) {
    return fileName.toUtf8().toStdString();
}

void ShowWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        FailureReporter::Warn(QString::fromStdString(warning));
    }
}

}  // namespace

TfrmVDRK4::TfrmVDRK4(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TfrmVDRK4>()) {
    InitFormResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);

    connect(ui->cmdLoad, &QPushButton::clicked, this, &TfrmVDRK4::cmdLoadClick);
    connect(ui->cmdSave, &QPushButton::clicked, this, &TfrmVDRK4::cmdSaveClick);
    connect(ui->cmdRestorePlayer1, &QPushButton::clicked, this, &TfrmVDRK4::cmdRestorePlayer1Click);
    connect(ui->cmdRestorePlayer2, &QPushButton::clicked, this, &TfrmVDRK4::cmdRestorePlayer2Click);
    connect(ui->cmdClose, &QPushButton::clicked, this, &TfrmVDRK4::cmdCloseClick);
    connect(ui->cmdAbout, &QPushButton::clicked, this, &TfrmVDRK4::cmdAboutClick);
}

TfrmVDRK4::~TfrmVDRK4() = default;

void TfrmVDRK4::showEvent(QShowEvent* event) {
    UseScalableFacesWhenScaled(this);
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        adjustSize();
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void TfrmVDRK4::cmdLoadClick() {
    FailureReporter::Run([this] {
        if (cdcLoadZST == nullptr) {
            cdcLoadZST = new StateOpenDialog(this);
            cdcLoadZST->setObjectName(QStringLiteral("cdcLoadZST"));
            // The ZSNES entry comes first, as it always has; states are recognised by
            // their content, so the filters only help to find them.
            cdcLoadZST->setNameFilters({
                QStringLiteral("ZSNES Save States (*zs*) (*.zs*)"),
                QStringLiteral("Snes9x Save States (*.0[0-9][0-9] *.frz *.oops *.undo)"),
                QStringLiteral("RetroArch Save States (*.state *.state[0-9]* *.state.auto)"),
                QStringLiteral("All Files (*)"),
            });
        }
        QWidget* focus = focusWidget() != nullptr ? focusWidget() : ui->cmdLoad;
        const QString fileName = cdcLoadZST->choose();
        TakeBackKeyboard(focus);
        if (fileName.isEmpty()) {
            return;
        }
        // A file that fails to load leaves the window exactly as it was: its values,
        // what is enabled, and the file that Save and Recharge write to.
        LoadPlayerValues(fileName);
        currentFile_ = fileName;
        EnableEditing();
    });
}

void TfrmVDRK4::TakeBackKeyboard(QWidget* focus) {
    activateWindow();
    // Qt ignores activation while a popup is open; if the window system gave this window
    // the keyboard meanwhile, Qt is told now.
    if (QApplication::activeWindow() != this && windowHandle() != nullptr &&
        QGuiApplication::focusWindow() == windowHandle()) {
        QApplication::setActiveWindow(this);
    }
    if (focus->isEnabled() && focus->isVisible() && focus->window() == this) {
        focus->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TfrmVDRK4::cmdSaveClick() {
    FailureReporter::Run([this] { SavePlayerValues(currentFile_); });
}

void TfrmVDRK4::cmdRestorePlayer1Click() {
    RechargePlayer(valdrake::Player::One, QStringLiteral("Player ones health has been restored."));
}

void TfrmVDRK4::cmdRestorePlayer2Click() {
    RechargePlayer(valdrake::Player::Two, QStringLiteral("Player twos health has been restored."));
}

void TfrmVDRK4::RechargePlayer(valdrake::Player player, const QString& confirmation) {
    FailureReporter::Run([&] {
        const auto warnings = valdrake::RechargeHealth(ToPath(currentFile_), player);
        ShowPlainMessage(confirmation);
        ShowWarnings(warnings);
    });
}

void TfrmVDRK4::cmdCloseClick() {
    close();
}

void TfrmVDRK4::cmdAboutClick() {
    FailureReporter::Run([] {
        if (frmAbout != nullptr) {
            frmAbout->exec();
        }
    });
}

void TfrmVDRK4::LoadPlayerValues(const QString& fileName) {
    const valdrake::PlayerValues values = valdrake::ReadPlayerValues(ToPath(fileName));
    ui->txtPlayer1Score->setValue(values.player1Score);
    ui->txtPlayer1Lives->setValue(values.player1Lives);
    ui->txtPlayer2Score->setValue(values.player2Score);
    ui->txtPlayer2Lives->setValue(values.player2Lives);
}

void TfrmVDRK4::SavePlayerValues(const QString& fileName) {
    const valdrake::PlayerValues values{ui->txtPlayer1Score->value(), ui->txtPlayer1Lives->value(),
                                        ui->txtPlayer2Score->value(), ui->txtPlayer2Lives->value()};
    const auto warnings =
        valdrake::WritePlayerValues(ToPath(fileName), valdrake::PlayerValueEdits::All(values));
    LoadPlayerValues(fileName);
    ShowWarnings(warnings);
}

void TfrmVDRK4::EnableEditing() {
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui->cmdSave, ui->lblPlayer1Score, ui->txtPlayer1Score, ui->lblPlayer1Lives,
             ui->txtPlayer1Lives, ui->lblPlayer2Score, ui->txtPlayer2Score, ui->lblPlayer2Lives,
             ui->txtPlayer2Lives, ui->cmdRestorePlayer1, ui->cmdRestorePlayer2}) {
        control->setEnabled(true);
    }
}

void TfrmVDRK4::ShowPlainMessage(const QString& message) {
    // No parent: the box is centred on the screen, and blocks the whole application.
    QWidget* focus = focusWidget();
    QScreen* onScreen = screen();
    CentredMessageBox box(QMessageBox::NoIcon, message, nullptr, [onScreen] {
        return onScreen != nullptr ? onScreen->geometry() : QRect();
    });
    box.exec();
    if (focus != nullptr) {
        TakeBackKeyboard(focus);
    }
}
