/*
 * Creates, lists, removes and syncs folders on POSIX, listing with opendir and readdir and
 * removing depth-first. remove_tree starts from an lstat of the root and calls remove_entry.
 * remove_entry recurses through remove_folder for folders and unlinks everything else. Each folder
 * is listed, emptied and then removed with rmdir, and a permission failure adds the owner's rights
 * once before retrying. Running out of memory is caught at list_folder and remove_tree and
 * reported as not_enough_memory.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/folders.hpp"

// Listed and removed with the system's calls rather than std::filesystem's iterators, which end
// the process when memory runs out in the middle of a listing (they cannot pass the exception
// on); here running out of memory is an error like any other.

namespace quenwick {

namespace fs = std::filesystem;

namespace {

std::error_code last_errno() { return {errno, std::generic_category()}; }

std::error_code out_of_memory() { return make_error_code(std::errc::not_enough_memory); }

// Closes the folder however the listing ends.
struct OpenFolder {
    // This is null when opendir failed, and the destructor then skips closedir.
    DIR* folder;
    ~OpenFolder() {
        if (folder != nullptr) closedir(folder);
    }
};

void list_into(const fs::path& folder, std::vector<FolderEntry>& entries, std::error_code& error) {
    const OpenFolder open{opendir(folder.c_str())};
    if (open.folder == nullptr) {
        error = last_errno();
        return;
    }
    const int descriptor = dirfd(open.folder);
    for (;;) {
        // errno is zeroed because readdir returns null both at the end of the listing and on an
        // error; only errno tells the two apart.
        errno = 0;
        const dirent* entry = readdir(open.folder);
        if (entry == nullptr) {
            if (errno != 0) error = last_errno();
            return;
        }
        const std::string_view name = entry->d_name;
        // The entries for the folder itself and its parent are skipped, so removal never recurses
        // into them.
        if (name == "." || name == "..") continue;
        bool folder_entry = entry->d_type == DT_DIR;
        bool regular = entry->d_type == DT_REG;
        // Some file systems leave d_type unknown; fstatat, relative to the open folder and without
        // following links, fills the kind in. If that fails as well, both flags stay false and
        // remove_entry will try to unlink the entry.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            if (fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                folder_entry = S_ISDIR(status.st_mode);
                regular = S_ISREG(status.st_mode);
            }
        }
        entries.push_back({folder / name, folder_entry, regular});
    }
}

// Lets the owner list, enter and change the folder.
void give_rights(const fs::path& folder) {
    struct stat status {};
    // Only the permission bits (07777) are kept, and read, write and search are added for the
    // owner: mode 0555 becomes 0755.
    if (lstat(folder.c_str(), &status) == 0) {
        (void)chmod(folder.c_str(), (status.st_mode & 07777) | S_IRWXU);
    }
}

bool is_permission(const std::error_code& code) {
    return code == std::errc::permission_denied || code == std::errc::operation_not_permitted;
}

void remove_entry(const FolderEntry& entry, std::error_code& error);

void remove_folder(const fs::path& folder, std::error_code& error) {
    std::error_code listed;
    std::vector<FolderEntry> entries = list_folder(folder, listed);
    bool rights_given = false;
    // A folder that cannot be listed for lack of rights is given the owner's rights and listed
    // once more.
    if (is_permission(listed)) {
        give_rights(folder);
        rights_given = true;
        entries = list_folder(folder, listed);
    }
    for (const FolderEntry& entry : entries) {
        std::error_code code;
        remove_entry(entry, code);
        // rights_given makes the chmod happen at most once per folder; the failing entry is then
        // retried once.
        if (is_permission(code) && !rights_given) {
            give_rights(folder);
            rights_given = true;
            code.clear();
            remove_entry(entry, code);
        }
        // The first failure is kept, and removal goes on with the remaining entries.
        if (code && !error) error = code;
    }
    // ENOENT means the folder is already gone, which counts as success. Otherwise the listing
    // error is preferred as the reason, since a folder that could not be listed could not be
    // emptied.
    if (rmdir(folder.c_str()) != 0 && errno != ENOENT && !error) {
        error = listed ? listed : last_errno();
    }
}

void remove_entry(const FolderEntry& entry, std::error_code& error) {
    if (entry.folder) {
        remove_folder(entry.path, error);
    } else if (unlink(entry.path.c_str()) != 0 && errno != ENOENT) {
        // ENOENT is not an error here, because the entry has already gone.
        error = last_errno();
    }
}

}  // namespace

std::vector<FolderEntry> list_folder(const fs::path& folder, std::error_code& error) {
    std::vector<FolderEntry> entries;
    error.clear();
    // An empty path is reported as missing instead of being passed to opendir.
    if (folder.empty()) {
        error = make_error_code(std::errc::no_such_file_or_directory);
        return entries;
    }
    // push_back inside list_into may throw bad_alloc. Catching it here keeps the entries found so
    // far and reports out of memory.
    try {
        list_into(folder, entries, error);
    } catch (const std::bad_alloc&) {
        error = out_of_memory();
    }
    return entries;
}

void remove_tree(const fs::path& folder, std::error_code& error) {
    error.clear();
    struct stat status {};
    // lstat is used so that a root that is a link is unlinked itself, not followed; a missing root
    // leaves nothing to remove and no error.
    if (lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) error = last_errno();
        return;
    }
    try {
        // The root goes through the same removal as any entry, with its kind taken from the lstat
        // above.
        remove_entry({folder, S_ISDIR(status.st_mode), S_ISREG(status.st_mode)}, error);
    } catch (const std::bad_alloc&) {
        error = out_of_memory();
    }
}

void create_folders(const fs::path& folder, std::error_code& error) {
    error.clear();
    fs::create_directories(folder, error);
}

// Syncs on a best-effort basis: an open or fsync failure is ignored, as the function is noexcept.
void sync_folder(const fs::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace quenwick
