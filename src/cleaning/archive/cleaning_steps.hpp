#pragma once

#include <string_view>

namespace quenwick {

// The steps of one archive's cleaning, in the order they begin.
enum class CleaningStep {
    lock,       // the hold on the archive against another Quenwick process
    leftovers,  // temporary files of a run that was killed, removed
    open,       // the archive opened, once for every step that reads it
    backup,     // the copy beside the archive: written, then sent to disk and named
    extract,    // every entry into the working folder
    edit,       // the mission read and edited, in memory
    rebuild,    // the new archive written, checked and renamed over the old one
    removal,    // the working folder removed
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

protected:
    ~CleaningObserver() = default;
};

}  // namespace quenwick
