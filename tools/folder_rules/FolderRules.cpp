/*
 * Finds includes that cross folders against the rules, and rules, README files and folders that
 * disagree, and returns each as a line of text. The constructor parses the rules text and looks
 * for folders; Run() then compares the two, checks that the rules name what is seen indirectly,
 * compares each README with its rule and reads the include lines last. The steps share the rules,
 * the folders and one list of findings, and a finding does not stop the steps after it.
 */
#include "FolderRules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace folder_rules {
namespace {

using FolderSet = std::set<std::string>;

// Text of nothing but white space gives an empty string. Dropping "\r" matters for lines that end
// in "\r\n", where getline can leave it behind.
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The set is sorted, so the names come out in a fixed order. The words for an empty set fit the
// "it may include" message.
std::string Join(const FolderSet& s) {
    if (s.empty()) return "no folder";
    std::string out;
    for (const auto& f : s) out += (out.empty() ? "" : ", ") + f;
    return out;
}

// Gives "/" on each platform, which the rules, the README names and Within() rely on.
std::string Slashed(const fs::path& p) { return p.generic_string(); }

// True when path lies in folder (both relative to src/, with "/"): the folder itself or below it.
bool Within(const std::string& path, const std::string& folder) {
    // The "/" after the prefix is needed: "topper/X.h" starts with "top" but does not lie in it.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

class Checker {
public:
    Checker(fs::path srcRoot, const std::string& rulesText) : root_(std::move(srcRoot)) {
        // Findings show the last part of the root, so a file under ".../src" reads
        // "src/mid/Mid.h".
        shown_ = root_.filename().string();
        ReadRules(rulesText);
        FindFolders();
    }

    std::vector<std::string> Run() {
        CompareFoldersAndRules();
        CheckExposure();
        for (const auto& [folder, readme] : readmes_) CheckReadme(folder, readme);
        CheckIncludes();
        // Moves the findings out of the object, so a Checker serves for one run.
        return std::move(findings_);
    }

private:
    void Find(const std::string& where, const std::string& what) { findings_.push_back(where + ": " + what); }
    std::string Shown(const std::string& rel) const { return shown_ + "/" + rel; }

    void ReadRules(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            // Blank and comment lines count too, so that the number matches the line in the rules
            // text.
            ++n;
            line = Trim(line.substr(0, line.find('#')));
            if (line.empty()) continue;
            const auto colon = line.find(':');
            const std::string folder = colon == std::string::npos ? std::string{} : Trim(line.substr(0, colon));
            if (folder.empty()) {
                Find("folder rules line " + std::to_string(n), "not of the form \"folder: folder folder ...\"");
                continue;
            }
            std::istringstream uses(line.substr(colon + 1));
            // Makes the entry even when no names follow: "base:" gives base an empty set, meaning
            // it may use nothing, which differs from having no rules. A second line for the same
            // folder adds to the first.
            FolderSet& may = rules_[folder];
            for (std::string f; uses >> f;) may.insert(f);
        }
    }

    // A folder is a directory under src/ with a README.md; a directory without one belongs to the
    // nearest folder above it.
    void FindFolders() {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file() || it->path().filename() != "README.md") continue;
            const std::string folder = Slashed(fs::relative(it->path().parent_path(), root_));
            // A README.md directly in the root has the relative path "." and makes no folder;
            // otherwise it would own the whole tree.
            if (folder == ".") continue;
            readmes_[folder] = it->path();
        }
        for (const auto& [folder, readme] : readmes_) folders_.insert(folder);
    }

    // The folder a path below src/ (relative, with "/") belongs to, or "" for none.
    std::string OwnerOf(const std::string& path) const {
        // The longest match wins: with folders "a" and "a/b", the file "a/b/X.h" belongs to "a/b".
        std::string best;
        for (const auto& f : folders_)
            if (Within(path, f) && f.size() > best.size()) best = f;
        return best;
    }

    void CompareFoldersAndRules() {
        for (const auto& f : folders_)
            if (!rules_.count(f)) Find(Shown(f + "/README.md"), "folder " + f + " has no library naming what it may use");
        for (const auto& [f, may] : rules_) {
            if (!folders_.count(f)) Find("folder rules", "folder " + f + " has no README.md under " + shown_);
            for (const auto& u : may)
                if (u == f) Find("folder rules", "folder " + f + " names itself");
                else if (!rules_.count(u)) Find("folder rules", "folder " + f + " names " + u + ", which has no rules");
        }
    }

    // A library's include path carries the include paths of the libraries it uses, so a folder
    // sees every folder its folders see: the rules must name those too.
    void CheckExposure() {
        // With "top: mid" and "mid: base", top must name base as well. Looking one step ahead is
        // enough for longer chains: once each folder names what its folders use, the next link
        // already carries the rest.
        for (const auto& [f, may] : rules_)
            for (const auto& u : may) {
                const auto it = rules_.find(u);
                // An unknown name has been reported by CompareFoldersAndRules() and has no list to
                // follow.
                if (it == rules_.end()) continue;
                for (const auto& through : it->second) {
                    if (!rules_.count(through)) continue;  // named once as unknown already
                    // Two folders that use each other are met once from each side, which gives two
                    // findings.
                    if (through == f)
                        Find("folder rules", "folders " + f + " and " + u + " use each other");
                    else if (!may.count(through))
                        Find("folder rules", "folder " + f + " uses " + u + ", which uses " + through + ", so " + f +
                                                 " sees " + through + " too but does not name it");
                }
            }
    }

    void CheckReadme(const std::string& folder, const fs::path& readme) {
        std::ifstream in(readme);
        std::string line, text;
        bool found = false;
        while (std::getline(in, line)) {
            const auto at = line.find("May include:");
            if (!found && at != std::string::npos) {
                found = true;
                // 12 is the length of "May include:". The list runs on over the following lines
                // until a blank one or the end of the file.
                text = line.substr(at + 12);
            } else if (found) {
                if (Trim(line).empty()) break;
                text += " " + line;
            }
        }
        const std::string where = Shown(folder + "/README.md");
        if (!found) {
            Find(where, "no \"May include:\" line");
            return;
        }
        // "(never ...)" asides restate what the list leaves out.
        text = std::regex_replace(text, std::regex(R"(\([^)]*\))"), "");
        text = Trim(text);
        // With the stop left on, the last name would not match its folder. "base (never
        // pair/right)." becomes "base ." once the aside is gone, then "base " here, and the item's
        // own Trim() gives "base".
        if (!text.empty() && text.back() == '.') text.pop_back();
        FolderSet said;
        std::istringstream items(text);
        for (std::string item; std::getline(items, item, ',');) {
            item = Trim(item);
            if (item.empty()) continue;
            // Leaves out the folder itself, because a rule does not name its own folder.
            if (item == "every folder") {
                for (const auto& f : folders_)
                    if (f != folder) said.insert(f);
            } else if (folders_.count(item)) {
                said.insert(item);
            } else if (item.size() > 5 && item.compare(item.size() - 5, 5, " only") == 0 &&
                       !folders_.count(item.substr(0, item.size() - 5))) {
                // "Qt only": outside libraries, no folder.
            } else {
                Find(where, "names \"" + item + "\", which is no folder");
            }
        }
        const auto rule = rules_.find(folder);
        // A folder without rules was reported by CompareFoldersAndRules(), so there is nothing to
        // compare here.
        if (rule == rules_.end()) return;
        FolderSet onlyReadme, onlyRules;
        // set_difference needs sorted ranges, which the std::set members give. With "mid,
        // pair/left" said and "mid, base" in the rules, this leaves pair/left and the next call
        // leaves base.
        std::set_difference(said.begin(), said.end(), rule->second.begin(), rule->second.end(),
                            std::inserter(onlyReadme, onlyReadme.end()));
        std::set_difference(rule->second.begin(), rule->second.end(), said.begin(), said.end(),
                            std::inserter(onlyRules, onlyRules.end()));
        if (!onlyReadme.empty()) Find(where, "may include " + Join(onlyReadme) + ", which its library does not use");
        if (!onlyRules.empty()) Find(where, "does not name " + Join(onlyRules) + ", which its library uses");
    }

    void CheckIncludes() {
        // Group 1 is the opening mark, which tells the quoted form from the angle form, and group
        // 2 the name. A line that starts with "//" does not match, as only white space may stand
        // before the "#".
        static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
        std::error_code ec;
        std::vector<fs::path> files;
        for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            const auto ext = it->path().extension();
            if (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc") files.push_back(it->path());
        }
        // Directory order is not specified, so sorting keeps the findings in the same order from
        // run to run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const std::string rel = Slashed(fs::relative(file, root_));
            const std::string owner = OwnerOf(rel);
            // Reported once for the file; without an owner there is no rule to judge its includes
            // by.
            if (owner.empty()) {
                Find(Shown(rel), "lies in no folder (no README.md above it)");
                continue;
            }
            std::ifstream in(file);
            std::string line;
            int n = 0;
            while (std::getline(in, line)) {
                ++n;
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                CheckInclude(Shown(rel) + ":" + std::to_string(n), file.parent_path(), owner, m[1] == "\"",
                             m[2].str());
            }
        }
    }

    void CheckInclude(const std::string& where, const fs::path& dir, const std::string& owner, bool quoted,
                      const std::string& name) {
        std::string target;
        // A quoted name is looked for beside the including file first, whatever the include path.
        const fs::path beside = (dir / name).lexically_normal();
        std::error_code ec;
        // Only a file that exists there counts, else the name is read as a path below the root.
        // From "top/sub", "../Top.h" leads to "top/Top.h" and so to top itself.
        if (quoted && fs::is_regular_file(beside, ec)) {
            const fs::path rel = beside.lexically_relative(root_.lexically_normal());
            const std::string r = Slashed(rel);
            // An empty result means that no relative path exists. The test for "../" with its
            // slash keeps a name that merely starts with two dots inside.
            if (rel.empty() || r == ".." || r.rfind("../", 0) == 0) {
                Find(where, "includes \"" + name + "\", which lies outside " + shown_);
                return;
            }
            target = OwnerOf(r);
        } else {
            target = OwnerOf(name);
            if (target.empty()) {
                // A name that starts with a directory of src/ but reaches no folder.
                const std::string first = name.substr(0, name.find('/'));
                // A bare name such as <vector> has no "/", and <QtCore/QString> starts with a
                // directory that the root lacks, so both pass without a finding.
                if (name.find('/') != std::string::npos && fs::is_directory(root_ / first, ec))
                    Find(where, "includes \"" + name + "\", which is in no folder");
                return;  // otherwise a header from outside (Qt, the standard library, a generated file)
            }
        }
        if (target == owner) return;
        const auto rule = rules_.find(owner);
        // A folder without rules falls through to the finding, so it may include nothing but its
        // own files.
        if (rule != rules_.end() && rule->second.count(target)) return;
        Find(where, "includes \"" + name + "\" of " + target + ", which " + owner + " may not include (it may include " +
                        (rule == rules_.end() ? std::string("no folder") : Join(rule->second)) + ")");
    }

    fs::path root_;
    std::string shown_;
    // A key with an empty set is a folder that may use nothing; a missing key is a folder without
    // rules.
    std::map<std::string, FolderSet> rules_;
    // Keyed by the folder's path below the root, written with "/".
    std::map<std::string, fs::path> readmes_;
    FolderSet folders_;
    std::vector<std::string> findings_;
};

}  // namespace

// The second argument is the text of the rules, not a path to them. An empty result means that no
// break was found.
std::vector<std::string> Check(const fs::path& srcRoot, const std::string& rulesText) {
    return Checker(srcRoot, rulesText).Run();
}

}  // namespace folder_rules
