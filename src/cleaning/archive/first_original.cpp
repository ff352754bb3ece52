#include "cleaning/archive/first_original.hpp"

#include <algorithm>
#include <memory>
#include <system_error>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"
#include "platform/native_file.hpp"
#include "platform/path_status.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block_size = std::size_t{1} << 20;

std::uintmax_t size_of(const fs::path& file) {
    std::error_code code;
    const std::uintmax_t size = path_file_size(file, code);
    if (code) throw std::system_error(code);
    return size;
}

// Fills the block as far as the file goes; the count read.
std::size_t read_block(NativeFile& file, char* block) {
    std::size_t filled = 0;
    while (filled < block_size) {
        const std::size_t n = file.read_some(block + filled, block_size - filled);
        if (n == 0) break;
        filled += n;
    }
    return filled;
}

// Whether the two files hold the same bytes; sizes first, so that most pairs are told apart
// without reading them. Through the platform, which takes paths of any length.
bool same_bytes(const fs::path& one, const fs::path& other) {
    if (size_of(one) != size_of(other)) return false;
    NativeFile a = NativeFile::open_to_read(one);
    NativeFile b = NativeFile::open_to_read(other);
    const auto block_a = std::make_unique_for_overwrite<char[]>(block_size);
    const auto block_b = std::make_unique_for_overwrite<char[]>(block_size);
    for (;;) {
        const std::size_t from_a = read_block(a, block_a.get());
        const std::size_t from_b = read_block(b, block_b.get());
        if (from_a != from_b || !std::equal(block_a.get(), block_a.get() + from_a, block_b.get())) {
            return false;
        }
        if (from_a < block_size) return true;
    }
}

}  // namespace

fs::path original_path(const fs::path& archive) {
    fs::path original = archive;
    original += original_suffix;
    return original;
}

bool has_miz_original_extension(std::string_view utf8_name) {
    return has_miz_backup_extension(utf8_name, original_suffix);
}

void keep_first_original(const fs::path& copy, const fs::path& backup, const fs::path& original) {
    const std::string what = "cannot keep " + quoted(backup) + " as " + quoted(original);
    const std::string left = ", so the older backup and the archive were left as they are";
    try {
        std::error_code code;
        // The first original is kept already (a user's link to it counts); the backups after it
        // may be replaced.
        if (fs::is_regular_file(path_status(original, code))) return;
        if (!fs::is_regular_file(path_status(backup, code, Links::not_followed))) return;
        if (same_bytes(backup, copy)) return;  // nothing would be lost
        // Only now does the original's name matter: the older backup must be kept under it.
        if (original.filename().native().size() > file_name_limit) {
            fail(what, "its name would be longer than the " + std::to_string(file_name_limit) +
                           " characters a file name may have" + left);
        }
        const fs::file_status held = path_status(original, code, Links::not_followed);
        if (held.type() == fs::file_type::none) throw std::system_error(code);
        if (held.type() != fs::file_type::not_found) {
            fail(what, quoted(original) + " is there and is not a file" + left);
        }
        rename_to_free_name(backup, original);
    } catch (const std::system_error& e) {  // filesystem_error too
        fail(what, e.code());
    }
}

std::string restore_original(const fs::path& original) {
    return restore_backup(original, original_suffix);
}

}  // namespace quenwick
