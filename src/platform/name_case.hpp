#pragma once

#include <filesystem>

namespace quenwick {

// Whether the file system could take the two names for one. Windows compares names by their
// upper-case forms; elsewhere only ASCII letters are compared so (a case-blind Linux file system
// folds others too, but names that differ there are rare).
bool same_name_ignoring_case(const std::filesystem::path& a, const std::filesystem::path& b);

// The name with its case taken out the same way: two names for which same_name_ignoring_case
// holds give the same text (upper-cased as Windows compares names; elsewhere ASCII letters only).
std::filesystem::path name_without_case(const std::filesystem::path& name);

}  // namespace quenwick
