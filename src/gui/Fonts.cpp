#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>
#include <iterator>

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
    // Asked family by family (listing every family would load every face the system
    // has), and all before any is added: once Tahoma is added, it would seem installed
    // to its bold face.
    bool missing[std::size(fonts)];
    for (std::size_t i = 0; i < std::size(fonts); ++i) {
        missing[i] = !QFontDatabase::hasFamily(QString::fromLatin1(fonts[i].family));
    }
    for (std::size_t i = 0; i < std::size(fonts); ++i) {
        if (missing[i]) {
            QFontDatabase::addApplicationFont(QString::fromLatin1(fonts[i].file));
        }
    }
#endif
}

namespace {

// Where a widget's designed face is kept while a scalable one stands in for it.
constexpr char kDesignedFamily[] = "valdrakeDesignedFamily";

}  // namespace

void UseScalableFacesWhenScaled(QWidget* window) {
    const bool scaled = window->devicePixelRatioF() != 1.0 || window->logicalDpiY() != 96;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        if (!widget->testAttribute(Qt::WA_SetFont)) {
            continue;  // inherits its face, which is dealt with where it is set
        }
        const QVariant designed = widget->property(kDesignedFamily);
        const QString family = designed.isValid() ? designed.toString() : widget->font().family();
        if (QFontDatabase::isSmoothlyScalable(family)) {
            continue;
        }
        QFont font = widget->font();
        if (scaled) {
            widget->setProperty(kDesignedFamily, family);
            font.setFamily(QStringLiteral("Tahoma"));
        } else {
            widget->setProperty(kDesignedFamily, QVariant());
            font.setFamily(family);
        }
        widget->setFont(font);
    }
}
