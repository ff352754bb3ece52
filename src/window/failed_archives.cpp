/*
 * Collects the file names of failed archives as a job reports each outcome through the RunEvents
 * hook. It splices them into a closing notice that ends as a cleaning or restore with failures.
 * The list grows until clear is called, and a notice changes only when the list is non-empty.
 */
#include "window/failed_archives.hpp"

#include <QStringView>
#include <array>

#include "platform/utf8_path.hpp"

namespace quenwick {

namespace {

// How the notices of a finished or stopped cleaning or restore with failures end.
constexpr std::array<QStringView, 2> notice_ends = {u" could not be cleaned. See the log.",
                                                    u" could not be restored. See the log."};
constexpr QStringView last_sentence = u". See the log.";
constexpr qsizetype names_shown = 5;

}  // namespace

void FailedArchives::archive_done(const ArchiveStep& step, const ArchiveOutcome& outcome) {
    if (outcome.failed()) add(QString::fromStdString(path_to_utf8(step.archive.filename())));
}

QString FailedArchives::named_in(const QString& notice) const {
    if (archives_.isEmpty()) return notice;
    bool tells_failures = false;
    for (QStringView end : notice_ends) tells_failures = tells_failures || notice.endsWith(end);
    if (!tells_failures) return notice;

    QString names = QStringList(archives_.mid(0, names_shown)).join(QStringLiteral(", "));
    if (archives_.size() > names_shown) {
        names += QStringLiteral(" and %1 more").arg(archives_.size() - names_shown);
    }
    // Both notice endings end in last_sentence, so the names go just before ". See the log."; with
    // seven failures the first five are shown, then " and 2 more".
    const qsizetype start = notice.size() - last_sentence.size();
    return notice.left(start) + QStringLiteral(": ") + names + notice.mid(start);
}

}  // namespace quenwick
