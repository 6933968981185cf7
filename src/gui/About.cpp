#include "About.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

#include "AboutText.h"
#include "CreditsLayout.h"
#include "FocusChain.h"
#include "Fonts.h"
#include "Pictures.h"
#include "Placement.h"
#include "SaveStateFormat.h"
#include "ui_About.h"

namespace valdrake::gui {

namespace {

// Lays the paragraphs of `text` out in a label's fixed box: each broken into lines that
// stay within the box's width (app/CreditsLayout.h), measured by their ink, and apart by a
// blank line when all of them fit so; otherwise by as much of a line as the box's height
// leaves, so that the text stays whole and the paragraphs stay apart.
void LayOutParagraphs(QLabel* label, const QString& text) {
    const QFontMetrics metrics(label->font());
    const std::vector<std::vector<std::string>> wrapped =
        app::WrapParagraphs(text.toStdString(), label->width(), [&metrics](std::string_view line) {
            return metrics
                       .tightBoundingRect(
                           QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())))
                       .right() +
                   1;
        });
    int lineCount = 0;
    for (const std::vector<std::string>& lines : wrapped) {
        lineCount += static_cast<int>(lines.size());
    }
    const int line = metrics.lineSpacing();
    const int gap =
        app::ParagraphGap(label->height(), lineCount, static_cast<int>(wrapped.size()), line);
    const auto joined = [](const std::vector<std::string>& lines, bool escaped,
                           const QString& separator) {
        QStringList texts;
        for (const std::string& text : lines) {
            const QString shown = QString::fromStdString(text);
            texts.append(escaped ? shown.toHtmlEscaped() : shown);
        }
        return texts.join(separator);
    };

    label->setWordWrap(false);
    if (gap == line) {
        QStringList blocks;
        for (const std::vector<std::string>& lines : wrapped) {
            blocks.append(joined(lines, false, QStringLiteral("\n")));
        }
        label->setTextFormat(Qt::PlainText);
        label->setText(blocks.join(QStringLiteral("\n\n")));
        return;
    }
    // Rich text lays lines out a little apart from plain text: narrow the gaps until the
    // paragraphs fit.
    for (int below = gap; below >= 0; --below) {
        QString html;
        for (std::size_t i = 0; i < wrapped.size(); ++i) {
            html += QStringLiteral("<p style=\"margin:0px 0px %1px 0px; white-space:pre\">%2</p>")
                        .arg(i + 1 < wrapped.size() ? below : 0)
                        .arg(joined(wrapped[i], true, QStringLiteral("<br>")));
        }
        label->setTextFormat(Qt::RichText);
        label->setText(html);
        if (label->sizeHint().height() <= label->height()) {
            return;
        }
    }
}

}  // namespace

QString TfrmAbout::SupportedStatesLine() {
    return QString::fromStdString(valdrake::SupportedEmulatorsLine());
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmAbout>()), placer_(new FramePlacer(this, [this] {
          return parentWidget() != nullptr ? DesktopFrame(parentWidget()->window()) : QRect();
      })) {
    InitFormResources();
    ui->setupUi(this);
    UseFormTabOrder(this, valdrake::app::AboutBoxForm());
    setWindowIcon(QIcon(WindowIconPicture()));
    ui->Image1->setPixmap(ResourcePicture(QStringLiteral(":/icons/valdrake-32.png")));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    // The link's texts and the maker's address (a build setting) come from app, as the
    // Windows window's do.
    const valdrake::app::AboutText about = valdrake::app::MakeAboutText();
    ui->WebLabel1->setUrl(QUrl(QString::fromStdString(about.address)));
    ui->WebLabel1->setText(QString::fromStdString(about.linkText));
    ui->WebLabel1->setToolTip(QString::fromStdString(about.linkTooltip));

    connect(ui->Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    designedCredits_ = ui->Label1->text();
    ShowCredits(SupportedStatesLine());
    FormCreate();
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::ShowCredits(const QString& supportedStates) {
    supportedStates_ = supportedStates;
    if (isVisible()) {
        LayOutCredits();
    }
}

void TfrmAbout::LayOutCredits() {
    LayOutParagraphs(ui->Label1, designedCredits_ + QStringLiteral("\n\n") + supportedStates_);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    UseScalableFacesWhenScaled(this);
    // Laid out as shown, in the face the box has now; not at start-up, where the text
    // layout it may need would only cost time.
    LayOutCredits();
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

}  // namespace valdrake::gui
