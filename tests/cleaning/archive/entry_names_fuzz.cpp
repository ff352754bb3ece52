// Any entry name, under either rules, lands inside the working directory as a name that every
// file system we write to accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cleaning/archive/entry_names.hpp"
#include "zip/utf8_validity.hpp"

// The first byte chooses the mode: bit 0 says the name is flagged UTF-8, bit 1 picks the Windows
// rules, and the remaining bytes are the raw entry name; every broken rule aborts, so the fuzzer
// reports it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool utf8 = (data[0] & 1) != 0;
    const bool windows = (data[0] & 2) != 0;
    const std::string_view name(reinterpret_cast<const char*>(data + 1), size - 1);
    const quenwick::PlatformRules rules =
        windows ? quenwick::PlatformRules::windows_rules() : quenwick::PlatformRules::posix_rules();
    const auto path = quenwick::entry_path(name, utf8, rules);
    // A name left with no component is refused, which is allowed; only an accepted path must meet
    // the rules below.
    if (!path) return 0;

    if (!path->is_relative() || path->has_root_name() || path->has_root_directory()) std::abort();
    const std::u8string text = path->generic_u8string();
    const std::string bytes(text.begin(), text.end());
    if (quenwick::zip::invalid_utf8_offset(bytes).has_value()) std::abort();
    if (bytes.find('\0') != std::string::npos) std::abort();
    for (const auto& component : *path) {
        const std::u8string c = component.u8string();
        if (c.empty() || c == u8"." || c == u8"..") std::abort();
        // Under Windows rules no component may end in a dot or a space or hold a character that
        // Windows forbids in names.
        if (windows) {
            if (c.back() == u8'.' || c.back() == u8' ') std::abort();
            if (c.find_first_of(u8":<>|\"?*\\") != std::u8string::npos) std::abort();
        }
    }
    // Joined to a root and normalized, the parent must still begin with the root, so no ".."
    // climbs out: "/work/a" has the parent "/work".
    const std::filesystem::path root("/work");
    const auto joined = (root / *path).lexically_normal();
    if (joined.parent_path().native().rfind(root.native(), 0) != 0) std::abort();
    return 0;
}
