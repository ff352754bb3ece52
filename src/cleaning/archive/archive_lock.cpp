#include "cleaning/archive/archive_lock.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include "cleaning/archive/file_failure.hpp"
#include "platform/name_case.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

std::string identity_text(const char* kind, const FileIdentity& identity) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %llx %llx", kind,
                  static_cast<unsigned long long>(identity.device),
                  static_cast<unsigned long long>(identity.file));
    return text;
}

// The identity of the file at the path, or none when nothing is there.
std::optional<FileIdentity> file_at(const fs::path& path) {
    std::error_code code;
    if (!fs::exists(path_status(path, code)) && !code) return std::nullopt;
    return identity_of(path);
}

}  // namespace

bool same_file(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.file == b.file;
}

ArchiveLock::ArchiveLock(const fs::path& archive, const PlatformRules& rules) {
    try {
        const fs::path folder = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
        const fs::path name =
            rules.names_ignore_case() ? name_without_case(archive.filename()) : archive.filename();
        place_.emplace(identity_text("place", identity_of(folder)) + " " + path_to_utf8(name));
        if (!place_->held()) return;
        // Only another program can put a file in the place while it is held: the file held is
        // the one found there once its hold is taken.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::optional<FileIdentity> found = file_at(archive);
            if (!found) {
                held_ = true;
                return;
            }
            file_.reset();
            file_.emplace(identity_text("file", *found));
            if (!file_->held()) return;
            const std::optional<FileIdentity> now = file_at(archive);
            if (now && same_file(*now, *found)) {
                file_identity_ = found;
                held_ = true;
                return;
            }
        }
        throw std::system_error(make_error_code(std::errc::device_or_resource_busy));
    } catch (const std::system_error& e) {
        fail("cannot lock " + quoted(archive), e.code());
    }
}

}  // namespace quenwick
