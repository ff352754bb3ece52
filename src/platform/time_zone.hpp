#pragma once

#include <ctime>

namespace quenwick {

// The moment in the local time zone; false when the system cannot say.
bool local_time(std::time_t moment, std::tm& local);

}  // namespace quenwick
