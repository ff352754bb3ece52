#include <cstdio>

#include "cleaning/archive/mission_archive.hpp"
#include "cleaning/text/mission_text.hpp"

int main() {
    const auto result = quenwick::clean_mission_text("[\"requiredModules\"] = {},\n", std::nullopt);
    // Referencing process_mission makes the link pull in the archive code and the codecs too.
    auto* process =
        static_cast<std::string (*)(const std::filesystem::path&, const quenwick::TargetMods&)>(
            &quenwick::process_mission);
    std::puts(result.status.c_str());
    return process != nullptr && result.modified ? 0 : 1;
}
