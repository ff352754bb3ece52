#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <vector>

namespace quenwick {

// What the Find Mods dialog offers: every mod a scan found, in the order shown, and the archives
// that could not be read.
struct ModChoice {
    struct Mod {
        QString name;
        std::size_t archives = 0;  // how many of the scanned archives require it
        bool checked = false;      // already named in the mod-list field
    };
    struct Unreadable {
        QString archive;  // file name
        QString status;   // its "Error: " text
    };
    std::vector<Mod> mods;
    std::size_t archives = 0;  // archives scanned
    std::vector<Unreadable> unreadable;

    // "VPC_Objects — 12 of 30 archives"
    QString label(const Mod& mod) const;
};

}  // namespace quenwick
