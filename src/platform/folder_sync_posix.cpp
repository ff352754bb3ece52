/*
 * Opens the folder read-only and fsyncs it; a failure at either step is ignored, as the function
 * is noexcept.
 */
#include <fcntl.h>
#include <unistd.h>

#include "platform/folder_sync.hpp"

namespace quenwick {

void sync_folder(const std::filesystem::path& folder) noexcept {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace quenwick
