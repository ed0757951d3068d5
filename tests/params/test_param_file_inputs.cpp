// Changed parameter files fed to the same check the fuzz target runs: each opens and saves
// without harm, and what it brings into memory is accepted or was reported.
#include "fuzz/ParamFileCheck.h"
#include "params/DbSchema.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// One change in the form the check reads: table, column, row, kind and the value's bytes.
QByteArray change(const QString& table, const QString& column, int row, int kind, const QByteArray& value = {}) {
    const QVector<DbTableDef>& tables = ParameterTables();
    int t = static_cast<int>(tables.size());  // the "Version" property
    int c = 0;
    for (int i = 0; i < tables.size(); ++i) {
        if (tables[i].name != table) continue;
        t = i;
        for (int j = 0; j < tables[i].columns.size(); ++j)
            if (tables[i].columns[j].name == column) c = j;
    }
    QByteArray b;
    b.append(static_cast<char>(t));
    b.append(static_cast<char>(c));
    b.append(static_cast<char>((row - 1) >> 8));
    b.append(static_cast<char>((row - 1) & 0xff));
    b.append(static_cast<char>(kind));
    b.append(value);
    return b;
}
QByteArray small(int v) { return QByteArray(1, static_cast<char>(v)); }
QByteArray special(int i) { return QByteArray(1, static_cast<char>(i)); }  // index into the check's special doubles
QByteArray text(const QByteArray& t) { return QByteArray(1, static_cast<char>(t.size())) + t; }

}  // namespace

TEST(ParamFileInputs, EveryKeptInputOpensAndSavesAndHoldsTheChecks) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    fuzzcheck::ParamFileBench bench(dir.path());
    const QByteArray chain = change("Processes", "First_Layer", 1, 1, small(1)) +
                             change("Processes", "Number_Act_Layers", 1, 1, small(2)) +
                             change("Layers", "Next_Layer", 1, 1, small(2)) + change("Layers", "Film_Number", 2, 1, small(1));
    const QList<QByteArray> inputs = {
        QByteArray(),
        chain,
        // A slot linked to itself, a count of 30000.
        change("Processes", "First_Layer", 1, 1, small(1)) + change("Processes", "Number_Act_Layers", 1, 3, special(12)) +
            change("Layers", "Next_Layer", 1, 1, small(1)),
        chain + change("Layers", "Film_Number", 2, 3, special(8)) + change("Layers", "Rate", 1, 3, special(6)),
        chain + change("Layers", "Rate", 2, 3, special(0)),   // infinite: refused
        chain + change("Layers", "Rate", 2, 3, special(2)),   // no number: refused
        chain + change("Layers", "Rate", 2, 5),               // no value: refused
        chain + change("Layers", "Next_Layer", 2, 3, special(9)) + change("Processes", "Number_Act_Layers", 1, 1, small(5)),
        change("Films", "Film_Name", 3, 4, text("Ti\x07\xff\xfe")) + change("Films", "Material_Index", 3, 3, special(8)),
        change("Sensors", "UseInputs", 2, 4, text("0:0:0")) + change("Sensors", "UseRelays", 2, 4, text("1:2")),
        change("System", "Password", 1, 0, QByteArray("\x0f\x27\x00\x00", 4)) + change("System", "Period", 1, 1, small(-1)),
        change("Logic", "IF1", 4, 1, small(2)) + change("Logic", "THEN", 4, 0, QByteArray("\xff\xff\xff\x7f", 4)),
        change("Processes", "Process_Number", 7, 7),        // a row deleted: the load makes it again
        change("Layers", "Layer_Number", 5, 1, small(3)),   // two rows share a key
        change("", "", 1, 4, text("banana")),
        change("", "", 1, 4, text("nan")),
        change("", "", 1, 6, QByteArray("\x03\x36\x00\x33", 4)),
        change("", "", 1, 7),                                // no version: 1.00, refused for its rows
        change("", "", 1, 4, text("6.43")) + change("Materials", "Density", 9, 2, QByteArray(8, '\xff')),
    };
    for (const QByteArray& in : inputs) EXPECT_TRUE(fuzzcheck::ParamFileHolds(bench, in)) << in.toHex().toStdString();

    // And a few of no design at all, the same every run.
    QRandomGenerator random(22);
    for (int i = 0; i < 12; ++i) {
        QByteArray in;
        const int n = static_cast<int>(random.bounded(1, 200));
        for (int k = 0; k < n; ++k) in.append(static_cast<char>(random.bounded(256)));
        EXPECT_TRUE(fuzzcheck::ParamFileHolds(bench, in)) << in.toHex().toStdString();
    }
}
