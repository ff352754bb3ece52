#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace quenwick {

struct ModSurvey;

// What the Find Mods dialog offers: every mod a scan found, in the order shown, with the
// archives that require it, and the archives that could not be read.
struct ModChoice {
    struct Mod {
        QString name;
        std::size_t archives = 0;   // how many of the archives read require it
        bool checked = false;       // already named in the mod-list field
        QStringList archive_names;  // their file names, in the order a run takes them
    };
    struct Unreadable {
        QString archive;  // file name
        QString status;   // its "Error: " text
    };
    std::vector<Mod> mods;
    std::size_t archives = 0;  // archives read
    std::vector<Unreadable> unreadable;

    // "VPC_Objects — 12 of 30 archives"
    QString label(const Mod& mod) const;
    // "30 archive(s) read; 1 could not be read." (the second half only when one could not)
    QString counts() const;
};

// The choice a survey offers, nothing checked yet.
ModChoice mod_choice_of(const ModSurvey& survey);

}  // namespace quenwick
