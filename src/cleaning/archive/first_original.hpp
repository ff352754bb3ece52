#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quenwick {

// What an archive's first original is named after: the archive's name with this appended.
inline constexpr std::string_view original_suffix = ".original";

// The path of an archive's first original: its own path with ".original" appended (a.miz gives
// a.miz.original).
std::filesystem::path original_path(const std::filesystem::path& archive);

// True when the name ends in ".miz.original", in any case.
bool has_miz_original_extension(std::string_view utf8_name);

// Called once the new backup (copy, not yet named) is proven and is about to replace backup:
// when backup is a file whose bytes differ from the copy's and no file is named original yet,
// backup is first renamed to original and the rename sent to disk. So the bytes of the first
// backup that a later run would replace survive as the original, whatever the runs after it
// do: a run that changed nothing, a second Radical run, a crash between the two renames. When
// such a backup cannot be kept (the original's name is too long, or something other than a file
// stands under it), FileFailure says so, and the backup must not be replaced; when nothing is to
// be kept, the original's name cannot fail the backup. Throws FileFailure.
void keep_first_original(const std::filesystem::path& copy, const std::filesystem::path& backup,
                         const std::filesystem::path& original);

// Puts "X.miz.original" back as "X.miz", as restore_backup puts back a backup; the original
// stays. Returns "Restored from X.miz.original" or an "Error: " text. Never throws.
std::string restore_original(const std::filesystem::path& original);

}  // namespace quenwick
