#pragma once

#include <cstdint>
#include <ctime>

namespace quenwick::zip {

struct DosTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};

// The moment in local time as MS-DOS date and time (two-second steps); moments outside the
// format's years 1980 to 2107 take its first or last moment.
DosTime to_dos_time(std::time_t moment);

}  // namespace quenwick::zip
