#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quenwick {

// The path the program was started with: its one argument, as Explorer's "Clean mod
// requirements with Quenwick" passes a file or folder. Nothing when there is none, or more than
// one (no guess at which was meant). It only fills the path field: nothing starts before Start.
std::optional<QString> start_path(const QStringList& arguments);

}  // namespace quenwick
