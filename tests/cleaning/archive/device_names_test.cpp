// Names that Windows keeps for devices (CON, NUL, COM1, ...): an entry with one in its path is
// never written to the device nor dropped, but kept in the rebuilt archive as it was; an
// archive with such a name is refused and left alone. Elsewhere the Windows rules are asked for;
// in a Windows build (the Wine run) the native ones meet the real devices, which the Wine run
// points at files of its own (QUENWICK_TEST_DEVICE_FILES) that must stay empty.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/archive/required_mods.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "support/test_support.hpp"
#include "zip/zip_reader.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const PlatformRules rules = PlatformRules::native();
#else
const PlatformRules rules = PlatformRules::windows_rules();
#endif

const std::string mission_text =
    "mission = \n{\n    [\"requiredModules\"] = \n    {\n        [\"VPC_Objects\"] = "
    "\"VPC_Objects\",\n    }, -- end of [\"requiredModules\"]\n}\n";

struct DeviceNameCase {
    std::string name;
    bool device;
};

void PrintTo(const DeviceNameCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class DeviceName : public testing::TestWithParam<DeviceNameCase> {};

TEST_P(DeviceName, IsADeviceUnderTheWindowsRulesOnly) {
    EXPECT_EQ(PlatformRules::windows_rules().is_device_name(GetParam().name), GetParam().device);
#ifndef _WIN32
    EXPECT_FALSE(PlatformRules::posix_rules().is_device_name(GetParam().name));
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Names, DeviceName,
    testing::Values(DeviceNameCase{"CON", true}, DeviceNameCase{"prn.txt", true},
                    DeviceNameCase{"aux.lua", true}, DeviceNameCase{"Nul.ogg", true},
                    DeviceNameCase{"COM1.txt", true}, DeviceNameCase{"com0", true},
                    DeviceNameCase{"lpt9.tar.gz", true}, DeviceNameCase{"LPT1 .dat", true},
                    DeviceNameCase{"com\xC2\xB9.txt", true}, DeviceNameCase{"LPT\xC2\xB3", true},
                    DeviceNameCase{"CONIN$", true}, DeviceNameCase{"conout$.log", true},
                    DeviceNameCase{"CON.miz", true}, DeviceNameCase{"nul.miz.backup", true},
                    DeviceNameCase{"COM10.txt", false}, DeviceNameCase{"console", false},
                    DeviceNameCase{"auxiliary.lua", false}, DeviceNameCase{"lpt", false},
                    DeviceNameCase{" CON", false}, DeviceNameCase{"nul_", false},
                    DeviceNameCase{"com\xC2\xB4", false}, DeviceNameCase{"x.CON", false},
                    DeviceNameCase{"mission", false}, DeviceNameCase{"", false}));

struct Entry {
    std::string name;
    std::string data;
};

void write_archive(const fs::path& archive, const std::vector<Entry>& entries,
                   const fs::path& staging) {
    fs::create_directories(staging);
    zip::Writer writer(archive);
    int n = 0;
    for (const Entry& entry : entries) {
        const fs::path source = staging / ("source-" + std::to_string(n++));
        write_file(source, entry.data);
        writer.add({entry.name, source, std::time(nullptr), 0100644});
    }
    writer.finish();
}

struct Stored {
    std::string data;
    std::string compressed;  // as it stands in the archive
    std::uint16_t method = 0;
};

std::map<std::string, Stored> stored_entries(const fs::path& archive) {
    std::map<std::string, Stored> found;
    const zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        Stored& entry = found[file.name] = Stored{};  // the later of two of one name
        entry.method = file.method;
        reader.extract(file, [&](std::string_view chunk) { entry.data += chunk; });
        reader.copy_compressed(file, [&](std::string_view chunk) { entry.compressed += chunk; });
    }
    return found;
}

// The Wine run's device files, each still empty.
void expect_devices_untouched() {
    const char* folder = std::getenv("QUENWICK_TEST_DEVICE_FILES");
    if (folder == nullptr) return;
    std::size_t checked = 0;
    for (const auto& device : fs::directory_iterator(path_from_utf8(folder))) {
        EXPECT_EQ(fs::file_size(device.path()), 0u)
            << "written to the device " << path_to_utf8(device.path().filename());
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

// Every kind of device name, in a folder of one too, beside names that only look like one.
const std::vector<Entry> device_entries = {
    {"mission", mission_text},
    {"COM1.txt", "serial one"},
    {"lpt1", "printer one"},
    {"aux.lua", "aux = {}"},
    {"prn.txt", "printer"},
    {"l10n/DEFAULT/nul.ogg", std::string(3000, 'n')},
    {"l10n/DEFAULT/sound.ogg", "not a device"},
    {"CON/inside.txt", "in a folder named CON"},
    {"conout$.log", "console"},
    {"com\xC2\xB2.dat", "superscript two"},
    {"Nul.", "trailing dot"},
    {"COM10.txt", "not a device"},
    {"Carried/readme.txt", "an entry of its own"},
    {"COM1.txt", "serial one, later"},
};

// The rebuilt archive's entries besides `mission`: every one of them, the later of two of one
// name, the trailing dot dropped as for every name.
const std::map<std::string, std::string> kept_entries = {
    {"COM1.txt", "serial one, later"},
    {"lpt1", "printer one"},
    {"aux.lua", "aux = {}"},
    {"prn.txt", "printer"},
    {"l10n/DEFAULT/nul.ogg", std::string(3000, 'n')},
    {"l10n/DEFAULT/sound.ogg", "not a device"},
    {"CON/inside.txt", "in a folder named CON"},
    {"conout$.log", "console"},
    {"com\xC2\xB2.dat", "superscript two"},
    {"Nul", "trailing dot"},
    {"COM10.txt", "not a device"},
    {"Carried/readme.txt", "an entry of its own"},
};

TEST(DeviceNamedEntries, AreKeptUnderTheirNamesWithTheirCompressedBytes) {
    TempDir dir;
    const fs::path archive = dir / "devices.miz";
    write_archive(archive, device_entries, dir / "staging");
    const std::string original = read_file(archive);
    const std::map<std::string, Stored> before = stored_entries(archive);

    EXPECT_EQ(process_mission(archive, std::nullopt, rules), "All mods removed.");

    EXPECT_EQ(read_file(dir / "devices.miz.backup"), original);
    std::map<std::string, Stored> after = stored_entries(archive);
    ASSERT_EQ(after.count("mission"), 1u);
    EXPECT_THAT(after.at("mission").data, testing::Not(testing::HasSubstr("VPC_Objects")));
    after.erase("mission");
    std::map<std::string, std::string> data;
    for (const auto& [name, entry] : after) data[name] = entry.data;
    EXPECT_EQ(data, kept_entries);
    // As every unchanged entry: its Deflate data copied as it stood.
    for (const std::string name : {"COM1.txt", "l10n/DEFAULT/nul.ogg", "CON/inside.txt"}) {
        EXPECT_EQ(after.at(name).method, 8) << name;
        EXPECT_EQ(after.at(name).compressed, before.at(name).compressed) << name;
    }
    // The archive and its backup, nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
    expect_devices_untouched();
}

#ifdef _WIN32
// The path in the form that Windows does not read device names in, to make and check files that
// carry them.
fs::path literal(const fs::path& path) {
    return fs::path(L"\\\\?\\" + fs::absolute(path).make_preferred().native());
}
#else
fs::path literal(const fs::path& path) { return path; }
#endif

class DeviceNamedArchive : public testing::TestWithParam<std::string> {};

TEST_P(DeviceNamedArchive, IsRefusedAndLeftAlone) {
    TempDir dir;
    const fs::path archive = dir.path() / path_from_utf8(GetParam());
    const fs::path backup = dir.path() / path_from_utf8(GetParam() + ".backup");
    write_archive(dir / "made.miz", {{"mission", mission_text}}, dir / "staging");
    const std::string original = read_file(dir / "made.miz");
    write_file(literal(archive), original);
    const std::string refusal =
        "Error: '" + GetParam() +
        "' has a name that Windows keeps for a device, so it cannot be opened as a file; it was "
        "left as it is. Rename it to use it.";

    EXPECT_EQ(process_mission(archive, std::nullopt, rules), refusal);
    EXPECT_EQ(read_file(literal(archive)), original);
    EXPECT_FALSE(fs::exists(literal(backup)));
#ifdef _WIN32
    EXPECT_EQ(list_required_mods(archive).status, refusal);
    write_file(literal(backup), "the backup");
    EXPECT_EQ(restore_backup(backup),
              "Error: '" + GetParam() +
                  ".backup' has a name that Windows keeps for a device, so it cannot be opened as "
                  "a file; it was left as it is. Rename it to use it.");
    EXPECT_EQ(read_file(literal(archive)), original);
    fs::remove(literal(backup));
    fs::remove(literal(archive));  // the folder's removal would not reach it
#else
    // Elsewhere it is a name like any other.
    EXPECT_EQ(process_mission(archive, std::nullopt, PlatformRules::posix_rules()),
              "All mods removed.");
    EXPECT_EQ(read_file(backup), original);
#endif
    expect_devices_untouched();
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceNamedArchive,
                         testing::Values("CON.miz", "NUL.miz", "aux.miz", "COM1.miz",
                                         "lpt\xC2\xB9.miz", "Com9 .MIZ"),
                         [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace quenwick::test
