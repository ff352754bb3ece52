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

#include "platform/user_files.hpp"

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
// A process killed while it holds a lock leaves its lock file where locks are files (and earlier
// versions held them with files on Linux too); the next sweep removes it, and leaves the locks
// that are held and the files that are not lock files.
TEST(NamedLock, TheLockFilesOfGoneProcessesAreRemovedAndHeldOnesStay) {
    const fs::path folder = user_runtime_folder();
    const std::string held = "held " + unique;
    const fs::path gone = folder / lock_key("gone " + unique);
    std::ofstream(gone) << "";  // as its killed holder left it: no one holds it
    const fs::path other = folder / ("quenwick-lock-notes " + std::to_string(::getpid()));
    std::ofstream(other) << "not a lock";

    const NamedLock lock(held);
    ASSERT_TRUE(lock.held());
    remove_unheld_lock_files();

    EXPECT_FALSE(fs::exists(gone));
#ifndef __linux__
    EXPECT_TRUE(fs::exists(folder / lock_key(held)));
#endif
    EXPECT_FALSE(taken_elsewhere(held));
    EXPECT_TRUE(fs::exists(other));
    fs::remove(other);
}
#endif

}  // namespace
}  // namespace quenwick::test
