#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quenwick {

// The path that a path field's text names, read as a run reads it: double quotes around it
// (as a file manager's "copy as path" adds them) are dropped. Empty when the text names nothing
// that exists, or holds a NUL, which would cut the name short at the system call.
std::optional<std::filesystem::path> existing_path(std::string_view field_text);

}  // namespace quenwick
