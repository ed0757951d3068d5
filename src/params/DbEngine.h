#pragma once
// The parameter database engine: a parameter file is an SQLite file holding the parameter
// tables, a table of stored queries and a table of user-defined properties. The engine offers
// the operations the parameter store needs (open, compact, stored queries with one Integer
// parameter, recordsets with add, edit and update, whole-table recordsets, the upgrade's
// "INSERT ... IN 'file'", properties) and nothing more. Column names are matched without regard
// to letter case and always quoted. A stored query is parsed and must have one of the forms the
// program itself stores; any other text is refused, so a file cannot make the program run SQL of
// its choosing. File names reach SQLite as bound parameters only.
//
// Every failure raises a Fault with the engine's error number and description and leaves the
// error in DbErrors() (the engine's error list of the last failure).
#include "support/Faults.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Error numbers the engine raises.
enum DbErrorNumber : int32_t {
    dbeEngine = 3000,             // any other engine failure; the description says which
    dbeObjectExists = 3012,       // a stored query of that name exists
    dbeUpdateWithoutEdit = 3020,  // a field set or Update without AddNew or Edit
    dbeNoCurrentRecord = 3021,
    dbeFileNotFound = 3024,
    dbeDiskFull = 3026,
    dbeReadOnly = 3027,
    dbeCannotOpen = 3051,
    dbeTableNotFound = 3078,
    dbeQueryRefused = 3129,       // a query text of a form the engine does not accept
    dbeFieldTooSmall = 3163,
    dbeDatabaseExists = 3204,     // compaction target exists
    dbeItemNotFound = 3265,       // no such field, query, parameter or property
    dbePropertyNotFound = 3265,
    dbeLayoutNotPoured = 3270,    // the upgrade's INSERT: a table or column too old to pour
    dbeNullNotAllowed = 3314,
    dbeNotDatabase = 3343,        // the file is not a parameter database
    dbeNumericOverflow = 3349,
    dbeObjectInvalid = 3420,      // the database was closed
    dbeConversion = 3421,         // a value that does not convert to the column's type
};

struct DbError {
    int32_t Number = 0;
    QString Description;
};

// The engine's error list: the errors of the last failure (empty until one happens).
const QVector<DbError>& DbErrors();
void ClearDbErrors();
void SetDbErrors(const QVector<DbError>& errors);
// Records the error as the engine's last failure and raises it.
[[noreturn]] void RaiseDbError(int32_t number, const QString& description);

// The column types a parameter file uses (the declared SQLite type names in brackets).
enum class DbType {
    Integer,  // 16-bit ("SHORT")
    Long,     // 32-bit ("LONG")
    Double,   // ("DOUBLE")
    Text,     // limited length ("TEXT(n)"; "TEXT" alone holds 255 characters)
    Memo,     // unlimited text ("MEMO")
    YesNo,    // stored as -1 (yes) or 0 (no) ("YESNO")
    Variant,  // any other declared type: values are stored as given
};

struct DbColumn {
    QString name;
    DbType type = DbType::Variant;
    int size = 0;          // characters, for Text
    bool notNull = false;
};

// The declared SQLite type of a column type, and back.
QString DbTypeDeclaration(DbType type, int size = 0);
DbColumn DbColumnFromDeclaration(const QString& name, const QString& declaredType);

class DbQueryDef;
class DbRecordset;

// One open parameter file.
class DbDatabase : public std::enable_shared_from_this<DbDatabase> {
public:
    ~DbDatabase();
    DbDatabase(const DbDatabase&) = delete;
    DbDatabase& operator=(const DbDatabase&) = delete;

    const QString& path() const { return path_; }
    // The file was renamed while open (a save's scratch file taking its target's name): the
    // handle goes on working on it under the new name.
    void renamedTo(const QString& path) { path_ = path; }
    bool isOpen() const { return db_ != nullptr; }
    // Whether the engine can only read the file through this handle (the user may not write it).
    bool isReadOnly() const;
    // Whether the handle works on a copy in memory (DbOpenDatabaseInMemory), not on the file.
    bool isInMemory() const { return db_ && inMemory_; }
    void close();

    // Stored queries, in the engine's order.
    QStringList queryDefNames();  // all of them, in one read
    // The stored query of that name (letter case ignored); 3265 when missing, 3129 when its
    // text is not one the engine accepts.
    std::shared_ptr<DbQueryDef> queryDef(const QString& name);
    // Stores the query in the file for good; 3012 when one of that name (any case) exists.
    std::shared_ptr<DbQueryDef> createQueryDef(const QString& name, const QString& sql);

    // All rows of a table.
    std::shared_ptr<DbRecordset> openTable(const QString& table);
    // Runs an action query; only the upgrade's " INSERT INTO t SELECT * FROM t IN 'file'" is
    // accepted (3129 otherwise). The rows are copied column by column, matched by name.
    void execute(const QString& sql);

    // User-defined properties; 3265 when missing, 3421 when the stored value is no text (bytes
    // that are not UTF-8).
    QString property(const QString& name);
    void setProperty(const QString& name, const QString& value);

    // One transaction around many row changes.
    void beginTrans();
    void commitTrans();
    void rollback();
    bool inTransaction() const;

    // Tables and columns as the file holds them.
    bool hasTable(const QString& table);
    // The parameter tables of the file, as it spells them (not the engine's own tables).
    QStringList tableNames();
    // Whether the table holds at least one row.
    bool hasRows(const QString& table);
    // Runs a statement the engine itself builds (schema creation by the template generator).
    void runInternal(const QString& sql);

private:
    friend std::shared_ptr<DbDatabase> DbOpenDatabase(const QString& path);
    friend std::shared_ptr<DbDatabase> DbOpenDatabaseInMemory(const QString& path);
    friend std::shared_ptr<DbDatabase> DbCreateDatabase(const QString& path);
    friend void DbCompactDatabase(const QString& source, const QString& target);
    friend class DbRecordset;
    friend class DbQueryDef;
    DbDatabase() = default;

    struct TableInfo {
        uint64_t layout = 0;  // the same for the same description only (a table made alike)
        QString name;  // as the file spells it
        QVector<DbColumn> columns;
        QHash<QString, int> index;  // lower-case name -> column
        QHash<QString, int> exact;  // name as the file spells it -> column
        std::vector<char> textAffinity;  // per column: compares with a number as text
        // Statement texts built once per table: the rows of the whole table, one row's values,
        // the rows by key column (lower case).
        QString selectAll;
        QString selectRow;
        QString columnList;  // every column, quoted, in order
        QHash<QString, QString> selectByKey;
        QHash<QString, QString> selectValuesByKey;
        QHash<QString, QString> selectKeyRange;  // the rows of a range of keys, by key column
        // The UPDATE and INSERT statements by the set of columns they write, made once: a table
        // written row after row (the save) binds and runs the same statement for every row. They
        // belong to the database's cache and live as long as it is open.
        QHash<QByteArray, sqlite3_stmt*> updateStatements;
        QHash<QByteArray, sqlite3_stmt*> insertStatements;
    };

    void checkOpen() const;
    [[noreturn]] void raiseSqlite(int rc, const QString& what = QString()) const;
    sqlite3_stmt* statement(const QString& sql);  // cached, reset, bindings cleared
    void step(sqlite3_stmt* st, const QString& what = QString());
    // Steps a statement that returns rows: true for a row, false at the end; a failure resets
    // the statement and raises the engine's error.
    bool nextRow(sqlite3_stmt* st);
    TableInfo& tableInfo(const QString& table);
    void forgetSchema();
    void ensureQueryTable();
    void ensurePropertyTable();

    sqlite3* db_ = nullptr;
    QString path_;
    bool inMemory_ = false;  // a copy in memory (DbOpenDatabaseInMemory)
    uint64_t writes_ = 0;  // rows stored through recordsets and statements run, for readKeys
    QHash<QString, sqlite3_stmt*> statements_;
    QHash<QString, std::shared_ptr<TableInfo>> tables_;  // lower-case name
};

// Opens an existing parameter file for reading and writing (3024 when missing, 3343 when it is
// not one). The handle joins the default workspace.
std::shared_ptr<DbDatabase> DbOpenDatabase(const QString& path);
// The same for a file that is only to be read: its content is read into memory once and the file
// closed, so every change made through the handle (rows a load has to make) stays in memory for
// as long as the handle lives, and the file is never written, whoever may write it.
std::shared_ptr<DbDatabase> DbOpenDatabaseInMemory(const QString& path);
// Creates a new, empty file (the template generator and tests); 3204 when it exists.
std::shared_ptr<DbDatabase> DbCreateDatabase(const QString& path);
// Closes every database the default workspace holds but the one given as kept; their recordsets
// and queries are released (using them afterwards raises 3420). The files may then be replaced.
void DbWorkspaceClose(const DbDatabase* kept = nullptr);
// Writes a compacted copy of source at target (3204 when target exists).
void DbCompactDatabase(const QString& source, const QString& target);

// A stored query: a keyed selection with one Integer parameter, or a whole table.
class DbQueryDef {
public:
    const QString& name() const { return name_; }
    const QString& table() const { return table_; }
    const QString& parameterName() const { return paramName_; }  // empty for a whole table
    int parameterCount() const { return paramName_.isEmpty() ? 0 : 1; }
    // 3265 for a name the query does not declare.
    void setParameter(const QString& name, int16_t value);
    int16_t parameter(const QString& name) const;
    std::shared_ptr<DbRecordset> openRecordset();

    // Parses a query text of the accepted forms; false (and nothing else) otherwise. A query
    // over the engine's own tables (stored queries, properties, SQLite's catalogue) is no such
    // form.
    static bool parse(const QString& sql, QString& table, QString& keyColumn, QString& paramName);

private:
    friend class DbDatabase;
    friend class DbRecordset;
    DbQueryDef() = default;
    std::shared_ptr<DbDatabase> db_;
    QString name_, table_, keyColumn_, paramName_;
    int16_t value_ = 0;
};

// The rows of a query or a table, with a current row. Running the query again finds the rows;
// the values of a row are read when it is first used, so a row that is only counted or only
// written is never read (a recordset opened on a keyed query, and one run again with
// requeryWithValues, read them with the rows). A recordset a query opens finds its table and key
// column at once and its rows when they are first asked for: most are run again, or only
// written, before that. Field names ignore letter case.
class DbRecordset {
public:
    // Runs the given query again (with its current parameter value).
    void requery(const DbQueryDef& query);
    // The same, reading the values of the rows found in the same step: for a caller that reads
    // every row it finds (the load), one statement a row instead of two.
    void requeryWithValues(const DbQueryDef& query);
    // For a caller that reads a keyed table record by record (the load): the rows the query
    // finds for each key first..last, as it finds them with its parameter set to that key (the
    // same rows in the same order), read with their values in one statement ordered by key.
    // requeryFromKeysRead then gives the recordset the rows of the query's current parameter as
    // requeryWithValues would, without running the query; it returns false (and changes
    // nothing) for a key outside those read, for another query's table or key, and once any row
    // of the database has been stored since the reading. A whole-table query reads nothing.
    void readKeys(const DbQueryDef& query, int first, int last);
    bool requeryFromKeysRead(const DbQueryDef& query);
    int recordCount() const {
        settle();
        return count_;
    }
    bool eof() const {
        settle();
        return pos_ >= count_;
    }
    void moveFirst();
    void moveNext();

    void addNew();
    // The same for a row that is to stand as the table's row of that position: a caller that
    // fills an empty table in another order than its rows' keeps them in the order of their
    // numbers.
    void addNew(int64_t position);
    void edit();    // 3021 without a current row
    void update();  // stores the new or changed row; 3020 without AddNew or Edit
    void cancelUpdate();

    // The field of the current row (or of the row being added or edited); 3265 for an unknown
    // name, 3021 without a current row. A column without a value gives a null QVariant.
    QVariant field(const QString& name);
    // The same by position: for a caller that reads the same fields of many rows, the position
    // of a field (3265 for an unknown name) holds for every row of the same layout().
    int fieldIndex(const QString& name) const { return column(name); }
    // The same, -1 for a name the rows do not have (a column older files lack).
    int fieldIndexIfAny(const QString& name) const;
    const QVariant& fieldAt(int index) {
        // The common case in one step: a row whose values have been read, neither added nor
        // edited, of a database still open.
        if (mode_ == Mode::None && pos_ < count_ && index >= 0 && db_ && db_->isOpen()) {
            const Row& row = rows_[static_cast<size_t>(pos_)];
            if (row.loaded && index < row.values.size()) return row.values[index];
        }
        return fieldAtSlow(index);
    }
    // The description of the rows this recordset holds, told apart from every other one (another
    // table's, or one made otherwise in another file); 0 before the first run.
    uint64_t layout() const { return info_ ? info_->layout : 0; }
    // Converts the value to the column's type: 3421 when it does not convert, 3349 when it does
    // not fit, 3163 for a text longer than the column holds.
    void setField(const QString& name, const QVariant& value);
    // The same by position (see fieldIndex), for a caller that writes the same fields of many
    // rows; 3265 for a position outside the row.
    void setFieldAt(int index, const QVariant& value);
    // The same for a value of one type (as setFieldAt with a QVariant holding it), for a caller
    // that writes a record's members row after row: a column of the value's own kind takes it
    // without a conversion through QVariant.
    void setIntAt(int index, int value);
    void setDoubleAt(int index, double value);
    void setBoolAt(int index, bool value);
    void setTextAt(int index, const QString& value);

private:
    friend class DbDatabase;
    friend class DbQueryDef;
    DbRecordset() = default;

    enum class Mode { None, Add, Edit };
    struct Row {
        int64_t rowid = 0;
        bool loaded = false;
        QVector<QVariant> values;
    };

    // Runs the query of the table and key column: a deferred run (a recordset just opened) finds
    // the table and its key column now and the rows when they are first asked for.
    void run(const QString& table, const QString& keyColumn, bool keyed, int16_t key, bool withValues = false,
             bool deferred = false);
    // The rows of a deferred run, found now.
    void settle() const {
        if (pending_) const_cast<DbRecordset*>(this)->runPending();
    }
    void runPending();
    DbDatabase& db() const;  // 3420 once the database is closed
    int column(const QString& name) const;
    Row& current();          // the current row with its values read
    const QVariant& fieldAtSlow(int index);

    std::shared_ptr<DbDatabase> db_;
    QString table_;
    QString keyColumn_;
    QString runSql_;        // the statement text for table_ and keyColumn_
    QString runValuesSql_;  // the same, with every column after the rowid
    // Their statements once fetched from the database's cache (which keeps them while it is
    // open): a recordset run again and again is spared the look-up of its text.
    sqlite3_stmt* runStmt_ = nullptr;
    sqlite3_stmt* runValuesStmt_ = nullptr;
    bool keyed_ = false;
    // A run deferred until its rows are asked for, with the key and values it was opened with.
    bool pending_ = false;
    int16_t pendingKey_ = 0;
    bool pendingValues_ = false;
    std::shared_ptr<DbDatabase::TableInfo> info_;
    // Names already looked up, by the address of their characters: the copy kept here holds the
    // characters, so an equal address means the very same text.
    mutable std::array<std::pair<QString, int>, 64> names_{};
    std::vector<Row> rows_;  // the first count_ are the rows of the last run; the rest keep their memory
    // What readKeys read: the rows of key keysFirst_ + i are keysRead_[keysStart_[i]] up to
    // keysRead_[keysStart_[i + 1]], for the description keysInfo_, valid while the database's
    // count of stored rows is still keysWrites_.
    std::vector<Row> keysRead_;
    std::vector<uint32_t> keysStart_;
    int keysFirst_ = 0;
    const DbDatabase::TableInfo* keysInfo_ = nullptr;
    QString keysColumn_;
    uint64_t keysWrites_ = 0;
    bool keysValid_ = false;
    int count_ = 0;
    int pos_ = 0;
    Mode mode_ = Mode::None;
    int64_t position_ = 0;  // of the row being added; 0: after the last
    // A field about to be set by position: 3265 outside the row, 3020 without AddNew or Edit.
    // (AddNew and Edit size the fields set to the row.)
    void checkSettable(int index) {
        if (mode_ != Mode::None && index >= 0 && static_cast<size_t>(index) < changed_.size() && db_ && db_->isOpen())
            return;
        refuseSetting(index);
    }
    void refuseSetting(int index);
    // A field set since AddNew or Edit, as the column conversion left it: a whole number, a real
    // number or a yes/no as it is (bound so, without a QVariant made for it), any other value (a
    // text, no value) as a QVariant. A number is made a QVariant only when it is read back.
    struct SetValue {
        enum class Kind : uint8_t { Whole, Real, YesNo, Variant };
        Kind kind = Kind::Variant;
        qlonglong whole = 0;  // Whole; YesNo: 0 or 1
        double real = 0;      // Real
        QVariant value;       // Variant: the value; otherwise the number as last read back
        const QVariant& asVariant();
    };
    // The converted value into the field, which then counts as set.
    void store(int index, QVariant&& value);
    void storeWhole(int index, qlonglong value);
    void storeReal(int index, double value);
    void storeYesNo(int index, bool value);
    void storeText(int index, const QString& value);
    // No field counts as set any more.
    void clearBuffer();

    std::vector<SetValue> buffer_;
    std::vector<char> changed_;  // per column: set since AddNew or Edit (only these hold a value)
    std::vector<int> set_;       // update(): the columns set, in the order of the row
    // update(): the columns set, one character each, and the statement last run for them (a
    // table written row after row sets the same columns every time).
    std::string mask_;
    std::string lastMask_;
    sqlite3_stmt* lastStatement_ = nullptr;
    const DbDatabase::TableInfo* lastInfo_ = nullptr;
    Mode lastMode_ = Mode::None;
};
