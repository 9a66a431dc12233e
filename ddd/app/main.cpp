/*
 * Passes the arguments, program name included, to runProgram and returns its result.
 */
#include <string>
#include <vector>

#include "ddd/app/ProgramLife.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return ddd::app::runProgram(args);
}
