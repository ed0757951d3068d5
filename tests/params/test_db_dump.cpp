// The debug text dumps "DBOpen.txt" and "DBSave.txt": their lines (the layer and film values as
// the command set carries them), and that nothing is touched
// while the debug switch is off.
#include "params/DbTestKit.h"

#include "link/CmdFilm.h"
#include "link/CmdProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

using namespace dbtest;

namespace {

// The lines of a dump, each of which must end in CR LF.
QStringList dumpLines(const QString& path) {
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.endsWith("\r\n")) << path.toStdString();
    QString text = QString::fromUtf8(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString& l : lines) EXPECT_FALSE(l.contains(QLatin1Char('\n'))) << l.toStdString();
    return lines;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(DbDump, LinesOfAFreshModel) {
    Env env;
    ResetModel();
    MaterialList[7].Density = 19.3;
    MaterialList[7].ZFactor = 0.381;
    LayerPool[101].Rate = 55;  // never dumped
    QLocale::setDefault(QLocale(QLocale::German));  // a comma locale changes nothing
    DumpDBToText(QStringLiteral("DBOpen.txt"));
    QLocale::setDefault(QLocale::c());
    const QStringList lines = dumpLines(env.path("DBOpen.txt"));
    ASSERT_EQ(lines.size(), 349);
    EXPECT_EQ(lines[0], QStringLiteral("Process 1, Process 1       ,-1,0,0"));
    EXPECT_EQ(lines[98], QStringLiteral("Process 99, Process 99      ,-1,0,0"));
    for (int n = 1; n <= 100; ++n) {
        const QStringList f = lines[98 + n].split(QStringLiteral(", "));
        ASSERT_EQ(f.size(), 26) << lines[98 + n].toStdString();
        EXPECT_EQ(f[0], QStringLiteral("Layer ") + QString::number(n));
        EXPECT_EQ(f[1], QString());
        for (int p = 1; p <= 24; ++p) EXPECT_EQ(f[1 + p], QString::number(GetLayerParam(n, p))) << n << " " << p;
        EXPECT_EQ(f.mid(22), (QStringList{"-1", "-1", "-1", "1"}));
    }
    EXPECT_TRUE(lines[199].startsWith(QStringLiteral("Film 1, Film 1          , , ")));
    for (int n = 1; n <= 50; ++n) {
        const QStringList f = lines[198 + n].split(QStringLiteral(", "));
        ASSERT_EQ(f.size(), 33) << lines[198 + n].toStdString();
        EXPECT_EQ(f[1], FilmList[n].Name.str());
        EXPECT_EQ(f[2], QString());
        EXPECT_EQ(f[3 + 8], QString());  // code 209 names no parameter
        EXPECT_EQ(f[3], GetFilmParam(n, 201));
        EXPECT_EQ(f[32], GetFilmParam(n, 408));
    }
    EXPECT_EQ(lines[249], QStringLiteral("Material 1, Material 1      ,1.00,1.000"));
    EXPECT_EQ(lines[255], QStringLiteral("Material 7, Material 7      ,19.30,0.381"));
    EXPECT_EQ(lines[347], QStringLiteral("Material 99, Material 99     ,1.00,1.000"));
    for (const QString& l : lines) EXPECT_FALSE(l.startsWith(QStringLiteral("Layer 101"))) << l.toStdString();
}

TEST(DbDump, LoadAndSaveWriteTheirDumpsOnlyWithTheSwitchAtOne) {
    Env env;
    FillDistinct();
    const QString p = env.path("dumped.mdb");
    const QString openDump = env.path("DBOpen.txt");
    const QString saveDump = env.path("DBSave.txt");
    writeFile(openDump, "kept\r\n");
    for (int16_t flag : {int16_t(0), int16_t(2)}) {
        DbDebugFlag = flag;
        ASSERT_TRUE(DBSave(p));
        ASSERT_TRUE(DBOpen(p));
        EXPECT_EQ(fileBytes(openDump), QByteArray("kept\r\n")) << flag;
        EXPECT_FALSE(QFile::exists(saveDump)) << flag;
    }

    DbDebugFlag = 1;
    ASSERT_TRUE(DBOpen(p));
    ASSERT_TRUE(DBOpen(p));  // the second image replaces the first
    QStringList lines = dumpLines(openDump);
    ASSERT_EQ(lines.size(), 349);
    EXPECT_EQ(lines[0], "Process 1, " + ProcessList[1].Name.str() + ",1,1,2");

    // The save's image is written before any row, so it is there when the save fails later.
    SensorList[2].UseInputs = QString(300, QLatin1Char('1'));
    ProcessList[1].Name = QStringLiteral("Changed");
    EXPECT_FALSE(DBSave(p));
    lines = dumpLines(saveDump);
    ASSERT_EQ(lines.size(), 349);
    EXPECT_EQ(lines[0], QStringLiteral("Process 1, Changed         ,1,1,2"));

    // A failed load dumps what it read before the failure; a refused one dumps nothing.
    RawDb(p).exec("UPDATE Films SET Pterm = NULL WHERE Film_Number = 2");
    QFile::remove(openDump);
    EXPECT_FALSE(DBOpen(p));
    lines = dumpLines(openDump);
    ASSERT_EQ(lines.size(), 349);
    EXPECT_EQ(lines[0], "Process 1, " + Name16("Proc-1 #7") + ",1,1,2");
    EXPECT_TRUE(lines[200].startsWith("Film 2, " + Name16("Film-2 x") + ", , "));  // read before the failure
    EXPECT_TRUE(lines[201].startsWith(QStringLiteral("Film 3, Film 3          , , ")));  // still the default

    QFile::remove(openDump);
    {
        auto db = DbOpenDatabase(p);
        db->setProperty("Version", "9.00");
        db->close();
    }
    EXPECT_FALSE(DBOpen(p));
    EXPECT_FALSE(QFile::exists(openDump));
}
