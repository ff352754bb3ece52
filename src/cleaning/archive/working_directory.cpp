#include "cleaning/archive/working_directory.hpp"

#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/leftover_files.hpp"
#include "platform/private_folder.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Gives the owner back its rights on everything inside, so that removal is not stopped by a
// read-only folder or (on Windows) a read-only file.
void open_up(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (!it->is_symlink(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
}

}  // namespace

WorkingDirectory::WorkingDirectory() {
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
        open_up(folder);
        fs::remove_all(folder, ignored);
    } catch (...) {  // out of memory: it stays, for the next run to take away
    }
}

WorkingDirectory::~WorkingDirectory() {
    removal_.reset();  // waits for a removal under way
    if (!removed_) remove_tree_quietly(path_);
}

void WorkingDirectory::remove_now() const {
    std::error_code code;
    fs::remove_all(path_, code);
    if (code) {
        open_up(path_);
        code.clear();
        fs::remove_all(path_, code);
    }
    if (code) fail("cannot remove the working folder " + quoted(path_), code);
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

}  // namespace quenwick
