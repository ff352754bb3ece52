#include "run/processing_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "run/recording_view.hpp"

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include "support/child_process.hpp"
#endif

namespace quenwick::test {
namespace {

using Calls = std::vector<std::string>;

// A run over an empty path: it reads the path and shows the one notice.
const Calls missing_path_run = {"read_path_text",
                                "show_error Error / The specified path does not exist."};

TEST(ProcessingThread, AStartDuringARunQueuesExactlyOneRun) {
    RecordingView view;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> runs{0};
    view.on_call = [&](const std::string& call) {
        if (call == "read_path_text" && ++runs == 1) released.wait();
    };
    ProcessingThread thread;

    // The missing path never disables Start, so the owner alone keeps a second run from
    // beginning while the first is in progress.
    ASSERT_TRUE(thread.start_processing_thread(view));
    EXPECT_TRUE(thread.running());
    EXPECT_TRUE(thread.start_processing_thread(view)) << "queued";
    EXPECT_FALSE(thread.start_processing_thread(view)) << "one is queued already";
    release.set_value();
    // The queued run follows on the same worker, which ends only after it.
    thread.join();
    EXPECT_FALSE(thread.running());
    Calls two_runs = missing_path_run;
    two_runs.insert(two_runs.end(), missing_path_run.begin(), missing_path_run.end());
    EXPECT_EQ(view.calls(), two_runs);

    ASSERT_TRUE(thread.start_processing_thread(view));
    thread.join();
    EXPECT_EQ(view.calls().size(), 3 * missing_path_run.size());
}

// A start that comes while the run hands Start back, as its last notice is open, is the
// moment a press used to be lost: it is queued and runs once the notice has gone.
TEST(ProcessingThread, AStartAtTheClosingNoticeIsNeverLost) {
    RecordingView view;
    ProcessingThread thread;
    std::atomic<int> notices{0};
    std::atomic<bool> accepted{false};
    view.on_call = [&](const std::string& call) {
        if (call.starts_with("show_error") && ++notices == 1) {
            accepted = thread.start_processing_thread(view);
        }
    };
    ASSERT_TRUE(thread.start_processing_thread(view));
    thread.join();
    EXPECT_FALSE(thread.running());
    EXPECT_TRUE(accepted);
    EXPECT_EQ(notices.load(), 2);
}

TEST(ProcessingThread, AQueuedRunDoesNotBeginOnceTheViewHasClosed) {
    RecordingView view;
    ProcessingThread thread;
    view.on_call = [&](const std::string& call) {
        if (call != "read_path_text") return;
        thread.start_processing_thread(view);
        view.is_closed = true;
    };
    ASSERT_TRUE(thread.start_processing_thread(view));
    thread.join();
    EXPECT_FALSE(thread.running());
    // The first run stops at the call during which the view went; the queued one never begins.
    EXPECT_EQ(view.calls(), Calls{"read_path_text"});
}

TEST(ProcessingThread, TheOwnerWaitsForTheRunWhenItGoes) {
    RecordingView view;
    view.on_call = [](const std::string& call) {
        if (call == "read_path_text") std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    {
        ProcessingThread thread;
        ASSERT_TRUE(thread.start_processing_thread(view));
    }
    EXPECT_EQ(view.calls(), missing_path_run);
}

#ifndef _WIN32
// No thread can be started for the worker (a limit on the user's processes): nothing begins, and
// the view is told why, with Start given back.
TEST(ProcessingThread, NoThreadForTheWorkerIsSaidAndStartsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "the limit is set for the user nobody, which needs root";
    const std::string said = in_child(
        [] {
            const struct rlimit limit = {1, 1};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0) return std::string("no limit");
            RecordingView view;
            ProcessingThread thread;
            std::string calls = thread.start_processing_thread(view) ? "started\n" : "";
            for (const std::string& call : view.calls()) calls += call + "\n";
            return calls;
        },
        true);
    EXPECT_EQ(said,
              "log: Error: not enough memory or threads to clean the archives.\n"
              "show_error Error / Error: not enough memory or threads to clean the archives.\n"
              "enable_start\n");
}
#endif

}  // namespace
}  // namespace quenwick::test
