#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_rules.hpp"

namespace quenwick {

// An archive entry's name as unpacking into a folder would read it: a relative path that can never
// leave the folder. The name is decoded (UTF-8 when utf8 is set, code page 437 otherwise) and split
// at "/" and, with the Windows rules, at "\"; a drive or UNC prefix and empty, "." and ".."
// components are dropped; with the Windows rules forbidden characters become "_" and trailing dots
// and spaces of each component are dropped (in a Windows build always, as the file system demands).
// Empty when no component is left.
std::optional<std::filesystem::path> entry_path(std::string_view raw_name, bool utf8,
                                                const PlatformRules& rules);

}  // namespace quenwick
