/*
 * Holds the fixtures the run tests share: mission texts with and without a required mod, expected
 * status strings, write_miz to build a one-entry archive from a mission text, and in_listing_order
 * to predict the order a folder listing gives.
 */
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/test_support.hpp"
#include "zip/zip_writer.hpp"

namespace quenwick::test {

// A mission requiring exactly one mod, VPC_Objects; a cleaning that targets it or removes all mods
// has something to change.
inline constexpr std::string_view mission_with_vpc =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "        [\"VPC_Objects\"] = \"VPC_Objects\",\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "    [\"date\"] = 1,\n"
    "} -- end of mission\n";

inline constexpr std::string_view mission_without_mods =
    "mission = \n"
    "{\n"
    "    [\"requiredModules\"] = \n"
    "    {\n"
    "    }, -- end of [\"requiredModules\"]\n"
    "} -- end of mission\n";

// A status naming VPC_Objects as removed and Civil_Objects as not found.
inline constexpr std::string_view vpc_status =
    "Mod 'VPC_Objects': REMOVED | Mod 'Civil_Objects': NOT FOUND";
inline constexpr std::string_view none_found_status = "None of the specified mods were found.";

// A mission archive whose only entry is `mission`.
inline void write_miz(const std::filesystem::path& path, std::string_view mission_text) {
    // The mission text goes through a file in its own TempDir, which is removed when the function
    // returns, after finish() has written the archive.
    TempDir source;
    write_file(source / "mission", mission_text);
    zip::Writer writer(path, {.host_system = 3, .level = 6, .threads = 1});
    writer.add({.name = "mission", .path = source / "mission", .modified = 0, .mode = 0100644});
    writer.finish();
}

// The given names in the order the folder's listing yields them.
inline std::vector<std::string> in_listing_order(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& names) {
    // directory_iterator's order is unspecified by the standard, so tests ask the folder for it
    // instead of assuming one. Names that are not in the folder are dropped.
    std::vector<std::string> ordered;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(names.begin(), names.end(), name) != names.end()) ordered.push_back(name);
    }
    return ordered;
}

}  // namespace quenwick::test
