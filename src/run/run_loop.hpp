#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "cleaning/archive/cleaning_steps.hpp"
#include "run/archive_outcome.hpp"
#include "run/run_events.hpp"

namespace quenwick {

// What a run does to one archive: the cleaning, the restore, the reading of its mods. Called
// in the run's order; on the run's thread one archive at a time, unless the run keeps several
// side by side (then on threads of the shared pool, and the call must be safe for that). Side
// by side, the call is lent the run's gate, where a cleaning waits for its memory once its
// backup is copied, and what it took there is given back when the call returns; otherwise the
// gate is none. A call that has no use for the gate takes the archive alone.
class ArchiveCall {
public:
    using Call = std::function<ArchiveOutcome(const std::filesystem::path&, CleaningGate*)>;

    template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, ArchiveCall> &&
             std::invocable<F&, const std::filesystem::path&, CleaningGate*>) ArchiveCall(F call)
        : call_(std::move(call)) {}

    template <typename F>
    requires(std::invocable<F&, const std::filesystem::path&> &&
             !std::invocable<F&, const std::filesystem::path&, CleaningGate*>) ArchiveCall(F call)
        : call_([call = std::move(call)](const std::filesystem::path& archive, CleaningGate*) {
              return call(archive);
          }) {}

    ArchiveOutcome operator()(const std::filesystem::path& archive, CleaningGate* gate) const {
        return call_(archive, gate);
    }

private:
    Call call_;
};

// What a run does around each archive.
class ArchiveSteps {
public:
    virtual ~ArchiveSteps() = default;
    // Asked before each archive; false stops the run there, so that an archive is never cut
    // short.
    virtual bool go_on(const ArchiveStep& next) = 0;
    // The archive is taken in hand: before the call.
    virtual void begun(const ArchiveStep& step) = 0;
    // The call's outcome, in the run's order.
    virtual void done(const ArchiveStep& step, const ArchiveOutcome& outcome) = 0;
};

// How many archives a run may have in hand at once. One (the default): each is called on the
// run's thread after the one before it is done. More: later archives are started while earlier
// ones are still being worked on, in the run's order, as long as no two of them are one file;
// an archive whose file cannot be told apart from the others is worked on alone. One that is
// done frees its lane at once, while an older one may still be worked on. Their
// cleanings go through the run's gate in the run's order, each once its backup is copied, as
// long as the memory their needs add up to stays within the budget; one whose need alone
// exceeds the budget (or is unknown, with no memory_need) goes through alone.
struct SideBySide {
    unsigned most = 1;
    std::uint64_t memory_budget = 0;
    // The memory a cleaning of these entries may take at its peak.
    std::function<std::uint64_t(const std::vector<zip::FileHeader>&)> memory_need;
};

// As many archives side by side as the cores allow, within the memory budget that the
// cleaning's needs are counted against.
SideBySide side_by_side_on_every_core(
    std::uint64_t memory_budget,
    std::function<std::uint64_t(const std::vector<zip::FileHeader>&)> memory_need);

// The loop every run shares: each archive in turn, while the steps let it go on, given to the
// call, and counted. What the steps throw ends the loop and is passed on, once every archive
// in hand is finished; the call itself reports its failures in its outcome. With archives side
// by side, go_on is asked before each archive is started, which may be before the ones ahead
// of it are done; begun and done are told in the run's order, on the calling thread.
RunTally run_archives(const std::vector<std::filesystem::path>& archives, const ArchiveCall& call,
                      ArchiveSteps& steps, const SideBySide& side = {});

// A count as the progress bar takes it: a whole number, INT_MAX at most.
int progress_number(std::size_t count);

}  // namespace quenwick
