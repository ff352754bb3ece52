#pragma once

#include <string>
#include <vector>

namespace quenwick {

// Mends the Windows quoting trap: in `clean "Z:\dir\" --radical` the `\"` ends no quote, so the
// system's parser hands over one argument `Z:\dir" --radical`. No Windows file name holds a
// double quote, so one in an argument is taken as the backslash that ended the path: the
// argument ends there with "\", and what followed is split at blanks into the arguments it was
// meant to be (each mended alike). Other arguments are kept as they are.
std::vector<std::string> mend_quoted_backslashes(const std::vector<std::string>& arguments);

}  // namespace quenwick
