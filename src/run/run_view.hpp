#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "run/archive_outcome.hpp"

namespace quenwick {

// Where a run stands with one archive: its position among the run's archives (from 1), their
// number, and the archive's path (for a restore the archive, not its backup).
struct ArchiveStep {
    std::size_t position = 0;
    std::size_t count = 0;
    const std::filesystem::path& archive;
};

// What a cleaning run reads from the window and reports to it.
class RunView {
public:
    virtual ~RunView() = default;
    virtual std::string read_path_text() = 0;
    virtual int read_mode() = 0;  // 1 Radical, 2 Targeted
    virtual std::string read_mod_list_text() = 0;
    virtual void clear_log() = 0;
    virtual void log(std::string_view message) = 0;
    virtual void set_progress_maximum(int maximum) = 0;
    virtual void set_progress_value(int value) = 0;
    virtual void enable_start() = 0;
    virtual void disable_start() = 0;
    virtual void show_error(std::string_view title, std::string_view text) = 0;
    virtual void show_info(std::string_view title, std::string_view text) = 0;
    virtual void flush_display() = 0;
    // True once the view has gone away (its window was closed). Not pure: defaults to false.
    virtual bool closed() { return false; }
    // True once the user has asked the run in progress to stop after the archive in hand. Not
    // pure: defaults to false.
    virtual bool stop_requested() { return false; }
    // Told by the run loop beside the calls above, for a view that shows more than the window
    // does: an archive taken in hand, once its first line is logged, and its outcome, once its
    // status is logged and the display flushed. Not pure: nothing by default.
    virtual void archive_begun(const ArchiveStep&) {}
    virtual void archive_done(const ArchiveStep&, const ArchiveOutcome&) {}
};

}  // namespace quenwick
