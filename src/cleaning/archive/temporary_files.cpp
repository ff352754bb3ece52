#include "cleaning/archive/temporary_files.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/folders.hpp"
#include "platform/processes.hpp"
#include "platform/rename_over.hpp"
#include "platform/user_files.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view beside_infix = ".quenwick-";

// The longest file name that the usual file systems take: 255 bytes of UTF-8, or 255 UTF-16
// units on Windows, which no more than 255 bytes of UTF-8 ever exceed.
constexpr std::size_t name_limit = 255;

// The process id in "<digits>-<letters and digits>", or nothing when text is not of that form.
std::optional<std::uint64_t> process_in(std::string_view text) {
    std::uint64_t id = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 10; ++i) {
        id = id * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0 || i >= text.size() || text[i] != '-' || i + 1 == text.size()) return std::nullopt;
    for (char c : text.substr(i + 1)) {
        const bool alphanumeric =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric) return std::nullopt;
    }
    return id;
}

// The process that made a leftover of ours named name, if it is one.
std::optional<std::uint64_t> maker_of_file(const std::string& name) {
    const std::size_t at = name.rfind(beside_infix);
    if (at == std::string::npos) return std::nullopt;
    return process_in(std::string_view(name).substr(at + beside_infix.size()));
}

// Only what this user made is taken away, never what a link points at.
bool ours(const FolderEntry& entry) {
    if (!entry.regular_file) return false;
    return owned_by_user(entry.path);
}

bool left_by_a_gone_process(const std::optional<std::uint64_t>& maker) {
    return maker && !process_is_running(*maker);
}

}  // namespace

fs::path temporary_name_beside(const fs::path& target, const std::string& unique) {
    const std::string suffix =
        std::string(beside_infix) + std::to_string(own_process_id()) + "-" + unique;
    std::string name = path_to_utf8(target.filename());
    const std::size_t room = name_limit - suffix.size();
    if (name.size() > room) {
        // Never a character cut in two: the cut goes back to the start of the one it falls in.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return target.parent_path() / path_from_utf8(name + suffix);
}

void remove_leftover_files(const fs::path& folder) {
    std::error_code code;
    for (const FolderEntry& entry : list_folder(folder.empty() ? fs::path(".") : folder, code)) {
        if (left_by_a_gone_process(maker_of_file(path_to_utf8(entry.path.filename()))) &&
            ours(entry)) {
            remove_file(entry.path);
        }
    }
}

}  // namespace quenwick
