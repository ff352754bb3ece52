#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quenwick {

struct RequiredMods {
    std::vector<std::string> names;  // in order of first appearance, without duplicates
    std::string status;              // empty on success, otherwise an "Error: " text
};

// The mods an archive requires: the names of the entries ["name"] = "value" (a double-quoted key
// and value, at code positions) inside every requiredModules table that the Radical edit would
// empty, nested tables included, each name as written between the key's quotes. The archive is
// opened read-only and only `mission` is inflated, read as the cleaning reads it (valid UTF-8,
// line ends made LF). Nothing is written. Never throws.
RequiredMods list_required_mods(const std::filesystem::path& miz_path);

}  // namespace quenwick
