#include "About.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>

#include "Forms.h"
#include "SaveStateFormat.h"
#include "ui_About.h"

namespace {

// `text` broken into lines at spaces so that no line is wider than `width`.
QString WrapToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        if (!lines.isEmpty() &&
            metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= width) {
            lines.last() += QLatin1Char(' ') + word;
        } else {
            lines << word;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()) {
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

    // The emulators named come from the list of formats; the line is broken where it
    // would overrun the label.
    ui->Label1->setText(ui->Label1->text() + QStringLiteral("\n\n") +
                        WrapToWidth(QString::fromStdString(valdrake::SupportedEmulatorsLine()),
                                    ui->Label1->fontMetrics(), ui->Label1->width()));

    connect(ui->Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::showEvent(QShowEvent* event) {
    if (const QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->window()->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TfrmAbout::FormCreate() {
    ui->lblName->setText(QApplication::applicationName());
    ui->lblName->adjustSize();
}

void TfrmAbout::Button1Click() {
    done(QDialog::Accepted);
}
