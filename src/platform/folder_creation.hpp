#pragma once

#include <filesystem>
#include <system_error>

namespace quenwick {

// Creates the folder and every missing folder above it, whatever the length of its path (on
// Windows through the long form "\\?\", which the C++ library there does not take). A folder
// already there is no failure; a file in its place is.
void create_folders(const std::filesystem::path& folder, std::error_code& error);

}  // namespace quenwick
