#include "platform/name_case.hpp"

#include <windows.h>

#include <string>

namespace quenwick {

bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace quenwick
