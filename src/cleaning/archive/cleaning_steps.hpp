#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zip/zip_format.hpp"

namespace quenwick {

// The steps of one archive's cleaning, in the order they begin.
enum class CleaningStep {
    lock,       // the hold on the archive against another Quenwick process
    leftovers,  // temporary files of a run that was killed, removed
    open,       // the archive opened, once for every step that reads it
    backup,     // the copy beside the archive: written, then sent to disk and named
    extract,    // every entry decoded and checked, in memory
    edit,       // the mission read and edited, in memory
    rebuild,    // the new archive written, checked and renamed over the old one
};

// The step's name as code and reports write it ("extract").
std::string_view step_name(CleaningStep step);

// Told when each step of a cleaning begins and ends, e.g. to time them. A step that fails ends
// too. The backup's second half (to disk, read back, named) runs beside extract and edit, so its
// end may be told from a thread of its own; rebuild is left out when the text did not change.
// A cleaning without an observer pays nothing for it.
class CleaningObserver {
public:
    virtual void step_began(CleaningStep step) = 0;
    virtual void step_ended(CleaningStep step) = 0;
    // Within the backup step, after each block of the archive is copied, with the bytes copied.
    virtual void backup_read(std::uint64_t /*copied*/) {}

protected:
    ~CleaningObserver() = default;
};

// Where a cleaning that runs beside others waits for its share of memory. Asked once, after the
// archive's backup is copied and its central directory read, before any entry is decoded, with
// the entries the directory declares; returns when the cleaning may go on. The share is held
// until the cleaning is over, and given back by whoever lent the gate. An archive cleaned alone
// has none.
class CleaningGate {
public:
    virtual void wait_for_memory(const std::vector<zip::FileHeader>& files) = 0;
    // The most of an archive's bytes that its cleaning may hold before the gate counts them: an
    // archive up to this size is read whole as its backup is copied, a larger one through its
    // file. The cleanings waiting at the gate then hold no more than their share of the budget.
    virtual std::uint64_t largest_held_before_turn() const = 0;

protected:
    ~CleaningGate() = default;
};

}  // namespace quenwick
