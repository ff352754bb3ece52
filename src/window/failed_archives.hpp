#pragma once

#include <QString>
#include <QStringList>

#include "run/run_events.hpp"

namespace quenwick {

// The archives of a job that failed, in the job's order, as the job reports their outcomes;
// the closing notice names them.
class FailedArchives : public RunEvents {
public:
    void add(const QString& archive) { archives_.append(archive); }
    // A failed archive's outcome adds its file name.
    void archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) override;
    void clear() { archives_.clear(); }
    const QStringList& archives() const { return archives_; }

    // A notice that tells of failures, with up to five of their names before its last sentence:
    // "... could not be cleaned: a.miz, b.miz. See the log.". Any other text is returned as it
    // is.
    QString named_in(const QString& notice) const;

private:
    QStringList archives_;
};

}  // namespace quenwick
