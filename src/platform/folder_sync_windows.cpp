/*
 * Windows has nothing to do here; the path is accepted and ignored.
 */
#include "platform/folder_sync.hpp"

namespace quenwick {

void sync_folder(const std::filesystem::path&) noexcept {}

}  // namespace quenwick
