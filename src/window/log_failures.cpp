/*
 * Rebuilds the list of failed archives from log messages alone, so note must see each message in
 * the order it was logged. An archive line sets the archive in hand, and a later failed status
 * counts it. named_in then splices up to five of the names into a closing notice that ends as a
 * cleaning or restore with failures.
 */
#include "window/log_failures.hpp"

#include <array>

namespace quenwick {

namespace {

constexpr QStringView status_prefix = u"-> ";
constexpr QStringView failure_prefix = u"Error: ";
constexpr std::array<QStringView, 2> archive_prefixes = {u"Processing: ", u"Restoring: "};
constexpr std::array<QStringView, 2> notice_ends = {u" could not be cleaned. See the log.",
                                                    u" could not be restored. See the log."};
constexpr QStringView last_sentence = u". See the log.";
constexpr qsizetype names_shown = 5;

}  // namespace

bool is_failure_line(QStringView message) {
    // The status prefix is dropped first, so both "-> Error: x" and "Error: x" count as failures.
    if (message.startsWith(status_prefix)) message = message.mid(status_prefix.size());
    return message.startsWith(failure_prefix);
}

void LogFailures::note(QStringView message) {
    for (QStringView prefix : archive_prefixes) {
        if (message.startsWith(prefix)) {
            in_hand_ = message.mid(prefix.size()).trimmed().toString();
            return;
        }
    }
    // Only a status line counts. Clearing in_hand_ means a second failed status for the same
    // archive adds nothing, and a failure with no archive in hand is passed over.
    if (message.startsWith(status_prefix) && is_failure_line(message) && !in_hand_.isEmpty()) {
        archives_.append(in_hand_);
        in_hand_.clear();
    }
}

void LogFailures::clear() {
    in_hand_.clear();
    archives_.clear();
}

QString LogFailures::named_in(const QString& notice) const {
    if (archives_.isEmpty()) return notice;
    bool ends_as_a_run = false;
    for (QStringView end : notice_ends) ends_as_a_run = ends_as_a_run || notice.endsWith(end);
    if (!ends_as_a_run) return notice;

    QString names = QStringList(archives_.mid(0, names_shown)).join(QStringLiteral(", "));
    if (archives_.size() > names_shown) {
        names += QStringLiteral(" and %1 more").arg(archives_.size() - names_shown);
    }
    const qsizetype start = notice.size() - last_sentence.size();
    return notice.left(start) + QStringLiteral(": ") + names + notice.mid(start);
}

}  // namespace quenwick
