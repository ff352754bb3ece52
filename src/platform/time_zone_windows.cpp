/*
 * Local time through localtime_s, which takes the tm first and returns 0 on success.
 */
#include "platform/time_zone.hpp"

namespace quenwick {

bool local_time(std::time_t moment, std::tm& local) { return localtime_s(&local, &moment) == 0; }

}  // namespace quenwick
