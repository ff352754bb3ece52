#pragma once

#include <string>
#include <vector>

#include "zip/archive_input.hpp"
#include "zip/zip_format.hpp"

namespace quenwick::zip {

// Finds the end of central directory record (and the ZIP64 one when there is one) and reads
// every central-directory record in order. archive_name is the quoted name for messages.
// Throws zip::Error when the input is not a ZIP archive, is split or damaged.
std::vector<FileHeader> read_central_directory(ArchiveInput& input,
                                               const std::string& archive_name);

}  // namespace quenwick::zip
