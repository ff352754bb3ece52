#include "platform/name_case.hpp"

namespace quenwick {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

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

std::filesystem::path name_without_case(const std::filesystem::path& name) {
    std::string text = name.native();
    for (char& c : text) c = ascii_upper(c);
    return text;
}

}  // namespace quenwick
