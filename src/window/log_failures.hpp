#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quenwick {

// A log line that tells of a failure: a status (after "-> ") or a message that begins with
// "Error: ".
bool is_failure_line(QStringView message);

// The archives whose status in the log was a failure, in the log's order, as a run's closing
// notice names them.
class LogFailures {
public:
    // Takes note of one message as the run logs it: "Processing: a.miz" or "Restoring: a.miz"
    // names the archive in hand, and a failed status after it counts that archive.
    void note(QStringView message);
    void clear();
    const QStringList& archives() const { return archives_; }

    // The closing notice of a run with failures, with up to five of their names before its
    // last sentence: "... could not be cleaned: a.miz, b.miz. See the log.". Any other text,
    // or one that names them already, is returned as it is.
    QString named_in(const QString& notice) const;

private:
    QString in_hand_;
    QStringList archives_;
};

}  // namespace quenwick
