#include "cleaning/archive/required_mods.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>

#include "cleaning/archive/entry_names.hpp"
#include "cleaning/archive/file_failure.hpp"
#include "cleaning/archive/mission_file.hpp"
#include "cleaning/archive/reserved_names.hpp"
#include "cleaning/text/failure_text.hpp"
#include "cleaning/text/required_mod_names.hpp"
#include "platform/platform_rules.hpp"
#include "platform/utf8_path.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

// Whether the entry is the one the cleaning reads as `mission`: at the top, named exactly so.
bool is_mission(const zip::FileHeader& file, const PlatformRules& rules) {
    if (file.is_directory()) return false;
    const auto path = entry_path(file.raw_name, file.utf8(), rules);
    return path && path_to_utf8(*path) == "mission";
}

// The text of the archive's `mission`, inflated in chunks into one buffer, or nothing when it
// has none. Of several of that name, the last gives the cleaning its data.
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

}  // namespace

RequiredMods list_required_mods(const fs::path& miz_path) {
    RequiredMods result;
    try {
        // Opening a device's name would read the device.
        if (auto refusal = device_name_refusal(miz_path, PlatformRules::native())) {
            result.status = failure_text(*refusal);
            return result;
        }
        const std::optional<std::string> text = mission_text(miz_path);
        if (!text) {
            result.status = failure_text(missing_mission_text);
        } else {
            result.names = required_mod_names(*text);
        }
    } catch (const std::bad_alloc&) {
        result.names.clear();
        result.status = failure_text("not enough memory to read 'mission' of " + quoted(miz_path));
    } catch (const std::exception& e) {
        result.names.clear();
        result.status = failure_text(e.what());
    } catch (...) {
        result.names.clear();
        result.status = failure_text("an unknown failure while reading the archive");
    }
    return result;
}

}  // namespace quenwick
