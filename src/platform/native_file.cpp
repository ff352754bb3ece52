#include "platform/native_file.hpp"

namespace quenwick {

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        close_quietly();
        native_ = other.native_;
        other.native_ = closed;
    }
    return *this;
}

std::optional<FileKey> key_of(const std::filesystem::path& path) noexcept {
    try {
        return identity_of(path).key();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quenwick
