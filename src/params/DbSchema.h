#pragma once
// The layout of a parameter file: the twelve tables with their columns, types and defaults (every
// column the load needs has one, so a row the load adds can be read at once; a column files made
// before it lack has none, so that a row without a value in it reads as such a file's row), the
// twelve stored queries, the program's version text and the blank template made from all of it.
#include "params/DbEngine.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <array>

struct DbColumnDef {
    QString name;
    DbType type;
    int size;  // characters, for Text
    QVariant defaultValue;  // none (an invalid QVariant): a row that is not given a value holds none
};

struct DbTableDef {
    QString name;
    QString keyColumn;  // empty for System
    int rows;           // the fixed number of rows a file is topped up to
    QVector<DbColumnDef> columns;
};

// The twelve tables, in the order the top-up walks them.
const QVector<DbTableDef>& ParameterTables();
// CREATE TABLE text of one table.
QString TableCreateSql(const DbTableDef& table);

struct StoredQueryDef {
    QString name;
    QString sql;
};
// The twelve stored queries, in the order of the data controls.
const std::array<StoredQueryDef, 12>& StoredQueries();

// "6.43": major, a point, then minor and revision.
QString ProgramVersionText();
// "643_Blank.mdb": major, minor and revision digits and "_Blank.mdb".
QString BlankTemplateName();
// The template in the program folder.
QString BlankTemplatePath();

// Makes a blank template at path (which must not exist): every table, no rows, the stored
// queries and "Version" = version. Raises the engine's error.
void CreateBlankTemplate(const QString& path, const QString& version = ProgramVersionText());
