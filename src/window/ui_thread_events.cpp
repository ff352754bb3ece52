/*
 * Forwards each run event to the receiver on the UI thread through UiThreadCalls. The data an
 * event carries is copied into the lambda, so a queued task never refers to the caller's
 * arguments.
 */
#include "window/ui_thread_events.hpp"

#include <filesystem>

namespace quenwick {

void UiThreadEvents::archives_found(std::size_t count) {
    calls_.call([&receiver = receiver_, count] { receiver.archives_found(count); });
}

// The step is copied field by field and rebuilt inside, so the lambda holds no reference into
// step.
void UiThreadEvents::archive_begun(const ArchiveStep& step) {
    calls_.call([&receiver = receiver_, position = step.position, count = step.count,
                 archive = step.archive] {
        receiver.archive_begun({position, count, archive});
    });
}

void UiThreadEvents::archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) {
    calls_.call([&receiver = receiver_, position = step.position, count = step.count,
                 archive = step.archive, outcome] {
        receiver.archive_done({position, count, archive}, outcome);
    });
}

void UiThreadEvents::run_ended(const RunTally& tally) {
    // call's result is ignored: once the calls are closed, the event is dropped without reaching
    // the receiver.
    calls_.call([&receiver = receiver_, tally] { receiver.run_ended(tally); });
}

}  // namespace quenwick
