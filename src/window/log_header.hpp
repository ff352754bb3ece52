#pragma once

#include <QDateTime>
#include <QString>

namespace quenwick {

// What a job read from the window: the inputs that a saved log names at its start.
struct JobInputs {
    QString path;
    int mode = 0;  // 1 Radical, 2 Targeted; 0 when the job read none (a restore)
    QString mods;  // the mod-list text, as read
};

// The lines a saved log begins with, then one empty line:
//   Quenwick log, saved 2026-12-17 16:40:12
//   Path: C:\Missions
//   Mode: Targeted (VPC_Objects, Civil_Objects)
QString log_header(const QDateTime& saved, const JobInputs& inputs);

}  // namespace quenwick
