#include "platform/held_files.hpp"

namespace quenwick {

// A file open elsewhere stops no rename, removal or opening here.
bool retry_while_held(const std::function<bool()>& attempt) { return attempt(); }

}  // namespace quenwick
