#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/native_file.hpp"

namespace quenwick {

// A file or folder that the system keeps while it is pinned, even once it has no name, so that
// its number is given to no other file meanwhile: a lock that goes by the number stands for no
// file made later. POSIX file systems give a freed number to the next files made, so the file is
// held open there (without access to its bytes). Windows file numbers carry a count of the uses
// of their record, which a later file in it does not share: nothing is opened there.
class FilePin {
public:
    // What the path names now, links followed. Failures throw std::system_error.
    explicit FilePin(const std::filesystem::path& path);
    ~FilePin();
    FilePin(const FilePin&) = delete;
    FilePin& operator=(const FilePin&) = delete;

    // The device and number of what is pinned.
    const FileKey& key() const { return key_; }

private:
    [[maybe_unused]] std::intptr_t native_ = -1;  // the descriptor, where one is held
    FileKey key_;
};

}  // namespace quenwick
