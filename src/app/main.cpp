#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // program.txt and the output files live beside the executable.
    korin::Form1 window(QCoreApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
