// Renders the window after a real run over a small folder of missions to a PNG:
//   quenwick_screenshot OUT.png
#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "cleaning/utf8_path.hpp"
#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quenwick_screenshot OUT.png\n");
        return 2;
    }
    namespace fs = std::filesystem;
    using namespace quenwick;

    test::TempDir temp;
    const fs::path folder = temp / "Missions";
    fs::create_directory(folder);
    test::make_archive(folder / "Red Flag.miz", {{"mission", test::mission_with_vpc}});
    test::make_archive(folder / "Night Patrol.miz", {{"mission", test::mission_without_targets}});
    test::write_file(folder / "Broken.miz", "not a ZIP archive");

    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    window.show();
    window.path_entry->setText(QString::fromStdString(path_to_utf8(folder)));
    window.start_btn->click();
    if (!QTest::qWaitFor([&] { return !record.notices.empty() && !window.run_in_progress(); },
                         60000)) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    QTest::qWait(50);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
