#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_rules.hpp"

namespace quenwick {

// Where an archive entry lands inside the working directory: a relative path that can never leave
// it. The name is decoded (UTF-8 when utf8 is set, code page 437 otherwise) and split at "/" and,
// with the Windows rules, at "\"; a drive or UNC prefix and empty, "." and ".." components are
// dropped; with the Windows rules forbidden characters become "_" and trailing dots and spaces of
// each component are dropped (in a Windows build always, as the file system demands). Empty when
// no component is left.
std::optional<std::filesystem::path> entry_path(std::string_view raw_name, bool utf8,
                                                const PlatformRules& rules);

// Whether a component of a path that entry_path gave is a device name under the rules
// ("COM1.txt", "l10n/NUL/x.ogg"): Windows would open the device, not a file of that name.
bool reaches_a_device(const std::filesystem::path& relative, const PlatformRules& rules);

// The name that a path entry_path gave is archived under: its components joined by "/".
std::string archived_name(const std::filesystem::path& relative);

}  // namespace quenwick
