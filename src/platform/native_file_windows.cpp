/*
 * Carries out NativeFile and the free file calls with Windows handles. Every open goes through
 * open_native, which turns the path into its Win32 name and retries while another program holds
 * the file. The calls that take only a path open a handle for one call through with_handle and
 * close it again. Failures throw std::system_error built by last_system_error. Times are kept as
 * 100 ns counts with no part, and the Hidden and System attributes travel in kept_attributes.
 */
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/ascii_case.hpp"
#include "platform/held_files.hpp"
#include "platform/native_file.hpp"
#include "platform/path_status.hpp"
#include "platform/system_error.hpp"
#include "platform/windows_names.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Only these two attributes are carried from one file to another; read-only goes through
// set_path_permissions instead.
constexpr DWORD kept_attribute_bits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }

std::int64_t units(const FILETIME& time) {
    // Example: high 1 and low 2 give 4294967298.
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) |
                                     time.dwLowDateTime);
}

FILETIME filetime_of(const FileTime& time) {
    // Only whole is used; a FileTime from status here has part 0.
    const auto bits = static_cast<std::uint64_t>(time.whole);
    FILETIME native{};
    native.dwLowDateTime = static_cast<DWORD>(bits);
    native.dwHighDateTime = static_cast<DWORD>(bits >> 32);
    return native;
}

FileIdentity identity_from(const BY_HANDLE_FILE_INFORMATION& info) {
    FileIdentity identity;
    // The volume serial number serves as the device; with the 64-bit index it tells one file on
    // one volume.
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity.modified = units(info.ftLastWriteTime);
    return identity;
}

[[noreturn]] void throw_last_error() { throw std::system_error(last_system_error()); }

// The one way a file is opened here: tried again while another program holds it, the last
// error kept before anything else can set another.
HANDLE open_native(const fs::path& path, DWORD access, DWORD share, DWORD disposition,
                   DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    const std::wstring name = win32_name(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    retry_while_held([&] {
        // The handle is set on every try, so after a last failed one it is INVALID_HANDLE_VALUE
        // and that try's error is the last one set.
        handle = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    });
    return handle;
}

std::intptr_t open_handle(const fs::path& path, DWORD access, DWORD share, DWORD disposition) {
    // INVALID_HANDLE_VALUE is the handle -1, the same value as closed, so a failed open gives a
    // NativeFile whose is_open is false.
    return reinterpret_cast<std::intptr_t>(open_native(path, access, share, disposition));
}

// Opens the file (or folder) for one call on its handle and closes it again, the call's error
// kept.
template <typename Call>
void with_handle(const fs::path& path, DWORD access, Call call) {
    const HANDLE handle =
        open_native(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) throw_last_error();
    const bool done = call(handle);
    // Taken before CloseHandle, which may set another error.
    const std::error_code code = last_system_error();
    CloseHandle(handle);
    if (!done) throw std::system_error(code);
}

}  // namespace

NativeFile NativeFile::open_to_read(const fs::path& path, Sharing sharing) {
    std::error_code code;
    // A folder is refused first with is_a_directory, since CreateFileW without backup semantics
    // fails on one with an access error; a failed look is left for the open to report.
    if (fs::is_directory(path_status(path, code))) {
        throw std::system_error(make_error_code(std::errc::is_a_directory));
    }
    // Others may read it meanwhile, and rename over it (which the cleaning notices), but not write
    // into it while it is read, unless asked.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE |
                        (sharing == Sharing::writers_too ? FILE_SHARE_WRITE : 0);
    NativeFile file(open_handle(path, GENERIC_READ, share, OPEN_EXISTING));
    if (!file.is_open()) throw_last_error();
    return file;
}

NativeFile NativeFile::open_to_write(const fs::path& path) {
    // TRUNCATE_EXISTING fails when the file is missing, and empties it when found.
    NativeFile file(open_handle(path, GENERIC_WRITE, FILE_SHARE_READ, TRUNCATE_EXISTING));
    if (!file.is_open()) throw_last_error();
    return file;
}

NativeFile NativeFile::open_to_write_in_place(const fs::path& path) {
    NativeFile file(
        open_handle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
    if (!file.is_open()) throw_last_error();
    return file;
}

NativeFile NativeFile::create_to_write(const fs::path& path) {
    NativeFile file(
        open_handle(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS));
    if (!file.is_open()) throw_last_error();
    return file;
}

std::optional<NativeFile> NativeFile::create_exclusively(const fs::path& path) {
    // Only reading is shared, so no one else writes into the new file while it is ours.
    NativeFile file(open_handle(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
    if (file.is_open()) return file;
    const std::error_code code = last_system_error();
    // Both codes are taken as a name already taken.
    if (code.value() == ERROR_FILE_EXISTS || code.value() == ERROR_ALREADY_EXISTS) {
        return std::nullopt;
    }
    throw std::system_error(code);
}

bool NativeFile::read_at(std::uint64_t offset, void* out, std::size_t length) const noexcept {
    if (!is_open()) return false;
    auto* bytes = static_cast<unsigned char*>(out);
    // A single call may not take a large read whole.
    constexpr std::size_t largest_call = std::size_t{1} << 30;
    while (length > 0) {
        const std::size_t part = std::min(length, largest_call);
        OVERLAPPED position{};
        // The offset is split into two 32-bit halves: 4294967312 gives OffsetHigh 1 and Offset 16.
        position.Offset = static_cast<DWORD>(offset);
        position.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_of(native_), bytes, static_cast<DWORD>(part), &got, &position) ||
            got == 0) {
            return false;
        }
        bytes += got;
        offset += got;
        length -= got;
    }
    return true;
}

std::size_t NativeFile::read_some(void* out, std::size_t size) {
    DWORD done = 0;
    if (!ReadFile(handle_of(native_), out,
                  static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &done, nullptr)) {
        throw_last_error();
    }
    // A ReadFile that succeeds with 0 bytes is the end of the file.
    return done;
}

void NativeFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        throw std::system_error(make_error_code(std::errc::invalid_argument));
    }
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_of(native_), position, nullptr, FILE_BEGIN)) throw_last_error();
}

void NativeFile::write_all(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        DWORD done = 0;
        const auto part = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        if (!WriteFile(handle_of(native_), bytes, part, &done, nullptr)) throw_last_error();
        // A write that takes nothing without failing would never end the loop, so it is taken as a
        // full disk.
        if (done == 0) throw std::system_error(make_error_code(std::errc::no_space_on_device));
        bytes += done;
        size -= done;
    }
}

void NativeFile::sync() {
    if (!FlushFileBuffers(handle_of(native_))) throw_last_error();
}

void NativeFile::close() {
    const HANDLE handle = handle_of(native_);
    // Marked closed before CloseHandle, so a failed close is not tried again by the destructor.
    native_ = closed;
    if (!CloseHandle(handle)) throw_last_error();
}

void NativeFile::close_quietly() noexcept {
    if (is_open()) CloseHandle(handle_of(native_));
    native_ = closed;
}

FileStatus NativeFile::status(const fs::path& path) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(native_), &info)) throw_last_error();
    FileStatus status;
    status.identity = identity_from(info);
    // Times are 100 ns counts, so their part stays 0.
    status.times = {{units(info.ftLastAccessTime), 0}, {units(info.ftLastWriteTime), 0}};
    // Read-only is the attribute alone; access rights are not asked.
    status.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    status.kept_attributes = info.dwFileAttributes & kept_attribute_bits;
    std::error_code code;
    const PathStatus looked = path_status(path, code);
    status.permissions = looked.permissions();
    // When the path cannot be looked at or names nothing now, the permissions are the owner's read
    // and write.
    if (code || !fs::exists(looked))
        status.permissions = fs::perms::owner_read | fs::perms::owner_write;
    return status;
}

FileIdentity NativeFile::identity() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(native_), &info)) throw_last_error();
    return identity_from(info);
}

FileIdentity identity_of(const fs::path& path) {
    FileIdentity identity;
    with_handle(path, FILE_READ_ATTRIBUTES, [&identity](HANDLE handle) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (!GetFileInformationByHandle(handle, &info)) return false;
        identity = identity_from(info);
        return true;
    });
    return identity;
}

void set_times(const fs::path& path, const FileTimes& times) {
    const FILETIME accessed = filetime_of(times.accessed);
    const FILETIME modified = filetime_of(times.modified);
    with_handle(path, FILE_WRITE_ATTRIBUTES, [&](HANDLE handle) {
        return SetFileTime(handle, nullptr, &accessed, &modified) != 0;
    });
}

void set_kept_attributes(const fs::path& path, std::uint32_t kept_attributes) {
    // Bits other than Hidden and System in the argument are ignored.
    kept_attributes &= kept_attribute_bits;
    const std::wstring name = win32_name(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw_last_error();
    // Every other attribute stays as it was.
    const DWORD wanted = (attributes & ~kept_attribute_bits) | kept_attributes;
    // Nothing is written when the attributes already match.
    if (wanted != attributes && !SetFileAttributesW(name.c_str(), wanted)) throw_last_error();
}

void sync_file(const fs::path& path) {
    // FlushFileBuffers needs a handle with write access, hence GENERIC_WRITE.
    with_handle(path, GENERIC_WRITE, [](HANDLE handle) { return FlushFileBuffers(handle) != 0; });
}

std::uint32_t new_entry_mode(std::string_view name) {
    // A file written now is not read-only; its stat mode runs a program by its extension.
    std::uint32_t mode = 0100666;
    const std::size_t slash = name.rfind('/');
    // Only the part after the last slash counts: "bin.d/tool" has no extension.
    const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
    // As a path's extension: none for a name that only starts with a dot.
    const std::size_t dot = file.rfind('.');
    std::string extension(dot == std::string_view::npos || dot == 0 ? std::string_view()
                                                                    : file.substr(dot));
    extension = ascii_lower(std::move(extension));
    // ".profile" has no extension; "a.tar.EXE" has ".EXE", lowered to ".exe", so its mode is
    // 0100777.
    if (extension == ".exe" || extension == ".com" || extension == ".bat" || extension == ".cmd") {
        mode |= 0111;
    }
    return mode;
}

}  // namespace quenwick
