/*
 * On Windows a pin only records the key that identity_of gives for the path; nothing is held open.
 */
#include "platform/file_pin.hpp"

namespace quenwick {

FilePin::FilePin(const std::filesystem::path& path) : key_(identity_of(path).key()) {}

FilePin::~FilePin() = default;

}  // namespace quenwick
