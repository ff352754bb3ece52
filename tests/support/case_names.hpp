#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace quenwick::test {

// A test case's description as a test name: letters and digits kept, the rest "_".
inline std::string case_name(std::string_view description) {
    std::string name(description);
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

}  // namespace quenwick::test
