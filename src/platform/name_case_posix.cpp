#include "platform/name_case.hpp"

#include <string>

namespace quenwick {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string& x = a.native();
    const std::string& y = b.native();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (ascii_lower(x[i]) != ascii_lower(y[i])) return false;
    }
    return true;
}

}  // namespace quenwick
