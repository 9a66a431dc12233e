#include "tests/support/ZenityOptions.h"

#include <sstream>

namespace ddd::testing {

const std::vector<ZenityKind>& zenityKinds() {
    static const std::vector<ZenityKind> kinds = {
        {"file-selection",
         {"--file-selection", "--filename", "--multiple", "--directory", "--save", "--separator",
          "--confirm-overwrite", "--file-filter"},
         {"--ok-label", "--cancel-label"}},
        {"question",
         {"--question", "--text", "--icon-name", "--no-wrap", "--no-markup", "--default-cancel", "--ellipsize",
          "--switch"},
         {}},
        {"warning", {"--warning", "--text", "--icon-name", "--no-wrap", "--no-markup", "--ellipsize"}, {}},
    };
    return kinds;
}

const std::vector<std::string>& zenityGeneralOptions() {
    static const std::vector<std::string> options = {"--title",     "--window-icon",  "--width",
                                                     "--height",    "--timeout",      "--ok-label",
                                                     "--cancel-label", "--extra-button", "--modal",
                                                     "--attach"};
    return options;
}

std::vector<std::string> helpOptionNames(const std::string& helpText) {
    std::vector<std::string> names;
    std::istringstream lines(helpText);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, 2, "--") != 0) continue;
        const std::size_t end = line.find_first_of(" =", start);
        names.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return names;
}

std::string zenityOptionCheckScript() {
    std::string script =
        "kind=''\n"
        "for a in \"$@\"; do case \"$a\" in";
    for (const ZenityKind& kind : zenityKinds()) script += " --" + kind.name + ")kind='" + kind.name + "';;";
    script += " esac; done\n"
              "for a in \"$@\"; do\n"
              "  case \"$a\" in --*) ;; *) continue;; esac\n"
              "  opt=\"${a%%=*}\"\n"
              "  ok=0\n"
              "  case \"$kind\" in\n";
    for (const ZenityKind& kind : zenityKinds()) {
        script += "  " + kind.name + ") case \"$opt\" in ";
        std::string accepted;
        for (const std::string& option : kind.options) accepted += (accepted.empty() ? "" : "|") + option;
        for (const std::string& option : zenityGeneralOptions()) {
            bool refused = false;
            for (const std::string& r : kind.refusedGeneral) refused = refused || r == option;
            if (!refused) accepted += "|" + option;
        }
        script += accepted + ") ok=1;; esac;;\n";
    }
    script += "  esac\n"
              "  if [ \"$ok\" != 1 ]; then echo \"$opt is not supported for this dialog\" >&2; exit 255; fi\n"
              "done\n";
    return script;
}

}  // namespace ddd::testing
