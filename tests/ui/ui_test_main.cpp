#include "scratch_home.h"
#include "ui/form1.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);

// The offscreen platform says so for every message box; nothing of ours depends on it.
void quieterHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message != "This plugin does not support propagateSizeHints()") {
        defaultHandler(type, context, message);
    }
}

} // namespace

// The window tests need a QApplication; unless told otherwise they use the offscreen platform
// with a screen of a known size.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", KORIN_OFFSCREEN_PLATFORM);
    }
    qInstallMessageHandler(quieterHandler);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(korin::Form1::kApplicationName);
    const korin::ScratchHome home;
    return RUN_ALL_TESTS();
}
