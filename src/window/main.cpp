#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Quenwick V3");
    window.resize(750, 650);
    window.show();
    return app.exec();
}
