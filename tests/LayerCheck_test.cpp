// The layer check that the test command runs over this checkout: a tree whose lower layer
// includes a higher one fails it, the same tree without that include passes; inside the app
// layer the same holds for its folders in their order.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/SourceDir.h"
#include "tests/support/TempDir.h"

namespace {

int runCheck(const std::filesystem::path& root) {
    const std::string command = "\"" + (ddd::testing::sourceDir() / "tools/check-layers.sh").string() +
                                "\" \"" + root.string() + "\" 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LayerCheck, FailsOnAnUpwardIncludeOnly) {
    const ddd::testing::TempDir tree;
    tree.write("ddd/report/model/Model.h", "#pragma once\n#include \"ddd/common/Text.h\"\n");
    tree.write("ddd/common/Text.h", "#pragma once\n#include <string>\n");
    tree.write("ddd/report/render/Page.cpp", "#include \"ddd/report/model/Model.h\"\n");
    EXPECT_EQ(runCheck(tree.path()), 0);

    tree.write("ddd/common/Text.h", "#pragma once\n  #  include \"ddd/report/render/Page.h\"\n");
    EXPECT_EQ(runCheck(tree.path()), 1);
}

// One include from one file to another in an otherwise empty tree, and what the check says.
struct AppInclude {
    const char* from;
    const char* target;
    int status;
};

TEST(LayerCheck, AppFoldersIncludeOnlyFoldersBelowThemInTheirOrder) {
    const AppInclude cases[] = {
        {"ddd/app/bindings/Calls.cpp", "ddd/app/settings/Store.h", 0},
        {"ddd/app/settings/Store.cpp", "ddd/app/bindings/Calls.h", 1},
        {"ddd/app/print/Cache.cpp", "ddd/app/documents/Fleet.h", 1},
        {"ddd/app/documents/Fleet.cpp", "ddd/app/print/Cache.h", 0},
        {"ddd/app/http/Client.cpp", "ddd/app/http/Address.h", 0},
        {"ddd/app/http/Client.cpp", "ddd/app/engine/Engine.h", 1},
        {"ddd/app/finder/Scan.cpp", "ddd/app/analysis/Open.h", 0},
        {"ddd/app/analysis/Open.cpp", "ddd/app/finder/Scan.h", 1},
        {"ddd/app/ProgramLife.cpp", "ddd/app/bindings/Calls.h", 0},
        {"ddd/app/bindings/Calls.cpp", "ddd/app/ProgramLife.h", 1},
        {"ddd/app/settings/Store.cpp", "ddd/finder/Index.h", 0},
        {"ddd/finder/Index.cpp", "ddd/app/http/Address.h", 1},
    };
    for (const AppInclude& c : cases) {
        const ddd::testing::TempDir tree;
        tree.write(c.target, "#pragma once\n");
        tree.write(c.from, std::string("#include \"") + c.target + "\"\n");
        EXPECT_EQ(runCheck(tree.path()), c.status) << c.from << " -> " << c.target;
    }
}

}  // namespace
