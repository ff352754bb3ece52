/*
 * Holds what NativeFile does alike on every system: taking over another's handle, reading until a
 * count is met, and a key that comes back empty instead of a throw.
 */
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

std::size_t NativeFile::read_fully(void* out, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t part = read_some(bytes + got, size - got);
        // A read of 0 is the end of the file, so the count falls short only there.
        if (part == 0) break;
        got += part;
    }
    return got;
}

std::optional<FileKey> key_of(const std::filesystem::path& path) noexcept {
    try {
        return identity_of(path).key();
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quenwick
