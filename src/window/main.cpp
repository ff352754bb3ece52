#include <QApplication>

#include "window/quenwick_gui.hpp"
#include "window/start_path.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quenwick::QuenwickGUI window;
    if (const auto path = quenwick::start_path(QApplication::arguments())) {
        window.set_path_text(*path);
    }
    window.show();
    // The keyboard goes to the new window at once, typing lands in the path field, even where no
    // window manager hands out the focus.
    window.activateWindow();
    const int exit_code = QApplication::exec();
    // A run still in progress finishes the archive in hand before the process ends.
    window.wait_for_run();
    return exit_code;
}
