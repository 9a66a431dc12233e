// The layer check that the test command runs over this checkout: a tree whose lower layer
// includes a higher one fails it, the same tree without that include passes.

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

}  // namespace
