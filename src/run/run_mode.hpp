#pragma once

namespace quenwick {

// The edit a cleaning run makes. The window's mode value, which RunView reads, is the whole
// number of each: 1 Radical, 2 Targeted; any other value reads as Radical.
enum class RunMode : int {
    radical = 1,
    targeted = 2,
};

constexpr int mode_value(RunMode mode) { return static_cast<int>(mode); }

constexpr RunMode mode_of_value(int value) {
    return value == mode_value(RunMode::targeted) ? RunMode::targeted : RunMode::radical;
}

}  // namespace quenwick
