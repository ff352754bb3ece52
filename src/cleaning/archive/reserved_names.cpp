/*
 * Builds the refusal text for a file whose last name component the platform rules count as a
 * device's.
 */
#include "cleaning/archive/reserved_names.hpp"

#include "cleaning/archive/file_failure.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

std::optional<std::string> device_name_refusal(const std::filesystem::path& file,
                                               const PlatformRules& rules) {
    // Only the final name is checked; the folders above it are not.
    if (!rules.is_device_name(path_to_utf8(file.filename()))) return std::nullopt;
    return quoted(file.filename()) +
           " has a name that Windows keeps for a device, so it cannot be opened as a file; it "
           "was left as it is. Rename it to use it.";
}

}  // namespace quenwick
