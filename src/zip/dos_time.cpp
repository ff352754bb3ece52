/*
 * Packs a moment's local calendar fields into the MS-DOS time and date words, clamping to the
 * format's range.
 */
#include "zip/dos_time.hpp"

#include "platform/time_zone.hpp"

namespace quenwick::zip {

DosTime to_dos_time(std::time_t moment) {
    std::tm local{};
    const bool known = local_time(moment, local);
    const int year = local.tm_year + 1900;
    // An unknown local time falls back to the earliest moment too.
    if (!known || year < 1980) return {0, (1 << 5) | 1};  // 1980-01-01 00:00:00
    if (year > 2107) return {(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    DosTime dos;
    // Seconds are halved, so 13:45:37 packs as 13, 45 and 18.
    dos.time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                          (local.tm_sec / 2));
    dos.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                          local.tm_mday);
    return dos;
}

}  // namespace quenwick::zip
