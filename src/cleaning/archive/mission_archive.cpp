#include "cleaning/archive/mission_archive.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "cleaning/archive/archive_file.hpp"
#include "cleaning/archive/archive_lock.hpp"
#include "cleaning/archive/archive_plan.hpp"
#include "cleaning/archive/archive_rebuild.hpp"
#include "cleaning/archive/backup_copy.hpp"
#include "cleaning/archive/case_clash.hpp"
#include "cleaning/archive/entry_data.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/first_original.hpp"
#include "cleaning/archive/memory_need.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/archive/reserved_names.hpp"
#include "cleaning/archive/temporary_files.hpp"
#include "cleaning/text/failure_text.hpp"
#include "cleaning/text/required_mod_names.hpp"
#include "platform/named_lock.hpp"
#include "platform/path_status.hpp"
#include "platform/utf8_path.hpp"
#include "workers/worker_pool.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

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

// Tells the observer, if there is one, that a step began, and, however it ends, that it ended.
class StepReport {
public:
    StepReport(CleaningObserver* observer, CleaningStep step) : observer_(observer), step_(step) {
        if (observer_) observer_->step_began(step_);
    }
    ~StepReport() {
        if (observer_) observer_->step_ended(step_);
    }
    StepReport(const StepReport&) = delete;
    StepReport& operator=(const StepReport&) = delete;

    // The step goes on elsewhere, which tells of its end.
    void hand_on() { observer_ = nullptr; }

private:
    CleaningObserver* observer_;
    CleaningStep step_;
};

// The archive was written in place while it was read, so what was read is neither its old
// bytes nor its new ones. A backup copied meanwhile is not kept: the older one stays.
struct ArchiveChangedWhileRead {
    bool backup_replaced = false;  // the copy was whole before the archive changed
};

// One archive's cleaning, step by step: each step hands on to the next what it made. The
// members are given up in the reverse order, so the lock is released last.
class ArchiveCleaning {
public:
    ArchiveCleaning(const fs::path& miz_path, const TargetMods& target_mods,
                    const PlatformRules& rules, CleaningOptions options, CleaningObserver* observer,
                    Progress& progress)
        : miz_path_(miz_path),
          target_mods_(target_mods),
          rules_(rules),
          options_(options),
          observer_(observer),
          progress_(progress),
          target_(file_named_by(miz_path)),
          backup_(backup_path(miz_path)) {}

    ~ArchiveCleaning() {
        if (options_.buffers == nullptr) return;
        reader_.reset();  // it reads the image
        options_.buffers->give_back(std::move(image_));
        options_.buffers->give_back(std::move(edited_));
    }

    ArchiveCleaning(const ArchiveCleaning&) = delete;
    ArchiveCleaning& operator=(const ArchiveCleaning&) = delete;

    MissionOutcome run() {
        refuse_unusable_names();
        lock();
        if (!options_.dry_run) remove_leftovers_beside();
        open();
        start_backup();
        {
            // The copy goes to disk, is proven and takes the backup's name while the archive's
            // entries are read and its mission edited; the rebuild waits for it, so the archive is
            // never replaced before its backup is whole. A failed backup is the failure
            // reported, as it came first.
            PooledTask backup_done([this] { finish_backup(); });
            try {
                extract();
                edit();
            } catch (...) {
                backup_done.wait();
                // What another program wrote in place meanwhile is what failed to read, not the
                // archive as it was: the user hears of the save.
                if (changed_since_opened()) throw ArchiveChangedWhileRead{.backup_replaced = true};
                throw;
            }
            backup_done.wait();
        }
        if (result_.modified && !options_.dry_run) rebuild();
        return {std::move(result_.status), mission_missing_, result_.modified};
    }

private:
    void refuse_unusable_names() {
        // Opening a device's name opens the device: nothing named after the archive is touched.
        for (const fs::path& name : {miz_path_, target_}) {
            if (auto refusal = device_name_refusal(name, rules_)) throw FileFailure(*refusal);
        }
        // Where two names differ only in case and the file system takes them for one, the
        // second archive's backup would replace the first one's.
        if (const auto other = archive_name_clash(miz_path_)) {
            throw FileFailure(progress_.name + " and '" + *other +
                              "' have names that differ only in case, which this folder tells "
                              "apart and Windows does not, so they would share one backup; it was "
                              "left as it is. Rename one of them.");
        }
    }

    // Held until the archive is replaced or left: two cleanings of one archive would back up
    // each other's output. A dry run writes nothing, not even the lock's file.
    void lock() {
        if (options_.dry_run) return;
        const StepReport report(observer_, CleaningStep::lock);
        lock_.emplace(target_, rules_);
        if (!lock_->held()) {
            throw FileFailure(progress_.name + " is being cleaned by another Quenwick process.");
        }
    }

    void remove_leftovers_beside() {
        const StepReport report(observer_, CleaningStep::leftovers);
        const auto to_sweep = [this](const fs::path& folder) {
            return options_.sweeps == nullptr || options_.sweeps->first_time(folder);
        };
        if (to_sweep(target_.parent_path())) remove_leftover_files(target_.parent_path());
        if (backup_.parent_path() != target_.parent_path() && to_sweep(backup_.parent_path())) {
            remove_leftover_files(backup_.parent_path());
        }
        // The lock files of processes that are gone, once a run: they go by the empty path.
        if (to_sweep(fs::path())) remove_unheld_lock_files();
    }

    // The archive is opened once: the backup is copied from the open file, and every entry is read
    // from the bytes that copy read or, for an archive too large for that, through the file.
    void open() {
        const StepReport report(observer_, CleaningStep::open);
        try {
            file_.emplace(target_);
        } catch (const std::system_error& e) {
            fail("cannot copy " + quoted(miz_path_) + " to " + quoted(backup_), e.code());
        }
        progress_.memory_needed = 32 * megabyte + file_->size();
        read_ = file_->identity();
        // The lock holds the file found at the archive's name; one put there since is not ours.
        // (A dry run, which replaces nothing, holds no lock.)
        if (lock_ && (!lock_->file() || !same_file(*lock_->file(), read_))) {
            throw ArchiveChanged(miz_path_);
        }
    }

    // The backup's bytes are copied first, before anything of the archive is read as a ZIP. A
    // refused archive is not read: its backup and first original stay as they are, since the
    // backup may be the only copy that undoes the last run.
    void start_backup() {
        if (file_->read_only()) throw FileFailure(progress_.name + " is read-only.");
        if (options_.dry_run) return;
        StepReport report(observer_, CleaningStep::backup);
        std::function<void(std::uint64_t)> block_read;
        if (observer_) {
            block_read = [this](std::uint64_t copied) { observer_->backup_read(copied); };
        }
        // One read of an archive that fits in memory serves its backup and its entries.
        std::uint64_t largest_whole = options_.largest_read_whole;
        if (options_.gate) {
            largest_whole = std::min(largest_whole, options_.gate->largest_held_before_turn());
        }
        read_whole_ = file_->size() <= largest_whole;
        if (read_whole_ && options_.buffers) {
            image_ = options_.buffers->take(static_cast<std::size_t>(file_->size()));
        }
        try {
            backup_copy_.emplace(*file_, miz_path_, backup_, block_read,
                                 read_whole_ ? &image_ : nullptr);
        } catch (const ChangedWhileRead&) {
            throw ArchiveChangedWhileRead{.backup_replaced = false};
        }
        report.hand_on();
    }

    bool changed_since_opened() const {
        try {
            return file_->identity_now() != read_;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void finish_backup() {
        if (!backup_copy_) return;
        struct Ended {
            CleaningObserver* observer;
            ~Ended() {
                if (observer) observer->step_ended(CleaningStep::backup);
            }
        } ended{observer_};
        // The backup this call replaces may hold the only copy of the archive as it first was
        // (a run that changes nothing backs up the cleaned archive): it is kept as the original.
        backup_copy_->finish([this](const fs::path& copy) {
            keep_first_original(copy, backup_, original_path(miz_path_));
        });
    }

    // Every entry decoded once and checked, in memory, as the plan of the new archive says.
    void extract() {
        // The reader stays open for the rebuild, which copies the entries that did not change.
        if (read_whole_) {
            reader_.emplace(zip::MemoryArchive{image_, path_to_utf8(miz_path_.filename())});
        } else {
            reader_.emplace(*file_, path_to_utf8(miz_path_.filename()));
        }
        progress_.memory_needed = cleaning_memory_need(reader_->files());
        // Beside other cleanings, this one waits for its memory here, when its backup is copied
        // and none of its entries is decoded yet.
        if (options_.gate) options_.gate->wait_for_memory(reader_->files());
        const StepReport report(observer_, CleaningStep::extract);
        plan_ = plan_archive(reader_->files(), miz_path_, rules_);
        std::string mission_room;
        if (options_.buffers && plan_.mission) {
            const std::uint64_t size =
                reader_->files().at(plan_.entries[*plan_.mission].source).uncompressed_size;
            mission_room = options_.buffers->take(
                static_cast<std::size_t>(std::min<std::uint64_t>(size, KeptBuffers::largest_kept)));
        }
        entries_ = read_entries(*reader_, plan_, std::move(mission_room));
        reader_->release_buffers();
    }

    // Edits the mission, read into memory with the other entries. When the edit changed it, the
    // new text, with the platform's line ends, is what the rebuild archives.
    void edit() {
        const StepReport report(observer_, CleaningStep::edit);
        if (!plan_.mission) {
            result_.status = failure_text(missing_mission_text);
            mission_missing_ = true;
            return;
        }
        ReadEntry& mission = entries_.at(plan_.entries[*plan_.mission].source);
        std::string content = mission_text_from_bytes(std::exchange(mission.bytes, {}),
                                                      "'mission' of " + quoted(miz_path_));
        if (options_.on_required_mods) options_.on_required_mods(required_mod_names(content));
        result_ = clean_mission_text_in_place(std::move(content), target_mods_);
        if (result_.modified && !options_.dry_run) {
            edited_ = with_line_end(std::move(result_.text), rules_.line_end);
        } else if (options_.buffers) {
            options_.buffers->give_back(std::move(result_.text));
        }
        result_.text.clear();
        result_.text.shrink_to_fit();
    }

    void rebuild() {
        const StepReport report(observer_, CleaningStep::rebuild);
        rebuild_archive(target_, rules_, read_, {&*reader_, &*file_, &plan_, &entries_, &edited_});
        progress_.rebuilt = true;
    }

    const fs::path& miz_path_;
    const TargetMods& target_mods_;
    const PlatformRules& rules_;
    const CleaningOptions options_;
    CleaningObserver* observer_;
    Progress& progress_;
    const fs::path target_;  // the file cleaned: a link's target
    const fs::path backup_;
    std::optional<ArchiveLock> lock_;
    std::optional<ArchiveFile> file_;
    FileIdentity read_{};
    bool read_whole_ = false;  // by the backup's copy, into image_
    std::string image_;        // the archive's bytes, when it is read whole
    std::optional<BackupCopy> backup_copy_;
    std::optional<zip::Reader> reader_;
    ArchivePlan plan_;
    std::vector<ReadEntry> entries_;
    std::string edited_;  // the mission's new bytes
    CleanResult result_;
    bool mission_missing_ = false;
};

// The status for a failure, put together outside of any handler so that a shortage of memory
// there cannot end the process.
void set_failure_status(std::string& status, const std::exception_ptr& failure,
                        const Progress& progress) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const ArchiveChanged&) {
        set_status(status, {failure_prefix, progress.name,
                            " changed while it was being cleaned; it was left as it is."});
    } catch (const ArchiveChangedWhileRead& changed) {
        set_status(status, {failure_prefix, progress.name,
                            changed.backup_replaced
                                ? " changed while it was being read; it was left as it is."
                                : " changed while it was being read; it was left as it is, and "
                                  "its backup was not replaced."});
    } catch (const std::exception& e) {
        set_status(status, {failure_prefix, e.what()});
    } catch (...) {
        set_status(status, {failure_prefix, "an unknown failure while cleaning the archive"});
    }
}

void set_memory_status(std::string& status, const Progress& progress) noexcept {
    char number[24];
    const auto end = std::to_chars(number, number + sizeof number,
                                   (progress.memory_needed + megabyte - 1) / megabyte)
                         .ptr;
    set_status(status, {failure_prefix, "not enough memory to clean ", progress.name,
                        " (needs about ", std::string_view(number, end - number), " MB)"});
}

}  // namespace

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods) {
    return process_mission(miz_path, target_mods, PlatformRules::native());
}

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods,
                            const PlatformRules& rules, CleaningObserver* observer) {
    return clean_mission_archive(miz_path, target_mods, rules, {}, observer).status;
}

MissionOutcome clean_mission_archive(const fs::path& miz_path, const TargetMods& target_mods,
                                     const PlatformRules& rules, CleaningOptions options,
                                     CleaningObserver* observer) {
    MissionOutcome outcome;
    std::string& status = outcome.status;
    Progress progress;
    try {
        status.reserve(status_room);
        progress.name = quoted(miz_path.filename());
    } catch (...) {
        outcome.status = failure_text("memory");  // short enough to need no memory of its own
        outcome.failed = true;
        return outcome;
    }

    bool out_of_memory = false;
    std::exception_ptr failure;
    try {
        // A short (8.3) name is read as its long one before anything is named after it.
        const fs::path archive = long_name_of(miz_path);
        MissionOutcome done =
            ArchiveCleaning(archive, target_mods, rules, options, observer, progress).run();
        outcome.failed = done.failed;
        outcome.rebuilt = done.rebuilt;
        status = std::move(done.status);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (out_of_memory && progress.rebuilt && !failure) {
        // Memory ran out once the checked rebuild had replaced the archive: the archive was
        // cleaned, and says so.
        if (status.empty()) set_status(status, {progress.name, " was cleaned."});
        outcome.rebuilt = true;
        return outcome;
    }
    if (out_of_memory) {
        set_memory_status(status, progress);
    } else if (failure) {
        set_failure_status(status, failure, progress);
    }
    if (out_of_memory || failure) {
        outcome.failed = true;
        outcome.rebuilt = false;
    }
    return outcome;
}

}  // namespace quenwick
