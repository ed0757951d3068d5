// The build's check of the folder rules: check_folder_rules <src folder> <rules file>. Prints
// each break and fails when there is one.
#include "FolderRules.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <src folder> <rules file>\n", argv[0]);
        return 2;
    }
    std::ifstream rules(argv[2]);
    if (!rules) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
        return 2;
    }
    std::ostringstream text;
    text << rules.rdbuf();
    const auto findings = folder_rules::Check(argv[1], text.str());
    for (const auto& f : findings) std::fprintf(stderr, "%s\n", f.c_str());
    if (!findings.empty()) {
        std::fprintf(stderr, "%zu include(s) or rule(s) against the folder rules (each folder's README.md says "
                             "what it may include; its library in CMakeLists.txt names the same)\n",
                     findings.size());
        return 1;
    }
    return 0;
}
