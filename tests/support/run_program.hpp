#pragma once

#include <string>
#include <vector>

namespace quenwick::test {

struct ProgramResult {
    int exit_code = -1;  // -1 when the program could not start or did not end normally
    std::string out;
    std::string err;
};

// Starts the program with the arguments (UTF-8), with no shell between, and waits for it.
// A program named without a folder is searched on the PATH. Standard input is empty; the
// output streams are kept apart, byte for byte.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace quenwick::test
