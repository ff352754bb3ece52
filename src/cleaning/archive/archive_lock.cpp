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

std::string key_text(const char* kind, const FileKey& key) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %llx %llx", kind,
                  static_cast<unsigned long long>(key.device),
                  static_cast<unsigned long long>(key.file));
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
        folder_pin_.emplace(folder);
        place_.emplace(key_text("place", folder_pin_->key()) + " " + path_to_utf8(name));
        if (!place_->held()) return;
        // Only another program can put a file in the place while it is held: the file held is
        // the one found there once its hold is taken.
        for (int attempt = 0; attempt < 100; ++attempt) {
            file_.reset();
            file_pin_.reset();
            if (!file_at(archive)) {
                held_ = true;
                return;
            }
            file_pin_.emplace(archive);
            file_.emplace(key_text("file", file_pin_->key()));
            if (!file_->held()) return;
            const std::optional<FileIdentity> now = file_at(archive);
            if (now && now->key() == file_pin_->key()) {
                file_identity_ = now;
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
