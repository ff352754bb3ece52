#include "window/mod_choice.hpp"

namespace quenwick {

QString ModChoice::label(const Mod& mod) const {
    return QStringLiteral("%1 \u2014 %2 of %3 archives")
        .arg(mod.name)
        .arg(mod.archives)
        .arg(archives);
}

}  // namespace quenwick
