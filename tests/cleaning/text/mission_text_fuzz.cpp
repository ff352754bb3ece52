// Random texts and mod names through both edits and the listing of required mods: no crash, the
// same result as the plain model, and the Radical edit changes nothing more when run again on its
// own result.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cleaning/text/mission_text.hpp"
#include "cleaning/text/required_mod_names.hpp"
#include "mission_text_model.hpp"

namespace {

// Pieces that random bytes would seldom hit on: heads, keys, quotes, escapes, line and long
// comments, long brackets and the white space the edits know.
const char* const pieces[] = {
    "[\"requiredModules\"]",
    " = ",
    "=",
    "{",
    "}",
    "},",
    ",",
    "\"",
    "\\",
    "--",
    "-",
    "\n",
    " ",
    "\t",
    "\xE3\x80\x80",
    "\xC2\xA0",
    "\xE2\x80",
    "[\"A\"]",
    "[\"B\"]",
    "\"A\"",
    "A\"]",
    "x",
    "[",
    "]",
    "'",
    "[[",
    "]]",
    "[=[",
    "]=]",
    "--[[",
    "--[=[",
};

std::string piece_text(FuzzedDataProvider& data, std::size_t count) {
    std::string text;
    for (std::size_t k = 0; k < count && data.remaining_bytes() > 0; ++k) {
        text += pieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(pieces) - 1)];
    }
    return text;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool from_pieces = data.ConsumeBool();
    std::vector<std::string> names;
    for (auto n = data.ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
        names.push_back(from_pieces ? piece_text(data, data.ConsumeIntegralInRange<int>(1, 3))
                                    : data.ConsumeRandomLengthString(16));
    }
    names.push_back("A");
    const std::string text = from_pieces ? piece_text(data, data.remaining_bytes())
                                         : data.ConsumeRemainingBytesAsString();

    const quenwick::CleanResult radical = quenwick::clean_mission_text(text, std::nullopt);
    const quenwick::model::RadicalModel expected = quenwick::model::radical(text);
    check(radical.text == expected.text && radical.modified &&
          radical.status == "All mods removed.");
    check(quenwick::clean_mission_text_in_place(text, std::nullopt).text == radical.text);
    std::string roomy;
    roomy.reserve(text.size() + 64);
    roomy.assign(text);
    check(quenwick::clean_mission_text_in_place(std::move(roomy), std::nullopt).text ==
          radical.text);
    // A table left open may close once a table inside it has been emptied, so the second run
    // can only be asked to change nothing when every table closed.
    if (!expected.left_open) {
        check(quenwick::clean_mission_text(radical.text, std::nullopt).text == radical.text);
    }

    check(quenwick::required_mod_names(text) == quenwick::model::required_names(text));

    const quenwick::TargetMods mods = names;
    const quenwick::CleanResult targeted = quenwick::clean_mission_text(text, mods);
    const quenwick::CleanResult modelled = quenwick::model::clean(text, mods);
    check(targeted.text == modelled.text && targeted.status == modelled.status &&
          targeted.modified == modelled.modified);
    check(targeted.modified || targeted.text == text);
    check(quenwick::clean_mission_text_in_place(text, mods).text == targeted.text);
    return 0;
}
