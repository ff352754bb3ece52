#pragma once

#include <cstdint>
#include <string_view>

namespace quenwick {

// The policy that differs between Windows and the other systems (how entry names are made file
// names, the line end, the archive's host byte) as one value, so that tests can run the Windows
// rules anywhere. The native mechanics are behind the other headers of this folder.
struct PlatformRules {
    bool windows = false;       // forbidden name characters become "_", trailing dots and
                                // spaces are dropped, "\" separates components
    std::string_view line_end;  // the native line end written into `mission`
    std::uint8_t zip_host = 3;  // "version made by" host system: 0 MS-DOS, 3 Unix

    static PlatformRules windows_rules();
    static PlatformRules posix_rules();
    static PlatformRules native();  // the rules of the system we were built for
};

}  // namespace quenwick
