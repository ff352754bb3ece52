/*
 * Maps each CleaningStep to the fixed lowercase name that code and reports write for it, so
 * CleaningStep::rebuild reads as "rebuild".
 */
#include "cleaning/archive/cleaning_steps.hpp"

namespace quenwick {

std::string_view step_name(CleaningStep step) {
    switch (step) {
        case CleaningStep::lock:
            return "lock";
        case CleaningStep::leftovers:
            return "leftovers";
        case CleaningStep::open:
            return "open";
        case CleaningStep::backup:
            return "backup";
        case CleaningStep::extract:
            return "extract";
        case CleaningStep::edit:
            return "edit";
        case CleaningStep::rebuild:
            return "rebuild";
    }
    // Reached only by a value outside the listed enumerators, such as one cast from an integer,
    // which then reads as "step".
    return "step";
}

}  // namespace quenwick
