#include "cleaning/archive/replacement_file.hpp"

#include <cstdio>
#include <random>
#include <string>
#include <system_error>

#include "cleaning/archive/temporary_files.hpp"
#include "platform/native_file.hpp"

namespace quenwick {

namespace fs = std::filesystem;

ReplacementFile::ReplacementFile(const fs::path& target) : target_(target) {
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char unique[9];
        std::snprintf(unique, sizeof unique, "%08x", static_cast<unsigned>(random()));
        const fs::path candidate = temporary_name_beside(target, unique);
        if (std::optional<NativeFile> made = NativeFile::create_exclusively(candidate)) {
            made->close_quietly();
            path_ = candidate;
            return;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists));
}

ReplacementFile::~ReplacementFile() {
    // Another program (a scanner) may hold it for a moment; it is waited for, so that nothing is
    // left beside the target when the run goes on.
    if (!committed_) remove_file(path_);
}

void ReplacementFile::flush() const { sync_file(path_); }

void ReplacementFile::commit(ReplacedFile replaced) {
    rename_over(path_, target_, replaced);
    committed_ = true;
}

}  // namespace quenwick
