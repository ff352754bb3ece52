#include "cleaning/archive_extraction.hpp"

#include <system_error>

#include "cleaning/entry_names.hpp"
#include "cleaning/file_failure.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick {

namespace fs = std::filesystem;

namespace {

void make_folders(const fs::path& folder) {
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) fail("cannot create the folder " + quoted(folder), code);
}

}  // namespace

void extract_archive(const fs::path& archive, const fs::path& folder, const PlatformRules& rules) {
    zip::Reader reader(archive);
    for (const zip::FileHeader& file : reader.files()) {
        const auto relative = entry_path(file.raw_name, file.utf8(), rules);
        if (!relative) {
            fail("cannot extract entry '" + file.name + "' of " + quoted(archive),
                 "its name has no file or folder name in it");
        }
        const fs::path target = folder / *relative;
        if (file.is_directory()) {
            make_folders(target);
        } else {
            make_folders(target.parent_path());
            reader.extract_to_file(file, target);
        }
    }
    reader.close();
}

}  // namespace quenwick
