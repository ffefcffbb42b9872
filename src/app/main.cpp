#include "io/temporary_files.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // A logout or kill in the middle of an Assemble or Save As leaves no hidden file behind.
    korin::removeTemporariesOnSignals();
    // Named here rather than as a display name, which the window system would append to every
    // window title.
    QCoreApplication::setApplicationName(korin::Form1::kApplicationName);
    // program.txt and the output files live beside the executable.
    korin::Form1 window(QCoreApplication::applicationDirPath());
    window.show();
    return QApplication::exec();
}
