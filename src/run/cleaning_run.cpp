/*
 * Wires the cleaning of mission archives into a run: it reads the window's inputs, lists the
 * archives, and hands each one to a call that cleans it. cleaning_call builds that call once per
 * run and captures the shared sweep record and kept buffers, which every invocation points its
 * options at. Both therefore outlive single cleanings and are freed with the last copy of the
 * call. run_cleaning reads its inputs through read_cleaning_inputs, stops quietly when there are
 * none, and then cleans the listed archives side by side within the shared memory limit.
 */
#include "run/cleaning_run.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/platform_rules.hpp"
#include "run/archive_list.hpp"
#include "run/cleaning_need.hpp"
#include "run/mod_list.hpp"
#include "run/run_mode.hpp"

namespace quenwick {

namespace fs = std::filesystem;

const RunWords cleaning_words = {.nothing_found = "No valid .miz files found.",
                                 .starting = "processing",
                                 .announce = "Processing: ",
                                 .run = "Process",
                                 .notice = "Processing",
                                 .unit = "file(s)",
                                 .not_done = "cleaned"};

ArchiveCall cleaning_call(TargetMods target_mods, CleaningOptions options) {
    // One record of swept folders for the whole run: each folder is swept once. The large
    // buffers go from one cleaning to the next, and are freed with the run.
    auto sweeps = std::make_shared<LeftoverSweeps>();
    auto buffers = std::make_shared<KeptBuffers>();
    // The captured options are copied for each archive, so the gate and the pointers set for one
    // archive never reach the stored copy.
    return [target_mods = std::move(target_mods), options, sweeps, buffers](const fs::path& archive,
                                                                            CleaningGate* gate) {
        CleaningOptions with_gate = options;
        with_gate.gate = gate;
        with_gate.sweeps = sweeps.get();
        with_gate.buffers = buffers.get();
        MissionOutcome cleaned =
            clean_mission_archive(archive, target_mods, PlatformRules::native(), with_gate);
        // A failure keeps its status text. Otherwise, rebuilt chooses between cleaned and
        // unchanged.
        if (cleaned.failed) return ArchiveOutcome::failure(std::move(cleaned.status));
        return ArchiveOutcome::done(std::move(cleaned.status), cleaned.rebuilt);
    };
}

SideBySide cleaning_side_by_side() {
    return side_by_side_on_every_core(side_by_side_memory, cleaning_memory_need);
}

std::optional<CleaningInputs> read_cleaning_inputs(LiveView& view) {
    std::optional<fs::path> path = begin_run(view);
    if (!path) return std::nullopt;
    CleaningInputs inputs;
    inputs.path = std::move(*path);
    inputs.mode = view.read_mode();
    // The mod list is read only for a Targeted run, and other modes leave it empty.
    if (inputs.mode == RunMode::targeted) {
        inputs.target_mods = split_mod_list(view.read_mod_list_text());
    }
    return inputs;
}

void run_cleaning(RunView& view) {
    run_in_view(view, [](LiveView& live) {
        std::optional<CleaningInputs> inputs = read_cleaning_inputs(live);
        if (!inputs) return;
        const std::vector<fs::path> files_to_process =
            listed_or_thrown(inputs->path, list_archives);
        run_over_archives(live, cleaning_words, files_to_process,
                          cleaning_call(std::move(inputs->target_mods)), cleaning_side_by_side());
    });
}

}  // namespace quenwick
