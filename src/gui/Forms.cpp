#include "Forms.h"

#include <QtGlobal>

void InitFormResources() {
    // The icons live in this static library; nothing else would pull them in.
    static const bool done = [] {
        Q_INIT_RESOURCE(resources);
        return true;
    }();
    (void)done;
}
