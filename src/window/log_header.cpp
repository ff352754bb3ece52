#include "window/log_header.hpp"

namespace quenwick {

namespace {

QString mode_text(const JobInputs& inputs) {
    switch (inputs.mode) {
        case 1:
            return QStringLiteral("Radical");
        case 2: {
            const QString mods = inputs.mods.trimmed();
            return mods.isEmpty() ? QStringLiteral("Targeted (no mod named)")
                                  : QStringLiteral("Targeted (%1)").arg(mods);
        }
        default:
            return QStringLiteral("Restore Backups");
    }
}

}  // namespace

QString log_header(const QDateTime& saved, const JobInputs& inputs) {
    return QStringLiteral("Quenwick log, saved %1\nPath: %2\nMode: %3\n\n")
        .arg(saved.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), inputs.path, mode_text(inputs));
}

}  // namespace quenwick
