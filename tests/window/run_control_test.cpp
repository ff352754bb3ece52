// Starting, stopping and closing runs from the window, with the keyboard as much as the mouse.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

class RunControl : public ::testing::Test {
protected:
    RunControl() : window(std::make_unique<test::FakeDialogs>(record)) {
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // A folder of archives, in name order m0.miz, m1.miz...; the broken ones are no ZIP.
    fs::path missions(const std::vector<bool>& broken) {
        const fs::path folder = temp / "Missions";
        fs::create_directories(folder);
        for (std::size_t i = 0; i < broken.size(); ++i) {
            const fs::path archive = folder / ("m" + std::to_string(i) + ".miz");
            if (broken[i]) {
                test::write_file(archive, "not a ZIP archive");
            } else {
                test::make_archive(archive, {{"mission", test::mission_with_vpc}});
            }
        }
        window.path_entry->setText(QString::fromStdString(path_to_utf8(folder)));
        return folder;
    }

    int backups(const fs::path& folder) const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            count += entry.path().extension() == ".backup";
        }
        return count;
    }

    bool wait_for_notices(std::size_t count) {
        return QTest::qWaitFor(
            [&] { return record.notices.size() >= count && !window.run_in_progress(); }, 60000);
    }

    // Runs the action on the UI thread as the first archive's progress is shown.
    void after_first_archive(std::function<void()> action) {
        QObject::connect(window.progress, &QProgressBar::valueChanged,
                         [this, action = std::move(action), done = false](int value) mutable {
                             if (value != 1 || done) return;
                             done = true;
                             action();
                         });
    }

    test::TempDir temp;
    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

struct NoticeCase {
    const char* name;
    std::vector<bool> broken;
    const char* kind;
    const char* text;  // with failures: the text before the names of the archives that failed
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

class ClosingNotice : public RunControl, public ::testing::WithParamInterface<NoticeCase> {};

// The archives whose status was a failure, in the order the log shows them.
QStringList failed_in_log(const QString& log) {
    QStringList failed;
    const QStringList lines = log.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith("-> Error: ")) failed.append(lines[i - 1].mid(12));
    }
    return failed;
}

TEST_P(ClosingNotice, SaysWhetherEveryArchiveWasCleanedAndNamesUpToFiveThatWereNot) {
    missions(GetParam().broken);
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(1));
    ASSERT_EQ(record.notices.size(), 1u);
    EXPECT_EQ(record.notices[0].kind, GetParam().kind);
    EXPECT_EQ(record.notices[0].title, "Finished");
    const QString log = window.log_area->toPlainText();
    EXPECT_TRUE(log.endsWith("--- Process completed ---\n"));

    QString expected = GetParam().text;
    const QStringList failed = failed_in_log(log);
    ASSERT_EQ(failed.size(), std::count(GetParam().broken.begin(), GetParam().broken.end(), true));
    if (!failed.isEmpty()) {
        expected += ": " + QStringList(failed.mid(0, 5)).join(", ");
        if (failed.size() > 5) expected += QString(" and %1 more").arg(failed.size() - 5);
        expected += ". See the log.";
    }
    EXPECT_EQ(record.notices[0].text, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosingNotice,
    ::testing::Values(
        NoticeCase{"AllFine", {false, false}, "info", "Processing finished successfully."},
        NoticeCase{"OneFailure",
                   {false, true, false},
                   "error",
                   "Processing finished with errors: 1 of 3 file(s) could not be cleaned"},
        NoticeCase{"AllFailures",
                   {true, true},
                   "error",
                   "Processing finished with errors: 2 of 2 file(s) could not be cleaned"},
        NoticeCase{"MoreThanFiveFailures",
                   {true, true, false, true, true, true, true, true},
                   "error",
                   "Processing finished with errors: 7 of 8 file(s) could not be cleaned"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, ARunThatEndsUnderTheCloseQuestionWithdrawsIt) {
    missions({false, true, false});
    record.ask_waits = true;
    // Asked from the event loop, as a click on the title bar's close is, not from inside the
    // worker's call.
    after_first_archive([&] { QTimer::singleShot(0, &window, [&] { window.close(); }); });
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(1));
    // The question was open while the run went on, and went when the run ended; the notice
    // came after it, and the window stays open with nothing asked.
    ASSERT_EQ(record.questions.size(), 1u);
    EXPECT_EQ(record.withdrawn, 1);
    ASSERT_EQ(record.notices.size(), 1u);
    EXPECT_EQ(record.notices[0].title, "Finished");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.closed());
    EXPECT_TRUE(window.start_btn->isEnabled());

    // Closed again, with no run, it closes without a question.
    record.ask_waits = false;
    EXPECT_TRUE(window.close());
    EXPECT_EQ(record.questions.size(), 1u);
}

// More archives than a run keeps in hand at once.
constexpr int many = 40;

TEST_F(RunControl, StopEndsTheRunAfterTheArchivesInHand) {
    const fs::path folder = missions(std::vector<bool>(many, false));
    bool stop_enabled_during_run = false;
    after_first_archive([&] {
        stop_enabled_during_run = window.stop_btn->isEnabled();
        QTest::mouseClick(window.stop_btn, Qt::LeftButton);
    });
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(1));

    EXPECT_TRUE(stop_enabled_during_run);
    EXPECT_FALSE(window.stop_btn->isEnabled());
    EXPECT_TRUE(window.start_btn->isEnabled());
    ASSERT_EQ(record.notices.size(), 1u);
    EXPECT_EQ(record.notices[0].kind, "info");
    EXPECT_EQ(record.notices[0].title, "Stopped");
    // The archives in hand when Stop came are finished and counted; none is begun after it.
    const int in_hand = backups(folder);
    ASSERT_GE(in_hand, 1);
    ASSERT_LT(in_hand, many);
    EXPECT_EQ(record.notices[0].text,
              QString("Processing stopped after %1 of %2 file(s).").arg(in_hand).arg(many));
    const QString log = window.log_area->toPlainText();
    EXPECT_EQ(log.count("Processing: "), in_hand);
    EXPECT_TRUE(log.endsWith("--- Process stopped ---\n")) << log.toStdString();
    EXPECT_EQ(window.progress->text(), QString("%1 / %2").arg(in_hand).arg(many));

    // The next run is not stopped by the earlier request.
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(2));
    EXPECT_EQ(record.notices[1].title, "Finished");
}

// A stop after failures says so in its notice, as an error, and names them.
TEST_F(RunControl, AStopAfterFailuresNamesThem) {
    missions(std::vector<bool>(many, true));
    after_first_archive([&] { QTest::mouseClick(window.stop_btn, Qt::LeftButton); });
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(1));
    ASSERT_EQ(record.notices.size(), 1u);
    EXPECT_EQ(record.notices[0].kind, "error");
    EXPECT_EQ(record.notices[0].title, "Stopped");
    const QString log = window.log_area->toPlainText();
    const QStringList failed = failed_in_log(log);
    const auto in_hand = log.count("Processing: ");
    ASSERT_EQ(failed.size(), in_hand);
    QString names = QStringList(failed.mid(0, 5)).join(", ");
    if (failed.size() > 5) names += QString(" and %1 more").arg(failed.size() - 5);
    EXPECT_EQ(record.notices[0].text,
              QString("Processing stopped after %1 of %2 file(s); %1 could not be cleaned: %3. See "
                      "the log.")
                  .arg(in_hand)
                  .arg(many)
                  .arg(names));
}

// A saved log ends with how its run ended, as the closing notice said, or that it had not.
TEST_F(RunControl, ASavedLogEndsWithTheRunsOutcome) {
    missions({false, true});
    const fs::path during = temp / "during.txt";
    after_first_archive([&] {
        record.save_answer = QString::fromStdString(path_to_utf8(during));
        window.save_log();
    });
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(2));  // the saved log's, and the run's
    const QString closing = record.notices.back().text;
    ASSERT_TRUE(closing.startsWith("Processing finished with errors: 1 of 2 file(s)"));

    const fs::path after = temp / "after.txt";
    record.save_answer = QString::fromStdString(path_to_utf8(after));
    window.save_log();
    const auto saved = [](const fs::path& file) {
        QString text = QString::fromStdString(test::read_file(file));
        text.remove('\r');  // CR LF on Windows
        return text;
    };
    EXPECT_TRUE(
        saved(during).endsWith("\n\nThe run was still in progress when the log was saved.\n"))
        << saved(during).toStdString();
    EXPECT_TRUE(saved(after).endsWith("--- Process completed ---\n\n" + closing + "\n"))
        << saved(after).toStdString();
}

// The mode buttons are one stop for Tab, the checked one; the arrow keys move the choice.
TEST_F(RunControl, TabReachesTheCheckedModeAndTheArrowKeysMoveIt) {
    QAbstractButton* radical = window.mode_var->button(1);
    QAbstractButton* targeted = window.mode_var->button(2);
    window.path_entry->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(window.focusWidget(), targeted);
    QTest::keyClick(targeted, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), window.mod_name_entry) << "the unchecked Radical is passed";
    QTest::keyClick(window.mod_name_entry, Qt::Key_Backtab);
    ASSERT_EQ(window.focusWidget(), targeted);

    QTest::keyClick(targeted, Qt::Key_Up);
    EXPECT_EQ(window.focusWidget(), radical);
    EXPECT_EQ(window.mode_var->checkedId(), 1);
    QTest::keyClick(radical, Qt::Key_Space);  // on the checked button: no change
    EXPECT_EQ(window.mode_var->checkedId(), 1);
    QTest::keyClick(radical, Qt::Key_Backtab);
    QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), radical) << "Tab comes back to the checked one";

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}) {
        const int before = window.mode_var->checkedId();
        QTest::keyClick(window.focusWidget(), key);
        EXPECT_NE(window.mode_var->checkedId(), before);
        EXPECT_EQ(window.focusWidget(), window.mode_var->checkedButton());
    }
}

struct CloseCase {
    const char* name;
    bool yes;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseQuestion : public RunControl, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestion, YesClosesAfterTheArchivesInHandNoKeepsTheWindow) {
    const fs::path folder = missions(std::vector<bool>(many, false));
    record.ask_answer = GetParam().yes;
    bool accepted = false;
    after_first_archive([&] { accepted = window.close(); });
    window.start_btn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.run_in_progress(); }, 60000));

    ASSERT_EQ(record.questions.size(), 1u);
    EXPECT_EQ(record.questions[0],
              "A run is in progress. Stop after the current archive and close?");
    EXPECT_EQ(accepted, GetParam().yes);
    EXPECT_EQ(window.isVisible(), !GetParam().yes);
    EXPECT_EQ(window.closed(), GetParam().yes);
    if (GetParam().yes) {
        EXPECT_GE(backups(folder), 1);
        EXPECT_LT(backups(folder), many);
    } else {
        EXPECT_EQ(backups(folder), many);
    }
    EXPECT_EQ(record.notices.size(), GetParam().yes ? 0u : 1u);

    // Outside a run, closing asks nothing.
    if (!GetParam().yes) {
        EXPECT_TRUE(window.close());
        EXPECT_EQ(record.questions.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion,
                         ::testing::Values(CloseCase{"Yes", true}, CloseCase{"No", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunControl, APressAsTheRunHandsStartBackStartsTheNextRun) {
    missions({false});
    record.on_notice = [&](const test::FakeDialogs::Notice&) {
        // Start is enabled again while the worker still waits on this notice.
        if (record.notices.size() == 1 && window.start_btn->isEnabled()) window.start_btn->click();
    };
    window.start_btn->click();
    ASSERT_TRUE(wait_for_notices(2));
    EXPECT_EQ(record.notices.size(), 2u);
}

TEST_F(RunControl, TheKeyboardStartsARunAndGetsItsFocusBack) {
    missions({false, false});
    std::vector<QWidget*> focus_during_run;
    after_first_archive([&] { focus_during_run.push_back(window.focusWidget()); });
    window.start_btn->setFocus();
    QTest::keyClick(window.start_btn, Qt::Key_Return);
    ASSERT_TRUE(wait_for_notices(1));

    ASSERT_EQ(focus_during_run.size(), 1u);
    EXPECT_EQ(focus_during_run[0], window.stop_btn) << "never the log";
    EXPECT_EQ(window.focusWidget(), window.start_btn);
}

// Each mnemonic reaches its control; Enter on a focused button presses it.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool focus_the_file_button;  // else the key goes to the path field
    std::size_t file_choosers;
    std::size_t folder_choosers;  // counted with the file choosers in start_folders
    std::size_t save_choosers;
    std::size_t notices;
    int mode;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class Keys : public RunControl, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, ReachTheirControls) {
    const KeyCase& c = GetParam();
    QWidget* target = window.path_entry;
    if (c.focus_the_file_button) {
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text().remove('&') == "Select Single File") target = button;
        }
    }
    target->setFocus();
    QTest::keyClick(target, c.key, c.modifiers);
    QTest::qWait(300);  // an animated click lands after a moment
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.run_in_progress(); }, 10000));
    EXPECT_EQ(record.start_folders.size(), c.file_choosers + c.folder_choosers + c.save_choosers);
    std::size_t file_filters = 0, save_filters = 0;
    for (const QString& filter : record.filters) {
        file_filters += filter.startsWith("Tarnel Mission");
        save_filters += filter.startsWith("Text files");
    }
    EXPECT_EQ(file_filters, c.file_choosers);
    EXPECT_EQ(save_filters, c.save_choosers);
    EXPECT_EQ(record.notices.size(), c.notices);
    EXPECT_EQ(window.mode_var->checkedId(), c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Window, Keys,
    ::testing::Values(
        KeyCase{"EnterOnAButton", Qt::Key_Enter, Qt::NoModifier, true, 1, 0, 0, 0, 2},
        KeyCase{"ReturnOnAButton", Qt::Key_Return, Qt::NoModifier, true, 1, 0, 0, 0, 2},
        KeyCase{"ReturnInTheField", Qt::Key_Return, Qt::NoModifier, false, 0, 0, 0, 0, 2},
        KeyCase{"AltF", Qt::Key_F, Qt::AltModifier, false, 1, 0, 0, 0, 2},
        KeyCase{"AltW", Qt::Key_W, Qt::AltModifier, false, 0, 1, 0, 0, 2},
        KeyCase{"AltR", Qt::Key_R, Qt::AltModifier, false, 0, 0, 0, 0, 1},
        // the empty path: the run's notice shows the press arrived
        KeyCase{"AltS", Qt::Key_S, Qt::AltModifier, false, 0, 0, 0, 1, 2},
        KeyCase{"AltL", Qt::Key_L, Qt::AltModifier, false, 0, 0, 1, 0, 2},
        // Find Mods and Restore Backups over the empty path: its notice
        KeyCase{"AltM", Qt::Key_M, Qt::AltModifier, false, 0, 0, 0, 1, 2},
        KeyCase{"AltB", Qt::Key_B, Qt::AltModifier, false, 0, 0, 0, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Qt's question box: taken back while open, it closes and answers No; the next one answers as
// pressed.
TEST(QtQuestion, AWithdrawnQuestionClosesAndAnswersNo) {
    QtDialogs dialogs;
    QTimer::singleShot(0, [&] {
        EXPECT_NE(QApplication::activeModalWidget(), nullptr);
        dialogs.withdraw_question();
    });
    EXPECT_FALSE(dialogs.ask(nullptr, "Quenwick V3", "A run is in progress."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr) box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(dialogs.ask(nullptr, "Quenwick V3", "A run is in progress."));
    dialogs.withdraw_question();  // with no question open: nothing happens

    // A choice: the index of the answer pressed, -1 for Cancel.
    for (const auto& [press, expected] : {std::pair{"&Originals", 1}, std::pair{"Cancel", -1}}) {
        QTimer::singleShot(0, [press = QString(press)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == press ||
                    (press == "Cancel" && box->buttonRole(button) == QMessageBox::RejectRole)) {
                    button->click();
                    return;
                }
            }
            box->close();
        });
        EXPECT_EQ(
            dialogs.choose(nullptr, "Restore Backups", "From where?", {"&Backups", "&Originals"}),
            expected)
            << press;
    }
}

}  // namespace
}  // namespace quenwick
