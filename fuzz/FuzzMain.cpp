// ddd_fuzz <target> [libFuzzer flags and inputs]: fuzzes one target of this folder. All targets are
// one program, compiled as one unit and linked once; libFuzzer's runtime without its own entry
// point reads the flags and inputs after the target's name. `ddd_fuzz --list` names the targets.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                   int (*testOneInput)(const std::uint8_t* data, std::size_t size));

namespace fuzz_main {

struct Target {
    std::string_view name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

#define DDD_FUZZ_ROW(name) Target{#name, name::run},
constexpr Target kTargets[] = {DDD_FUZZ_TARGETS(DDD_FUZZ_ROW)};
#undef DDD_FUZZ_ROW

const Target* findTarget(std::string_view name) {
    for (const Target& target : kTargets) {
        if (target.name == name) return &target;
    }
    return nullptr;
}

void listTargets(std::ostream& out) {
    for (const Target& target : kTargets) out << target.name << '\n';
}

}  // namespace fuzz_main

int main(int argc, char** argv) {
    using namespace fuzz_main;
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--list") {
        listTargets(std::cout);
        return 0;
    }
    const Target* target = findTarget(first);
    if (target == nullptr) {
        std::cerr << "usage: ddd_fuzz <target> [libFuzzer flags and inputs] | ddd_fuzz --list\n";
        if (argc > 1) std::cerr << "unknown target '" << first << "'\n";
        std::cerr << "targets:\n";
        listTargets(std::cerr);
        return 2;
    }
    // libFuzzer reads its arguments after a program name, which takes the target's place. Its
    // modes that start the program again (-fork, -jobs, -minimize_crash) join the arguments into a
    // shell command, so that name carries the target's name too.
    std::string program = std::string(argv[0]) + " " + std::string(target->name);
    int rest = argc - 1;
    char** restArgs = argv + 1;
    restArgs[0] = program.data();
    return LLVMFuzzerRunDriver(&rest, &restArgs, target->run);
}
