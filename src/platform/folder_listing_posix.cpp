/*
 * Lists and removes folders with std::filesystem on POSIX. remove_tree tries remove_all once. Only
 * if that fails does it give the owner full rights throughout with open_up and try again.
 */
#include "platform/folder_listing.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Gives the owner back its rights on everything inside.
void open_up(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped so that their targets, which may lie outside the tree, keep their
        // permissions.
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

}  // namespace

std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code code;
        // symlink_status reports a link as neither a folder nor a regular file. A failed status
        // sets both flags false instead of ending the listing.
        const fs::file_status status = it->symlink_status(code);
        entries.push_back(
            {it->path(), !code && fs::is_directory(status), !code && fs::is_regular_file(status)});
    }
    return entries;
}

void remove_tree(const fs::path& folder, std::error_code& error) {
    error.clear();
    fs::remove_all(folder, error);
    if (!error) return;
    open_up(folder);
    // error is cleared so that only the second attempt's outcome is reported.
    error.clear();
    fs::remove_all(folder, error);
}

}  // namespace quenwick
