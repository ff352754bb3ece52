#pragma once

#include <filesystem>

#include "platform/rename_over.hpp"

namespace quenwick {

// A new file beside a target, under a unique name in the target's own folder (see
// temporary_name_beside), that either replaces the target in one atomic rename or is removed: a
// crash at any moment leaves the target as it was or wholly replaced. Failures throw
// std::system_error.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::filesystem::path& target);
    ~ReplacementFile();  // removes the file unless it has replaced the target
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Forces the file's data to disk, so that the rename never exposes data still in flight.
    void flush() const;

    // Renames the file over the target (see rename_over).
    void commit(ReplacedFile replaced = ReplacedFile::writable);

private:
    std::filesystem::path target_;
    std::filesystem::path path_;
    bool committed_ = false;
};

}  // namespace quenwick
