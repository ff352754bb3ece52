#include "cleaning/archive/working_directory.hpp"

#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/leftover_files.hpp"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#else
#include <stdlib.h>
#endif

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

#ifdef _WIN32
// The current user's security identifier in its string form, or empty.
std::wstring current_user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

// A directory that only the user (with the system and the administrators) may open, whatever
// the folder for temporary files lets others do. False when the name is taken.
bool create_private_directory(const fs::path& path, const fs::path& base) {
    const std::wstring sid = current_user_sid();
    if (sid.empty()) fail("cannot find the current user's identity", windows_error());
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        fail("cannot make a private working folder", windows_error());
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(path.c_str(), &attributes) != 0;
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (made) return true;
    if (error == ERROR_ALREADY_EXISTS) return false;
    fail("cannot create a working folder in " + quoted(base),
         std::error_code(static_cast<int>(error), std::system_category()));
}
#endif

// This process's working folders that stayed when their cleaning ended. Their names carry a live
// process id, so the removal of leftovers passes them over; each new working folder tries them
// again instead.
std::mutex left_behind_mutex;
std::vector<fs::path> left_behind;

void remember_left_behind(const fs::path& folder) noexcept {
    try {
        std::error_code code;
        if (!fs::exists(folder, code) && !code) return;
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
            return !fs::exists(folder, code) && !code;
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
#ifdef _WIN32
    std::random_device device;
    std::mt19937_64 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (working_folder_prefix() + std::to_string(random()));
        if (create_private_directory(candidate, base)) {
            path_ = candidate;
            return;
        }
    }
    fail("cannot create a working folder in " + quoted(base),
         make_error_code(std::errc::file_exists));
#else
    // mkdtemp makes the directory with mode 0700.
    std::string name = (base / working_folder_prefix()).native() + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        fail("cannot create a working folder in " + quoted(base), errno_error());
    }
    path_ = name;
#endif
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
    if (!removed_) {
        remove_tree_quietly(path_);
        remember_left_behind(path_);
    }
}

void WorkingDirectory::remove_now() const {
    std::error_code code;
    fs::remove_all(path_, code);
    if (code) {
        open_up(path_);
        code.clear();
        fs::remove_all(path_, code);
    }
    if (code) {
        std::string reason = description(code);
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

}  // namespace quenwick
