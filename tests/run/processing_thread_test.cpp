#include "run/processing_thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "run/recording_view.hpp"

namespace quenwick::test {
namespace {

using Calls = std::vector<std::string>;

// A run over an empty path: it reads the path and shows the one notice.
const Calls missing_path_run = {"read_path_text",
                                "show_error Error / The specified path does not exist."};

TEST(ProcessingThread, AStartDuringARunDoesNothing) {
    RecordingView view;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    view.on_call = [released](const std::string& call) {
        if (call == "read_path_text") released.wait();
    };
    ProcessingThread thread;

    // The missing path never disables Start, so the owner alone keeps the second run out.
    ASSERT_TRUE(thread.start_processing_thread(view));
    EXPECT_TRUE(thread.running());
    EXPECT_FALSE(thread.start_processing_thread(view));
    release.set_value();
    thread.join();
    EXPECT_FALSE(thread.running());
    EXPECT_EQ(view.calls(), missing_path_run);

    ASSERT_TRUE(thread.start_processing_thread(view));
    thread.join();
    Calls two_runs = missing_path_run;
    two_runs.insert(two_runs.end(), missing_path_run.begin(), missing_path_run.end());
    EXPECT_EQ(view.calls(), two_runs);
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

}  // namespace
}  // namespace quenwick::test
