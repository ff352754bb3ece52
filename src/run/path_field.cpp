#include "run/path_field.hpp"

#include <system_error>

#include "platform/path_status.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "run/archive_list.hpp"

namespace quenwick {

namespace fs = std::filesystem;

std::optional<fs::path> existing_path(std::string_view field_text) {
    std::error_code why;
    return existing_path(field_text, why);
}

std::optional<fs::path> existing_path(std::string_view field_text, std::error_code& why) {
    why.clear();
    const std::size_t first = field_text.find_first_not_of('"');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view text =
        field_text.substr(first, field_text.find_last_not_of('"') - first + 1);
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    fs::path path = path_from_utf8(text);
    const fs::file_status status = path_status(path, why);
    // A name that Windows keeps for a device does not show as a file there, nor does a file's
    // path with a separator after it: either is taken as given, for the run to say what is wrong.
    if (!fs::exists(status) &&
        !PlatformRules::native().is_device_name(path_to_utf8(path.filename())) &&
        !misnamed_file(path, PlatformRules::native())) {
        // Only a refusal is worth telling apart from a path that is not there.
        if (why != std::errc::permission_denied) why.clear();
        return std::nullopt;
    }
    why.clear();
    return path;
}

}  // namespace quenwick
