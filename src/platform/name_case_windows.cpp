#include <windows.h>

#include "platform/name_case.hpp"

namespace quenwick {

bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::wstring& x = a.native();
    const std::wstring& y = b.native();
    return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()), TRUE) == CSTR_EQUAL;
}

std::filesystem::path name_without_case(const std::filesystem::path& name) {
    // The system's own upper-case table, the one its comparison without case reads: letter by
    // letter, so the text keeps its length.
    std::wstring text = name.native();
    if (text.empty()) return text;
    const int length = static_cast<int>(text.size());
    std::wstring upper(text.size(), L'\0');
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, upper.data(),
                      length, nullptr, nullptr, 0) != length) {
        for (wchar_t& c : text) {
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        return text;
    }
    return upper;
}

}  // namespace quenwick
