#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <QWidget>
#include <iterator>

#ifdef VALDRAKE_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace valdrake::gui {

namespace {

// Whether a face of the family is installed (by that very name, not a look-alike).
bool SystemHasFamily(const char* family) {
#ifdef VALDRAKE_HAVE_FONTCONFIG
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* properties = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, properties);
    const bool has = found != nullptr && found->nfont > 0;
    if (found != nullptr) {
        FcFontSetDestroy(found);
    }
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    return has;
#else
    return QFontDatabase::hasFamily(QString::fromLatin1(family));
#endif
}

}  // namespace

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
    // Asked of fontconfig, before Qt builds its own list of the system's faces: adding a
    // face throws that list away, so asking Qt first would have it built twice.
    bool missing[std::size(fonts)];
    for (std::size_t i = 0; i < std::size(fonts); ++i) {
        missing[i] = !SystemHasFamily(fonts[i].family);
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

}  // namespace valdrake::gui
