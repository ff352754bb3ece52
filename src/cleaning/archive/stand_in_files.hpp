#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/native_file.hpp"

namespace quenwick {

// Working files that were made and left empty because their data is held elsewhere: an entry of
// the archive read whose compressed bytes the rebuild copies as they stand (one whole Deflate
// stream that extraction proved by its CRC-32 and size) or, a stored one, reads from there, or
// bytes in memory (the mission). A
// file stands in for that data only while it is the same file, unwritten: the identity noted
// when it was left (device, file number, size 0, time). A file written since, or put in its
// place, is not one of them and holds its own data.
class StandInFiles {
public:
    // The file, as it is now, stands in for the archive's entry of that index.
    void add_entry(const FileIdentity& file, std::size_t index);
    // The file, as it is now, stands in for the bytes (which replace any it stood in for).
    void hold(const FileIdentity& file, std::string bytes);
    void forget(const FileIdentity& file);

    // The entry that the file stands in for, if it does.
    std::optional<std::size_t> entry_for(const FileIdentity& file) const;
    // The bytes that the file stands in for, if it does.
    const std::string* held_for(const FileIdentity& file) const;
    // Gives the held bytes up, if the file stands in for them.
    std::optional<std::string> take_held(const FileIdentity& file);

    bool empty() const { return entries_.empty() && held_.empty(); }

private:
    std::map<FileKey, std::pair<FileIdentity, std::size_t>> entries_;
    std::map<FileKey, std::pair<FileIdentity, std::string>> held_;
};

}  // namespace quenwick
