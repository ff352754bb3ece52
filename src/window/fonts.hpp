#pragma once

#include <QFont>

namespace quenwick {

// The window's fonts: the families it names where they are installed, and installed families of
// the same kind where they are not (Wine, or a desktop without Microsoft's fonts). A family's name
// alone is not enough, since a missing one falls back to whatever font comes first, often a
// serif one.

// Arial, 10 points, bold, or an installed sans-serif family; on Windows the system's UI font,
// 10 points, bold (after use_installed_ui_font).
QFont label_font();

// Consolas, 9 points, or an installed family whose letters all take the same width: log columns
// must line up.
QFont log_font();

// On Windows, makes the application's font, that of every control without a font of its own, an
// installed sans-serif family where the system's own is not installed (Wine without Windows'
// fonts). Elsewhere it changes nothing.
void use_installed_ui_font();

}  // namespace quenwick
