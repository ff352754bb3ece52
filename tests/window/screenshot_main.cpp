// Renders the window after a real run over a small folder of missions, one of which is broken,
// to a PNG, with the run's closing notice drawn over it:
//   quenwick_screenshot OUT.png [WIDTHxHEIGHT]
// QT_SCALE_FACTOR renders it at another scale.
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace {

// The notice as Qt draws it, with a plain title bar, since no window manager draws one here.
QImage notice_image(QWidget& parent, const quenwick::test::FakeDialogs::Notice& notice) {
    // Shows the notice as a real message box parented to the window, so it takes the window's
    // style and palette; the kind "error" picks the critical icon and any other kind the
    // information one.
    QMessageBox box(notice.kind == "error" ? QMessageBox::Critical : QMessageBox::Information,
                    notice.title, notice.text, QMessageBox::Ok, &parent);
    box.show();
    // Waits 50 ms so the shown box is laid out and painted before it is grabbed.
    QTest::qWait(50);
    const QPixmap body = box.grab();
    // The grab is in device pixels, and its ratio carries QT_SCALE_FACTOR through to the composed
    // image.
    const qreal ratio = body.devicePixelRatio();
    const int title_height = box.fontMetrics().height() + 8;
    // Adds a one-pixel border on each side and the title bar above: a 300x120 body with a font 16
    // high gives a title 24 high and a 302x146 image.
    const QSize logical = body.deviceIndependentSize().toSize() + QSize(2, title_height + 2);
    // Allocated in device pixels but marked with the ratio, so the painter below works in logical
    // coordinates.
    QImage image(logical * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    const QPalette palette = box.palette();
    // Fills the whole area in the dark colour first; the title bar and the body drawn over it
    // leave only the one-pixel frame showing.
    painter.fillRect(QRect(QPoint(0, 0), logical), palette.color(QPalette::Dark));
    painter.fillRect(QRect(1, 1, logical.width() - 2, title_height),
                     palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::HighlightedText));
    QFont bold = box.font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(1, 1, logical.width() - 2, title_height), Qt::AlignCenter, notice.title);
    painter.drawPixmap(1, 1 + title_height, body);
    painter.end();
    box.hide();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so it runs without a display, while a platform chosen in
    // the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QSize size(750, 650);
    if (argc == 3) {
        // An optional second argument such as "1024x768" sets the size; anything that does not
        // match keeps 750x650.
        const auto match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$"))
                               .match(QString::fromLocal8Bit(argv[2]));
        if (match.hasMatch()) size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: quenwick_screenshot OUT.png [WIDTHxHEIGHT]\n");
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
    window.resize(size);
    window.show();
    QImage notice;
    // Set before Start is pressed, so the run's notice is drawn as a child of the window while the
    // window is still up.
    record.on_notice = [&](const test::FakeDialogs::Notice& n) {
        notice = notice_image(window, n);
    };
    window.path_entry->setText(QString::fromStdString(path_to_utf8(folder)));
    window.start_btn->click();
    // Waits up to a minute for both the notice and the end of the run, so the grab shows the
    // finished state.
    if (!QTest::qWaitFor([&] { return !record.notices.empty() && !window.run_in_progress(); },
                         60000)) {
        std::fprintf(stderr, "the run did not finish\n");
        return 1;
    }
    QTest::qWait(50);
    QImage shot = window.grab().toImage();
    if (!notice.isNull()) {
        QPainter painter(&shot);
        // Centres by device-independent sizes so both images agree at any scale: a 302x146 notice
        // on a 750x650 shot lands at (224, 252).
        const QSizeF over = notice.deviceIndependentSize();
        const QSizeF under = shot.deviceIndependentSize();
        painter.drawImage(
            QPointF((under.width() - over.width()) / 2, (under.height() - over.height()) / 2),
            notice);
    }
    // A failed write gives exit code 1, as a run that does not finish does; a wrong argument count
    // gives 2.
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
