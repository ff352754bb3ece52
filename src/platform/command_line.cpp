#include "platform/command_line.hpp"

#include <string_view>

namespace quenwick {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

void mend(std::string_view argument, std::vector<std::string>& out) {
    const std::size_t quote = argument.find('"');
    if (quote == std::string_view::npos) {
        out.emplace_back(argument);
        return;
    }
    out.emplace_back(std::string(argument.substr(0, quote)) + "\\");
    std::string_view rest = argument.substr(quote + 1);
    while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && is_blank(rest[start])) ++start;
        std::size_t end = start;
        while (end < rest.size() && !is_blank(rest[end])) ++end;
        if (end > start) mend(rest.substr(start, end - start), out);
        rest = rest.substr(end);
    }
}

}  // namespace

std::vector<std::string> mend_quoted_backslashes(const std::vector<std::string>& arguments) {
    std::vector<std::string> mended;
    mended.reserve(arguments.size());
    for (const std::string& argument : arguments) mend(argument, mended);
    return mended;
}

}  // namespace quenwick
