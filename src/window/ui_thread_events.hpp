#pragma once

#include "run/run_events.hpp"
#include "window/ui_thread_calls.hpp"

namespace quenwick {

// The window's one ear for a run's events: each is told, as the run tells it, to the receiver on
// the UI thread, with what it carries copied over; the run waits until the receiver has it.
class UiThreadEvents final : public RunEvents {
public:
    UiThreadEvents(UiThreadCalls& calls, RunEvents& receiver)
        : calls_(calls), receiver_(receiver) {}

    void archives_found(std::size_t count) override;
    void archive_begun(const ArchiveStep& step) override;
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override;
    void run_ended(const RunTally& tally) override;

private:
    UiThreadCalls& calls_;
    RunEvents& receiver_;
};

}  // namespace quenwick
