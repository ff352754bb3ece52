#pragma once

// What the tests of one archive's cleaning share: a mission text and its edits, archives made
// of named entries, and the test folder with its own folder for temporary files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/text/mission_text.hpp"
#include "support/test_support.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::cleaning_test {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// ---- mission texts -------------------------------------------------------------------------

inline const std::string mission_text =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "        [\"VPC_Objects\"] = \"VPC_Objects\",\n"
    "        [\"Civil_Objects\"] = \"Civil_Objects\",\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "    [\"date\"] = \n"
    "    {\n"
    "        [\"Year\"] = 2024,\n"
    "    }, -- end of [\"date\"]\n"
    "} -- end of mission\n";

// mission_text after the Targeted edit for VPC_Objects.
inline std::string without_vpc() {
    std::string text = mission_text;
    const std::string entry = "[\"VPC_Objects\"] = \"VPC_Objects\",\n        ";
    text.erase(text.find(entry), entry.size());
    return text;
}

// mission_text after the Radical edit.
inline std::string radical() {
    std::string text = mission_text;
    const std::size_t body = text.find("{\n        [\"VPC") + 1;
    const std::size_t tail = text.find("    }, -- end of [\"requiredModules\"]");
    text.replace(body, tail - body + 4, "\n    ");
    return text;
}

inline const std::string no_block_text =
    "mission = \n{\n    [\"date\"] = 1,\n} -- end of mission\n";

inline std::string with_crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline const TargetMods vpc = std::vector<std::string>{"VPC_Objects"};
inline const TargetMods absent_mod = std::vector<std::string>{"Not_There"};
inline const TargetMods radical_edit = std::nullopt;
inline const std::string vpc_removed = "Mod 'VPC_Objects': REMOVED";

// ---- archives --------------------------------------------------------------------------------

struct Entry {
    std::string name;
    std::string data;
    bool operator==(const Entry&) const = default;
};
using Entries = std::vector<Entry>;

inline void write_archive(const fs::path& archive, const Entries& entries,
                          const fs::path& staging) {
    zip::Writer writer(archive);
    int n = 0;
    for (const Entry& entry : entries) {
        const fs::path source = staging / ("source-" + std::to_string(n++));
        write_file(source, entry.data);
        writer.add({entry.name, source, std::time(nullptr), 0100644});
    }
    writer.finish();
}

inline Entries entries_of(const fs::path& archive) {
    zip::Reader reader(archive);
    Entries entries;
    for (const zip::FileHeader& file : reader.files()) {
        std::string data;
        reader.extract(file, [&](std::string_view chunk) { data.append(chunk); });
        entries.push_back({file.name, data});
    }
    return entries;
}

inline Entries sorted(Entries entries) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

// The usual content of a mission archive besides `mission`.
inline const std::string dictionary = "dictionary = \n{\n    [\"DictKey_1\"] = \"Tarnel\",\n}\n";
inline const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\xFF\xFE", 18);

inline Entries usual_entries(const std::string& mission) {
    return {{"options", "options = {}\n"}, {"l10n/DEFAULT/dictionary", dictionary},
            {"mission", mission},          {"l10n/DEFAULT/pic.png", picture},
            {"theatre", "Caucasus"},       {"l10n/RU/dictionary", dictionary}};
}

inline Entries with(Entries entries, const std::string& name, const std::string& data) {
    for (Entry& entry : entries) {
        if (entry.name == name) entry.data = data;
    }
    return entries;
}
// Letters in a random order: Deflate takes its time over them and halves them.
inline std::string random_letters(std::size_t size, std::uint64_t seed) {
    std::string data(size, '\0');
    for (char& c : data) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        c = static_cast<char>('a' + (seed >> 60));
    }
    return data;
}

// ---- the test folder -------------------------------------------------------------------------

// Each test gets a fresh folder for the archives and its own folder for temporary files, so that
// anything written there shows.
class ArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "tmp");
        fs::create_directory(dir_ / "staging");
        use_temporary_folder(dir_ / "tmp");
    }
    void TearDown() override { use_temporary_folder(std::nullopt); }

    void use_temporary_folder(const std::optional<fs::path>& folder) {
#ifdef _WIN32
        const std::string value = folder ? folder->string() : saved_.value_or("");
        _putenv_s("TMP", value.c_str());
        _putenv_s("TEMP", value.c_str());
#else
        if (folder) {
            setenv("TMPDIR", folder->c_str(), 1);
        } else if (saved_) {
            setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
#endif
    }

    fs::path archive() const { return dir_ / "x.miz"; }
    fs::path backup() const { return dir_ / "x.miz.backup"; }
    fs::path original() const { return dir_ / "x.miz.original"; }
    fs::path staging() const { return dir_ / "staging"; }
    fs::path temporary() const { return dir_ / "tmp"; }

    // Nothing but the archive, its backup and its first original beside each other, nothing in
    // the folder for temporary files.
    void expect_no_leftovers() const {
        EXPECT_TRUE(fs::is_empty(temporary()))
            << "something was written to the folder for temporary files";
        for (const auto& entry : fs::directory_iterator(dir_.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "x.miz" || name == "x.miz.backup" || name == "x.miz.original" ||
                        name == "tmp" || name == "staging")
                << "left beside the archive: " << name;
        }
    }

    // Whatever the status, the original's bytes survive whole: the archive is as it was (and the
    // backup holds the original or the older backup), or the archive was cleaned and the backup
    // holds the original. A failure is an "Error: " status, and nothing is left behind.
    void expect_original_survives(const std::string& status, const std::string& original,
                                  const std::string& older_backup,
                                  const std::optional<Entries>& cleaned) const {
        SCOPED_TRACE(status);
        const std::string now = read_file(archive());
        const std::string backed_up = fs::exists(backup()) ? read_file(backup()) : "";
        // The older backup, replaced, is kept as the first original.
        const std::string kept = fs::exists(this->original()) ? read_file(this->original()) : "";
        if (!kept.empty()) {
            EXPECT_EQ(kept, older_backup);
        }
        if (now == original) {
            EXPECT_TRUE(backed_up == original || backed_up == older_backup || kept == older_backup)
                << "the backup holds neither the original nor the older backup";
            if (cleaned) {
                EXPECT_THAT(status, testing::StartsWith("Error: "));
            }
        } else {
            EXPECT_EQ(backed_up, original) << "the archive was replaced without a whole backup";
            ASSERT_TRUE(cleaned.has_value());
            EXPECT_EQ(sorted(entries_of(archive())), *cleaned);
            EXPECT_THAT(status, testing::Not(testing::StartsWith("Error: ")));
        }
        expect_no_leftovers();
    }

    TempDir dir_;

private:
    std::optional<std::string> saved_ = [] {
#ifdef _WIN32
        const char* value = std::getenv("TMP");
#else
        const char* value = std::getenv("TMPDIR");
#endif
        return value ? std::optional<std::string>(value) : std::nullopt;
    }();
};

}  // namespace quenwick::cleaning_test
