/*
 * Holds the option lists that stand for the command lines of zenity and gdbus, and builds shell
 * fragments that check the arguments of a call to zenity, gdbus or xdg-open. Each fragment exits
 * with an error on a refused argument and otherwise falls through to whatever follows it. The
 * zenity fragment is generated from the lists, while the gdbus one spells its options out. A
 * separate parser pulls long option names out of help text.
 */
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
        // Only lines whose first non-blank text is an option count; descriptions and headings are
        // skipped below.
        std::size_t start = line.find_first_not_of(' ');
        // "-y, --system": the long name.
        if (start != std::string::npos && line.compare(start, 1, "-") == 0 && line.compare(start, 2, "--") != 0 &&
            line.compare(start + 2, 4, ", --") == 0)
            start += 4;
        if (start == std::string::npos || line.compare(start, 2, "--") != 0) continue;
        // Cuts off the value: "--filename=FILENAME" gives "--filename".
        const std::size_t end = line.find_first_of(" =", start);
        names.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return names;
}

std::string zenityOptionCheckScript() {
    std::string script =
        "kind=''\n"
        "for a in \"$@\"; do case \"$a\" in";
    // Each kind's name is also its selecting option. If several are given, the last one wins.
    for (const ZenityKind& kind : zenityKinds()) script += " --" + kind.name + ")kind='" + kind.name + "';;";
    // Words without a leading "--" are passed over, and the option name ends at the first "=":
    // "--text=a=b" is checked as "--text". With no kind found, no branch matches and the first
    // "--" word exits with 255.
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
            // The leading "|" relies on every kind having at least one option of its own. A
            // refused option is just left out of the pattern: "--ok-label" fails for
            // file-selection but passes for question.
            if (!refused) accepted += "|" + option;
        }
        script += accepted + ") ok=1;; esac;;\n";
    }
    script += "  esac\n"
              "  if [ \"$ok\" != 1 ]; then echo \"$opt is not supported for this dialog\" >&2; exit 255; fi\n"
              "done\n";
    return script;
}

const std::vector<std::string>& gdbusCallOptions() {
    static const std::vector<std::string> options = {"--system", "--session", "--address", "--dest",
                                                     "--object-path", "--method", "--timeout", "--interactive"};
    return options;
}

std::string gdbusOptionCheckScript() {
    // The word after a value-taking option is skipped, so a value may itself start with "--". The
    // joined form "--timeout=5" matches no listed name and is refused. The names repeat those of
    // gdbusCallOptions, split by whether a value follows, so a new option must go into both.
    return "[ \"$1\" = call ] || { echo \"Unknown command\" >&2; exit 1; }\n"
           "skip=0\n"
           "for a in \"$@\"; do\n"
           "  if [ \"$skip\" = 1 ]; then skip=0; continue; fi\n"
           "  case \"$a\" in\n"
           "  --address|--dest|--object-path|--method|--timeout) skip=1;;\n"
           "  --system|--session|--interactive) ;;\n"
           "  --*) echo \"Unknown option $a\" >&2; exit 1;;\n"
           "  esac\n"
           "done\n";
}

std::string xdgOpenCheckScript() {
    // The count is checked first, so the second test looks at the sole argument.
    return "if [ $# -ne 1 ]; then echo \"xdg-open: unexpected argument\" >&2; exit 1; fi\n"
           "case \"$1\" in -*) echo \"xdg-open: unexpected option '$1'\" >&2; exit 1;; esac\n";
}

}  // namespace ddd::testing
