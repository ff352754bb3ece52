#pragma once

#include <filesystem>

namespace quenwick {

// What a file being renamed over may be.
enum class ReplacedFile { writable, even_read_only };

// Gives from the name to, replacing the file there in one atomic step, and sends the change to
// the disk. A read-only file at to stops the rename on Windows (as it never does on POSIX) unless
// even_read_only says it is our own file, which is then made writable for the moment. While
// another program holds either file (virus scanners open a new file as soon as it appears), the
// rename is tried again for a while (see held_files.hpp). Throws std::system_error.
void rename_over(const std::filesystem::path& from, const std::filesystem::path& to,
                 ReplacedFile replaced = ReplacedFile::writable);

// Renames from to the name to, which must be free (else it throws, errc::file_exists), and sends
// the rename to disk (the folder synced; write-through on Windows), waiting as rename_over does
// while another program holds the file. Throws std::system_error.
void rename_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file of ours, waiting for a while as rename_over does while another program holds
// it. False when it is still there.
bool remove_file(const std::filesystem::path& path) noexcept;

}  // namespace quenwick
