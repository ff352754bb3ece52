// The log as a user handles it, and the layout as the window grows, shrinks and scales.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>
#include <filesystem>

#include "support/test_support.hpp"
#include "window/failed_archives.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// Fixture for the log tests. It shows the window with its dialogs made from test::FakeDialogs over
// record, and waits for the window to be active so that the key clicks below reach it.
class Log : public ::testing::Test {
protected:
    Log() : window(std::make_unique<test::FakeDialogs>(record)) {
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // Declared before window, so it is built first and already exists when the window's fake
    // dialogs are made from it. The tests then set answers in it and read from it what was asked
    // and shown.
    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

// The user types first, then the program logs a line. Undo followed by redo must leave both, so no
// undo step can take the program's line, and Tab must move focus away rather than insert a tab.
TEST_F(Log, UndoCannotTakeTheProgramsLinesAndTabLeavesIt) {
    window.log_area->setFocus();
    QTest::keyClicks(window.log_area, "typed");
    // The logged line lands straight after "typed" with no line break before it, and ends with one
    // newline, as the expected text shows.
    window.log("--- Process completed ---");
    QTest::keyClick(window.log_area, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window.log_area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window.log_area->toPlainText(), "typed--- Process completed ---\n");

    // The text is the same after Tab, so no tab character went in; the focus check shows where the
    // key went instead.
    QTest::keyClick(window.log_area, Qt::Key_Tab);
    EXPECT_EQ(window.log_area->toPlainText(), "typed--- Process completed ---\n");
    EXPECT_NE(window.focusWidget(), window.log_area);
}

TEST_F(Log, FollowsNewLinesOnlyWhileTheReaderIsAtTheEnd) {
    // Two hundred lines make the text taller than the view, so the bar gets a nonzero range to
    // follow.
    for (int i = 0; i < 200; ++i) window.log("line " + std::to_string(i));
    QScrollBar* bar = window.log_area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(10);  // scrolled up to read
    window.log("while reading");
    // A line logged while the reader is scrolled up must not pull the view back to the end.
    EXPECT_EQ(bar->value(), 10);

    bar->setValue(bar->maximum());  // back at the end
    window.log("followed again");
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A window made smaller or larger keeps a reader who was at the end there, and one who had
// scrolled up where they were.
TEST_F(Log, FollowsTheEndThroughAResize) {
#ifdef _WIN32
    GTEST_SKIP() << "under Wine's offscreen platform the bar settles a step short of its end";
#endif
    window.resize(750, 650);
    QApplication::processEvents();
    // The sixty extra characters make the lines long, so their wrapping can change as the window's
    // width changes between the sizes below.
    for (int i = 0; i < 200; ++i) window.log("line " + std::to_string(i) + std::string(60, 'x'));
    QScrollBar* bar = window.log_area->verticalScrollBar();
    // The window is resized, then the posted layout requests are flushed so the layouts take the
    // new size before the other events run and the bar is read.
    const auto settle = [&](QSize size) {
        window.resize(size);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    };
    ASSERT_EQ(bar->value(), bar->maximum());
    // The window shrinks, grows, then shrinks again. After each step a reader at the end is still
    // at the end, and a new line keeps them there.
    for (QSize size : {QSize(700, 500), QSize(1000, 800), QSize(600, 450)}) {
        settle(size);
        EXPECT_EQ(bar->value(), bar->maximum()) << size.width() << "x" << size.height();
        window.log("after a resize");
        EXPECT_EQ(bar->value(), bar->maximum());
    }

    bar->setValue(10);
    settle({750, 650});
    window.log("while reading");
    // The block at the view's top-left corner must still be among the first twenty, so the view
    // stayed near where the reader left it.
    EXPECT_LT(window.log_area->cursorForPosition(QPoint(0, 0)).blockNumber(), 20);
    EXPECT_LT(bar->value(), bar->maximum());
}

// One scenario for the save test. name serves as the case's printed name and as its test-name
// suffix.
struct SaveCase {
    const char* name;
    bool cancel;
    bool into_folder;  // the chosen path is a folder: the save fails
};

// Lets gtest show a failing case by its name instead of by its bytes.
void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveLog : public Log, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveLog, WritesTheLogAsUtf8OrSaysWhyNot) {
    test::TempDir temp;
    // In the folder case the target is the temporary directory itself, so the path chosen cannot
    // be written as a file.
    const fs::path target = GetParam().into_folder ? temp.path() : temp / "run log.txt";
    if (!GetParam().cancel) record.save_answer = QString::fromStdString(target.string());
    // The non-ASCII text checks the UTF-8 encoding. The second line ends with its own newline, so
    // the saved log ends in an empty line.
    window.log("Processing: Ünïcode 日本.miz");
    window.log("-> Error: 'x' is not a ZIP archive\n");

    QTest::mouseClick(window.save_log_btn, Qt::LeftButton);

    // In all three cases exactly one save chooser is opened, with the text-file filter.
    ASSERT_EQ(record.filters.size(), 1u);
    EXPECT_EQ(record.filters[0], "Text files (*.txt);;All files (*)");
    if (GetParam().cancel) {
        EXPECT_TRUE(record.notices.empty());
        EXPECT_TRUE(fs::is_empty(temp.path()));
    } else if (GetParam().into_folder) {
        ASSERT_EQ(record.notices.size(), 1u);
        EXPECT_EQ(record.notices[0].kind, "error");
        EXPECT_TRUE(record.notices[0].text.startsWith("The log could not be saved to '"));
        // The failed save leaves the chosen folder as a folder.
        EXPECT_TRUE(fs::is_directory(target));
    } else {
        ASSERT_EQ(record.notices.size(), 1u);
        EXPECT_EQ(record.notices[0].kind, "info");
        EXPECT_EQ(record.notices[0].text,
                  "The log was saved to '" + QDir::toNativeSeparators(record.save_answer) + "'.");
        // Plain text after a header of the date and the inputs (none run: the window's).
        QString saved = QString::fromStdString(test::read_file(target));
#ifdef _WIN32
        // A text file with the system's line ends: CR LF on Windows, where Notepad reads it.
        EXPECT_EQ(saved.count(QStringLiteral("\r\n")), saved.count(QLatin1Char('\n')));
        // Once every newline has been shown to be CR LF, the CRs are dropped so the comparisons
        // below are the same on every system.
        saved.remove(QLatin1Char('\r'));
#endif
        // The header has a timestamp, an empty Path line (the path field is empty and nothing has
        // run), the window's default mode, and then a blank line.
        const QRegularExpression header(
            "^Quenwick log, saved \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\n"
            "Path: \\n"
            "Mode: Targeted \\(VPC_Objects, Civil_Objects\\)\\n\\n");
        const QRegularExpressionMatch match = header.match(saved);
        ASSERT_TRUE(match.hasMatch()) << saved.toStdString();
        // Everything after the header is exactly the log's text.
        EXPECT_EQ(saved.mid(match.capturedLength()),
                  "Processing: Ünïcode 日本.miz\n-> Error: 'x' is not a ZIP archive\n\n");
    }
}

TEST_F(Log, ASavedLogNamesThePathAndModeOfTheRunThatWroteIt) {
    test::TempDir temp;
    const fs::path folder = temp / "Missions";
    fs::create_directory(folder);
    test::make_archive(folder / "a.miz", {{"mission", test::mission_with_vpc}});
    const QString path = QString::fromStdString(folder.string());
    window.path_entry->setText(path);
    window.start_btn->click();
    // The run may take up to 60 s; the test waits until the window reports that it has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.run_in_progress(); }, 60000));
    // Changed after the run: the log is still the run's.
    window.path_entry->setText("elsewhere");
    // The Mode line checked below still lists the run's names, not Other_Mod.
    window.mod_name_entry->setText("Other_Mod");

    record.save_answer = QString::fromStdString((temp / "log.txt").string());
    // Called directly rather than through the button; the chooser answers from save_answer.
    window.save_log();
    std::string saved = test::read_file(temp / "log.txt");
#ifdef _WIN32
    std::erase(saved, '\r');  // saved with CR LF on Windows
#endif
    // The Path and Mode lines are followed by a blank line and then the run's first log line.
    EXPECT_NE(saved.find("\nPath: " + path.toStdString() +
                         "\nMode: Targeted (VPC_Objects, Civil_Objects)\n\nStarting processing"),
              std::string::npos)
        << saved;
}

TEST_F(Log, FailuresStandOutInTheErrorColour) {
    window.log("Processing: a.miz");
    window.log("-> Error: 'a.miz' is not a ZIP archive\n");
    window.log("Processing: b.miz");
    window.log("-> All mods removed.\n");
    window.log("Error: Cannot list the folder 'x': Permission denied");
    const QColor plain = window.log_area->palette().color(QPalette::Text);
    // A block counts as plain when the format at its start has no foreground brush or uses the
    // palette's text colour. Anything else counts as red.
    const auto colour_of = [&](int block) {
        const QTextBlock line = window.log_area->document()->findBlockByNumber(block);
        return QTextCursor(line).charFormat().foreground().color() == plain ||
                       !QTextCursor(line).charFormat().hasProperty(QTextFormat::ForegroundBrush)
                   ? QStringLiteral("plain")
                   : QStringLiteral("red");
    };
    // There are eight blocks. The two lines that end in their own newline each add an empty block,
    // and the final newline adds the last one: 0 a.miz, 1 error, 2 empty, 3 b.miz, 4 removed, 5
    // empty, 6 folder error, 7 empty.
    ASSERT_EQ(window.log_area->document()->blockCount(), 8);
    EXPECT_EQ(colour_of(0), "plain");
    EXPECT_EQ(colour_of(1), "red");
    // Block 4 is a success status, so status lines are red only when they are errors. Block 6 is
    // red although it lacks the "-> " prefix.
    EXPECT_EQ(colour_of(3), "plain");
    EXPECT_EQ(colour_of(4), "plain");
    EXPECT_EQ(colour_of(6), "red");

    // What the user types after them is plain.
    QTextCursor end(window.log_area->document());
    // The caret goes to the very end, into the empty block 7 after the last red line.
    end.movePosition(QTextCursor::End);
    window.log_area->setTextCursor(end);
    window.log_area->setFocus();
    QTest::keyClicks(window.log_area, "note");
    // Text typed right after a red line must not take on its colour.
    EXPECT_EQ(colour_of(7), "plain");
}

INSTANTIATE_TEST_SUITE_P(Window, SaveLog,
                         ::testing::Values(SaveCase{"Saved", false, false},
                                           SaveCase{"Cancelled", true, false},
                                           SaveCase{"Failed", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The closing notices that tell of failures name them; other notices stay as they are.
TEST(FailedArchives, AreNamedInTheNoticesThatTellOfThem) {
    // With nothing added, named_in returns the text unchanged. With failures, their names go after
    // the count and before ". See the log."
    FailedArchives failures;
    EXPECT_EQ(failures.named_in("Processing finished with errors: 1 of 2 file(s) could not be "
                                "cleaned. See the log."),
              "Processing finished with errors: 1 of 2 file(s) could not be cleaned. See the log.");
    failures.add("a.miz");
    EXPECT_EQ(failures.named_in("Restore finished with errors: 1 of 2 archive(s) could not be "
                                "restored. See the log."),
              "Restore finished with errors: 1 of 2 archive(s) could not be restored: a.miz. See "
              "the log.");
    // Seven failures in all: the first five are named and the other two are counted as "and 2
    // more".
    for (const char* name : {"b.miz", "c.miz", "d.miz", "e.miz", "f.miz", "g.miz"}) {
        failures.add(name);
    }
    EXPECT_EQ(failures.named_in("Processing stopped after 9 of 20 file(s); 7 could not be "
                                "cleaned. See the log."),
              "Processing stopped after 9 of 20 file(s); 7 could not be cleaned: a.miz, b.miz, "
              "c.miz, d.miz, e.miz and 2 more. See the log.");
    for (const char* text :
         {"Restore finished successfully.", "Restore stopped after 1 of 2 archive(s).",
          "Error: Cannot list the folder 'x': Permission denied"}) {
        // Notices that report no failures are left untouched, even while failures are recorded.
        EXPECT_EQ(failures.named_in(text), text);
    }
}

// The widget's rectangle in the window's coordinates: its top-left mapped into the window, its
// size kept.
QRect in_window(const QWidget& window, const QWidget& widget) {
    return {widget.mapTo(&window, QPoint(0, 0)), widget.size()};
}

class Layout : public ::testing::Test {
protected:
    // Unlike Log, this fixture does not wait for activation, since these tests only read geometry
    // and pixels.
    Layout() : window(std::make_unique<test::FakeDialogs>(record)) { window.show(); }

    void settle(QSize size) {
        window.resize(size);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }

    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

TEST_F(Layout, TheFieldsStretchAndTheLogTakesTheExtraHeight) {
    settle({750, 650});
    const QRect log = in_window(window, *window.log_area);
    const int path = window.path_entry->width();
    const int mods = window.mod_name_entry->width();
    const int bar = window.progress->width();
    EXPECT_EQ(log.left(), 10) << "aligned under its label";
    // QRect::right() is left + width − 1, hence the + 1. Here the log spans from 10 to 740 in a
    // 750-wide window.
    EXPECT_EQ(log.right() + 1, 740);
    EXPECT_EQ(log.bottom() + 1, 650 - 5);
    EXPECT_EQ(bar, 600);

    // The window grows by 450 × 250. All the extra width goes to each field, the log and the bar,
    // and all the extra height goes to the log.
    settle({1200, 900});
    EXPECT_EQ(window.size(), QSize(1200, 900));
    EXPECT_EQ(window.log_area->height(), log.height() + 250);
    EXPECT_EQ(window.log_area->width(), log.width() + 450);
    EXPECT_EQ(window.path_entry->width(), path + 450);
    EXPECT_EQ(window.mod_name_entry->width(), mods + 450);
    EXPECT_EQ(window.progress->width(), bar + 450);
    // Start stays in the middle.
    const QRect start = in_window(window, *window.start_btn);
    // The centre of Start stays within 1 px of 600, half of the new 1200 width.
    EXPECT_NEAR(start.left() + start.width() / 2, 600, 1);
}

TEST_F(Layout, AtTheMinimumSizeEveryControlIsWhole) {
    // A request below the minimum leaves the window at its minimum size, which must exceed 100 in
    // both directions.
    settle({100, 100});
    const QSize minimum = window.size();
    EXPECT_GT(minimum.width(), 100);
    EXPECT_GT(minimum.height(), 100);
    const QRect whole(QPoint(0, 0), minimum);
    std::vector<QWidget*> shown;
    for (QWidget* w : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible()) shown.push_back(w);
    }
    // At least 14 controls are shown. Each must lie inside the window, be no smaller than its
    // minimum size hint and overlap no other control.
    ASSERT_GE(shown.size(), 14u);
    for (QWidget* w : shown) {
        const QRect r = in_window(window, *w);
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_TRUE(whole.contains(r)) << "outside the window";
        EXPECT_GE(r.width(), w->minimumSizeHint().width());
        EXPECT_GE(r.height(), w->minimumSizeHint().height());
        for (QWidget* other : shown) {
            if (other != w) {
                EXPECT_FALSE(r.intersects(in_window(window, *other)));
            }
        }
    }
}

// The log's border, as drawn, on each of its four sides: a line of frame pixels along most of
// the side, close to its edge.
TEST_F(Layout, TheLogsFrameIsDrawnWhole) {
    settle({750, 650});
    const QImage image = window.grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const QRectF log = QRectF(in_window(window, *window.log_area));
    // The log's logical rectangle becomes device pixels, rounded inward. At scale 1.5, a left edge
    // of 10 gives 15, and a right() of 739 gives floor(740 × 1.5) − 1 = 1109.
    const int left = qCeil(log.left() * ratio), top = qCeil(log.top() * ratio);
    const int right = qFloor((log.right() + 1) * ratio) - 1;
    const int bottom = qFloor((log.bottom() + 1) * ratio) - 1;
    const QColor base = window.log_area->palette().color(QPalette::Base);
    // A pixel counts as frame when its lightness differs from the log's base colour by more than
    // 30.
    const auto framed = [&](int x, int y) {
        return qAbs(image.pixelColor(x, y).lightness() - base.lightness()) > 30;
    };
    // Scans up to ceil(3 × ratio) lines inward from a side, stepping +1 from the top or left and
    // −1 from the bottom or right. Each line skips the first and last tenth of the side's length,
    // and the side counts as drawn once one line has at least 90% frame pixels.
    const auto side_drawn = [&](bool horizontal, int fixed, int step) {
        const int depth = qCeil(3 * ratio);
        for (int edge = fixed; edge != fixed + depth * step; edge += step) {
            int drawn = 0, total = 0;
            const int from = horizontal ? left : top, to = horizontal ? right : bottom;
            for (int along = from + (to - from) / 10; along < to - (to - from) / 10; ++along) {
                ++total;
                if (horizontal ? framed(along, edge) : framed(edge, along)) ++drawn;
            }
            if (drawn * 10 >= total * 9) return true;
        }
        return false;
    };
    EXPECT_TRUE(side_drawn(true, top, 1)) << "top, at scale " << ratio;
    EXPECT_TRUE(side_drawn(true, bottom, -1)) << "bottom, at scale " << ratio;
    EXPECT_TRUE(side_drawn(false, left, 1)) << "left, at scale " << ratio;
    EXPECT_TRUE(side_drawn(false, right, -1)) << "right, at scale " << ratio;
}

TEST_F(Layout, DisabledStartIsAMutedGreenAndProgressReadsIOfN) {
    const auto middle_colour = [&] {
        // The pixel is sampled at the button's horizontal middle, 4 px below its top in the
        // grabbed image.
        const QImage start = window.start_btn->grab().toImage();
        return start.pixelColor(start.width() / 2, 4);
    };
    EXPECT_EQ(middle_colour().name(), "#2ecc71");
    window.disable_start();
    const QColor muted = middle_colour();
    EXPECT_NE(muted.name(), "#2ecc71");
    // A disabled Start keeps a green hue but has less than half the enabled colour's saturation.
    EXPECT_LT(muted.hsvSaturation(), QColor("#2ecc71").hsvSaturation() / 2);
    EXPECT_GT(muted.green(), muted.red()) << "still a green";
    window.enable_start();

    // The bar shows no text before any run. After a maximum of 200 and a value of 17 it reads "17
    // / 200".
    EXPECT_EQ(window.progress->text(), "") << "nothing before the first run";
    window.set_progress_maximum(200);
    window.set_progress_value(17);
    EXPECT_TRUE(window.progress->isTextVisible());
    EXPECT_EQ(window.progress->text(), "17 / 200");
}

}  // namespace
}  // namespace quenwick
