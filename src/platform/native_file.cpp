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

}  // namespace quenwick
