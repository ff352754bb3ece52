#include "cleaning/archive/mission_archive.hpp"

#include <charconv>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <string_view>

#include "cleaning/archive/archive_extraction.hpp"
#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/archive_rebuild.hpp"
#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/case_clash.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/leftover_files.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/archive/reserved_names.hpp"
#include "cleaning/archive/working_directory.hpp"
#include "cleaning/text/background_task.hpp"
#include "platform/utf8_path.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view error_prefix = "Error: ";
constexpr std::uint64_t megabyte = 1024 * 1024;

// Room kept for the status from the start, so that a failure's text is put together without
// asking for memory, which may be what ran out.
constexpr std::size_t status_room = 1024;

// The status made of parts, truncated rather than failing when memory is short. Never throws.
void set_status(std::string& status, std::initializer_list<std::string_view> parts) noexcept {
    std::size_t total = 0;
    for (std::string_view part : parts) total += part.size();
    if (total > status.capacity()) {
        try {
            status.reserve(total);
        } catch (...) {  // keep what fits
        }
    }
    status.clear();
    for (std::string_view part : parts) {
        status.append(part.substr(0, std::min(part.size(), status.capacity() - status.size())));
    }
}

// What one archive's cleaning needs to know of it along the way, for its failure texts.
struct Progress {
    std::string name;  // the archive's file name in quotes
    std::uint64_t memory_needed = 32 * megabyte;
    bool rebuilt = false;  // the cleaned archive has replaced the archive
};

// About the most memory that cleaning the archive's entries takes at once: the largest entry in
// memory on its way in, in the text edits and on its way out, and the buffers around them.
std::uint64_t memory_for(const std::vector<zip::FileHeader>& files) {
    std::uint64_t largest = 0;
    for (const zip::FileHeader& file : files) largest = std::max(largest, file.uncompressed_size);
    return 32 * megabyte + std::min<std::uint64_t>(largest, UINT64_MAX / 8) * 4;
}

std::string megabytes(std::uint64_t bytes) {
    return std::to_string((bytes + megabyte - 1) / megabyte);
}

// Refuses an archive whose entries, as declared, cannot all be unpacked into the working
// directory with room to spare, before anything is written there.
void check_room(const std::vector<zip::FileHeader>& files, const fs::path& work,
                const Progress& progress) {
    std::uint64_t total = 0;
    for (const zip::FileHeader& file : files) {
        total = file.uncompressed_size > UINT64_MAX / 2 - total ? UINT64_MAX / 2
                                                                : total + file.uncompressed_size;
    }
    std::error_code code;
    const fs::space_info space = fs::space(work, code);
    if (code) return;  // unknown: a full disk still stops the extraction
    const std::uint64_t needed = total + total / 16 + 16 * megabyte;
    if (needed > space.available) {
        throw FileFailure("not enough free space to unpack " + progress.name + ": it needs about " +
                          megabytes(needed) + " MB, and the folder for temporary files " +
                          quoted(work.parent_path()) + " has " + megabytes(space.available) +
                          " MB free");
    }
}

// The file that the path names: a link's target is cleaned in place, and the link stays.
fs::path file_named_by(const fs::path& miz_path) {
    std::error_code code;
    if (!fs::is_symlink(miz_path, code)) return miz_path;
    fs::path target = fs::canonical(miz_path, code);
    return code ? miz_path : target;
}

// Reads the extracted mission, edits it and writes it back when the edit changed it.
CleanResult edit_mission(const fs::path& work, const fs::path& miz_path,
                         const TargetMods& target_mods, const PlatformRules& rules) {
    const fs::path mission_file_path = work / "mission";
    if (!fs::is_regular_file(mission_file_path)) {
        CleanResult absent;
        absent.status = "Error: 'mission' file not found in archive.";
        return absent;
    }
    std::string content = read_mission_file(mission_file_path, "'mission' of " + quoted(miz_path));
    CleanResult result = clean_mission_text_in_place(std::move(content), target_mods);
    if (result.modified) {
        write_mission_file(mission_file_path, result.text, rules.line_end);
    }
    // The rebuild reads the text back from its file; the memory is given back first, so that
    // the rebuild's own buffers can reuse it.
    result.text.clear();
    result.text.shrink_to_fit();
    return result;
}

std::string clean(const fs::path& miz_path, const TargetMods& target_mods,
                  const PlatformRules& rules, std::optional<WorkingDirectory>& work,
                  Progress& progress) {
    const fs::path target = file_named_by(miz_path);
    const fs::path backup = backup_path(miz_path);
    // Opening a device's name opens the device: nothing named after the archive is touched.
    for (const fs::path& name : {miz_path, target}) {
        if (auto refusal = device_name_refusal(name, rules)) throw FileFailure(*refusal);
    }
    // Where two names differ only in case and the file system takes them for one, the second
    // archive's backup would replace the first one's.
    if (const auto other = archive_name_clash(miz_path)) {
        throw FileFailure(progress.name + " and '" + *other +
                          "' have names that differ only in case, which this folder tells apart "
                          "and Windows does not, so they would share one backup; it was left as "
                          "it is. Rename one of them.");
    }

    // Held until the archive is replaced or left: two cleanings of one archive would back up
    // each other's output.
    std::error_code code;
    fs::path canonical = fs::weakly_canonical(target, code);
    if (code) canonical = fs::absolute(target);
    const ArchiveLock lock(canonical);
    if (!lock.held()) {
        throw FileFailure(progress.name + " is being cleaned by another Quenwick process.");
    }
    const fs::path temporary = fs::temp_directory_path(code);
    remove_leftovers(target.parent_path(), code ? fs::path() : temporary);
    if (backup.parent_path() != target.parent_path()) {
        remove_leftovers(backup.parent_path(), fs::path());
    }

    // The archive is opened once: the backup is copied from the open file and every entry is
    // read through it. The backup's bytes are copied first, before anything of the archive is
    // read as a ZIP.
    std::optional<ArchiveFile> file;
    try {
        file.emplace(target);
    } catch (const std::system_error& e) {
        fail("cannot copy " + quoted(miz_path) + " to " + quoted(backup), e.code());
    }
    progress.memory_needed = 32 * megabyte + file->size();
    BackupCopy backup_copy(*file, miz_path, backup);
    if (file->read_only()) {
        backup_copy.finish();
        throw FileFailure(progress.name + " is read-only.");
    }

    // The copy goes to disk, is proven and takes the backup's name while the archive is
    // extracted and its mission edited; the rebuild waits for it, so the archive is never
    // replaced before its backup is whole. A failed backup is the failure reported, as it came
    // first.
    const FileIdentity read = file->identity();
    std::optional<zip::Reader> reader;
    ExtractedEntries exact;
    CleanResult result;
    {
        BackgroundTask backup_done([&backup_copy] { backup_copy.finish(); });
        try {
            work.emplace();
            // The reader stays open for the rebuild, which copies the entries that did not
            // change.
            reader.emplace(*file, path_to_utf8(miz_path.filename()));
            progress.memory_needed = memory_for(reader->files());
            check_room(reader->files(), work->path(), progress);
            exact = extract_archive(*reader, miz_path, work->path(), rules);
            reader->release_buffers();
            result = edit_mission(work->path(), miz_path, target_mods, rules);
        } catch (...) {
            backup_done.wait();
            throw;
        }
        backup_done.wait();
    }
    if (result.modified) {
        // The working files are removed while the new archive is checked and sent to disk.
        rebuild_archive(target, work->path(), rules, read, {&*reader, &*file, std::move(exact)},
                        [&work] { work->start_removal(); });
        progress.rebuilt = true;
    }
    return std::move(result.status);
}

// The status for a failure, put together outside of any handler so that a shortage of memory
// there cannot end the process.
void set_failure_status(std::string& status, const std::exception_ptr& failure,
                        const Progress& progress) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const ArchiveChanged&) {
        set_status(status, {error_prefix, progress.name,
                            " changed while it was being cleaned; it was left as it is."});
    } catch (const std::exception& e) {
        set_status(status, {error_prefix, e.what()});
    } catch (...) {
        set_status(status, {error_prefix, "an unknown failure while cleaning the archive"});
    }
}

// The archive's work was done, but its working folder stays: the user must not take the archive
// for a failed one (cleaning it again would back up the cleaned archive over its original), and
// hears where the folder is and that the next run removes it.
void set_left_folder_status(std::string& status, const std::exception_ptr& failure,
                            const Progress& progress, const fs::path& folder) noexcept {
    try {
        std::string reason;
        try {
            std::rethrow_exception(failure);
        } catch (const FolderNotRemoved& e) {
            reason = e.reason();
        } catch (const std::exception& e) {
            reason = e.what();
        }
        const std::string done = status;
        set_status(status, {error_prefix, progress.name,
                            progress.rebuilt ? " was cleaned (" : " was left unchanged (", done,
                            "), but its working folder ", quoted(folder),
                            " could not be removed: ", reason, ". The next run removes it."});
    } catch (...) {  // out of memory: the removal's own text
        set_failure_status(status, failure, progress);
    }
}

void set_memory_status(std::string& status, const Progress& progress) noexcept {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number,
                                   (progress.memory_needed + megabyte - 1) / megabyte)
                         .ptr;
    set_status(status, {error_prefix, "not enough memory to clean ", progress.name,
                        " (needs about ", std::string_view(number, end - number), " MB)"});
}

}  // namespace

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods) {
    return process_mission(miz_path, target_mods, PlatformRules::native());
}

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods,
                            const PlatformRules& rules) {
    std::string status;
    Progress progress;
    try {
        status.reserve(status_room);
        progress.name = quoted(miz_path.filename());
    } catch (...) {
        return "Error: memory";  // short enough to need no memory of its own
    }

    bool out_of_memory = false;
    std::exception_ptr failure;
    std::exception_ptr left_folder;  // the working folder could not be removed after success
    std::optional<WorkingDirectory> work;
    try {
        std::string done = clean(miz_path, target_mods, rules, work, progress);
        // Kept in the room already there, for a failure of the removal below.
        if (done.size() <= status.capacity()) {
            status.assign(done);
        } else {
            status = std::move(done);
        }
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (work) {
        try {
            work->remove();
        } catch (const std::bad_alloc&) {
            if (!failure) out_of_memory = true;
        } catch (...) {
            // An earlier failure is the one the user needs to hear of.
            if (!failure && !out_of_memory && !status.starts_with(error_prefix)) {
                left_folder = std::current_exception();
            }
        }
        if (left_folder) set_left_folder_status(status, left_folder, progress, work->path());
        work.reset();
    }
    if (out_of_memory) {
        set_memory_status(status, progress);
    } else if (failure) {
        set_failure_status(status, failure, progress);
    }
    return status;
}

}  // namespace quenwick
