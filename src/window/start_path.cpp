#include "window/start_path.hpp"

namespace quenwick {

std::optional<QString> start_path(const QStringList& arguments) {
    // The first is the program itself.
    if (arguments.size() != 2 || arguments[1].isEmpty()) return std::nullopt;
    return arguments[1];
}

}  // namespace quenwick
