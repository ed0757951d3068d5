#pragma once
// The query texts a parameter file may hold, read into what they ask for. Only the forms the
// program itself stores are understood; any other text is refused, so a file received from
// anyone cannot make the program run SQL of its choosing.
#include <QString>

// The engine's own tables inside a parameter file: the stored queries and the properties.
QString DbQueryTableName();
QString DbPropertyTableName();
// Those two and SQLite's own: never the table of a stored query or of the upgrade's INSERT.
bool IsEngineTable(const QString& name);

// "SELECT * FROM t" (paramName and keyColumn empty) or "PARAMETERS p Integer;SELECT * FROM t
// WHERE key=p"; names plain or in brackets, one trailing ";" allowed. False for any other text,
// with the outputs left as they were.
bool ParseStoredQuery(const QString& sql, QString& table, QString& keyColumn, QString& paramName);

// The upgrade's action query "INSERT INTO t SELECT * FROM t IN 'file'"; false for any other text.
bool ParseInsertIn(const QString& sql, QString& table, QString& file);
