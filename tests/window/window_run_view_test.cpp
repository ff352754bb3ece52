/*
 * Checks the window's operations on the UI thread and from a worker thread, where each call is
 * carried to the UI thread and done in order. Also checks that UiThreadEvents hands each event of
 * a worker's run to its receiver on the context's thread, in order. The last test checks that
 * closing the window releases a worker blocked on a call and turns every later call into one that
 * does nothing. The fixture's FakeDialogs writes into record, so the tests can check each notice
 * and the thread it was shown on.
 */
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "window/quenwick_gui.hpp"
#include "window/ui_thread_events.hpp"
#include "window_fixtures.hpp"

namespace quenwick {
namespace {

class WindowRunView : public ::testing::Test {
protected:
    // record is declared before window, so it is built first and destroyed last, which FakeDialogs
    // needs because it holds a reference to it.
    WindowRunView() : window(std::make_unique<test::FakeDialogs>(record)) { window.show(); }

    test::FakeDialogs::Record record;
    QuenwickGUI window;
};

TEST_F(WindowRunView, OnTheUiThreadEachOperationRunsAtOnce) {
    window.log("first");
    window.log("Processing: Ünïcode.miz");
    window.log("with its own line end\n");
    // Each log call adds a line end, even to a text that already ends in one, so "with its own
    // line end\n" leaves an empty line.
    EXPECT_EQ(window.log_area->toPlainText(),
              "first\nProcessing: Ünïcode.miz\nwith its own line end\n\n");

    for (int i = 0; i < 200; ++i) window.log("line " + std::to_string(i));
    const QScrollBar* bar = window.log_area->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // 200 more lines make the log scroll, and the bar must sit at its maximum, showing the newest
    // line.
    EXPECT_EQ(bar->value(), bar->maximum());

    window.clear_log();
    EXPECT_EQ(window.log_area->toPlainText(), "");
    window.set_progress_maximum(7);
    window.set_progress_value(4);
    EXPECT_EQ(window.progress->maximum(), 7);
    EXPECT_EQ(window.progress->value(), 4);
    window.disable_start();
    EXPECT_FALSE(window.start_btn->isEnabled());
    window.enable_start();
    EXPECT_TRUE(window.start_btn->isEnabled());
    window.flush_display();
}

TEST_F(WindowRunView, FromTheWorkerEachOperationIsCarriedOutOnTheUiThreadInOrder) {
    window.path_entry->setText("\"/missions/Ünï\"");
    window.mode_var->button(1)->setChecked(true);
    window.mod_name_entry->setText(" A ,B");
    window.log_area->setPlainText("from an earlier run");
    QString log_at_first_notice;
    bool start_seen_disabled = false;
    // Only the first notice is captured. Its log and Start state show that disable_start,
    // clear_log and both log calls took effect before show_error.
    record.on_notice = [&](const test::FakeDialogs::Notice&) {
        if (!log_at_first_notice.isEmpty()) return;
        log_at_first_notice = window.log_area->toPlainText();
        start_seen_disabled = !window.start_btn->isEnabled();
    };

    std::string path, mods;
    int mode = 0;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        path = window.read_path_text();
        mode = window.read_mode();
        mods = window.read_mod_list_text();
        window.disable_start();
        window.clear_log();
        window.log("one");
        window.log("two\n");
        window.set_progress_maximum(5);
        window.set_progress_value(3);
        window.flush_display();
        window.show_error("Error", "The specified path does not exist.");
        window.enable_start();
        window.show_info("Finished", "Processing finished successfully.");
        finished = true;
    });
    // qWaitFor keeps the UI thread's events running, which the worker's calls need. The join comes
    // before ASSERT_TRUE so that a failed assertion cannot destroy a joinable thread, which would
    // call std::terminate.
    const bool done = QTest::qWaitFor([&] { return finished.load(); }, 20000);
    worker.join();
    ASSERT_TRUE(done);

    // The reads return the fields exactly as typed, with the quotes of the path and the spaces of
    // the mod list kept.
    EXPECT_EQ(path, "\"/missions/Ünï\"");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(mods, " A ,B");
    EXPECT_EQ(log_at_first_notice, "one\ntwo\n\n");
    EXPECT_EQ(window.log_area->toPlainText(), "one\ntwo\n\n");
    EXPECT_EQ(window.progress->maximum(), 5);
    EXPECT_EQ(window.progress->value(), 3);
    EXPECT_TRUE(start_seen_disabled);
    EXPECT_TRUE(window.start_btn->isEnabled());
    ASSERT_EQ(record.notices.size(), 2u);
    EXPECT_EQ(record.notices[0].kind, "error");
    EXPECT_EQ(record.notices[0].title, "Error");
    EXPECT_EQ(record.notices[0].text, "The specified path does not exist.");
    EXPECT_EQ(record.notices[1].kind, "info");
    EXPECT_EQ(record.notices[1].title, "Finished");
    EXPECT_EQ(record.notices[1].text, "Processing finished successfully.");
    for (const auto& notice : record.notices) EXPECT_EQ(notice.thread, window.thread());
}

// What a receiver heard of a run, and on which thread.
class HeardEvents : public RunEvents {
public:
    std::vector<std::string> heard;
    std::vector<QThread*> threads;

    void archives_found(std::size_t count) override { note("found " + std::to_string(count)); }
    void archive_begun(const ArchiveStep& step) override {
        note("begun " + std::to_string(step.position) + "/" + std::to_string(step.count) + " " +
             step.archive.string());
    }
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override {
        note("done " + step.archive.string() + (outcome.failed() ? " failed: " : ": ") +
             outcome.status);
    }
    void run_ended(const RunTally& tally) override {
        note("ended " + std::to_string(tally.handled) + " of " + std::to_string(tally.count));
    }

private:
    // Each event is stored with the thread it arrived on, so the test can check both the order and
    // the thread.
    void note(std::string text) {
        heard.push_back(std::move(text));
        threads.push_back(QThread::currentThread());
    }
};

TEST(UiThreadEvents, EachEventOfTheWorkerReachesTheReceiverOnTheUiThreadInOrder) {
    QObject context;
    // context was made on the test's thread, so each event handed through calls must run here,
    // inside qWaitFor.
    UiThreadCalls calls(context);
    HeardEvents receiver;
    UiThreadEvents events(calls, receiver);
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        events.archives_found(1);
        {
            // Gone once told: the receiver keeps its own copy.
            const std::filesystem::path archive = "m/a.miz";
            events.archive_begun({1, 1, archive});
            // The failure outcome makes failed() true, so the receiver writes " failed: " before
            // the status.
            events.archive_done({1, 1, archive}, ArchiveOutcome::failure("Error: bad"));
        }
        events.run_ended({1, 1, 1, 0});
        finished = true;
    });
    const bool done = QTest::qWaitFor([&] { return finished.load(); }, 20000);
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(receiver.heard,
              (std::vector<std::string>{"found 1", "begun 1/1 m/a.miz",
                                        "done m/a.miz failed: Error: bad", "ended 1 of 1"}));
    for (QThread* thread : receiver.threads) EXPECT_EQ(thread, context.thread());
}

TEST_F(WindowRunView, ClosingTheWindowReleasesAWaitingWorkerAndEndsEveryLaterCall) {
    window.path_entry->setText("kept");
    // entered signals that the worker has started, just before its first call into the window.
    std::promise<void> entered;
    std::atomic<bool> returned{false};
    std::string path = "unset";
    int mode = -1;
    bool closed_seen = false;
    std::thread worker([&] {
        entered.set_value();
        path = window.read_path_text();
        window.log("late");
        mode = window.read_mode();
        window.show_info("Finished", "Processing finished successfully.");
        closed_seen = window.closed();
        returned = true;
    });
    // The UI thread handles no events here, so the worker's first call can only wait; the close
    // lets it and every later call through, and the worker ends.
    entered.get_future().wait();
    EXPECT_FALSE(returned);

    // close runs on the UI thread and releases the waiting read. join returning proves that no
    // later call of the worker waited.
    window.close();
    worker.join();
    EXPECT_TRUE(returned);

    // A read answered by the close gives empty results, "" and 0, not the field's text "kept".
    EXPECT_EQ(path, "");
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(closed_seen);
    EXPECT_TRUE(window.closed());
    // The call that was queued before the close is still delivered now, and does nothing.
    QCoreApplication::processEvents();
    // After the close, log adds nothing, show_info showed no notice and the path field is left
    // untouched.
    window.log("after the close");
    EXPECT_EQ(window.log_area->toPlainText(), "");
    EXPECT_EQ(window.path_entry->text(), "kept");
    EXPECT_TRUE(record.notices.empty());
}

}  // namespace
}  // namespace quenwick
