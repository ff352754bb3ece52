#include "platform/named_file.hpp"

namespace quenwick {

std::filesystem::path long_name_of(const std::filesystem::path& path) { return path; }

}  // namespace quenwick
