// A named lock is one hold per name among all of the user's processes, and the lock files that
// processes gone without letting go leave behind are removed only when no one holds them.
#include "platform/named_lock.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/private_folder.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;

// Taken on another thread, which is a holder of its own to the lock on every system.
bool taken_elsewhere(const std::string& name) {
    bool held = false;
    std::thread([&] { held = NamedLock(name).held(); }).join();
    return held;
}

// Names of this test run alone, so that other runs beside it hold other locks.
const std::string unique = std::to_string(std::random_device()());

TEST(NamedLock, OneNameIsOneHold) {
    const std::string name = "one hold " + unique;
    {
        const NamedLock lock(name);
        ASSERT_TRUE(lock.held());
        EXPECT_FALSE(taken_elsewhere(name));
        EXPECT_TRUE(taken_elsewhere(name + " other"));
    }
    EXPECT_TRUE(taken_elsewhere(name));
}

#ifndef _WIN32
// A process killed while it holds a lock leaves its lock file; the next sweep removes it, and
// leaves the files that are held and those that are not lock files.
TEST(NamedLock, TheLockFilesOfGoneProcessesAreRemovedAndHeldOnesStay) {
    const fs::path folder = user_runtime_folder();
    const std::string gone = "gone " + unique;
    const std::string held = "held " + unique;
    const pid_t child = ::fork();
    if (child == 0) {
        const NamedLock lock(gone);
        ::_exit(lock.held() ? 0 : 1);  // no destructor: as a process that is killed
    }
    int child_status = 0;
    ASSERT_EQ(::waitpid(child, &child_status, 0), child);
    ASSERT_TRUE(WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0);
    ASSERT_TRUE(fs::exists(folder / lock_key(gone)));
    const fs::path other = folder / ("quenwick-lock-notes " + std::to_string(::getpid()));
    std::ofstream(other) << "not a lock";

    const NamedLock lock(held);
    ASSERT_TRUE(lock.held());
    remove_unheld_lock_files();

    EXPECT_FALSE(fs::exists(folder / lock_key(gone)));
    EXPECT_TRUE(fs::exists(folder / lock_key(held)));
    EXPECT_FALSE(taken_elsewhere(held));
    EXPECT_TRUE(fs::exists(other));
    fs::remove(other);
}
#endif

}  // namespace
}  // namespace quenwick::test
