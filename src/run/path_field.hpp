#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quenwick {

// What a run says (as an "Error" notice) when the field's text names nothing.
inline constexpr std::string_view missing_path_text = "The specified path does not exist.";

// The path that a path field's text names, read as a run reads it: double quotes around it
// (as a file manager's "copy as path" adds them) are dropped. Empty when the text names nothing
// that exists, or holds a NUL, which would cut the name short at the system call.
std::optional<std::filesystem::path> existing_path(std::string_view field_text);

// The same, and when there is no path, why: permission denied when the system refused to look
// (a folder on the way may not be searched), else empty: nothing is there.
std::optional<std::filesystem::path> existing_path(std::string_view field_text,
                                                   std::error_code& why);

}  // namespace quenwick
