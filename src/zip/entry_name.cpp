#include "zip/entry_name.hpp"

#include "zip/utf8_validity.hpp"
#include "zip/zip_reader.hpp"

namespace quenwick::zip {

std::string decode_entry_name(std::string_view raw_name, bool utf8_flag) {
    return utf8_flag ? replace_invalid_utf8(raw_name) : decode_cp437(raw_name);
}

}  // namespace quenwick::zip
