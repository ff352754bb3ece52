/*
 * Gives the path's native wide text unchanged, with no long-form prefix.
 */
#include "platform/windows_names.hpp"

namespace quenwick {

std::wstring win32_name(const std::filesystem::path& path) { return path.native(); }

}  // namespace quenwick
