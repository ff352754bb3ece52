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

    // Whether a file of this name (one path component, UTF-8) would be a device instead: CON,
    // PRN, AUX, NUL, COM0 to COM9, LPT0 to LPT9 (also with a superscript 1, 2 or 3), CONIN$ and
    // CONOUT$, in any case, with any extension and with spaces before it ("nul.ogg", "COM1 .txt").
    // True under the Windows rules, and always in a Windows build, where opening such a name
    // reaches the device whatever rules were asked for.
    bool is_device_name(std::string_view component) const;

    // Whether names that differ only in case are taken for one file (see name_case.hpp): under
    // the Windows rules, and always in a Windows build.
    bool names_ignore_case() const;

    static PlatformRules windows_rules();
    static PlatformRules posix_rules();
    static PlatformRules native();  // the rules of the system we were built for
};

}  // namespace quenwick
