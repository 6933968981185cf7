#include "RestoreVersion.h"

#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <string_view>

#include "FocusChain.h"
#include "Fonts.h"
#include "Pictures.h"
#include "Placement.h"
#include "WindowForms.h"
#include "ui_RestoreVersion.h"

namespace valdrake::gui {

namespace {

// As many lines as the list shows without scrolling: the 20 a state keeps scroll.
constexpr int kLinesShown = 10;

}  // namespace

TfrmRestoreVersion::TfrmRestoreVersion(QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmRestoreVersion>()),
      placer_(new FramePlacer(this, [this] {
          return parentWidget() != nullptr ? DesktopFrame(parentWidget()->window()) : QRect();
      })) {
    InitFormResources();
    ui->setupUi(this);
    UseFormTabOrder(this, valdrake::app::RestoreVersionForm());
    setWindowIcon(QIcon(WindowIconPicture()));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    connect(ui->cmdRestore, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return reaches the default button, Restore; a double click chooses the line clicked.
    connect(ui->lstVersions, &QListWidget::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            accept();
        }
    });
}

TfrmRestoreVersion::~TfrmRestoreVersion() = default;

void TfrmRestoreVersion::setVersions(const QStringList& lines) {
    ui->lstVersions->clear();
    ui->lstVersions->addItems(lines);
    ui->lstVersions->setCurrentRow(0);
    ui->cmdRestore->setEnabled(!lines.isEmpty());
}

std::optional<int> TfrmRestoreVersion::chosen() const {
    const int row = ui->lstVersions->currentRow();
    if (result() != QDialog::Accepted || row < 0) {
        return std::nullopt;
    }
    return row;
}

void TfrmRestoreVersion::FitListToLines() {
    // The form's list shows ten lines of Tahoma 8 pt whole. A face that needs more room
    // (a scalable one while the screen is scaled, a wider one where Tahoma is missing) gets
    // it: the list grows, the buttons keep their place at its lower right, and the dialog
    // grows with them. Nothing shrinks below the form.
    const app::Form& form = app::RestoreVersionForm();
    const auto designed = [&form](std::string_view name) {
        const app::Rect& rect = app::ControlNamed(form, name).rect;
        return QRect(rect.left, rect.top, rect.width, rect.height);
    };
    QListWidget* list = ui->lstVersions;
    const QRect label = designed("lblVersions");
    const QRect designedList = designed("lstVersions");

    const int below = std::max(0, ui->lblVersions->sizeHint().height() - label.height());
    const int frame = 2 * list->frameWidth();
    const int lineHeight =
        list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    // A character's room after the longest line, so that it does not touch the edge.
    int width = list->sizeHintForColumn(0) + list->fontMetrics().averageCharWidth() + frame;
    if (list->count() > kLinesShown) {
        width += list->verticalScrollBar()->sizeHint().width();
    }
    width = std::max({width, designedList.width(), ui->lblVersions->sizeHint().width()});
    const int height = std::max(kLinesShown * lineHeight + frame, designedList.height());
    const int wider = width - designedList.width();
    const int taller = below + height - designedList.height();

    ui->lblVersions->setGeometry(label.adjusted(0, 0, wider, below));
    list->setGeometry(designedList.left(), designedList.top() + below, width, height);
    for (QPushButton* button : {ui->cmdRestore, ui->cmdCancel}) {
        button->setGeometry(designed(button->objectName().toStdString()).translated(wider, taller));
    }
    ui->clientArea->setFixedSize(form.clientWidth + wider, form.clientHeight + taller);
}

void TfrmRestoreVersion::showEvent(QShowEvent* event) {
    UseScalableFacesWhenScaled(this);
    // Measured in the face the dialog has now, and the dialog sized before it is placed.
    FitListToLines();
    layout()->activate();
    QDialog::showEvent(event);
    ui->lstVersions->setFocus(Qt::ActiveWindowFocusReason);
    if (parentWidget() != nullptr) {
        placer_->place();
    }
}

}  // namespace valdrake::gui
