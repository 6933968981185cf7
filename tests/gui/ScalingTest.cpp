// The windows at the display scale the test is run at: ctest runs it at 1, 1.5 and 2
// (QT_SCALE_FACTOR) and at 144 DPI (QT_FONT_DPI). Every text whole in its control, faces
// that scale wherever the display is scaled, flat buttons framed all round with the
// focus colour inside the frame.

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>
#include <cmath>
#include <memory>

#include "About.h"
#include "Fonts.h"
#include "MainWindowCommands.h"
#include "Pictures.h"
#include "RestoreVersion.h"
#include "Valdrake.h"
#include "widgets/TFlatButton.h"

using namespace valdrake::gui;

namespace {

const QColor kFrame(160, 150, 131);
const QColor kFocus(143, 183, 207);

// The box (in device pixels) that the label's text covers when drawn with room to spare
// below and, unless it wraps, to the right: what the label would cut off shows as ink
// outside its own size.
QRect InkOf(const QLabel* label, qreal scale) {
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setWordWrap(label->wordWrap());
    probe.setAlignment(label->alignment() & ~Qt::AlignVertical_Mask);
    probe.setText(label->text());
    probe.setAutoFillBackground(true);
    probe.resize(label->width() + (label->wordWrap() ? 0 : 80), label->height() + 80);
    const QImage image = probe.grab().toImage();
    const QColor background = probe.palette().color(QPalette::Window);
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != background) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    // Horizontally centred text moves with the wider probe; only its width counts then.
    if (label->alignment() & Qt::AlignHCenter) {
        const int shift =
            static_cast<int>(std::lround(((probe.width() - label->width()) / 2.0) * scale));
        ink.translate(-shift, 0);
    }
    return ink;
}

// The colours along a row or column of an image, from `from` for `count` pixels.
QList<QColor> Run(const QImage& image, QPoint from, QPoint step, int count) {
    QList<QColor> colours;
    for (int i = 0; i < count; ++i, from += step) {
        colours.append(image.pixelColor(from));
    }
    return colours;
}

// A crossing of a focused flat button: frame on both ends, the focus colour right inside
// it, and nothing of the focus colour outside.
bool FramedWithFocusInside(const QList<QColor>& run, QString* why) {
    const qsizetype first = run.indexOf(kFrame);
    const qsizetype last = run.lastIndexOf(kFrame);
    if (first < 0 || last <= first + 1) {
        *why = QStringLiteral("no frame on both sides");
        return false;
    }
    for (qsizetype i = 0; i < run.size(); ++i) {
        if ((i < first || i > last) && run.at(i) == kFocus) {
            *why = QStringLiteral("focus colour outside the frame at %1").arg(i);
            return false;
        }
    }
    // The frame is at most two device pixels thick, then the focus colour.
    const auto insideFrom = [&](qsizetype at, int direction) {
        for (int i = 1; i <= 2; ++i) {
            if (run.value(at + direction * i) == kFocus) {
                return true;
            }
        }
        return false;
    };
    if (!insideFrom(first, 1) || !insideFrom(last, -1)) {
        *why = QStringLiteral("the focus colour does not reach the frame");
        return false;
    }
    return true;
}

}  // namespace

class ScalingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTextIsWholeInItsControl();
    void theCreditsStayWholeWithTwoLinesOfEmulators_data();
    void theCreditsStayWholeWithTwoLinesOfEmulators();
    void scaledDisplaysGetFacesThatScale();
    void theRestoreDialogShowsEveryVersionWhole();
    void flatButtonsAreFramedAllRoundWithTheFocusInside();

  private:
    qreal scale() const { return window_->devicePixelRatioF(); }
    QList<QWidget*> topWindows() const { return {window_.get(), about_, versions_}; }

    std::unique_ptr<TfrmVDRK4> window_;
    TfrmAbout* about_ = nullptr;
    // The Restore dialog with as many versions as a state keeps, of the widest values.
    TfrmRestoreVersion* versions_ = nullptr;
};

void ScalingTest::initTestCase() {
    UseWindowsFonts();
    window_ = std::make_unique<TfrmVDRK4>();
    about_ = new TfrmAbout(window_.get());
    window_->setAboutBox(about_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    about_->show();
    QVERIFY(QTest::qWaitForWindowExposed(about_));
    versions_ = new TfrmRestoreVersion(window_.get());
    QStringList lines;
    valdrake::KeptVersion version;
    version.facts.values = valdrake::PlayerValues{9999, 99, 9999, 99};
    for (std::size_t i = 0; i < valdrake::kVersionsPerState; ++i) {
        version.keptAt = 1'797'000'000'000 - static_cast<std::int64_t>(i) * 86'400'000;
        lines.append(QString::fromStdString(valdrake::app::VersionChoiceText(version)));
    }
    versions_->setVersions(lines);
    versions_->show();
    QVERIFY(QTest::qWaitForWindowExposed(versions_));
    qInfo("device pixel ratio %g, logical DPI %d", scale(), window_->logicalDpiY());
}

void ScalingTest::cleanupTestCase() {
    window_.reset();
}

void ScalingTest::everyTextIsWholeInItsControl() {
    for (QWidget* top : topWindows()) {
        for (const QLabel* label : top->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) {
                continue;  // the picture
            }
            const QRect ink = InkOf(label, scale());
            const QSize room = (QSizeF(label->size()) * scale()).toSize();
            QVERIFY2(ink.width() <= room.width() && ink.height() <= room.height() &&
                         ink.right() < room.width() + 1 && ink.bottom() < room.height() + 1,
                     qPrintable(QStringLiteral("%1: text covers %2x%3 at %4,%5, the label %6x%7")
                                    .arg(label->objectName())
                                    .arg(ink.width())
                                    .arg(ink.height())
                                    .arg(ink.x())
                                    .arg(ink.y())
                                    .arg(room.width())
                                    .arg(room.height())));
        }
        for (const QPushButton* button : top->findChildren<QPushButton*>()) {
            const QRect ink = QFontMetrics(button->font()).tightBoundingRect(button->text());
            QVERIFY2(ink.width() <= button->width() - 4,
                     qPrintable(QStringLiteral("%1: text %2 wide, the button %3")
                                    .arg(button->objectName())
                                    .arg(ink.width())
                                    .arg(button->width())));
        }
    }
}

void ScalingTest::theCreditsStayWholeWithTwoLinesOfEmulators_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("today") << TfrmAbout::SupportedStatesLine();
    QTest::newRow("one short line") << "Supports ZSNES save states.";
    QTest::newRow("two full lines")
        << "Supports ZSNES, Snes9x, Mednafen, Mesen and RetroArch save states.";
}

void ScalingTest::theCreditsStayWholeWithTwoLinesOfEmulators() {
    QFETCH(QString, line);
    about_->ShowCredits(line);
    const auto restore =
        qScopeGuard([this] { about_->ShowCredits(TfrmAbout::SupportedStatesLine()); });
    auto* credits = about_->findChild<QLabel*>(QStringLiteral("Label1"));
    QCOMPARE(credits->size(), QSize(190, 65));
    const QRect ink = InkOf(credits, scale());
    const QSize room = (QSizeF(credits->size()) * scale()).toSize();
    QVERIFY2(ink.right() < room.width() + 1 && ink.bottom() < room.height() + 1,
             qPrintable(QStringLiteral("the credits cover %1x%2, the label %3x%4")
                            .arg(ink.right() + 1)
                            .arg(ink.bottom() + 1)
                            .arg(room.width())
                            .arg(room.height())));
    // Every word is there, in order, and the paragraphs stay apart.
    QTextDocument shown;
    if (credits->textFormat() == Qt::RichText) {
        shown.setHtml(credits->text());
    } else {
        shown.setPlainText(credits->text());
    }
    QCOMPARE(shown.toPlainText().simplified(),
             QStringLiteral("Created by: Orvel. This is a save state editor for Windows. ") + line);
    QVERIFY(credits->textFormat() == Qt::RichText || credits->text().count(u"\n\n") == 2);
}

void ScalingTest::scaledDisplaysGetFacesThatScale() {
    // The title bars' captions are in Tahoma's own bold face, at every scale.
    for (QWidget* top : topWindows()) {
        const QFont caption =
            top->findChild<QWidget*>(QStringLiteral("RxGradientCaption1"))->font();
        QVERIFY(QFontDatabase::styles(QStringLiteral("Tahoma")).contains(QStringLiteral("Bold")));
        QCOMPARE(QFontInfo(caption).family(), QStringLiteral("Tahoma"));
        QCOMPARE(QFontInfo(caption).styleName(), QStringLiteral("Bold"));
    }
    const bool scaled = scale() != 1.0 || window_->logicalDpiY() != 96;
    auto* link = about_->findChild<QLabel*>(QStringLiteral("WebLabel1"));
    const QString linkFace = QFontInfo(link->font()).family();
    if (!scaled && QFontDatabase::families().contains(QStringLiteral("MS Sans Serif"))) {
        QCOMPARE(linkFace, QStringLiteral("MS Sans Serif"));  // as designed, at its own size
    }
    if (scaled) {
        for (QWidget* top : topWindows()) {
            QList<QWidget*> widgets = top->findChildren<QWidget*>();
            widgets.prepend(top);
            for (const QWidget* widget : widgets) {
                const QString face = QFontInfo(widget->font()).family();
                QVERIFY2(QFontDatabase::isSmoothlyScalable(face),
                         qPrintable(widget->objectName() + QStringLiteral(": ") + face));
            }
        }
    }
}

void ScalingTest::theRestoreDialogShowsEveryVersionWhole() {
    auto* list = versions_->findChild<QListWidget*>(QStringLiteral("lstVersions"));
    QCOMPARE(list->count(), static_cast<int>(valdrake::kVersionsPerState));
    // No line needs scrolling sideways, and ten lines show at once.
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < list->count(); ++row) {
        const QRect line = list->visualItemRect(list->item(row));
        const int ink = metrics.tightBoundingRect(list->item(row)->text()).width();
        QVERIFY2(ink <= line.width() && line.width() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("line %1: text %2 wide, its row %3, the list %4")
                                .arg(row)
                                .arg(ink)
                                .arg(line.width())
                                .arg(list->viewport()->width())));
    }
    QVERIFY(list->visualItemRect(list->item(9)).bottom() < list->viewport()->height());
    // On the screen where it fits; where the screen is smaller, its title bar is on it.
    const QRect room = versions_->screen()->availableGeometry();
    const QRect frame = versions_->frameGeometry();
    QVERIFY(frame.left() >= room.left() && frame.top() >= room.top());
    QVERIFY(frame.width() > room.width() || frame.right() <= room.right());
    QVERIFY(frame.height() > room.height() || frame.bottom() <= room.bottom());
}

void ScalingTest::flatButtonsAreFramedAllRoundWithTheFocusInside() {
    about_->hide();  // they are modal
    versions_->hide();
    window_->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(window_.get()));
    for (TFlatButton* button : window_->findChildren<TFlatButton*>()) {
        button->setEnabled(true);
        button->setFocus();
        QVERIFY2(button->hasFocus(), qPrintable(button->objectName()));
        const QImage image = window_->grab().toImage();
        const QRectF area(QPointF(button->mapTo(window_.get(), QPoint(0, 0))),
                          QSizeF(button->size()));
        const qreal s = scale();
        const QRect device(static_cast<int>(std::floor(area.left() * s)) - 3,
                           static_cast<int>(std::floor(area.top() * s)) - 3,
                           static_cast<int>(std::ceil(area.width() * s)) + 6,
                           static_cast<int>(std::ceil(area.height() * s)) + 6);
        // Across, near the top (clear of the text), and down, near the left.
        const int rowY = static_cast<int>(std::lround((area.top() + 3) * s));
        const int columnX = static_cast<int>(std::lround((area.left() + 3) * s));
        QString why;
        QVERIFY2(FramedWithFocusInside(
                     Run(image, QPoint(device.left(), rowY), QPoint(1, 0), device.width()), &why),
                 qPrintable(button->objectName() + QStringLiteral(" across: ") + why));
        QVERIFY2(
            FramedWithFocusInside(
                Run(image, QPoint(columnX, device.top()), QPoint(0, 1), device.height()), &why),
            qPrintable(button->objectName() + QStringLiteral(" down: ") + why));
    }
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Valdrake Hacker"));
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ScalingTest.moc"
