#pragma once

#include <filesystem>
#include <string>

#include "run/archive_outcome.hpp"
#include "run/run_events.hpp"

namespace quenwick::test {

// A step as a test's record writes it: "2/3 b.miz".
inline std::string step_text(const ArchiveStep& step) {
    return std::to_string(step.position) + "/" + std::to_string(step.count) + " " +
           step.archive.filename().string();
}

// The outcome a test's call gives an archive by its name: bad.miz fails, changed.miz is
// changed, any other stays the same.
inline ArchiveOutcome outcome_by_name(const std::filesystem::path& archive) {
    const std::string name = archive.filename().string();
    if (name == "bad.miz") return ArchiveOutcome::failure("Error: bad");
    return ArchiveOutcome::done(name == "changed.miz" ? "changed" : "same", name == "changed.miz");
}

}  // namespace quenwick::test
