// Valdrake Hacker: start-up. Names the application, creates the main window and then the
// About box, and runs the event loop until the main window is closed.

#include <QApplication>
#include <QIcon>

#include "About.h"
#include "Fonts.h"
#include "Valdrake.h"
#include "Version.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(valdrake::kProgramTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(valdrake::kVersion));
    QApplication::setOrganizationName(QString::fromUtf8(valdrake::kOrganisation));
    QApplication::setDesktopFileName(QStringLiteral("valdrake-hacker"));
    UseWindowsFonts();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/valdrake-16.png")));

    // Both windows live until the end: the main window first, then the About box it shows.
    TfrmVDRK4 frmVDRK4;
    TfrmAbout frmAbout(&frmVDRK4);
    frmVDRK4.setAboutBox(&frmAbout);

    frmVDRK4.show();
    return QApplication::exec();
}
