// A stand-in for a file manager in the end-to-end test: a small window titled "drag
// source" that, when the pointer is pressed on it and moved past the drag distance,
// drags the one file named on its command line with a real X drag and drop (XDND).
//
// Like a file manager, it stays running after the drop, because the receiving program
// fetches the dragged data from it only when the drop arrives. It ends a few seconds
// later: status 0 if the drop was taken as a copy, 1 otherwise.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

class FileDragSource : public QLabel {
  public:
    explicit FileDragSource(QString fileName)
        : QLabel(QStringLiteral("drag me")), fileName_(std::move(fileName)) {
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(160, 80);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressedAt_ = event->position().toPoint();
        pressed_ = true;
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_ || (event->position().toPoint() - pressedAt_).manhattanLength() <
                             QApplication::startDragDistance()) {
            return;
        }
        pressed_ = false;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(fileName_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("drop action %d\n", static_cast<int>(done));
        std::fflush(stdout);
        const int status = done == Qt::CopyAction ? 0 : 1;
        QTimer::singleShot(5000, [status] { QApplication::exit(status); });
    }

  private:
    QString fileName_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: file_drag_source FILE\n");
        return 2;
    }
    FileDragSource source(QString::fromLocal8Bit(argv[1]));
    source.show();
    return QApplication::exec();
}
