#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform_rules.hpp"

namespace quenwick {

// Why a file cannot be opened as a file under the rules, when its name is a device's
// ("CON.miz", "aux.miz.backup"): Windows opens the device instead, so neither the file nor
// anything named after it (its backup, the files beside it) may be touched. The description
// after "Error: ": "'CON.miz' has a name that Windows keeps for a device, ...". Empty for other
// names.
std::optional<std::string> device_name_refusal(const std::filesystem::path& file,
                                               const PlatformRules& rules);

}  // namespace quenwick
