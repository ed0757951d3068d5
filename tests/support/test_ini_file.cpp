/*
 * Drives cFile, a settings file reader and writer, against a real file in a temporary folder. Each
 * fixture test starts from a fresh copy of the same bytes. Reads are checked for defaults and
 * conversions, and writes by comparing the whole file afterwards, so a stray change to another
 * line shows up. A refused write returns 0 and leaves the bytes as they were.
 */
#include "SupportTestEnv.h"

#include "common/FileBytes.h"
#include "platform/ScriptedDialogs.h"
#include "support/Faults.h"
#include "support/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The write test looks for exact lines of this text, line ends included. QByteArray::replace does
// nothing when its text is absent, so a line changed here has to be changed there too.
const QByteArray kIni =
    "; KDX-740 Comm settings\n"
    "[CommSettings]\r\n"
    "Type=2\r\n"
    "Serial = 9600,N,8,1\r\n"
    "Empty=\r\n"
    "Big=70000\r\n"
    "Neg=-12\r\n"
    "Trail=a,b,\r\n"
    "\r\n"
    "[Flags]\n"
    "b1=yes\nb2=On\nb3=True\nb4=1\nb5=2\nb6=-1\nb7=\nb8=FALSE\n"
    "s1=2.5e3\ns2=12abc\ns3=abc\ns4= - 1.5\ns5=1e39\n";

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("KDX740 Comm.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kIni);
        f.close();
        // The file has to exist before it is named: setFileName leaves FileName empty for a
        // missing path, and reads would then give defaults.
        ini.setFileName(path);
        ASSERT_EQ(ini.FileName(), path);
    }
    QTemporaryDir dir;
    QString path;
    cFile ini;
    ScriptedDialogs dialogs;
};

TEST_F(IniFileTest, ReadIniStrValuesDefaultsAndFields) {
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        // Comma fields count from 1, and 0 asks for the whole value: in 9600,N,8,1 element 2 is N.
        int16_t element;
        const char* expected;
    };
    // Names match in any letter case. The default goes through the same field choice as a stored
    // value: x,y with element 2 gives y.
    const Case cases[] = {
        {"commsettings", "TYPE", "0", 0, "2"},
        {"CommSettings", "Serial", "", 0, "9600,N,8,1"},
        {"CommSettings", "Serial", "", 1, "9600"},
        {"CommSettings", "Serial", "", 2, "N"},
        {"CommSettings", "Serial", "", 4, "1"},
        {"CommSettings", "Serial", "", 5, "1"},    // past the last field: the last one
        {"CommSettings", "Serial", "", -1, "1"},   // negative: the last one
        {"CommSettings", "Type", "", 3, "2"},      // no comma: the whole value
        {"CommSettings", "Trail", "", 3, ""},      // ends in a comma
        {"CommSettings", "Trail", "", 2, "b"},
        {"CommSettings", "Empty", "dflt", 0, "dflt"},   // empty value reads as the default
        {"CommSettings", "Missing", "x,y", 2, "y"},
        {"CommSettings", "Missing", "", 0, ""},
        {"NoSection", "Type", "7", 0, "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadIniStr(c.section, c.key, c.def, c.element), QString(c.expected)) << c.key << " " << c.element;
    EXPECT_TRUE(dialogs.boxes.isEmpty());
}

TEST_F(IniFileTest, LongValueComesBackAs253Characters) {
    // The write accepts more text than a read returns, so a long value does not read back whole.
    ASSERT_NE(ini.WriteIniStr("CommSettings", "Long", QString(300, QLatin1Char('v'))), 0);
    EXPECT_EQ(ini.ReadIniStr("CommSettings", "Long", ""), QString(253, QLatin1Char('v')));
}

TEST_F(IniFileTest, BoolSingleAndIntReads) {
    // The default is TRUE, so each false result must come from the stored text. Non-zero numbers
    // are not enough: 2 and -1 read as false.
    const std::pair<const char*, bool> bools[] = {{"b1", true}, {"b2", true}, {"b3", true}, {"b4", true},
                                                  {"b5", false}, {"b6", false}, {"b8", false}};
    for (const auto& [key, expected] : bools) EXPECT_EQ(ini.ReadIniBool("Flags", key, "TRUE"), expected) << key;
    // ReadIniStr differs here: it gives the default for an empty value.
    EXPECT_FALSE(ini.ReadIniBool("Flags", "b7", "TRUE"));   // present but empty: not the default
    EXPECT_TRUE(ini.ReadIniBool("Flags", "missing", "TRUE"));
    EXPECT_FALSE(ini.ReadIniBool("Flags", "missing", ""));

    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "s1", 9), 2500.0f);
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "s2", 9), 12.0f);
    // Text without a number reads as 0, not as the default 9; the default is for a missing key.
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "s3", 9), 0.0f);
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "s4", 9), -1.5f);
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "missing", 0.1f), 0.1f);
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "missing", -2.25f), -2.25f);
    EXPECT_THROW(ini.ReadIniSingle("Flags", "s5", 0), Fault);   // beyond single precision

    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Type", 5), 2);
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Neg", 5), -12);
    // Reading stops at the first comma, so 9600,N,8,1 gives 9600.
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Serial", 5), 9600);
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Missing", 5), 5);
    // EXPECT_THROW would check the type alone; the fault's number matters here too.
    try {
        ini.ReadIniInt("CommSettings", "Big", 5);
        ADD_FAILURE() << "70000 does not fit 16 bits";
    } catch (const Fault& f) {
        EXPECT_EQ(f.number(), 6);
    }
}

TEST_F(IniFileTest, WriteChangesExactlyOneLine) {
    // The file came with both line ends: a write changes the value of one line only, and every
    // line keeps its own line end.
    QByteArray expected = kIni;
    // The names are given in another case, yet the line must keep the file's own spelling, Type.
    ASSERT_NE(ini.WriteIniStr("COMMSETTINGS", "type", "1"), 0);
    expected.replace("Type=2\r\n", "Type=1\r\n");
    EXPECT_EQ(ReadFileBytes(path), expected);

    ASSERT_NE(ini.WriteIniStr("Flags", "b5", "0"), 0);
    expected.replace("b5=2\n", "b5=0\n");
    EXPECT_EQ(ReadFileBytes(path), expected);

    // An empty text is still a value: the key stays, empty.
    ASSERT_NE(ini.WriteIniStr("Flags", "b1", ""), 0);
    expected.replace("b1=yes\n", "b1=\n");
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(ini.ReadIniStr("Flags", "b1", "d"), "d");
}

TEST_F(IniFileTest, TextWithALineBreakIsNotWritten) {
    // A file name holding a line break must not add lines that set other keys.
    const QString sneaky = "/data/x\n[CommSettings]\nEAddress=192.0.2.1\n.mdb";
    EXPECT_EQ(ini.WriteIniStr("Database", "File", sneaky), 0);
    // A lone CR is refused like a line feed, and the rule covers key and section names as well as
    // values.
    EXPECT_EQ(ini.WriteIniStr("CommSettings", "Type", "1\r2"), 0);
    EXPECT_EQ(ini.WriteIniStr("CommSettings", QString("Ty") + QChar(0) + "pe", "1"), 0);
    EXPECT_EQ(ini.WriteIniStr("Comm\nSettings", "Type", "1"), 0);
    EXPECT_EQ(ReadFileBytes(path), kIni);
}

TEST_F(IniFileTest, ClearIniSectionRemovesAllItsKeys) {
    EXPECT_NE(ini.ClearIniSection("flags"), 0);
    EXPECT_EQ(ini.ReadIniStr("Flags", "b1", "gone"), "gone");
    EXPECT_FLOAT_EQ(ini.ReadIniSingle("Flags", "s1", 3.0f), 3.0f);
    EXPECT_EQ(ini.ReadIniStr("CommSettings", "Type", ""), "2");
}

TEST_F(IniFileTest, ReadOnlyFileIsNotWritten) {
    // The folder stays writable, so replacing the file by a rename would still work; the byte
    // comparison rules that out too.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_EQ(ini.WriteIniStr("CommSettings", "Type", "1"), 0);
    EXPECT_EQ(ini.ClearIniSection("Flags"), 0);
    EXPECT_EQ(ReadFileBytes(path), kIni);
}

// This stands outside the fixture because SetUp would create the file.
TEST(IniFileMissing, MissingFileIsNeitherNamedNorCreated) {
    QTemporaryDir dir;
    cFile ini;
    const QString path = dir.filePath("KDX740 Comm.ini");
    ini.setFileName(path);
    EXPECT_TRUE(ini.FileName().isEmpty());
    EXPECT_EQ(ini.ReadIniStr("CommSettings", "Type", "0"), "0");
    EXPECT_EQ(ini.ReadIniInt("CommSettings", "Type", 3), 3);
    EXPECT_TRUE(ini.ReadIniBool("CommSettings", "Start", "1"));
    EXPECT_EQ(ini.WriteIniStr("CommSettings", "Type", "1"), 0);
    EXPECT_FALSE(QFile::exists(path));

    ini.setFileName(dir.path());   // a folder is not a settings file
    EXPECT_TRUE(ini.FileName().isEmpty());
    // Repeated calls must return the same shared object.
    EXPECT_EQ(&IniFile(), &IniFile());
}
}  // namespace
