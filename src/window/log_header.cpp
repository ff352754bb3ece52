/*
 * Builds the lines a saved log starts with, naming the time of saving and the job's path and mode.
 */
#include "window/log_header.hpp"

#include "run/run_mode.hpp"

namespace quenwick {

namespace {

QString mode_text(const JobInputs& inputs) {
    // Mode 0 is a restore, and other values go through mode_of_value. A blank mod list is named as
    // such rather than left empty.
    if (inputs.mode == 0) return QStringLiteral("Restore Backups");
    if (mode_of_value(inputs.mode) == RunMode::radical) return QStringLiteral("Radical");
    const QString mods = inputs.mods.trimmed();
    return mods.isEmpty() ? QStringLiteral("Targeted (no mod named)")
                          : QStringLiteral("Targeted (%1)").arg(mods);
}

}  // namespace

QString log_header(const QDateTime& saved, const JobInputs& inputs) {
    return QStringLiteral("Quenwick log, saved %1\nPath: %2\nMode: %3\n\n")
        .arg(saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), inputs.path, mode_text(inputs));
}

}  // namespace quenwick
