#include "About.h"

#include <QApplication>

#include "Forms.h"
#include "Placement.h"
#include "ui_About.h"

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()), placer_(new FramePlacer(this, [this] {
          return parentWidget() != nullptr ? DesktopFrame(parentWidget()->window()) : QRect();
      })) {
    InitFormResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // The maker's address is a build setting (VALDRAKE_MAKER_URL).
    const QString address = QStringLiteral(VALDRAKE_MAKER_URL);
    ui->WebLabel1->setUrl(QUrl(address));
    ui->WebLabel1->setText(QStringLiteral("Visit my site for more save state editors ") + address);
    ui->WebLabel1->setToolTip(QStringLiteral("Visit our web site\n") + address);

    connect(ui->Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (parentWidget() != nullptr) {
        placer_->place();
    }
}

void TfrmAbout::FormCreate() {
    ui->lblName->setText(QApplication::applicationName());
    ui->lblName->adjustSize();
}

void TfrmAbout::Button1Click() {
    done(QDialog::Accepted);
}
