#pragma once

#include <filesystem>

namespace quenwick {

// What belongs to the user who runs the program.

// The user's runtime folder when the session has one (private to the user and shared by all of
// their processes), else the folder for temporary files.
std::filesystem::path user_runtime_folder();

// Whether the user owns the entry itself (a link is not followed). Always so on Windows, where
// the folders looked in are the user's own.
bool owned_by_user(const std::filesystem::path& path);

}  // namespace quenwick
