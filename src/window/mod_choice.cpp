/*
 * Turns a mod survey into what the Find Mods dialog shows. Unreadable archives are set apart, and
 * each readable archive is counted and filed under every mod it requires. The survey's totals then
 * give the mods, their order and their counts.
 */
#include "window/mod_choice.hpp"

#include <map>
#include <string>

#include "platform/utf8_path.hpp"
#include "run/mod_survey.hpp"

namespace quenwick {

QString ModChoice::label(const Mod& mod) const {
    return QStringLiteral("%1 \u2014 %2 of %3 archives")
        .arg(mod.name)
        .arg(mod.archives)
        .arg(archives);
}

QString ModChoice::counts() const {
    QString text = QStringLiteral("%1 archive(s) read").arg(archives);
    if (!unreadable.empty()) {
        text += QStringLiteral("; %1 could not be read").arg(unreadable.size());
    }
    return text + QLatin1Char('.');
}

ModChoice mod_choice_of(const ModSurvey& survey) {
    ModChoice choice;
    std::map<std::string, QStringList> requiring;
    for (const ArchiveMods& archive : survey.archives) {
        const QString name = QString::fromStdString(path_to_utf8(archive.archive.filename()));
        // A non-empty status marks an archive that could not be read, so it counts neither as read
        // nor under any mod.
        if (!archive.mods.status.empty()) {
            choice.unreadable.push_back({name, QString::fromStdString(archive.mods.status)});
            continue;
        }
        ++choice.archives;
        for (const std::string& mod : archive.mods.names) {
            QStringList& names = requiring[mod];
            // An archive is named once even if its list ever held the mod twice.
            if (names.isEmpty() || names.back() != name) names.append(name);
        }
    }
    for (const ModTotal& total : survey.totals) {
        choice.mods.push_back(
            {QString::fromStdString(total.name), total.archives, false, requiring[total.name]});
    }
    return choice;
}

}  // namespace quenwick
