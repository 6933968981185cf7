#include "About.h"

#include <QApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QStringList>
#include <algorithm>

#include "AboutText.h"
#include "FocusChain.h"
#include "Fonts.h"
#include "Forms.h"
#include "Placement.h"
#include "SaveStateFormat.h"
#include "ui_About.h"

namespace valdrake::gui {

namespace {

// Breaks a paragraph at spaces into lines whose glyphs all stay within `width` pixels. A
// line is measured by its ink, not its advance, so a line whose full stop's advance runs
// a pixel past the edge while the stop itself does not still counts as fitting.
QStringList WrapToWidth(const QString& paragraph, const QFontMetrics& metrics, int width) {
    QStringList lines;
    QString line;
    for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        if (!line.isEmpty() && metrics.tightBoundingRect(longer).right() >= width) {
            lines.append(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty() || lines.isEmpty()) {
        lines.append(line);
    }
    return lines;
}

// Lays paragraphs out in a label's fixed box: each wrapped to the box's width, and
// apart by a blank line when all of them fit so; otherwise by as much of a line as the
// box's height leaves, so that the text stays whole and the paragraphs stay apart.
void LayOutParagraphs(QLabel* label, const QStringList& paragraphs) {
    const QFontMetrics metrics(label->font());
    QList<QStringList> wrapped;
    qsizetype lineCount = 0;
    for (const QString& paragraph : paragraphs) {
        wrapped.append(WrapToWidth(paragraph, metrics, label->width()));
        lineCount += wrapped.constLast().size();
    }
    const int line = metrics.lineSpacing();
    const auto gaps = static_cast<int>(std::max<qsizetype>(1, paragraphs.size() - 1));
    const int room = label->height() - static_cast<int>(lineCount) * line;
    const int gap = std::clamp(room / gaps, 0, line);

    label->setWordWrap(false);
    if (gap == line) {
        QStringList blocks;
        for (const QStringList& lines : wrapped) {
            blocks.append(lines.join(u'\n'));
        }
        label->setTextFormat(Qt::PlainText);
        label->setText(blocks.join(QStringLiteral("\n\n")));
        return;
    }
    // Rich text lays lines out a little apart from plain text: narrow the gaps until the
    // paragraphs fit.
    for (int below = gap; below >= 0; --below) {
        QString html;
        for (qsizetype i = 0; i < wrapped.size(); ++i) {
            QStringList escaped;
            for (const QString& text : wrapped.at(i)) {
                escaped.append(text.toHtmlEscaped());
            }
            html += QStringLiteral("<p style=\"margin:0px 0px %1px 0px; white-space:pre\">%2</p>")
                        .arg(i + 1 < wrapped.size() ? below : 0)
                        .arg(escaped.join(QStringLiteral("<br>")));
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
    QStringList paragraphs = designedCredits_.split(QStringLiteral("\n\n"));
    paragraphs.append(supportedStates_);
    LayOutParagraphs(ui->Label1, paragraphs);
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
