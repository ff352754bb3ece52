#include "cleaning/mission_archive.hpp"

#include <exception>
#include <optional>

#include "cleaning/archive_extraction.hpp"
#include "cleaning/archive_rebuild.hpp"
#include "cleaning/backup_copy.hpp"
#include "cleaning/file_failure.hpp"
#include "cleaning/mission_file.hpp"
#include "cleaning/working_directory.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view error_prefix = "Error: ";

// Everything after the backup, inside a working directory that the caller owns and removes.
std::string clean_in(const fs::path& miz_path, const fs::path& work, const TargetMods& target_mods,
                     const PlatformRules& rules) {
    extract_archive(miz_path, work, rules);

    const fs::path mission_file_path = work / "mission";
    if (!fs::is_regular_file(mission_file_path)) {
        return "Error: 'mission' file not found in archive.";
    }
    std::string content = read_mission_file(mission_file_path, "'mission' of " + quoted(miz_path));
    CleanResult result = clean_mission_text_in_place(std::move(content), target_mods);
    if (result.modified) {
        write_mission_file(mission_file_path, result.text, rules.line_end);
        // The rebuild reads the text back from its file; the memory is given back first, so that
        // the rebuild's own buffers can reuse it.
        result.text.clear();
        result.text.shrink_to_fit();
        rebuild_archive(miz_path, work, rules);
    }
    return std::move(result.status);
}

}  // namespace

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods) {
    return process_mission(miz_path, target_mods, PlatformRules::native());
}

std::string process_mission(const fs::path& miz_path, const TargetMods& target_mods,
                            const PlatformRules& rules) {
    std::string status;
    std::optional<WorkingDirectory> work;
    try {
        // The backup is made before the archive is opened, on every call.
        make_backup(miz_path, backup_path(miz_path));
        work.emplace();
        status = clean_in(miz_path, work->path(), target_mods, rules);
    } catch (const std::exception& e) {
        status = std::string(error_prefix) + e.what();
    } catch (...) {
        status = "Error: an unknown failure while cleaning the archive";
    }
    if (work) {
        try {
            work->remove();
        } catch (const std::exception& e) {
            // An earlier failure is the one the user needs to hear of.
            if (!status.starts_with(error_prefix)) status = std::string(error_prefix) + e.what();
        } catch (...) {
        }
    }
    return status;
}

}  // namespace quenwick
