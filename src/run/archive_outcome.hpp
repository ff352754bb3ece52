#pragma once

#include <string>
#include <utility>

#include "cleaning/text/failure_text.hpp"

namespace quenwick {

// How one archive of a run came out, with the status line the user sees: the edits' words, the
// restore's, "Error: ..." for a failure, or the line that says why a mention was passed over.
struct ArchiveOutcome {
    enum class Kind {
        cleaned,      // rebuilt (in a dry run: would have been), or restored
        unchanged,    // done, and left as it was
        failed,       // left as it was, for the reason its status gives
        passed_over,  // a second mention of a file already listed: not taken in hand
    };

    Kind kind = Kind::unchanged;
    std::string status;

    bool failed() const { return kind == Kind::failed; }
    bool changed() const { return kind == Kind::cleaned; }

    static ArchiveOutcome done(std::string status, bool changed = false) {
        return {changed ? Kind::cleaned : Kind::unchanged, std::move(status)};
    }
    static ArchiveOutcome failure(std::string status) { return {Kind::failed, std::move(status)}; }
    static ArchiveOutcome passed_over(std::string line) {
        return {Kind::passed_over, std::move(line)};
    }
    // A status line of the archive layer's that tells a failure only by its "Error: " start
    // (the restore's); the one place where a status's words decide its outcome.
    static ArchiveOutcome of_status(std::string status) {
        const bool failed = is_failure_text(status);
        return {failed ? Kind::failed : Kind::cleaned, std::move(status)};
    }
};

}  // namespace quenwick
