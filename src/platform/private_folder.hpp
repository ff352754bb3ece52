#pragma once

#include <filesystem>
#include <string>
#include <system_error>

namespace quenwick {

// A failure to make a private folder; step says what failed before the folder could be tried
// ("cannot find the current user's identity"), or is empty when making it failed.
class PrivateFolderError : public std::system_error {
public:
    PrivateFolderError(std::error_code code, std::string step)
        : std::system_error(code), step_(std::move(step)) {}
    const std::string& step() const { return step_; }

private:
    std::string step_;
};

// A new folder under base, named prefix and a unique part, that only the user (with the system
// and the administrators on Windows) may open, whatever base lets others do. Throws
// PrivateFolderError.
std::filesystem::path create_private_folder(const std::filesystem::path& base,
                                            const std::string& prefix);

// The user's runtime folder when the session has one (private to the user and shared by all of
// their processes), else the folder for temporary files.
std::filesystem::path user_runtime_folder();

// Whether the user owns the entry itself (a link is not followed). Always so on Windows, where
// the folders looked in are the user's own.
bool owned_by_user(const std::filesystem::path& path);

// The current user's security identifier in its string form (Windows), or empty.
std::string current_user_sid();

}  // namespace quenwick
