/*
 * Keeps two maps keyed by a file's key, one to an archive entry index and one to held bytes. A key
 * sits in at most one of them, since each adding call erases it from the other. Every lookup also
 * requires the stored identity to equal the given one.
 */
#include "cleaning/archive/stand_in_files.hpp"

namespace quenwick {

void StandInFiles::add_entry(const FileIdentity& file, std::size_t index) {
    held_.erase(file.key());
    entries_[file.key()] = {file, index};
}

void StandInFiles::hold(const FileIdentity& file, std::string bytes) {
    entries_.erase(file.key());
    held_[file.key()] = {file, std::move(bytes)};
}

void StandInFiles::forget(const FileIdentity& file) {
    entries_.erase(file.key());
    held_.erase(file.key());
}

std::optional<std::size_t> StandInFiles::entry_for(const FileIdentity& file) const {
    const auto found = entries_.find(file.key());
    // A matching key whose noted identity differs, as after the file was written or replaced,
    // counts as not standing in.
    if (found == entries_.end() || !(found->second.first == file)) return std::nullopt;
    return found->second.second;
}

const std::string* StandInFiles::held_for(const FileIdentity& file) const {
    const auto found = held_.find(file.key());
    if (found == held_.end() || !(found->second.first == file)) return nullptr;
    return &found->second.second;
}

std::optional<std::string> StandInFiles::take_held(const FileIdentity& file) {
    const auto found = held_.find(file.key());
    if (found == held_.end() || !(found->second.first == file)) return std::nullopt;
    std::string bytes = std::move(found->second.second);
    held_.erase(found);
    return bytes;
}

}  // namespace quenwick
