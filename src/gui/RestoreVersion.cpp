#include "RestoreVersion.h"

#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "Fonts.h"
#include "Forms.h"
#include "Placement.h"
#include "ui_RestoreVersion.h"

namespace valdrake::gui {

namespace {

// As many lines as are shown without scrolling: the 20 a state keeps scroll.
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
    QListWidget* list = ui->lstVersions;
    const int frame = 2 * list->frameWidth();
    const int lines = std::clamp(list->count(), 1, kLinesShown);
    const int lineHeight =
        list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height();
    // A character's room after the longest line, so that it does not touch the edge.
    int width = list->sizeHintForColumn(0) + list->fontMetrics().averageCharWidth() + frame;
    if (list->count() > kLinesShown) {
        width += list->verticalScrollBar()->sizeHint().width();
    }
    // Never narrower than the line above it.
    width = std::max(width, ui->lblVersions->sizeHint().width());
    list->setFixedSize(width, lines * lineHeight + frame);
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
