#include "cleaning/required_mods.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>
#include <set>
#include <string_view>

#include "cleaning/entry_names.hpp"
#include "cleaning/file_failure.hpp"
#include "cleaning/lua_lexer.hpp"
#include "cleaning/mission_file.hpp"
#include "cleaning/platform_rules.hpp"
#include "cleaning/radical_edit.hpp"
#include "cleaning/white_space.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Whether the entry lands where the cleaning reads `mission`: the top of its working directory,
// named "mission" (in any case of ASCII letters where the file system ignores case).
bool is_mission(const zip::FileHeader& file, const PlatformRules& rules) {
    if (file.is_directory()) return false;
    const auto path = entry_path(file.raw_name, file.utf8(), rules);
    if (!path) return false;
    const std::string name = path->generic_string();
    if (!rules.windows) return name == "mission";
    return std::equal(name.begin(), name.end(), std::string_view("mission").begin(),
                      std::string_view("mission").end(), [](char a, char b) {
                          return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                      });
}

// The text of the archive's `mission`, inflated in chunks into one buffer, or nothing when it
// has none. A later entry of the same name is the one extraction would leave.
std::optional<std::string> mission_text(const fs::path& miz_path) {
    const zip::Reader reader(miz_path);
    const PlatformRules rules = PlatformRules::native();
    const auto& files = reader.files();
    const auto found = std::find_if(files.rbegin(), files.rend(),
                                    [&](const zip::FileHeader& f) { return is_mission(f, rules); });
    if (found == files.rend()) return std::nullopt;
    std::string bytes;
    // The declared size is only a hint: a false one must not reserve more than a mission needs.
    constexpr std::uint64_t hint_limit = std::uint64_t{256} << 20;
    bytes.reserve(static_cast<std::size_t>(std::min(found->uncompressed_size, hint_limit)));
    reader.extract(*found, [&](std::string_view chunk) { bytes.append(chunk); });
    return mission_text_from_bytes(std::move(bytes), "'mission' of " + quoted(miz_path));
}

// The entry ["name"] = "value" whose "[" is the code position text[at]: the name, and where the
// entry ends.
struct Entry {
    std::string_view name;
    std::size_t end;
};

std::optional<Entry> entry_at(std::string_view text, std::size_t at) {
    if (text[at] != '[' || at + 1 >= text.size() || text[at + 1] != '"') return std::nullopt;
    const ShortString key = read_short_string(text, at + 1);
    if (!key.closed || key.end >= text.size() || text[key.end] != ']') return std::nullopt;
    std::size_t i = skip_white_space(text, key.end + 1);
    if (i >= text.size() || text[i] != '=') return std::nullopt;
    i = skip_white_space(text, i + 1);
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    const ShortString value = read_short_string(text, i);
    if (!value.closed) return std::nullopt;
    return Entry{text.substr(at + 2, key.end - at - 3), value.end};
}

std::vector<std::string> names_in(std::string_view text) {
    std::vector<std::string> names;
    std::set<std::string_view> seen;
    for (const EmptiedTable& table : tables_to_empty(text)) {
        for (std::size_t pos = table.brace + 1; pos < table.close;) {
            if (const auto entry = entry_at(text, pos)) {
                if (seen.insert(entry->name).second) names.emplace_back(entry->name);
                pos = entry->end;
            } else {
                pos = next_after(text, pos);
            }
        }
    }
    return names;
}

}  // namespace

RequiredMods list_required_mods(const fs::path& miz_path) {
    RequiredMods result;
    try {
        const std::optional<std::string> text = mission_text(miz_path);
        if (!text) {
            result.status = "Error: 'mission' file not found in archive.";
        } else {
            result.names = names_in(*text);
        }
    } catch (const std::bad_alloc&) {
        result.names.clear();
        result.status = "Error: not enough memory to read 'mission' of " + quoted(miz_path);
    } catch (const std::exception& e) {
        result.names.clear();
        result.status = std::string("Error: ") + e.what();
    } catch (...) {
        result.names.clear();
        result.status = "Error: an unknown failure while reading the archive";
    }
    return result;
}

}  // namespace quenwick
