/*
 * Makes folders on Windows that only the current user, the system and the administrators may open,
 * by building a protected access list from the user's security identifier and passing it to
 * CreateDirectoryW. create_private_folder tries random names under base until one is free, and
 * create_private tells a taken name apart from a real failure. user_sid reads the identifier from
 * the process token and serves both the access list and current_user_sid.
 */
#include <windows.h>

#include <sddl.h>

#include <random>
#include <vector>

#include "platform/private_folder.hpp"
#include "platform/system_error.hpp"
#include "platform/utf8_path.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

std::wstring user_sid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This first call only reports the size the user record needs; a size of 0 means the token
    // gave nothing, and the text stays empty.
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

// False when the name is taken.
bool create_private(const fs::path& path) {
    const std::wstring sid = user_sid();
    if (sid.empty()) {
        throw PrivateFolderError(last_system_error(), "cannot find the current user's identity");
    }
    // P blocks inherited entries; each entry grants full access, inherited by files and folders
    // below (OICI), to the user, SY the system and BA the administrators.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr)) {
        throw PrivateFolderError(last_system_error(), "cannot make a private working folder");
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const bool made = CreateDirectoryW(win32_name(path).c_str(), &attributes) != 0;
    // Read before LocalFree, which may change the last error.
    const DWORD error = GetLastError();
    LocalFree(descriptor);
    if (made) return true;
    if (error == ERROR_ALREADY_EXISTS) return false;
    throw PrivateFolderError(std::error_code(static_cast<int>(error), std::system_category()), "");
}

}  // namespace

fs::path create_private_folder(const fs::path& base, const std::string& prefix) {
    std::random_device device;
    std::mt19937_64 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / (prefix + std::to_string(random()));
        if (create_private(candidate)) return candidate;
    }
    throw PrivateFolderError(make_error_code(std::errc::file_exists), "");
}

fs::path user_runtime_folder() {
    std::error_code code;
    fs::path folder = fs::temp_directory_path(code);
    return code ? fs::path() : folder;
}

bool owned_by_user(const fs::path&) { return true; }

std::string current_user_sid() { return path_to_utf8(user_sid()); }

}  // namespace quenwick
