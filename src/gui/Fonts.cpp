#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

void UseWindowsFonts() {
#ifndef Q_OS_WIN
    const struct {
        const char* family;
        const char* file;
    } fonts[] = {
        {"Tahoma", "/usr/share/wine/fonts/tahoma.ttf"},
        {"Tahoma", "/usr/share/wine/fonts/tahomabd.ttf"},
        {"MS Sans Serif", "/usr/share/wine/fonts/ms_sans_serif.ttf"},
    };
    const QStringList installed = QFontDatabase::families();
    for (const auto& font : fonts) {
        if (!installed.contains(QString::fromLatin1(font.family))) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(font.file));
        }
    }
#endif
}
