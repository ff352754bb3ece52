/*
 * Drives whole runs through the window as a user would: typing a path, pressing Start from the
 * keyboard and waiting for the run to end. The first test records the progress value, Start's
 * state and the log at each progress step and at the notice, then compares them with a log built
 * from the folder's listing order and checks the files on disk. The second closes the window while
 * large archives are in work and checks that each archive backed up was finished as a valid
 * rebuilt archive, and that not all of them were begun.
 */
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/threads.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "window/quenwick_gui.hpp"
#include "window_fixtures.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {
namespace {

namespace fs = std::filesystem;

// The archives of a folder in the order of its listing, which is the order a run takes.
std::vector<std::string> listed_archives(const fs::path& folder) {
    std::vector<std::string> names;
    // Keeps only names ending in .miz, in directory_iterator order, which is not sorted.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = path_to_utf8(entry.path().filename());
        if (name.ends_with(".miz")) names.push_back(name);
    }
    return names;
}

void type_path_and_press_start(QuenwickGUI& window, const fs::path& path) {
    // Types the path key by key and presses Space on the focused Start button, so the run starts
    // through keyboard events rather than a direct call.
    QTest::keyClicks(window.path_entry, QString::fromStdString(path_to_utf8(path)));
    window.start_btn->setFocus();
    QTest::keyClick(window.start_btn, Qt::Key_Space);
}

TEST(WholeRun, TypedPathStartPressedLogProgressAndNotice) {
    test::TempDir temp;
    const fs::path folder = temp / "Missions";
    fs::create_directory(folder);
    test::make_archive(folder / "a.miz", {{"mission", test::mission_with_vpc},
                                          {"l10n/DEFAULT/dictionary", "dictionary = {}\n"}});
    test::make_archive(folder / "b.miz", {{"mission", test::mission_without_targets}});
    test::write_file(folder / "notes.txt", "not an archive");
    const std::string b_before = test::read_file(folder / "b.miz");
    const std::vector<std::string> order = listed_archives(folder);
    ASSERT_EQ(order.size(), 2u);

    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    window.show();
    struct Snapshot {
        int value;
        bool start_enabled;
        QString log;
    };
    std::vector<Snapshot> at_progress;
    // Records each nonzero value with Start's state and the log at that moment; a reset to zero is
    // left out.
    QObject::connect(window.progress, &QProgressBar::valueChanged, [&](int value) {
        if (value > 0) {
            at_progress.push_back(
                {value, window.start_btn->isEnabled(), window.log_area->toPlainText()});
        }
    });
    Snapshot at_notice{};
    // Captures what the user sees when the closing notice comes up.
    record.on_notice = [&](const test::FakeDialogs::Notice&) {
        at_notice = {window.progress->value(), window.start_btn->isEnabled(),
                     window.log_area->toPlainText()};
    };

    type_path_and_press_start(window, folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !record.notices.empty(); }, 60000));
    // The notice may come before the worker has ended, so the run's end is awaited on its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.run_in_progress(); }, 10000));

    const auto status = [](const std::string& name) {
        // a.miz holds one of the two default mods and b.miz holds neither.
        return name == "a.miz" ? "Mod 'VPC_Objects': REMOVED | Mod 'Civil_Objects': NOT FOUND"
                               : "None of the specified mods were found.";
    };
    std::vector<QString> lines_after;  // the log as each archive completes
    std::string log = "Starting processing of 2 file(s)...\n\n";
    // Builds the expected log in listing order and keeps a copy after each archive for the
    // progress snapshots; after the first archive it holds the header and one entry.
    for (const std::string& name : order) {
        log += "Processing: " + name + "\n-> " + status(name) + "\n\n";
        lines_after.push_back(QString::fromStdString(log));
    }
    log += "--- Process completed ---\n";
    EXPECT_EQ(window.log_area->toPlainText(), QString::fromStdString(log));

    ASSERT_EQ(at_progress.size(), 2u);
    for (std::size_t i = 0; i < at_progress.size(); ++i) {
        // Progress goes 1 then 2, one step per archive; notes.txt adds none.
        EXPECT_EQ(at_progress[i].value, static_cast<int>(i + 1));
        EXPECT_FALSE(at_progress[i].start_enabled) << "Start is off while the run is in progress";
        EXPECT_EQ(at_progress[i].log, lines_after[i]);
    }
    EXPECT_EQ(at_notice.value, 2);
    EXPECT_TRUE(at_notice.start_enabled);
    EXPECT_EQ(at_notice.log, QString::fromStdString(log));
    EXPECT_EQ(window.progress->maximum(), 2);
    EXPECT_EQ(window.progress->value(), 2);
    ASSERT_EQ(record.notices.size(), 1u);
    EXPECT_EQ(record.notices[0].kind, "info");
    EXPECT_EQ(record.notices[0].title, "Finished");
    EXPECT_EQ(record.notices[0].text, "Processing finished successfully.");
    EXPECT_TRUE(window.start_btn->isEnabled());

    const std::string mission = test::read_entry(folder / "a.miz", "mission");
    EXPECT_EQ(mission.find("VPC_Objects"), std::string::npos);
    EXPECT_NE(mission.find("Other_Mod"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "a.miz.backup"));
    // b.miz, with nothing to remove, stays byte for byte as it was.
    EXPECT_EQ(test::read_file(folder / "b.miz"), b_before);
    EXPECT_FALSE(fs::exists(folder / "notes.txt.backup"));
}

std::string random_bytes(std::size_t size) {
    // A fixed seed gives the same bytes on every run; bytes that do not fill a whole 8-byte word
    // stay zero.
    std::mt19937_64 generator(7);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t word = generator();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

// Large enough that cleaning one archive takes a good part of a second.
constexpr std::size_t large_entry_size = 8u << 20;

TEST(WholeRun, ClosingTheWindowDuringARunFinishesTheArchivesInHandAndStops) {
    // More archives than the run takes in hand at once (one a core), so that some are never
    // begun.
    const int large_archive_count = static_cast<int>(usable_cores()) + 4;
    // The test is skipped where the zip tool is missing.
    if (!test::have_tool("zip")) GTEST_SKIP() << "needs Info-ZIP zip";
    test::TempDir temp;
    const fs::path folder = temp / "Large";
    fs::create_directory(folder);
    // Info-ZIP makes the archive at native speed; the copies are the other archives of the run.
    test::write_file(temp / "mission", test::mission_with_vpc);
    // Random bytes barely compress, so the entry keeps each archive large.
    test::write_file(temp / "scenery.bin", random_bytes(large_entry_size));
    // -X leaves out extra file attributes, so the archive holds only the two entries.
    const auto made = test::run_command("cd " + test::shell_quote(temp.path().string()) +
                                        " && zip -q -X Large/large0.miz mission scenery.bin");
    ASSERT_EQ(made.exit_code, 0) << made.output;
    for (int i = 1; i < large_archive_count; ++i) {
        fs::copy_file(folder / "large0.miz", folder / ("large" + std::to_string(i) + ".miz"));
    }
    const std::string original = test::read_large_file(folder / "large0.miz");
    // The header of the second entry, whose size and CRC every rebuilt archive must keep.
    const zip::FileHeader scenery = [&] {
        zip::Reader reader(folder / "large0.miz");
        return reader.files().at(1);
    }();
    ASSERT_EQ(scenery.name, "scenery.bin");

    test::FakeDialogs::Record record;
    QuenwickGUI window(std::make_unique<test::FakeDialogs>(record));
    window.show();
    type_path_and_press_start(window, folder);
    // Closed once the first archive is in hand: its backup is made.
    const auto in_hand = [&] {
        for (int i = 0; i < large_archive_count; ++i) {
            if (fs::exists(folder / ("large" + std::to_string(i) + ".miz.backup"))) return true;
        }
        return false;
    };
    // Waits up to a minute for any backup to appear.
    ASSERT_TRUE(QTest::qWaitFor(in_hand, 60000));
    window.close();
    EXPECT_TRUE(window.closed());
    // What the program's entry does after its event loop: wait for the worker.
    window.wait_for_run();
    EXPECT_FALSE(window.run_in_progress());
    // A run cut short by closing the window gives no closing notice.
    EXPECT_TRUE(record.notices.empty());

    int rewritten = 0;
    int backed_up = 0;
    for (int i = 0; i < large_archive_count; ++i) {
        const fs::path archive = folder / ("large" + std::to_string(i) + ".miz");
        SCOPED_TRACE(archive.string());
        // Appends to a copy so archive itself is unchanged; each backup must hold the bytes of
        // large0.miz as made.
        if (fs::exists(fs::path(archive) += ".backup")) {
            ++backed_up;
            EXPECT_EQ(test::read_large_file(fs::path(archive) += ".backup"), original);
        }
        // An archive still holding its first bytes was not rewritten; any other must pass every
        // check below.
        if (test::read_large_file(archive) == original) continue;
        // Not its old bytes, so it must be a whole rebuilt archive.
        ++rewritten;
        zip::Reader reader(archive);
        ASSERT_EQ(reader.files().size(), 2u);
        for (const zip::FileHeader& file : reader.files()) {
            // Each entry must read back without an error.
            EXPECT_NO_THROW(reader.verify(file)) << file.name;
            if (file.name != "scenery.bin") continue;
            EXPECT_EQ(file.uncompressed_size, scenery.uncompressed_size);
            EXPECT_EQ(file.crc32, scenery.crc32);
        }
        EXPECT_EQ(test::read_entry(archive, "mission").find("VPC_Objects"), std::string::npos);
        // Where unzip exists, its test mode checks the archive as well.
        if (test::have_tool("unzip")) {
            const auto tested =
                test::run_command("unzip -tq " + test::shell_quote(archive.string()));
            EXPECT_EQ(tested.exit_code, 0) << tested.output;
        }
    }
    // Those in hand when the window closed are finished; none is begun after it.
    EXPECT_GE(backed_up, 1);
    // With four more archives than cores, at least one must remain without a backup if the run
    // stopped.
    EXPECT_LT(backed_up, large_archive_count) << "the run went on after the window closed";
    EXPECT_EQ(rewritten, backed_up) << "an archive was backed up but not finished";
    // The log stops at the close: the archives finished after it are not told of.
    EXPECT_GE(window.log_area->toPlainText().count("Processing: "), 1);
    // The log names at most as many archives as were backed up, since those finished after the
    // close are not logged.
    EXPECT_LE(window.log_area->toPlainText().count("Processing: "), backed_up);
}

}  // namespace
}  // namespace quenwick
