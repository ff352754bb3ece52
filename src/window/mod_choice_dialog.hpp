#pragma once

#include <QStringList>
#include <optional>

#include "window/mod_choice.hpp"

class QWidget;

namespace quenwick {

// The Find Mods dialog: a checklist of the mods found, and the archives that could not be read
// under it. Modal; the checked names in the list's order on OK, nothing on Cancel. With no mod
// to choose it says so and offers only Close (nothing).
std::optional<QStringList> run_mod_choice_dialog(QWidget* parent, const ModChoice& choice);

}  // namespace quenwick
