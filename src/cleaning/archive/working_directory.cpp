#include "cleaning/archive/working_directory.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cleaning/archive/file_failure.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_status.hpp"
#include "platform/private_folder.hpp"
#include "platform/process_alive.hpp"
#include "platform/rename_over.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view beside_infix = ".quenwick-";
constexpr std::string_view folder_start = "quenwick-";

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

std::optional<std::uint64_t> maker_of_folder(const std::string& name) {
    if (!name.starts_with(folder_start)) return std::nullopt;
    return process_in(std::string_view(name).substr(folder_start.size()));
}

// Only what this user made is taken away, never what a link points at.
bool ours(const FolderEntry& entry, bool folder) {
    if (folder ? !entry.folder : !entry.regular_file) return false;
    return owned_by_user(entry.path);
}

bool left_by_a_gone_process(const std::optional<std::uint64_t>& maker) {
    return maker && !process_is_running(*maker);
}

// This process's working folders that stayed when their cleaning ended. Their names carry a live
// process id, so the removal of leftovers passes them over; each new working folder tries them
// again instead.
std::mutex left_behind_mutex;
std::vector<fs::path> left_behind;

void remember_left_behind(const fs::path& folder) noexcept {
    try {
        std::error_code code;
        if (!fs::exists(path_link_status(folder, code)) && !code) return;
        const std::lock_guard lock(left_behind_mutex);
        left_behind.push_back(folder);
    } catch (...) {  // out of memory: the next process takes it away
    }
}

void remove_left_behind() noexcept {
    try {
        const std::lock_guard lock(left_behind_mutex);
        std::erase_if(left_behind, [](const fs::path& folder) {
            remove_tree_quietly(folder);
            std::error_code code;
            return !fs::exists(path_link_status(folder, code)) && !code;
        });
    } catch (...) {  // tried again with the next one
    }
}

}  // namespace

WorkingDirectory::WorkingDirectory() {
    remove_left_behind();
    std::error_code code;
    const fs::path base = fs::temp_directory_path(code);
    if (code) fail("cannot find the folder for temporary files", code);
    try {
        path_ = create_private_folder(base, working_folder_prefix());
    } catch (const PrivateFolderError& e) {
        fail(e.step().empty() ? "cannot create a working folder in " + quoted(base) : e.step(),
             e.code());
    }
}

void remove_tree_quietly(const fs::path& folder) noexcept {
    try {
        std::error_code ignored;
        remove_tree(folder, ignored);
    } catch (...) {  // out of memory: it stays, for the next run to take away
    }
}

WorkingDirectory::~WorkingDirectory() {
    removal_.reset();  // waits for a removal under way
    if (!removed_) {
        remove_tree_quietly(path_);
        remember_left_behind(path_);
    }
}

void WorkingDirectory::remove_now() const {
    std::error_code code;
    remove_tree(path_, code);
    if (code) {
        std::string reason = error_description(code);
        throw FolderNotRemoved("cannot remove the working folder " + quoted(path_) + ": " + reason,
                               reason);
    }
}

void WorkingDirectory::start_removal() {
    if (removed_ || removal_) return;
    removal_.emplace([this] { remove_now(); });
}

void WorkingDirectory::remove() {
    if (removed_) return;
    if (removal_) {
        try {
            removal_->wait();
        } catch (...) {
            removal_.reset();  // a second call tries again
            throw;
        }
        removal_.reset();
    } else {
        remove_now();
    }
    removed_ = true;
}

// The leftovers of processes that were stopped.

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

std::string working_folder_prefix() {
    return std::string(folder_start) + std::to_string(own_process_id()) + "-";
}

void remove_leftover_files(const fs::path& folder) {
    // Paths of any length: a folder left by a failure over a long entry path goes too.
    std::error_code code;
    for (const FolderEntry& entry : list_folder(folder.empty() ? fs::path(".") : folder, code)) {
        if (left_by_a_gone_process(maker_of_file(path_to_utf8(entry.path.filename()))) &&
            ours(entry, false)) {
            remove_file(entry.path);
        }
    }
}

void remove_leftover_folders(const fs::path& temporary_folder) {
    std::error_code code;
    for (const FolderEntry& entry : list_folder(temporary_folder, code)) {
        if (left_by_a_gone_process(maker_of_folder(path_to_utf8(entry.path.filename()))) &&
            ours(entry, true)) {
            remove_tree_quietly(entry.path);
        }
    }
}

void remove_leftovers(const fs::path& folder, const fs::path& temporary_folder) {
    remove_leftover_files(folder);
    if (!temporary_folder.empty()) remove_leftover_folders(temporary_folder);
}

}  // namespace quenwick
