#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform_rules.hpp"

namespace quenwick {

// True when the name, lower-cased, ends in ".miz".
bool has_miz_extension(std::string_view utf8_name);

// Whether the path names one file rather than a folder: a regular file, or a name that Windows
// keeps for a device, which is not opened (the cleaning refuses it and says why).
bool names_a_file(const std::filesystem::path& path);

// The archives a run handles for an existing path: the path itself when it is a regular file with
// a ".miz" name (else none), otherwise every entry directly inside the folder whose name ends in
// ".miz", of whatever kind, in the order of the listing. A listing that fails sets `error` and
// yields nothing.
std::vector<std::filesystem::path> list_archives(const std::filesystem::path& path,
                                                 std::error_code& error);
// The same under the rules given (the one above takes the system's own).
std::vector<std::filesystem::path> list_archives(const std::filesystem::path& path,
                                                 std::error_code& error,
                                                 const PlatformRules& rules);

// Under the Windows rules, why a path that names a file does not name it as given: it ends in a
// dot or a space, which Windows drops ("a.miz." opens "a.miz"), or in a separator, which no
// file's name does ("a.miz\"). The error's message says so ("ends in a dot, ..."); empty for
// any other path, and always under other rules, where such names are names like any.
std::error_code misnamed_file(const std::filesystem::path& path, const PlatformRules& rules);

// Whether a listing's error is one of misnamed_file's.
bool is_misnamed_file(const std::error_code& error);

// Every entry under the folder whose name, as UTF-8, `wanted` takes, of whatever kind, in the
// order of a top-down walk: each folder's entries in its listing's order, a subfolder's entries
// right after the subfolder (links to folders are not followed). A folder whose listing fails
// sets `error` and `failed_folder`, and the walk yields nothing.
std::vector<std::filesystem::path> list_tree(const std::filesystem::path& folder,
                                             bool (*wanted)(std::string_view utf8_name),
                                             std::error_code& error,
                                             std::filesystem::path& failed_folder);

// A run's failure when the folder's listing failed:
// "Error: Cannot list the folder '<path>': <reason>"; for a misnamed file (see misnamed_file)
// "Error: The path '<path>' <what is wrong>."
std::string listing_failure_text(const std::filesystem::path& folder, const std::error_code& error);

}  // namespace quenwick
