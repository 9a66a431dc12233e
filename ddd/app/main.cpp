#include <cstdio>
#include <cstring>

// The window, the pages and the bindings are not built yet; until they are, the program only
// answers its command line.
int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: brelvan [--finder [--scan DIR]... [--preset TOKEN]] [--open FILE.DDD] [--build-info]\n";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    std::fputs(kUsage, stdout);
    return 0;
}
