#include "cleaning/archive/first_original.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/replacement_file.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::streamsize block_size = std::streamsize{1} << 20;

// Whether the two files hold the same bytes; sizes first, so that most pairs are told apart
// without reading them.
bool same_bytes(const fs::path& one, const fs::path& other) {
    if (fs::file_size(one) != fs::file_size(other)) return false;
    std::ifstream a(one, std::ios::binary);
    std::ifstream b(other, std::ios::binary);
    if (!a || !b) throw std::system_error(std::make_error_code(std::errc::io_error));
    const auto block_a = std::make_unique_for_overwrite<char[]>(block_size);
    const auto block_b = std::make_unique_for_overwrite<char[]>(block_size);
    for (;;) {
        a.read(block_a.get(), block_size);
        b.read(block_b.get(), block_size);
        if (a.bad() || b.bad()) throw std::system_error(std::make_error_code(std::errc::io_error));
        if (a.gcount() != b.gcount() ||
            !std::equal(block_a.get(), block_a.get() + a.gcount(), block_b.get())) {
            return false;
        }
        if (a.gcount() < block_size) return true;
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
    try {
        std::error_code code;
        const fs::file_status held = fs::symlink_status(original, code);
        if (held.type() == fs::file_type::none) throw std::system_error(code);
        if (held.type() != fs::file_type::not_found) return;  // the first original is kept
        if (!fs::is_regular_file(fs::symlink_status(backup, code))) return;
        if (same_bytes(backup, copy)) return;  // nothing would be lost
        rename_to_free_name(backup, original);
    } catch (const std::system_error& e) {  // filesystem_error too
        fail(what, e.code());
    }
}

std::string restore_original(const fs::path& original) {
    return restore_backup(original, original_suffix);
}

}  // namespace quenwick
