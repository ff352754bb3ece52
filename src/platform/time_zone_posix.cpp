/*
 * Local time through the reentrant localtime_r, which fills the caller's tm.
 */
#include "platform/time_zone.hpp"

namespace quenwick {

bool local_time(std::time_t moment, std::tm& local) {
    return localtime_r(&moment, &local) != nullptr;
}

}  // namespace quenwick
