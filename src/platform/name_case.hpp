#pragma once

#include <filesystem>

namespace quenwick {

// Whether the system, where it ignores case, would take the two file names for one. Windows
// compares names by their upper-case forms; elsewhere only ASCII letters are compared so (a
// case-blind Linux file system folds others too, but names that differ there are rare).
bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace quenwick
