#include "Pictures.h"

#include <QImageReader>
#include <QtGlobal>

// Outside any namespace: the function the resource compiler makes is a global one.
static void InitResources() {
    Q_INIT_RESOURCE(resources);
}

namespace valdrake::gui {

void InitFormResources() {
    // The icons live in this static library; nothing else would pull them in.
    static const bool done = [] {
        InitResources();
        return true;
    }();
    (void)done;
}

QPixmap ResourcePicture(const QString& path) {
    InitFormResources();
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QPixmap WindowIconPicture() {
    return ResourcePicture(QStringLiteral(":/icons/valdrake-16.png"));
}

}  // namespace valdrake::gui
