// The folder rules of src/: each folder (a folder with a README.md) may include its own headers
// and those of the folders its library names. The check reads the rules the build derived from the
// libraries, each folder's README ("May include: ..."), and every include of the tree, and names
// each place where they disagree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folder_rules {

// Checks the tree under srcRoot against rulesText, whose lines read "folder: other other ..." (the
// folders that folder's library may use; "#" starts a comment). Returns one finding per break,
// each starting with the file (relative to srcRoot's parent) and, for an include, its line; an
// empty list means the tree keeps the rules.
std::vector<std::string> Check(const std::filesystem::path& srcRoot, const std::string& rulesText);

}  // namespace folder_rules
