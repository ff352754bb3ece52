#pragma once

#include <string>
#include <utility>

#include "cleaning/text/failure_text.hpp"

namespace quenwick {

// How one archive of a run came out: done or failed, with the status line the user sees
// ("Error: ..." for a failure), and for a cleaning whether the archive was rebuilt (or, in a
// dry run, would have been).
struct ArchiveOutcome {
    enum class Result { done, failed };

    Result result = Result::done;
    std::string status;
    bool changed = false;

    bool failed() const { return result == Result::failed; }

    static ArchiveOutcome done(std::string status, bool changed = false) {
        return {Result::done, std::move(status), changed};
    }
    static ArchiveOutcome failure(std::string status) {
        return {Result::failed, std::move(status), false};
    }
    // A status line of the archive layer's that tells a failure only by its "Error: " start
    // (the restore's); the one place where a status's words decide its outcome.
    static ArchiveOutcome of_status(std::string status) {
        const bool failed = is_failure_text(status);
        return {failed ? Result::failed : Result::done, std::move(status), !failed};
    }
};

}  // namespace quenwick
