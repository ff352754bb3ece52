// A file that another program holds for a moment (a virus scanner looks at every new file): the
// rename over a target and the removal wait for it, for a while and no longer.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/held_files.hpp"
#include "platform/path_status.hpp"
#include "platform/rename_over.hpp"
#include "support/test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quenwick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_file;
using test::TempDir;
using test::write_file;

#ifdef _WIN32
#define WINDOWS_ONLY() static_cast<void>(0)
#else
#define WINDOWS_ONLY() GTEST_SKIP() << "a Windows build only"
#endif

// Sets the patience for one test and puts the usual one back.
class Patience {
public:
    explicit Patience(std::chrono::milliseconds patience) : saved_(held_file_patience()) {
        set_held_file_patience(patience);
    }
    ~Patience() { set_held_file_patience(saved_); }
    Patience(const Patience&) = delete;
    Patience& operator=(const Patience&) = delete;

private:
    std::chrono::milliseconds saved_;
};

#ifdef _WIN32
// Another program's handle on a file, as a scanner opens it: reading, letting others read only.
class Holder {
public:
    explicit Holder(const fs::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Holder() {
        if (thread_.joinable()) thread_.join();
        let_go();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void let_go_after(std::chrono::milliseconds delay) {
        thread_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            let_go();
        });
    }

    void let_go() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
    std::thread thread_;
};
#endif

TEST(HeldFile, TheRenameWaitsForAProgramThatHoldsTheNewFile) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    write_file(dir / "new", "new bytes");
    write_file(dir / "target", "old bytes");
    const Patience patience(5s);
    Holder holder(dir / "new");
    ASSERT_TRUE(holder.holds());
    holder.let_go_after(300ms);
    rename_over(dir / "new", dir / "target");
    EXPECT_EQ(read_file(dir / "target"), "new bytes");
    EXPECT_FALSE(fs::exists(dir / "new"));
#endif
}

// Past the patience the rename fails and the target is as it was; the new file, ours, is removed
// once the holder lets go, so that nothing is left beside the target. The holder lets go only
// after the rename has given up, however long that took.
TEST(HeldFile, TheRenameGivesUpAndTheNewFileIsRemovedWhenLetGo) {
    WINDOWS_ONLY();
#ifdef _WIN32
    TempDir dir;
    write_file(dir / "new", "new bytes");
    write_file(dir / "target", "old bytes");
    const Patience patience(200ms);
    Holder holder(dir / "new");
    ASSERT_TRUE(holder.holds());
    EXPECT_THROW(rename_over(dir / "new", dir / "target"), std::system_error);
    holder.let_go();
    EXPECT_EQ(read_file(dir / "target"), "old bytes");
    EXPECT_TRUE(remove_file(dir / "new"));
    EXPECT_FALSE(fs::exists(dir / "new"));
#endif
}

TEST(HeldFile, RemovingAFileThatIsGoneSucceeds) {
    TempDir dir;
    EXPECT_TRUE(remove_file(dir / "never there"));
    write_file(dir / "there", "x");
    EXPECT_TRUE(remove_file(dir / "there"));
    EXPECT_FALSE(fs::exists(dir / "there"));
}

// A copy of a read-only backup is read-only too before it takes its name; should the rename fail,
// or a run end before it, the copy is still ours to remove (Windows refuses to delete such a
// file until its read-only attribute goes).
TEST(HeldFile, AReadOnlyFileOfOursIsRemoved) {
    TempDir dir;
    write_file(dir / "copy", "x");
    std::error_code error;
    set_path_permissions(dir / "copy", fs::perms::owner_read, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_TRUE(remove_file(dir / "copy"));
    EXPECT_FALSE(fs::exists(dir / "copy"));
}

}  // namespace
}  // namespace quenwick
