#include "window/system_chooser.hpp"

namespace quenwick {

// Elsewhere QFileDialog serves (itself using the desktop's chooser where there is one), its
// settings pointed where nothing can be written.
std::optional<QString> run_system_chooser(QWidget*, const ChooserRequest&) { return std::nullopt; }

}  // namespace quenwick
