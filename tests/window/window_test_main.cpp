#include <gtest/gtest.h>
#include <QApplication>
#include <QFont>

// The window tests need a QApplication on the main thread, and never a real display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform takes the desktop's font from the font configuration on Linux
    // (9 points); on Windows it has none and takes 12. The sizes the tests check are those of a
    // desktop's usual 9 points.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") &&
        QApplication::font().pointSize() != 9) {
        QFont font = QApplication::font();
        font.setPointSize(9);
        QApplication::setFont(font);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
