// The floor the window's start-up is measured against: a Qt window of the main window's
// size holding one label. Every window with text pays this much for Qt and the fonts.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setFixedSize(422, 158);
    auto* label = new QLabel(QStringLiteral("Valdrake Hacker"), &window);
    label->move(8, 8);
    window.show();
    return QApplication::exec();
}
