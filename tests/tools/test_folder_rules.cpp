// The folder rules check on small trees of its own: each case changes one thing in a tree that
// keeps the rules and names what the check must report (nothing more).
#include "tools/folder_rules/FolderRules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// base <- mid <- top, two nested folders of one directory (pair/left <- pair/right), and an app
// that may include every folder. Bare includes of a file's own folder, a subdirectory without a
// README, a relative include that stays allowed and a commented-out include all keep the rules.
const std::map<std::string, std::string> kTree = {
    {"base/README.md", "# base\n\nWhat everything stands on.\n\nMay include: Qt only.\n"},
    {"base/Base.h", "#pragma once\n#include <QString>\n"},
    {"mid/README.md", "# mid\n\nMay include: base.\n"},
    {"mid/Mid.h", "#pragma once\n#include \"base/Base.h\"\n"},
    {"mid/Mid.cpp", "#include \"mid/Mid.h\"\n#include \"Mid.h\"\n// #include \"top/Top.h\" would point upwards\n"},
    {"top/README.md", "# top\n\nMay include: mid,\nbase (never pair/right).\n\nMore text.\n"},
    {"top/Top.h", "#pragma once\n  #  include \"mid/Mid.h\"\n"},
    {"top/sub/Part.cpp", "#include \"../Top.h\"\n#include <base/Base.h>\n#include \"../../mid/Mid.h\"\n"},
    {"pair/left/README.md", "May include: base (never pair/right).\n"},
    {"pair/left/Left.h", "#include \"base/Base.h\"\n"},
    {"pair/right/README.md", "May include: pair/left, base.\n"},
    {"pair/right/Right.h", "#include \"pair/left/Left.h\"\n#include \"Right.moc\"\n"},
    {"app/README.md", "May include: every folder.\n"},
    {"app/main.cpp", "#include \"top/Top.h\"\n#include \"pair/right/Right.h\"\n#include <vector>\n"},
};
const char* kRules =
    "# folder: what it may use\n"
    "base:\n"
    "mid: base\n"
    "top: mid base\n"
    "pair/left: base\n"
    "pair/right: pair/left base\n"
    "app: base mid top pair/left pair/right\n";

// One change to the good tree and the findings it must cause. A case can replace or add files but
// not take one away, so a library without a folder is made by adding a rules line.
struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // written over the tree (paths below src/, or "../x")
    std::string rules;                          // in place of kRules when not empty
    std::vector<std::string> expected;          // each names one finding (a part of its text)
};

// Writes a case's tree into a temporary directory that is deleted with the object, so the object
// must live until the check on it has finished.
class FolderRulesTree {
public:
    explicit FolderRulesTree(const Case& c) {
        // Works on a copy, so one case's changes cannot reach the next. A path already in the tree
        // has its text replaced; a new path adds a file.
        auto files = kTree;
        for (const auto& [path, text] : c.files) files[path] = text;
        for (const auto& [path, text] : files) write(path, text);
        rules = c.rules.empty() ? kRules : c.rules;
    }
    // Tells only whether the temporary directory was made. A failed ASSERT in write() leaves just
    // write(), so the constructor carries on with the next file while the test is marked as
    // failed.
    bool valid() const { return dir.isValid(); }
    // The tree sits one level down, so a path such as "../outside.h" leaves src but still lands
    // inside the temporary directory and is removed with it.
    QString src() const { return dir.filePath(QStringLiteral("src")); }
    std::vector<std::string> check() const { return folder_rules::Check(src().toStdString(), rules); }

    // Open to the tests because the program test puts its rules file here, beside src.
    QTemporaryDir dir;
    std::string rules;

private:
    void write(const std::string& path, const std::string& text) {
        // Folds "src/../outside.h" into "outside.h" beside src, so the parent directory made next
        // is the real one.
        const QString full = QDir::cleanPath(src() + QLatin1Char('/') + QString::fromStdString(path));
        QDir().mkpath(QFileInfo(full).path());
        // Closed when it goes out of scope, so the text is on disk before the next file is written
        // or the check reads the tree.
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    }
};

// Puts each finding on a line of its own for a failure message, or says that there were none.
std::string Listed(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += "\n  " + s;
    return out.empty() ? " (none)" : out;
}

// Each case must yield its expected findings and no others; the first case, with nothing changed,
// must yield none.
TEST(FolderRules, EachBreakIsNamedAndNothingElse) {
    // Some single changes cause two findings. Two folders that use each other are reported from
    // both sides, and a new folder also shows up in app's README, whose "every folder" now covers
    // it. The case that leaves the tree writes "../outside.h" as well, because a quoted path is
    // only followed beside the including file when that file exists; otherwise the finding would
    // be the one for a name in no folder.
    const std::vector<Case> cases = {
        {"a tree that keeps the rules", {}, "", {}},
        {"an include of a folder above",
         {{"mid/Mid.cpp", "#include \"mid/Mid.h\"\n\n\n#include \"top/Top.h\"\n"}},
         "",
         {"src/mid/Mid.cpp:4: includes \"top/Top.h\" of top, which mid may not include (it may include base)"}},
        {"the angle form is judged alike",
         {{"base/Base.h", "#pragma once\n#include <mid/Mid.h>\n"}},
         "",
         {"src/base/Base.h:2: includes \"mid/Mid.h\" of mid, which base may not include (it may include no folder)"}},
        {"a relative path into a folder not named",
         {{"mid/Mid.h", "#pragma once\n#include \"../top/Top.h\"\n"}},
         "",
         {"src/mid/Mid.h:2: includes \"../top/Top.h\" of top, which mid may not include"}},
        {"a relative path out of the tree",
         {{"mid/Mid.h", "#include \"../../outside.h\"\n"}, {"../outside.h", "\n"}},
         "",
         {"src/mid/Mid.h:1: includes \"../../outside.h\", which lies outside src"}},
        {"a nested folder beside its neighbour",
         {{"pair/left/Left.h", "#include \"base/Base.h\"\n#include \"pair/right/Right.h\"\n"}},
         "",
         {"src/pair/left/Left.h:2: includes \"pair/right/Right.h\" of pair/right, which pair/left may not include"}},
        {"a name in src/ that reaches no folder",
         {{"mid/Mid.h", "#include \"pair/Pair.h\"\n"}},
         "",
         {"src/mid/Mid.h:1: includes \"pair/Pair.h\", which is in no folder"}},
        {"a file above every README", {{"pair/Stray.h", "#pragma once\n"}}, "", {"src/pair/Stray.h: lies in no folder"}},
        {"a README that names a folder its library does not use",
         {{"top/README.md", "May include: mid, base, pair/left.\n"}},
         "",
         {"src/top/README.md: may include pair/left, which its library does not use"}},
        {"a README that leaves out a folder its library uses",
         {{"top/README.md", "May include: mid.\n"}},
         "",
         {"src/top/README.md: does not name base, which its library uses"}},
        {"a README that names no folder",
         {{"top/README.md", "May include: mid, base, gui.\n"}},
         "",
         {"src/top/README.md: names \"gui\", which is no folder"}},
        {"a README without its \"May include:\" line", {{"mid/README.md", "# mid\n\nThe middle.\n"}}, "", {"src/mid/README.md: no \"May include:\" line"}},
        {"every folder, but the library leaves one out",
         {},
         "base:\nmid: base\ntop: mid base\npair/left: base\npair/right: pair/left base\napp: base mid top pair/left\n",
         {"src/app/README.md: may include pair/right, which its library does not use",
          "src/app/main.cpp:2: includes \"pair/right/Right.h\" of pair/right, which app may not include"}},
        {"a folder that sees a folder through another without naming it",
         {{"top/README.md", "May include: mid.\n"}, {"top/sub/Part.cpp", "#include \"mid/Mid.h\"\n"}},
         "base:\nmid: base\ntop: mid\npair/left: base\npair/right: pair/left base\napp: base mid top pair/left pair/right\n",
         {"folder rules: folder top uses mid, which uses base, so top sees base too but does not name it"}},
        {"folders that use each other",
         {},
         "base:\nmid: base\ntop: mid base\npair/left: base pair/right\npair/right: pair/left base\n"
         "app: base mid top pair/left pair/right\n",
         {"src/pair/left/README.md: does not name pair/right, which its library uses",
          "folder rules: folders pair/left and pair/right use each other",
          "folder rules: folders pair/right and pair/left use each other"}},
        {"a folder without a library", {{"extra/README.md", "May include: base.\n"}}, "",
         {"src/extra/README.md: folder extra has no library naming what it may use",
          "src/app/README.md: may include extra, which its library does not use"}},
        {"a library without a folder",
         {},
         std::string(kRules) + "ghost: base\n",
         {"folder rules: folder ghost has no README.md under src"}},
        {"a library that names an unknown one",
         {{"top/README.md", "May include: mid, base.\n"}},
         "base:\nmid: base\ntop: mid base gui\npair/left: base\npair/right: pair/left base\n"
         "app: base mid top pair/left pair/right\n",
         {"folder rules: folder top names gui, which has no rules", "src/top/README.md: does not name gui"}},
        {"a rules line without its folder", {}, std::string(kRules) + "base mid\n", {"folder rules line 8: not of the form"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so files added by one are gone before the next starts.
        FolderRulesTree tree(c);
        ASSERT_TRUE(tree.valid());
        const auto findings = tree.check();
        // First direction: each expected text must be part of some finding. Order does not matter,
        // and the text may stop short of the finding's end.
        for (const auto& want : c.expected) {
            bool seen = false;
            for (const auto& f : findings) seen = seen || f.find(want) != std::string::npos;
            EXPECT_TRUE(seen) << "missing: " << want << "\nfound:" << Listed(findings);
        }
        // Second direction: each finding must contain some expected text, so an extra finding
        // fails the case even when the wanted ones are there.
        for (const auto& f : findings) {
            bool wanted = false;
            for (const auto& want : c.expected) wanted = wanted || f.find(want) != std::string::npos;
            EXPECT_TRUE(wanted) << "not expected: " << f;
        }
    }
}

// The build runs the check as a program: a break makes it fail and names the place, a tree that
// keeps the rules passes silently.
TEST(FolderRules, TheBuildsCheckFailsOnABreak) {
    // The good tree and the broken one go through the same steps, so the exit code and the error
    // text differ only because of the added folder.
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "clean");
        // No expected findings are given, since this test reads the program's output instead of
        // calling check().
        Case c{"", {}, "", {}};
        // The new folder breaks more than one rule: its README leaves out base, which its rules
        // line names, and app's "every folder" now covers a folder that app's rules do not. The
        // test looks for the include finding alone.
        if (broken) c.files["link/README.md"] = "May include: mid.\n";
        if (broken) c.files["link/Link.cpp"] = "#include \"top/Top.h\"\n";
        FolderRulesTree tree(c);
        ASSERT_TRUE(tree.valid());
        const QString rules = tree.dir.filePath(QStringLiteral("rules.txt"));
        QFile f(rules);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The added line names base beside mid because mid uses base; without it the rules
        // themselves would give one more finding.
        f.write(QByteArray::fromStdString(tree.rules + (broken ? "link: mid base\n" : "")));
        // Closed by hand so that the rules are written out before the program opens the file.
        f.close();
        QProcess check;
        // The source root comes first and the rules file second. The program's path is a string
        // the build passes in as a macro.
        check.start(QStringLiteral(KDX_CHECK_FOLDER_RULES_EXE), {tree.src(), rules});
        // False means that the program did not start or was still running after 60 seconds.
        ASSERT_TRUE(check.waitForFinished(60000));
        const QString err = QString::fromUtf8(check.readAllStandardError());
        // An exit code has a meaning only after a normal exit, so a crash is told apart from a
        // reported break.
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        if (broken) {
            EXPECT_EQ(check.exitCode(), 1);
            // The path opens with "src" and not with the temporary directory, as the findings show
            // only the last part of the root.
            EXPECT_TRUE(err.contains(QStringLiteral("src/link/Link.cpp:1: includes \"top/Top.h\" of top"))) << err.toStdString();
        } else {
            EXPECT_EQ(check.exitCode(), 0);
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
        }
    }
}

}  // namespace
