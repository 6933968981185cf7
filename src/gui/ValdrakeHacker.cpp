// Valdrake Hacker: start-up. Names the application, creates the main window and then the
// About box, and runs the event loop until the main window is closed.

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

#include "About.h"
#include "Fonts.h"
#include "Pictures.h"
#include "Valdrake.h"
#include "Version.h"

int main(int argc, char* argv[]) {
    using namespace valdrake::gui;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(valdrake::kProgramTitle));
    QApplication::setApplicationVersion(QString::fromUtf8(valdrake::kVersion));
    QApplication::setOrganizationName(QString::fromUtf8(valdrake::kOrganisation));
    QApplication::setDesktopFileName(QStringLiteral("valdrake-hacker"));
    // --help and --version are answered on the command line; a file given opens at start.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows and edits the player values in Valdrake save states."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A save state to open."),
                                 QStringLiteral("[file]"));
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    UseWindowsFonts();
    QApplication::setWindowIcon(QIcon(WindowIconPicture()));

    // Both windows live until the end: the main window first, then the About box it shows.
    TfrmVDRK4 frmVDRK4;
    TfrmAbout frmAbout(&frmVDRK4);
    frmVDRK4.setAboutBox(&frmAbout);

    frmVDRK4.show();
    // A state named on the command line (or by a file manager's "Open with") opens as
    // a Load of it would.
    if (!files.isEmpty()) {
        frmVDRK4.OpenFile(files.constFirst());
    }
    return QApplication::exec();
}
