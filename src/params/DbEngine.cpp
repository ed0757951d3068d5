/*
 * Carries out the database side of parameter files on SQLite: opens, creates and compacts files,
 * keeps their stored queries and properties in two tables of its own, and reads and writes rows
 * through recordsets. A database hands out stored queries, and a query opens a recordset or runs
 * it again for another key; a recordset holds row ids, with values read along or on demand.
 * Statements and table descriptions are cached per handle and die with it, so recordset work
 * starts by asking whether the handle is still open. Failures go through RaiseDbError, which
 * records the error and throws a Fault. Fields set between addNew or edit and update wait in a
 * buffer until update writes them.
 */
#include "params/DbEngine.h"

#include "params/QueryText.h"

#include "support/Numbers.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The engine's own tables inside a parameter file.
const QString kQueryTable = DbQueryTableName();
const QString kPropertyTable = DbPropertyTableName();
const QString kAttachName = QStringLiteral("kdx_src");

// Holds the last error raised: RaiseDbError replaces the whole content with one entry, so earlier
// errors do not pile up. A caller that wants to probe quietly saves the list and puts it back with
// SetDbErrors, as GetDBProperty does.
QVector<DbError>& errorList() {
    static QVector<DbError> list;
    return list;
}

// The open handles, held weakly: being listed here does not keep a file open. A handle whose last
// owner lets go closes through its destructor and leaves an expired entry, which joinWorkspace and
// DbWorkspaceClose sort out.
std::vector<std::weak_ptr<DbDatabase>>& workspace() {
    static std::vector<std::weak_ptr<DbDatabase>> open;
    return open;
}

// Table and column names cannot be bound as parameters, so they go into statement texts quoted,
// with inner quotes doubled: the name a"b becomes "a""b". Names taken from a file must pass here
// before they are put into SQL.
QString quoteIdent(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString absolutePath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// A missing text gives a null string. Reading ends at the first NUL, which suits names and
// messages; field values go through columnValue instead, which uses the stored length.
QString sqliteText(const unsigned char* text) {
    return text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QString();
}

// The value of one result column as the recordsets hand it out. The column's value is taken once
// and read from there (the handle is used by this thread only).
QVariant columnValue(sqlite3_stmt* st, int i, DbType type) {
    sqlite3_value* v = sqlite3_column_value(st, i);
    // What is stored decides the type handed out, not what the column declares, since SQLite lets
    // a cell differ from its column. The declared type matters for yes/no alone: a stored -1 or 1
    // reads as true there and as a whole number elsewhere.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        const qlonglong n = sqlite3_value_int64(v);
        if (type == DbType::YesNo) return QVariant(n != 0);
        return QVariant(n);
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        if (type == DbType::YesNo) return QVariant(d != 0.0);
        return QVariant(d);
    }
    case SQLITE_TEXT: {
        // The length, not the first NUL, ends a text: a name never assigned holds NUL characters.
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QVariant(QString::fromUtf8(p, sqlite3_value_bytes(v)));
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_value_blob(v);
        // The byte array takes its own copy; SQLite's pointer is good only until the statement is
        // stepped or reset.
        return QVariant(QByteArray(static_cast<const char*>(p), sqlite3_value_bytes(v)));
    }
    default:
        return QVariant();
    }
}

// A value of a row being stored: what the column conversion left (no value, or a value of the
// column's type), read in place without a conversion of its own.
void bindValue(sqlite3_stmt* st, int i, const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:  // no value
        sqlite3_bind_null(st, i);
        return;
    case QMetaType::LongLong:
        sqlite3_bind_int64(st, i, *static_cast<const qlonglong*>(v.constData()));
        return;
    case QMetaType::Double:
        sqlite3_bind_double(st, i, *static_cast<const double*>(v.constData()));
        return;
    case QMetaType::Bool:
        // True is stored as -1, the same number numberOf gives for a boolean, while columnValue
        // accepts anything but 0 as true.
        sqlite3_bind_int64(st, i, *static_cast<const bool*>(v.constData()) ? -1 : 0);
        return;
    case QMetaType::QString: {
        const QByteArray t = static_cast<const QString*>(v.constData())->toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during this call. That is needed because
        // the UTF-8 array ends with this case, long before the statement is stepped.
        sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    // The types handled from here on come from columns without a recognised type, whose values
    // convertForColumn passes through as they are. A typed variant that holds no value is caught
    // first, so that it is stored as NULL and not as 0 or an empty text.
    if (v.isNull()) {
        sqlite3_bind_null(st, i);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        sqlite3_bind_int64(st, i, v.toLongLong());
        break;
    case QMetaType::Float:
        sqlite3_bind_double(st, i, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = v.toString().toUtf8();
        sqlite3_bind_text(st, i, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

// A value as a number, for numeric columns: booleans are -1 and 0, texts must be numbers.
std::optional<double> numberOf(const QVariant& v) {
    // A type not listed, such as a byte array, gives no number, and so does a text StrictDouble
    // refuses. convertForColumn turns both into a conversion error for numeric and yes/no columns.
    switch (v.typeId()) {
    case QMetaType::Bool:
        return *static_cast<const bool*>(v.constData()) ? -1.0 : 0.0;
    case QMetaType::Int:
        return static_cast<double>(*static_cast<const int*>(v.constData()));
    case QMetaType::LongLong:
        return static_cast<double>(*static_cast<const qlonglong*>(v.constData()));
    case QMetaType::Double:
        return *static_cast<const double*>(v.constData());
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return static_cast<double>(v.toLongLong());
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        return StrictDouble(*static_cast<const QString*>(v.constData()));
    default:
        return std::nullopt;
    }
}

// Declared as not returning, which lets a switch case end with this call and no break, as the byte
// array case of the text columns does.
[[noreturn]] void conversionError(const QString& table, const DbColumn& c) {
    RaiseDbError(dbeConversion,
                 QStringLiteral("Data type conversion error (field '%1' of table '%2').").arg(c.name, table));
}
[[noreturn]] void overflowError(const QString& table, const DbColumn& c) {
    RaiseDbError(dbeNumericOverflow,
                 QStringLiteral("Numeric field overflow (field '%1' of table '%2').").arg(c.name, table));
}

// The value converted to the column's type, as it will be stored.
QVariant convertForColumn(const QString& table, const DbColumn& c, const QVariant& v) {
    // No value is dealt with before the type is looked at: it stays "no value" whatever the
    // column, and a column declared NOT NULL refuses it here, with the field named, before SQLite
    // sees the row.
    if (!v.isValid() || v.isNull()) {
        if (c.notNull)
            RaiseDbError(dbeNullNotAllowed,
                         QStringLiteral("The field '%1.%2' cannot contain a Null value.").arg(table, c.name));
        return QVariant();
    }
    switch (c.type) {
    // Whole numbers pass through a double on their way to the column. A double holds whole numbers
    // exactly up to 2 to the power 53, far beyond the 32 bits of the wider column, so nothing that
    // fits is altered. An empty result from the rounding is reported as an overflow.
    case DbType::Integer:
    case DbType::Long: {
        const auto d = numberOf(v);
        if (!d) conversionError(table, c);
        if (c.type == DbType::Integer) {
            const auto r = RoundToInt16(*d);
            if (!r) overflowError(table, c);
            return QVariant(static_cast<qlonglong>(*r));
        }
        const auto r = RoundToInt32(*d);
        if (!r) overflowError(table, c);
        return QVariant(static_cast<qlonglong>(*r));
    }
    case DbType::Double: {
        const auto d = numberOf(v);
        if (!d) conversionError(table, c);
        // Infinity and NaN are refused. SQLite stores a NaN as NULL, so without this test a field
        // that was set would come back without a value.
        if (!std::isfinite(*d)) overflowError(table, c);
        return QVariant(*d);
    }
    case DbType::YesNo: {
        const auto d = numberOf(v);
        // NaN has to be tested apart, because it compares as different from 0 and would otherwise
        // become true. Any other number except 0 counts as true, 0.5 included.
        if (!d || std::isnan(*d)) conversionError(table, c);
        return QVariant(*d != 0.0);
    }
    case DbType::Text:
    case DbType::Memo: {
        QString t;
        switch (v.typeId()) {
        case QMetaType::Bool:
            t = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            t = NumberText(v.toDouble());
            break;
        case QMetaType::QByteArray:
            conversionError(table, c);
        default:
            t = v.toString();
        }
        // The length is counted in QString's 16-bit units, so a character outside the basic plane
        // counts as two. With TEXT(50) a text of 50 units passes and one of 51 is refused, not
        // cut. A size of 0 sets no limit.
        if (c.type == DbType::Text && c.size > 0 && t.size() > c.size)
            RaiseDbError(dbeFieldTooSmall,
                         QStringLiteral("The field is too small to accept the amount of data you attempted to "
                                        "add (field '%1' of table '%2' holds %3 characters).")
                             .arg(c.name, table)
                             .arg(c.size));
        return QVariant(t);
    }
    case DbType::Variant:
        break;
    }
    // A column without a recognised type gets a boolean as the number -1 or 0, the same form a
    // yes/no column stores. Other values keep their type and are sorted out by bindValue.
    if (v.typeId() == QMetaType::Bool) return QVariant(static_cast<qlonglong>(v.toBool() ? -1 : 0));
    return v;
}

}  // namespace

// ---- Errors ---------------------------------------------------------------------------------

const QVector<DbError>& DbErrors() { return errorList(); }
void ClearDbErrors() { errorList().clear(); }
void SetDbErrors(const QVector<DbError>& errors) { errorList() = errors; }

// The list is filled before the throw, so whoever catches the Fault finds the same number and text
// in DbErrors. This function does not come back; code after a call, such as the next case in
// raiseSqlite, counts on that.
void RaiseDbError(int32_t number, const QString& description) {
    errorList() = {DbError{number, description}};
    throw Fault(number, description);
}

// The counterpart of DbColumnFromDeclaration for creating tables: each declaration given here is
// read back there as the same type. A text column without a size is declared as TEXT(255), the
// size the reader also assumes when none is written. A column of no fixed type gets an empty
// declaration.
QString DbTypeDeclaration(DbType type, int size) {
    switch (type) {
    case DbType::Integer: return QStringLiteral("SHORT");
    case DbType::Long: return QStringLiteral("LONG");
    case DbType::Double: return QStringLiteral("DOUBLE");
    case DbType::Text: return QStringLiteral("TEXT(%1)").arg(size > 0 ? size : 255);
    case DbType::Memo: return QStringLiteral("MEMO");
    case DbType::YesNo: return QStringLiteral("YESNO");
    case DbType::Variant: break;
    }
    return QString();
}

namespace {
// The blanks a declaration may hold around its parts: space, tab, line feed, vertical tab, form
// feed and carriage return.
bool isDeclBlank(QChar ch) {
    const char16_t u = ch.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}
// The underscore counts as a letter, so it may begin or continue a type name.
bool isAsciiLetter(char16_t u) { return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_'; }
bool isAsciiDigit(char16_t u) { return u >= u'0' && u <= u'9'; }
}  // namespace

// A declared type is a name, perhaps followed by a size in brackets ("TEXT(50)", "TEXT ( 50 )");
// anything after that is ignored, and a size that is not written so counts as none. Read by hand:
// every column of every table of a file opened passes here.
DbColumn DbColumnFromDeclaration(const QString& name, const QString& declaredType) {
    DbColumn c;
    c.name = name;
    const QStringView d(declaredType);
    const qsizetype n = d.size();
    qsizetype i = 0;
    while (i < n && isDeclBlank(d[i])) ++i;
    // A declaration that is empty or starts with something other than a letter leaves the column
    // with its name and the default members of DbColumn. That is no error: SQLite allows columns
    // without a type.
    if (i == n || !isAsciiLetter(d[i].unicode())) return c;
    const qsizetype nameFrom = i;
    while (i < n && (isAsciiLetter(d[i].unicode()) || isAsciiDigit(d[i].unicode()))) ++i;
    const QString base = d.mid(nameFrom, i - nameFrom).toString().toUpper();
    QStringView digits;
    while (i < n && isDeclBlank(d[i])) ++i;
    // The bracket is read ahead with an index of its own, and the digits count only once the
    // closing bracket is found. "TEXT ( 50 )" gives the digits 50, while "TEXT(50" and
    // "TEXT(10,2)" give none and the size falls back to 255.
    if (i < n && d[i] == u'(') {
        qsizetype j = i + 1;
        while (j < n && isDeclBlank(d[j])) ++j;
        const qsizetype from = j;
        while (j < n && isAsciiDigit(d[j].unicode())) ++j;
        const qsizetype to = j;
        while (j < n && isDeclBlank(d[j])) ++j;
        if (to > from && j < n && d[j] == u')') digits = d.mid(from, to - from);
    }
    if (base == QLatin1String("SHORT") || base == QLatin1String("SMALLINT") || base == QLatin1String("INTEGER16")) {
        c.type = DbType::Integer;
    } else if (base == QLatin1String("LONG") || base == QLatin1String("INT") || base == QLatin1String("INTEGER") ||
               base == QLatin1String("BIGINT")) {
        c.type = DbType::Long;
    } else if (base == QLatin1String("DOUBLE") || base == QLatin1String("REAL") || base == QLatin1String("FLOAT")) {
        c.type = DbType::Double;
    } else if (base == QLatin1String("TEXT") || base == QLatin1String("VARCHAR") || base == QLatin1String("CHAR")) {
        c.type = DbType::Text;
        // toInt gives 0 for digits too large for an int. A size of 0, whether written or arrived
        // at that way, means that convertForColumn checks no length.
        c.size = digits.isEmpty() ? 255 : digits.toInt();
    } else if (base == QLatin1String("MEMO")) {
        c.type = DbType::Memo;
    } else if (base == QLatin1String("YESNO") || base == QLatin1String("BIT") || base == QLatin1String("BOOLEAN")) {
        c.type = DbType::YesNo;
    }
    // A type name not listed above leaves the default type in place, so the column is still usable
    // instead of making the whole table unreadable.
    return c;
}

// ---- Opening and the workspace --------------------------------------------------------------

namespace {
// What a parameter file may make the engine do: no triggers, no views, nothing from the
// schema beyond plain defaults.
void restrictConnection(sqlite3* h) {
    // raiseSqlite relies on extended codes: with the plain ones a missing value could not be told
    // from any other broken constraint.
    sqlite3_extended_result_codes(h, 1);
    // When another connection holds a lock, SQLite keeps trying for up to two seconds before the
    // call fails as busy.
    sqlite3_busy_timeout(h, 2000);
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
#ifdef SQLITE_DBCONFIG_ENABLE_VIEW
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
#endif
#ifdef SQLITE_DBCONFIG_TRUSTED_SCHEMA
    sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
#endif
#ifdef SQLITE_DBCONFIG_DEFENSIVE
    sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
#endif
    sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
}

// Expired entries are cleared out whenever a handle is added, so the list stays about as long as
// the number of handles alive.
void joinWorkspace(const std::shared_ptr<DbDatabase>& db) {
    auto& ws = workspace();
    std::erase_if(ws, [](const std::weak_ptr<DbDatabase>& w) { return w.expired(); });
    ws.push_back(db);
}

// A database file to read: refused when missing, and when what is there is no regular file (a
// folder, a named pipe, a device), which no engine reads as a database; the text says which.
void requireDatabaseFile(const QString& path) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.exists())
        RaiseDbError(dbeFileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (fi.isDir())
        RaiseDbError(dbeCannotOpen,
                     QStringLiteral("'%1' is a folder, not a database file. Choose a database file.").arg(path));
    if (!fi.isFile())
        RaiseDbError(dbeCannotOpen,
                     QStringLiteral("'%1' is not a regular file but a named pipe, socket or device. Choose a database "
                                    "file.")
                         .arg(path));
}

sqlite3* openHandle(const QString& abs, int flags) {
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(abs.toUtf8().constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and the message belongs to it.
        // The text is therefore copied before the handle is closed; closing a null handle does
        // nothing.
        const QString msg = h ? sqliteText(reinterpret_cast<const unsigned char*>(sqlite3_errmsg(h))) : QString();
        sqlite3_close(h);
        RaiseDbError(dbeCannotOpen, QStringLiteral("The engine cannot open the file '%1' (%2).").arg(abs, msg));
    }
    restrictConnection(h);
    return h;
}
}  // namespace

std::shared_ptr<DbDatabase> DbOpenDatabase(const QString& path) {
    requireDatabaseFile(path);
    const QFileInfo fi(path);
    // SQLite takes a file of zero bytes for a valid empty database, so this case has to be refused
    // by hand.
    if (fi.size() == 0) RaiseDbError(dbeNotDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(path));
    std::shared_ptr<DbDatabase> db(new DbDatabase());
    db->path_ = path;
    // Without the create flag SQLite does not make a missing file. From this assignment on the
    // object owns the handle, and its destructor closes it if the first read below fails.
    db->db_ = openHandle(fi.absoluteFilePath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // The first read tells a database from any other file.
    sqlite3_stmt* st = db->statement(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    // Opening does not read the file yet, so a file of another kind gets this far. The step then
    // fails with SQLITE_NOTADB, which raiseSqlite reports as an unrecognized format.
    db->step(st);
    sqlite3_reset(st);
    // Joined last, so a handle that failed its first read is not listed. The reset before it ends
    // the read, which would otherwise keep a lock on the file.
    joinWorkspace(db);
    return db;
}

std::shared_ptr<DbDatabase> DbOpenDatabaseInMemory(const QString& path) {
    // The file's own refusals and first read, then its pages as one copy.
    const std::shared_ptr<DbDatabase> file = DbOpenDatabase(path);
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(file->db_, "main", &size, 0);
    if (!bytes) {
        const int rc = sqlite3_errcode(file->db_);
        file->raiseSqlite(rc == SQLITE_OK ? SQLITE_NOMEM : rc);
    }
    // The copy is complete, so the file is let go before the work on it begins and can be replaced
    // meanwhile.
    file->close();
    std::shared_ptr<DbDatabase> db(new DbDatabase());
    // The file's path is kept for messages, although from here on changes reach the memory copy
    // and not the file.
    db->path_ = path;
    db->db_ = openHandle(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    // The copy belongs to the handle from here on (freed with it, also when this fails) and may
    // grow by the rows the caller adds.
    const int rc = sqlite3_deserialize(db->db_, "main", bytes, size, size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) db->raiseSqlite(rc);
    db->inMemory_ = true;
    joinWorkspace(db);
    return db;
}

std::shared_ptr<DbDatabase> DbCreateDatabase(const QString& path) {
    const QFileInfo fi(path);
    // An existing file is refused, not opened or emptied. The create flag alone would open it and
    // let the caller add tables to a database already in use.
    if (fi.exists()) RaiseDbError(dbeDatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
    std::shared_ptr<DbDatabase> db(new DbDatabase());
    db->path_ = path;
    db->db_ = openHandle(fi.absoluteFilePath(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    joinWorkspace(db);
    return db;
}

// Closes the listed handles even while queries or recordsets still share them; their next use then
// raises "Object invalid or no longer set". The kept handle is recognised by its address, and with
// null none stays open.
void DbWorkspaceClose(const DbDatabase* kept) {
    auto& ws = workspace();
    std::vector<std::weak_ptr<DbDatabase>> stays;
    for (auto& w : ws) {
        auto db = w.lock();
        // Nothing to close here: the object is gone and its destructor has closed the file.
        if (!db) continue;
        if (db.get() == kept)
            stays.push_back(w);
        else
            db->close();
    }
    ws = std::move(stays);
}

void DbCompactDatabase(const QString& source, const QString& target) {
    if (QFileInfo::exists(target))
        RaiseDbError(dbeDatabaseExists, QStringLiteral("Database '%1' already exists.").arg(target));
    auto db = DbOpenDatabase(source);
    // VACUUM INTO writes a tidied copy into a new file and leaves the source unchanged. The target
    // path is bound as a parameter, so quotes in it need no treatment.
    sqlite3_stmt* st = db->statement(QStringLiteral("VACUUM INTO ?1"));
    const QByteArray t = absolutePath(target).toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    // The target is passed along so that a failure to write names that file; otherwise raiseSqlite
    // would name the source.
    db->step(st, target);
    sqlite3_reset(st);
    db->close();
}

// ---- Database -------------------------------------------------------------------------------

DbDatabase::~DbDatabase() { close(); }

// Finalizing comes before closing, since statements belong to the connection. Recordsets keep
// plain pointers to these statements, which are dead from here on; they get around that by calling
// db(), which raises once db_ is null. A second call finds nothing left to do, so the destructor
// may follow an explicit close.
void DbDatabase::close() {
    for (sqlite3_stmt* st : std::as_const(statements_)) sqlite3_finalize(st);
    statements_.clear();
    tables_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool DbDatabase::isReadOnly() const { return db_ && sqlite3_db_readonly(db_, "main") == 1; }

void DbDatabase::checkOpen() const {
    if (!db_) RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set."));
}

// Turns an SQLite code into one of the program's own error numbers and throws. The message is the
// handle's latest, so the call must come before further work on the handle replaces it. Without an
// open handle the general text for the code is used.
void DbDatabase::raiseSqlite(int rc, const QString& what) const {
    const QString msg = db_ ? sqliteText(reinterpret_cast<const unsigned char*>(sqlite3_errmsg(db_)))
                            : QString::fromUtf8(sqlite3_errstr(rc));
    const QString name = what.isEmpty() ? path_ : what;
    // The low byte of an extended code is its primary code. SQLITE_CONSTRAINT_NOTNULL, for
    // instance, is 1299, or 5 times 256 plus 19, and 19 is SQLITE_CONSTRAINT. The cases need no
    // break because RaiseDbError throws.
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        RaiseDbError(dbeNotDatabase, QStringLiteral("Unrecognized database format '%1'.").arg(name));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        RaiseDbError(dbeCannotOpen, QStringLiteral("The engine cannot open or write the file '%1' (%2).").arg(name, msg));
    case SQLITE_READONLY:
        RaiseDbError(dbeReadOnly, QStringLiteral("Cannot update. Database or object is read-only (%1).").arg(msg));
    case SQLITE_FULL:
        RaiseDbError(dbeDiskFull, QStringLiteral("Not enough space on disk (%1).").arg(msg));
    default:
        break;
    }
    if (rc == SQLITE_CONSTRAINT_NOTNULL)
        RaiseDbError(dbeNullNotAllowed, QStringLiteral("A field cannot contain a Null value (%1).").arg(msg));
    RaiseDbError(dbeEngine, QStringLiteral("Database engine error %1: %2").arg(rc).arg(msg));
}

// Prepares a text once per handle and gives the same statement out again, reset and without
// bindings. The database owns it, so callers reset it but must not finalize it. Asking for the
// same text while its rows are still being read would restart that reading. SQLite prepares a kept
// statement again by itself when the schema has changed.
sqlite3_stmt* DbDatabase::statement(const QString& sql) {
    checkOpen();
    auto it = statements_.constFind(sql);
    if (it != statements_.constEnd()) {
        sqlite3_reset(*it);
        sqlite3_clear_bindings(*it);
        return *it;
    }
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT,
                                      &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        raiseSqlite(rc);
    }
    statements_.insert(sql, st);
    return st;
}

// Runs a statement one step and accepts both "row" and "done"; the caller tells them apart with
// sqlite3_data_count. The caller must also reset the statement once the columns are read, because
// an unfinished read holds a lock. On failure the reset happens here.
void DbDatabase::step(sqlite3_stmt* st, const QString& what) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        sqlite3_reset(st);
        raiseSqlite(rc, what);
    }
}

// The loop form of step: true while there is a row. It does not reset after the last row, so the
// callers do that behind their loops.
bool DbDatabase::nextRow(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(st);
    raiseSqlite(rc);
}

// Runs the engine's own CREATE TABLE statements. The write counter goes up even if the statement
// fails, which makes rows kept by readKeys stale, and the table descriptions are dropped
// afterwards because the schema is no longer the one they came from.
void DbDatabase::runInternal(const QString& sql) {
    checkOpen();
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    sqlite3_free(err);
    ++writes_;
    if (rc != SQLITE_OK) raiseSqlite(rc);
    forgetSchema();
}

// Drops this handle's references only. A recordset shares ownership of its description and can go
// on using it, but a plain reference obtained from tableInfo must not be used after this.
void DbDatabase::forgetSchema() { tables_.clear(); }

bool DbDatabase::hasTable(const QString& table) {
    // A table described before is known to exist, which saves the query. Names are matched without
    // regard to letter case here and in the query below.
    if (tables_.contains(table.toLower())) return true;
    sqlite3_stmt* st =
        statement(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    step(st);
    const bool found = sqlite3_data_count(st) > 0;
    sqlite3_reset(st);
    return found;
}

QStringList DbDatabase::tableNames() {
    QStringList names;
    sqlite3_stmt* st = statement(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"));
    for (;;) {
        step(st);
        if (sqlite3_data_count(st) == 0) break;
        // The engine's own two tables and SQLite's internal ones are left out, so code that walks
        // over the tables sees the parameter tables and not the storage of queries and properties.
        const QString n = sqliteText(sqlite3_column_text(st, 0));
        if (n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            n.compare(kQueryTable, Qt::CaseInsensitive) == 0 || n.compare(kPropertyTable, Qt::CaseInsensitive) == 0)
            continue;
        names << n;
    }
    sqlite3_reset(st);
    return names;
}

bool DbDatabase::hasRows(const QString& table) {
    // Raises "table not found" for an unknown name and supplies the spelling in the file. The
    // query then stops at the first row, so a large table costs no more than a small one.
    const TableInfo& info = tableInfo(table);
    sqlite3_stmt* st = statement(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdent(info.name)));
    step(st);
    const bool any = sqlite3_data_count(st) > 0;
    sqlite3_reset(st);
    return any;
}

namespace {
// SQLite's rule for the affinity of a declared type, as far as text goes: "INT" anywhere makes it
// an integer column, else "CHAR", "CLOB" or "TEXT" a text column.
bool hasTextAffinity(const QString& declared) {
    // The order of the tests matters, because "INT" wins over the text words. TEXT(50) gives true,
    // while SHORT and MEMO contain none of the words and give false. readKeys uses the answer to
    // choose how it compares keys.
    if (declared.contains(QLatin1String("INT"), Qt::CaseInsensitive)) return false;
    return declared.contains(QLatin1String("CHAR"), Qt::CaseInsensitive) ||
           declared.contains(QLatin1String("CLOB"), Qt::CaseInsensitive) ||
           declared.contains(QLatin1String("TEXT"), Qt::CaseInsensitive);
}
}  // namespace

// Gives the description of a table, found in three places in turn: this handle's cache, the
// descriptions shared by all handles, and finally the file itself. The reference stays good until
// forgetSchema or close drops the entry; run therefore takes a shared pointer from tables_
// instead.
DbDatabase::TableInfo& DbDatabase::tableInfo(const QString& table) {
    const QString key = table.toLower();
    auto it = tables_.find(key);
    if (it != tables_.end()) return **it;
    sqlite3_stmt* st = statement(
        QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"));
    const QByteArray t = table.toUtf8();
    sqlite3_bind_text(st, 1, t.constData(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    step(st);
    if (sqlite3_data_count(st) == 0) {
        sqlite3_reset(st);
        RaiseDbError(dbeTableNotFound, QStringLiteral("The engine cannot find the input table or query '%1'. Make "
                                                      "sure it exists and that its name is spelled correctly.")
                                           .arg(table));
    }
    const QString name = sqliteText(sqlite3_column_text(st, 0));
    // A table's columns, their types and their rules follow from the statement that made it
    // (an added column changes that text as well), so a table made by the same statement as one
    // described before, in this file or another (every file made from the template), takes that
    // description over: only its statements are this handle's own.
    const bool made = sqlite3_column_type(st, 1) == SQLITE_TEXT;
    QByteArray madeBy;
    if (made) {
        madeBy = name.toUtf8();
        madeBy += '\0';
        madeBy.append(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), sqlite3_column_bytes(st, 1));
    }
    // Name and statement text have been copied by now. The reset makes SQLite's pointers to them
    // invalid, and it ends the read before another statement runs.
    sqlite3_reset(st);
    static QHash<QByteArray, std::shared_ptr<const TableInfo>> described;
    if (made) {
        const auto known = described.constFind(madeBy);
        if (known != described.constEnd()) {
            // A copy is made for this handle because the statements prepared for a table are
            // collected in its description, and those belong to one connection.
            it = tables_.insert(key, std::make_shared<TableInfo>(**known));
            return **it;
        }
    }
    static uint64_t layouts = 0;
    auto info = std::make_shared<TableInfo>();
    // Counts descriptions read from a file. Copies taken from the shared store keep the number, so
    // equal numbers stand for the same column layout even on different handles.
    info->layout = ++layouts;
    info->name = name;

    sqlite3_stmt* cols = statement(QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?1)"));
    const QByteArray n = info->name.toUtf8();
    sqlite3_bind_text(cols, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    while (nextRow(cols)) {
        const QString declared = sqliteText(sqlite3_column_text(cols, 1));
        DbColumn c = DbColumnFromDeclaration(sqliteText(sqlite3_column_text(cols, 0)), declared);
        info->textAffinity.push_back(hasTextAffinity(declared));
        c.notNull = sqlite3_column_int(cols, 2) != 0;
        // Two indexes to the same position: the exact spelling is tried first and costs no
        // conversion, and the lower-case one serves names written differently. Both use the
        // position the column gets in the next lines, so they come before the push.
        info->index.insert(c.name.toLower(), static_cast<int>(info->columns.size()));
        info->exact.insert(c.name, static_cast<int>(info->columns.size()));
        info->columns.push_back(c);
    }
    sqlite3_reset(cols);
    // Row id order is the order recordsets present rows in, and FillDBTable numbers the rows it
    // adds by counting those already there.
    info->selectAll = QStringLiteral("SELECT rowid FROM %1 ORDER BY rowid").arg(quoteIdent(info->name));
    // The columns by name, in the order described above: a column the description leaves out
    // (one computed from others, in a file made elsewhere) cannot shift the values read.
    QStringList names;
    for (const DbColumn& c : std::as_const(info->columns)) names << quoteIdent(c.name);
    info->columnList = names.join(QStringLiteral(", "));
    info->selectRow = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(info->columnList, quoteIdent(info->name));
    if (made) {
        // A few layouts are in use at a time (the template's, and those of older files): the
        // descriptions kept are bounded all the same.
        if (described.size() >= 64) described.clear();
        // The shared copy is taken before any statement has been prepared for this table. Storing
        // it later would carry statement pointers of this handle over to others.
        described.insert(madeBy, std::make_shared<const TableInfo>(*info));
    }
    it = tables_.insert(key, info);
    return **it;
}

// SQLite refuses a BEGIN inside an open transaction, so transactions do not nest. Code that may
// run inside a caller's transaction asks inTransaction first, as FillDBTables does.
void DbDatabase::beginTrans() {
    checkOpen();
    sqlite3_stmt* st = statement(QStringLiteral("BEGIN"));
    step(st);
    sqlite3_reset(st);
}

void DbDatabase::commitTrans() {
    checkOpen();
    sqlite3_stmt* st = statement(QStringLiteral("COMMIT"));
    step(st);
    sqlite3_reset(st);
}

void DbDatabase::rollback() {
    // Does nothing when no transaction is open, which also covers the case where SQLite has
    // already undone it after a serious failure. Errors of the rollback itself are not reported,
    // so a caller can use it in a catch block and pass the first failure on.
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    // Every statement is reset before a rollback, so none keeps a read open.
    for (sqlite3_stmt* s : std::as_const(statements_)) sqlite3_reset(s);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, so the state is
// asked of the connection and needs no flag of its own.
bool DbDatabase::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

// ---- Stored queries and properties ------------------------------------------------------------

void DbDatabase::ensureQueryTable() {
    if (hasTable(kQueryTable)) return;
    // The column ignores letter case and is unique, so two queries whose names differ only in case
    // cannot both be stored.
    runInternal(QStringLiteral("CREATE TABLE %1 (Name TEXT NOT NULL COLLATE NOCASE UNIQUE, SQL TEXT NOT NULL)")
                    .arg(quoteIdent(kQueryTable)));
}

void DbDatabase::ensurePropertyTable() {
    if (hasTable(kPropertyTable)) return;
    // The primary key is what lets setProperty overwrite: INSERT OR REPLACE removes the row with
    // the same name before adding the new one.
    runInternal(QStringLiteral("CREATE TABLE %1 (Name TEXT NOT NULL COLLATE NOCASE PRIMARY KEY, Value TEXT)")
                    .arg(quoteIdent(kPropertyTable)));
}

QStringList DbDatabase::queryDefNames() {
    QStringList names;
    // A file without the query table has no stored queries, which is no error; bindQueries then
    // finds none of its names and creates them.
    if (!hasTable(kQueryTable)) return names;
    sqlite3_stmt* st = statement(QStringLiteral("SELECT Name FROM %1 ORDER BY rowid").arg(quoteIdent(kQueryTable)));
    while (nextRow(st)) names << sqliteText(sqlite3_column_text(st, 0));
    sqlite3_reset(st);
    return names;
}

std::shared_ptr<DbQueryDef> DbDatabase::queryDef(const QString& name) {
    if (!hasTable(kQueryTable))
        RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (query '%1').").arg(name));
    sqlite3_stmt* st = statement(
        QStringLiteral("SELECT Name, SQL FROM %1 WHERE Name = ?1 ORDER BY rowid LIMIT 1").arg(quoteIdent(kQueryTable)));
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    step(st);
    if (sqlite3_data_count(st) == 0) {
        sqlite3_reset(st);
        RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (query '%1').").arg(name));
    }
    std::shared_ptr<DbQueryDef> q(new DbQueryDef());
    // The name is taken as stored, which can differ in letter case from the one asked for.
    q->name_ = sqliteText(sqlite3_column_text(st, 0));
    const QString sql = sqliteText(sqlite3_column_text(st, 1));
    // Reset before the text is parsed, so a refusal below does not leave a read open.
    sqlite3_reset(st);
    // A text read before (every file made from the template holds the same ones) gives what it
    // gave then; a refused one is read again each time, and refused again.
    struct Parsed {
        QString table, keyColumn, paramName;
    };
    static QHash<QString, Parsed> parsed;
    const auto known = parsed.constFind(sql);
    if (known != parsed.constEnd()) {
        q->table_ = known->table;
        q->keyColumn_ = known->keyColumn;
        q->paramName_ = known->paramName;
    } else {
        if (!DbQueryDef::parse(sql, q->table_, q->keyColumn_, q->paramName_))
            RaiseDbError(dbeQueryRefused, QStringLiteral("The stored query '%1' is not of a form this program uses; it "
                                                         "is not run.")
                                              .arg(q->name_));
        if (parsed.size() >= 256) parsed.clear();
        parsed.insert(sql, {q->table_, q->keyColumn_, q->paramName_});
    }
    // The query shares ownership of the database, and so do the recordsets it opens. The handle
    // therefore lives as long as one of them does, unless it is closed explicitly.
    q->db_ = shared_from_this();
    return q;
}

std::shared_ptr<DbQueryDef> DbDatabase::createQueryDef(const QString& name, const QString& sql) {
    std::shared_ptr<DbQueryDef> q(new DbQueryDef());
    // The text is checked before anything is written, so a refused query leaves the file as it
    // was, without even an empty query table.
    if (!DbQueryDef::parse(sql, q->table_, q->keyColumn_, q->paramName_))
        RaiseDbError(dbeQueryRefused,
                     QStringLiteral("The query text of '%1' is not of a form this program uses.").arg(name));
    ensureQueryTable();
    sqlite3_stmt* find =
        statement(QStringLiteral("SELECT count(*) FROM %1 WHERE Name = ?1").arg(quoteIdent(kQueryTable)));
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(find, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    step(find);
    const bool exists = sqlite3_column_int(find, 0) > 0;
    sqlite3_reset(find);
    // Asked for beforehand so that a duplicate gets its own error number; the insert would fail
    // too, but as a general constraint error.
    if (exists) RaiseDbError(dbeObjectExists, QStringLiteral("Object '%1' already exists.").arg(name));
    sqlite3_stmt* st =
        statement(QStringLiteral("INSERT INTO %1 (Name, SQL) VALUES (?1, ?2)").arg(quoteIdent(kQueryTable)));
    const QByteArray s = sql.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    step(st);
    sqlite3_reset(st);
    q->name_ = name;
    q->db_ = shared_from_this();
    return q;
}

QString DbDatabase::property(const QString& name) {
    if (!hasTable(kPropertyTable)) RaiseDbError(dbePropertyNotFound, QStringLiteral("Property not found."));
    sqlite3_stmt* st =
        statement(QStringLiteral("SELECT Value FROM %1 WHERE Name = ?1").arg(quoteIdent(kPropertyTable)));
    const QByteArray n = name.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    step(st);
    if (sqlite3_data_count(st) == 0) {
        sqlite3_reset(st);
        RaiseDbError(dbePropertyNotFound, QStringLiteral("Property not found."));
    }
    QString v;
    bool readable = true;
    // A stored NULL gives an empty text, unlike a missing property, which raises. Bytes are
    // accepted as text if they are valid UTF-8 without a NUL, and numbers come out as SQLite
    // writes them.
    switch (sqlite3_column_type(st, 0)) {
    case SQLITE_NULL:
        break;
    case SQLITE_BLOB: {
        // Stored as bytes: a text only when they are UTF-8.
        const QByteArray b(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        // Stateless makes a character cut off at the end count as an error instead of being held
        // back for more input. The decoding happens in the assignment below, so hasError may be
        // asked only after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        v = utf8(b);
        readable = !utf8.hasError() && !b.contains('\0');
        break;
    }
    default: {
        const QByteArray b(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sqlite3_column_bytes(st, 0));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        v = utf8(b);
        readable = !utf8.hasError();
        break;
    }
    }
    // The value has been copied, and the statement is reset on both ways out, before the refusal
    // below can throw.
    sqlite3_reset(st);
    if (!readable)
        RaiseDbError(dbeConversion, QStringLiteral("The value of property '%1' cannot be read as text.").arg(name));
    return v;
}

void DbDatabase::setProperty(const QString& name, const QString& value) {
    ensurePropertyTable();
    sqlite3_stmt* st = statement(
        QStringLiteral("INSERT OR REPLACE INTO %1 (Name, Value) VALUES (?1, ?2)").arg(quoteIdent(kPropertyTable)));
    const QByteArray n = name.toUtf8();
    const QByteArray v = value.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), static_cast<int>(n.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    step(st);
    sqlite3_reset(st);
}

// A recordset over the whole table in row id order, without a key. The query runs at once, so
// recordCount is right immediately, and values are fetched row by row when first asked for.
std::shared_ptr<DbRecordset> DbDatabase::openTable(const QString& table) {
    checkOpen();
    std::shared_ptr<DbRecordset> rs(new DbRecordset());
    rs->db_ = shared_from_this();
    rs->run(table, QString(), false, 0);
    return rs;
}

// Copies one table from another parameter file into the same table of this one. The source is
// attached to the connection under a fixed name, its columns are matched by name, the rows are
// added with a single INSERT, and the source is detached again on success and on failure. Any
// other statement is refused.
void DbDatabase::execute(const QString& sql) {
    checkOpen();
    QString table, file;
    if (!ParseInsertIn(sql, table, file))
        RaiseDbError(dbeQueryRefused, QStringLiteral("Invalid SQL statement: only the upgrade's INSERT INTO ... "
                                                     "SELECT * FROM ... IN '...' is run."));
    requireDatabaseFile(file);
    const QFileInfo src(file);
    const TableInfo& dest = tableInfo(table);
    // Counted before the copying starts, so rows kept by readKeys are stale even if the copy
    // fails.
    ++writes_;

    // Prepares, runs and finalizes a statement of its own on each call instead of using the cache.
    // A kept statement would still refer to the attached file, and SQLite cannot detach a database
    // that is in use. The results are returned as texts, enough for the names needed here.
    auto exec = [this](const QString& text, const QVector<QByteArray>& binds) {
        sqlite3_stmt* st = nullptr;
        const QByteArray t = text.toUtf8();
        int rc = sqlite3_prepare_v2(db_, t.constData(), static_cast<int>(t.size()), &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            raiseSqlite(rc);
        }
        for (int i = 0; i < binds.size(); ++i)
            sqlite3_bind_text(st, i + 1, binds[i].constData(), static_cast<int>(binds[i].size()), SQLITE_TRANSIENT);
        QVector<QStringList> rows;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) row << sqliteText(sqlite3_column_text(st, c));
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) raiseSqlite(rc, QString());
        return rows;
    };

    exec(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(kAttachName), {src.absoluteFilePath().toUtf8()});
    try {
        const auto found = exec(
            QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE")
                .arg(kAttachName),
            {table.toUtf8()});
        if (found.isEmpty())
            RaiseDbError(dbeLayoutNotPoured, QStringLiteral("The engine cannot find the input table '%1' in '%2'.")
                                                 .arg(table, file));
        const QString srcTable = found[0][0];
        const auto srcCols =
            exec(QStringLiteral("SELECT name FROM pragma_table_info(?1, '%1')").arg(kAttachName), {srcTable.toUtf8()});
        QStringList names;
        for (const auto& row : srcCols) {
            const QString name = row[0];
            // Each source column must exist in the destination, whatever its letter case,
            // otherwise nothing is copied. The reverse is allowed: with A and B in the source and
            // A, B and C in the destination, A and B are copied and C takes its default.
            auto it = dest.index.constFind(name.toLower());
            if (it == dest.index.constEnd())
                RaiseDbError(dbeLayoutNotPoured, QStringLiteral("The INSERT INTO statement contains the following "
                                                                "unknown field name: '%1' (table '%2').")
                                                     .arg(name, table));
            names << quoteIdent(dest.columns[*it].name);
        }
        QStringList srcNames;
        for (const auto& row : srcCols) srcNames << quoteIdent(row[0]);
        // The two column lists are built from the same source columns in the same order, so each
        // value lands under its own name even if the tables order their columns differently. ORDER
        // BY keeps the row order, and rows are added to those already present.
        exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%5 ORDER BY rowid")
                 .arg(quoteIdent(dest.name), names.join(QStringLiteral(", ")), srcNames.join(QStringLiteral(", ")),
                      kAttachName, quoteIdent(srcTable)),
             {});
    } catch (...) {
        // Whatever failed, the source file must not stay attached; the failure goes on unchanged.
        sqlite3_exec(db_, QStringLiteral("DETACH DATABASE %1").arg(kAttachName).toUtf8().constData(), nullptr, nullptr,
                     nullptr);
        throw;
    }
    // On the normal way a failed detach is reported, unlike in the catch block, where it must not
    // hide the first failure.
    exec(QStringLiteral("DETACH DATABASE %1").arg(kAttachName), {});
}

// ---- Query definitions ------------------------------------------------------------------------

bool DbQueryDef::parse(const QString& sql, QString& table, QString& keyColumn, QString& paramName) {
    return ParseStoredQuery(sql, table, keyColumn, paramName);
}

// The new value has no effect on rows already read; it counts from the next openRecordset or
// requery. A query without a parameter refuses the call, which is why bindQueries leaves out the
// query whose parameter name is empty.
void DbQueryDef::setParameter(const QString& name, int16_t value) {
    if (paramName_.isEmpty() || (name != paramName_ && name.compare(paramName_, Qt::CaseInsensitive) != 0))
        RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (parameter '%1').").arg(name));
    value_ = value;
}

int16_t DbQueryDef::parameter(const QString& name) const {
    if (paramName_.isEmpty() || name.compare(paramName_, Qt::CaseInsensitive) != 0)
        RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (parameter '%1').").arg(name));
    return value_;
}

std::shared_ptr<DbRecordset> DbQueryDef::openRecordset() {
    if (!db_ || !db_->isOpen()) RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set."));
    std::shared_ptr<DbRecordset> rs(new DbRecordset());
    rs->db_ = db_;
    // Opened once per file and then run again with other keys, mostly by a load that reads what
    // it finds: the values come with the rows from the start.
    // Most are run again before their rows are read (the load reads each keyed table in one
    // statement, the save adds to empty tables), so the first run waits until they are asked for.
    rs->run(table_, keyColumn_, !keyColumn_.isEmpty(), value_, true, true);
    return rs;
}

// ---- Recordsets -------------------------------------------------------------------------------

DbDatabase& DbRecordset::db() const {
    // The gate in front of the kept statement pointers: after a close they are dangling, and this
    // raises before one of them can be used.
    if (!db_ || !db_->isOpen()) RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set."));
    return *db_;
}

// Makes the recordset show the rows of one table, optionally those with one key value. It first
// empties the recordset, then works out the statements if table or key column changed, and finally
// either notes the run for later or executes it and fills the rows.
void DbRecordset::run(const QString& table, const QString& keyColumn, bool keyed, int16_t key, bool withValues,
                      bool deferred) {
    DbDatabase& d = db();
    pending_ = false;
    mode_ = Mode::None;
    // Until the query has run the recordset holds no rows, so a failure below leaves none that
    // belong to another table.
    count_ = 0;
    pos_ = 0;
    // The same table and key as last time keep their description and statement.
    const bool sameTable = info_ && (table_ == table || table_.compare(table, Qt::CaseInsensitive) == 0);
    const bool same = sameTable && keyed == keyed_ && (!keyed || keyColumn == keyColumn_);
    if (!same) {
        // Worked on as a local copy and taken over further down, once the key column has been
        // found. A failure in between leaves the recordset with no rows but with description,
        // table name and statements that still match each other.
        std::shared_ptr<DbDatabase::TableInfo> info = info_;
        if (!sameTable) {
            d.tableInfo(table);
            info = d.tables_.value(table.toLower());
        }
        QString sql, valuesSql;
        if (keyed) {
            const QString k = keyColumn.toLower();
            auto found = info->selectByKey.constFind(k);
            if (found == info->selectByKey.constEnd()) {
                auto it = info->index.constFind(k);
                if (it == info->index.constEnd())
                    RaiseDbError(dbeItemNotFound,
                                 QStringLiteral("Item not found in this collection (field '%1' of table '%2').")
                                     .arg(keyColumn, info->name));
                const QString where =
                    QStringLiteral(" FROM %1 WHERE %2 = ?1 ORDER BY rowid")
                        .arg(quoteIdent(info->name), quoteIdent(info->columns[*it].name));
                found = info->selectByKey.insert(k, QStringLiteral("SELECT rowid") + where);
                // The same query with the values added behind the row id, so both forms give the
                // same rows in the same order. Without listed columns there is nothing to add and
                // the plain form serves for both.
                info->selectValuesByKey.insert(k, info->columnList.isEmpty()
                                                      ? *found
                                                      : QStringLiteral("SELECT rowid, ") + info->columnList + where);
            }
            sql = *found;
            valuesSql = info->selectValuesByKey.value(k);
        } else {
            sql = info->selectAll;
        }
        // Everything found: the recordset now belongs to this table and key.
        if (info != info_) {
            info_ = info;
            // The remembered name look-ups hold column positions of the previous table and would
            // point to wrong columns in this one.
            names_.fill({});
        }
        runSql_ = sql;
        runValuesSql_ = valuesSql;
        // The pointers belong to the previous texts; setting them to null makes the run below
        // fetch the matching statements.
        runStmt_ = nullptr;
        runValuesStmt_ = nullptr;
        table_ = table;
        keyColumn_ = keyColumn;
        keyed_ = keyed;
    }
    // Reading values along applies to keyed queries, which give few rows. Without a key just the
    // row ids are read, and current() fetches a row's values when needed.
    const bool values = withValues && keyed;
    if (deferred) {
        // The key is noted as it is now, so a later setParameter on the query does not change this
        // waiting run. An unknown table or column has already been reported above.
        pending_ = true;
        pendingKey_ = key;
        pendingValues_ = values;
        return;
    }
    // A reference to the member, so the statement found below stays in it and the next run with
    // the same table and key needs no look-up by text.
    sqlite3_stmt*& st = values ? runValuesStmt_ : runStmt_;
    if (!st) {
        st = d.statement(values ? runValuesSql_ : runSql_);
    } else {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    if (keyed) sqlite3_bind_int(st, 1, key);
    const DbDatabase::TableInfo& info = *info_;
    const int ncols = static_cast<int>(info.columns.size());
    int count = 0;
    while (d.nextRow(st)) {
        // Row objects of earlier runs are reused together with their memory, so rows_ can be
        // longer than the result. count_ tells how many are valid, not the size of the vector.
        if (count == static_cast<int>(rows_.size())) rows_.emplace_back();
        Row& row = rows_[static_cast<size_t>(count++)];
        row.rowid = sqlite3_column_int64(st, 0);
        row.loaded = values;
        if (values) {
            row.values.resize(ncols);
            // One less than the statement's columns, because the first is the row id. Columns the
            // statement does not supply are filled with "no value" below, so each row has one
            // value per described column.
            const int have = std::min(ncols, sqlite3_column_count(st) - 1);
            for (int c = 0; c < have; ++c) row.values[c] = columnValue(st, c + 1, info.columns[c].type);
            for (int c = have; c < ncols; ++c) row.values[c] = QVariant();
        }
    }
    sqlite3_reset(st);
    // Set after the last row, so a failure halfway leaves an empty recordset and not a partial
    // one.
    count_ = count;
}

void DbRecordset::runPending() {
    // Cleared first because the run now takes place. The arguments are the recordset's own
    // members, which run does not assign when table and key are the same.
    pending_ = false;
    run(table_, keyColumn_, keyed_, pendingKey_, pendingValues_);
}

DbRecordset::Row& DbRecordset::current() {
    DbDatabase& d = db();
    if (eof()) RaiseDbError(dbeNoCurrentRecord, QStringLiteral("No current record."));
    Row& row = rows_[static_cast<size_t>(pos_)];
    // Values are fetched once and kept until the next run, so later changes made through another
    // recordset do not show in this row.
    if (row.loaded) return row;
    const DbDatabase::TableInfo& info = *info_;
    sqlite3_stmt* st = d.statement(info.selectRow);
    sqlite3_bind_int64(st, 1, row.rowid);
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        // The row id was found by the last run but has no row any more, so the row was deleted in
        // between.
        if (rc == SQLITE_DONE) RaiseDbError(dbeNoCurrentRecord, QStringLiteral("Record is deleted."));
        d.raiseSqlite(rc);
    }
    const int ncols = static_cast<int>(info.columns.size());
    row.values.resize(ncols);
    const int have = std::min(ncols, sqlite3_column_count(st));
    for (int c = 0; c < have; ++c) row.values[c] = columnValue(st, c, info.columns[c].type);
    for (int c = have; c < ncols; ++c) row.values[c] = QVariant();
    sqlite3_reset(st);
    row.loaded = true;
    return row;
}

// Runs the query again with its present parameter, at once and reading row ids only. A query of
// another database is refused because the descriptions and statements kept here belong to one
// connection.
void DbRecordset::requery(const DbQueryDef& query) {
    if (query.db_.get() != db_.get())
        RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set (query of another database)."));
    run(query.table_, query.keyColumn_, !query.keyColumn_.isEmpty(), query.value_);
}

// Like requery, but the values of a keyed query come with the rows. That suits a caller that reads
// what it finds, since it saves one statement for each row.
void DbRecordset::requeryWithValues(const DbQueryDef& query) {
    if (query.db_.get() != db_.get())
        RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set (query of another database)."));
    run(query.table_, query.keyColumn_, !query.keyColumn_.isEmpty(), query.value_, true);
}

// Reads the rows of the keys first to last with one statement and keeps them sorted by key, apart
// from the rows now shown. requeryFromKeysRead then serves single keys from this store without
// touching the file. If the recordset is set to another table or key, it is run for this query
// first, which changes its current rows.
void DbRecordset::readKeys(const DbQueryDef& query, int first, int last) {
    if (query.db_.get() != db_.get())
        RaiseDbError(dbeObjectInvalid, QStringLiteral("Object invalid or no longer set (query of another database)."));
    // The store counts as invalid until the last line, so an empty range, a query without a key or
    // a failure on the way leaves nothing that could be served.
    keysValid_ = false;
    keysRead_.clear();
    keysStart_.clear();
    if (query.keyColumn_.isEmpty() || last < first) return;
    // The description and the key column as the query's own run finds them (and fails on).
    if (!info_ || keyColumn_ != query.keyColumn_ || table_.compare(query.table_, Qt::CaseInsensitive) != 0 || !keyed_)
        run(query.table_, query.keyColumn_, true, query.value_);
    DbDatabase& d = db();
    DbDatabase::TableInfo& info = *info_;
    const QString k = query.keyColumn_.toLower();
    const int keyIndex = *info.index.constFind(k);
    // A key column of text affinity compares the query's parameter as text, in the column's
    // collation; any other compares it as a number, which a stored key equals exactly when it is
    // that whole number (an integer, or a real without a fraction).
    const bool numericKey = !info.textAffinity[static_cast<size_t>(keyIndex)];
    auto found = info.selectKeyRange.constFind(k);
    if (found == info.selectKeyRange.constEnd()) {
        const QString keyName = info.columns[keyIndex].name;
        QString columns;
        for (const DbColumn& c : std::as_const(info.columns)) columns += QStringLiteral(", t.") + quoteIdent(c.name);
        if (numericKey) {
            // The whole table in the order of its row ids, its stored key first: the rows of each
            // key come in the order the query gives them.
            found = info.selectKeyRange.insert(k, QStringLiteral("SELECT t.%1, t.rowid%2 FROM %3 AS t ORDER BY t.rowid")
                                                      .arg(quoteIdent(keyName), columns, quoteIdent(info.name)));
        } else {
            // The keys come from a counting table of the statement's own, compared with the key
            // column as the query's parameter is. The rows of each key are put in the order of
            // their row ids here, so the statement needs no sorting of its own.
            found = info.selectKeyRange.insert(
                k,
                QStringLiteral("WITH RECURSIVE kdx_keys(n) AS (SELECT ?1 UNION ALL SELECT n + 1 FROM kdx_keys WHERE n < ?2) "
                               "SELECT kdx_keys.n, t.rowid%1 FROM kdx_keys JOIN %2 AS t ON t.%3 = kdx_keys.n")
                    .arg(columns, quoteIdent(info.name), quoteIdent(keyName)));
        }
    }
    sqlite3_stmt* st = d.statement(*found);
    // Only the counting form has parameters. The numeric form reads the whole table, and the range
    // is applied to each row below.
    if (!numericKey) {
        sqlite3_bind_int(st, 1, first);
        sqlite3_bind_int(st, 2, last);
    }
    // The rows in the order the statement gives them, each with its key; put in the order of
    // their keys below (keeping that order among the rows of one key).
    const size_t keys = static_cast<size_t>(last - first + 1);
    std::vector<Row> rows;
    std::vector<uint32_t> keyOf;
    // One entry more than there are keys. First it counts the rows of key k at position k + 1,
    // later it tells where the rows of each key start and, by the next entry, where they end.
    std::vector<uint32_t> start(keys + 1, 0);
    const int ncols = static_cast<int>(info.columns.size());
    const int have = std::min(ncols, sqlite3_column_count(st) - 2);
    while (d.nextRow(st)) {
        int64_t key;
        if (!numericKey) {
            key = sqlite3_column_int(st, 0);
        } else if (sqlite3_column_type(st, 0) == SQLITE_INTEGER) {
            key = sqlite3_column_int64(st, 0);
        } else if (sqlite3_column_type(st, 0) == SQLITE_FLOAT) {
            const double v = sqlite3_column_double(st, 0);
            // The range is tested before the cast, which is undefined for a double too large for
            // the integer; the negated form also drops a NaN. With a range of 1 to 5, a stored 3.0
            // counts as key 3 and 2.5 is skipped.
            if (!(v >= first && v <= last) || v != std::floor(v)) continue;
            key = static_cast<int64_t>(v);
        } else {
            continue;  // text, bytes or no value: equal to no number
        }
        if (key < first || key > last) continue;
        const auto k = static_cast<uint32_t>(key - first);
        keyOf.push_back(k);
        ++start[k + 1];
        Row& row = rows.emplace_back();
        row.rowid = sqlite3_column_int64(st, 1);
        row.loaded = true;
        // Each value made in its place; a column the statement lacks holds none.
        row.values.reserve(ncols);
        for (int c = 0; c < have; ++c) row.values.emplaceBack(columnValue(st, c + 2, info.columns[c].type));
        for (int c = have; c < ncols; ++c) row.values.emplaceBack();
    }
    sqlite3_reset(st);
    // Turns the counts into start positions. For keys 1 to 3 and rows with the keys 1, 3, 1 the
    // counts 0, 2, 0, 1 become 0, 2, 2, 3: key 1 has the rows 0 and 1, key 2 has none, and key 3
    // has row 2.
    for (size_t k = 0; k < keys; ++k) start[k + 1] += start[k];
    std::vector<Row> byKey(rows.size());
    // The next free place of each key. Rows are moved in the order they were read, so those of one
    // key keep that order; in the numeric form this is already row id order and no sort is needed.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t i = 0; i < rows.size(); ++i) byKey[next[keyOf[i]]++] = std::move(rows[i]);
    if (!numericKey)
        for (size_t k = 0; k < keys; ++k)
            if (start[k + 1] - start[k] > 1)
                std::sort(byKey.begin() + start[k], byKey.begin() + start[k + 1],
                          [](const Row& a, const Row& b) { return a.rowid < b.rowid; });
    keysRead_ = std::move(byKey);
    keysStart_ = std::move(start);
    keysFirst_ = first;
    keysInfo_ = info_.get();
    keysColumn_ = query.keyColumn_;
    // The state of the write counter ties the store to the data it was read from: a later update
    // or copy on this handle raises the counter and the store is no longer used.
    keysWrites_ = d.writes_;
    keysValid_ = true;
}

// Shows the rows of the query's key from the store filled by readKeys. False means that the store
// does not fit, because of another table, a key outside the range or a write since then; the
// recordset is then unchanged and a normal requery is needed. A key inside the range without rows
// gives true and an empty recordset.
bool DbRecordset::requeryFromKeysRead(const DbQueryDef& query) {
    if (!keysValid_ || query.db_.get() != db_.get() || !db_ || !db_->isOpen() || db_->writes_ != keysWrites_)
        return false;
    if (info_.get() != keysInfo_ || query.keyColumn_ != keysColumn_ ||
        table_.compare(query.table_, Qt::CaseInsensitive) != 0)
        return false;
    // The position of the key in the store, in 64 bits so that the subtraction cannot overflow.
    // With keys 1 to 3 there are four start entries: key 3 gives 2 and passes, as entry 3 exists,
    // and key 4 gives 3 and is refused.
    const int64_t i = static_cast<int64_t>(query.value_) - keysFirst_;
    if (i < 0 || i + 1 >= static_cast<int64_t>(keysStart_.size())) return false;
    pending_ = false;
    mode_ = Mode::None;
    pos_ = 0;
    count_ = 0;
    for (uint32_t j = keysStart_[static_cast<size_t>(i)]; j < keysStart_[static_cast<size_t>(i) + 1]; ++j) {
        const Row& r = keysRead_[j];
        if (count_ == static_cast<int>(rows_.size())) rows_.emplace_back();
        Row& row = rows_[static_cast<size_t>(count_++)];
        row.rowid = r.rowid;
        row.loaded = true;
        row.values = r.values;  // shared, not copied
    }
    return true;
}

// Carries out a run that is still waiting, since the number of rows is unknown until then. An
// empty recordset raises instead of staying at its end, and an addition or edit under way is
// dropped.
void DbRecordset::moveFirst() {
    db();
    settle();
    if (count_ == 0) RaiseDbError(dbeNoCurrentRecord, QStringLiteral("No current record."));
    mode_ = Mode::None;
    pos_ = 0;
}

// May step from the last row to the end, after which eof is true; a further call raises. An
// addition or edit not yet written is dropped.
void DbRecordset::moveNext() {
    db();
    if (eof()) RaiseDbError(dbeNoCurrentRecord, QStringLiteral("No current record."));
    mode_ = Mode::None;
    ++pos_;
}

int DbRecordset::column(const QString& name) const {
    // A small memory of look-ups, found by the address of the name's characters. A string literal
    // keeps its address, so code that asks for the same literal row after row is answered without
    // hashing. The entry holds the name itself, so its address cannot pass to another text while
    // it is remembered. A null name is kept out because it would match an unused entry.
    auto& memo = names_[(reinterpret_cast<quintptr>(name.constData()) >> 4) % names_.size()];
    if (memo.first.constData() == name.constData() && memo.first.size() == name.size() && !name.isNull())
        return memo.second;
    int c;
    auto exact = info_->exact.constFind(name);
    if (exact != info_->exact.constEnd()) {
        c = *exact;
    } else {
        auto it = info_->index.constFind(name.toLower());
        if (it == info_->index.constEnd())
            RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (field '%1' of table '%2').")
                                              .arg(name, info_->name));
        c = *it;
    }
    memo = {name, c};
    return c;
}

// The form for columns a table may lack: it answers -1 where column() raises.
int DbRecordset::fieldIndexIfAny(const QString& name) const {
    auto exact = info_->exact.constFind(name);
    if (exact != info_->exact.constEnd()) return *exact;
    auto it = info_->index.constFind(name.toLower());
    return it == info_->index.constEnd() ? -1 : *it;
}

void DbRecordset::addNew() { addNew(0); }

void DbRecordset::clearBuffer() {
    const size_t n = info_->columns.size();
    // Given a new size only when the table has another number of columns. Which entries count is
    // told by changed_, not by the buffer.
    if (buffer_.size() != n) buffer_ = std::vector<SetValue>(n);
    // The values stay where they are, unread (a field not set reads as no value) until set again:
    // a row written after row takes its fields' memory over.
    changed_.assign(n, 0);
}

// A position above 0 becomes the row id of the new row, and 0 lets SQLite choose one. Nothing is
// written before update, and the current row stays where it is.
void DbRecordset::addNew(int64_t position) {
    db();
    clearBuffer();
    position_ = position;
    mode_ = Mode::Add;
}

void DbRecordset::edit() {
    db();
    if (eof()) RaiseDbError(dbeNoCurrentRecord, QStringLiteral("No current record."));
    // Only the fields set are kept here; the others are read from the row when asked for.
    clearBuffer();
    mode_ = Mode::Edit;
}

void DbRecordset::cancelUpdate() { mode_ = Mode::None; }

QVariant DbRecordset::field(const QString& name) {
    db();
    return fieldAt(column(name));
}

const QVariant& DbRecordset::fieldAtSlow(int c) {
    db();
    if (c < 0 || c >= static_cast<int>(info_->columns.size()))
        RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (field %1 of table '%2').")
                                          .arg(c)
                                          .arg(info_->name));
    // During an addition a field not set reads as "no value", not as the current row's value. The
    // empty variant is static because a reference to it is returned.
    if (mode_ == Mode::Add) {
        static const QVariant none;
        return changed_[static_cast<size_t>(c)] ? buffer_[static_cast<size_t>(c)].asVariant() : none;
    }
    // During an edit a field already set reads back its new value, and the others come from the
    // row as stored.
    if (mode_ == Mode::Edit && changed_[static_cast<size_t>(c)]) return buffer_[static_cast<size_t>(c)].asVariant();
    return current().values[c];
}

void DbRecordset::setField(const QString& name, const QVariant& value) {
    db();
    setFieldAt(column(name), value);
}

void DbRecordset::refuseSetting(int c) {
    db();
    // Chooses between two errors. An index the table does not have is "item not found"; a valid
    // index without addNew or edit before it ends at the raise below, also when changed_ is still
    // empty because neither has been called yet.
    if (c < 0 || c >= static_cast<int>(info_->columns.size()) || static_cast<size_t>(c) >= changed_.size()) {
        if (mode_ != Mode::None || c < 0 || c >= static_cast<int>(info_->columns.size()))
            RaiseDbError(dbeItemNotFound, QStringLiteral("Item not found in this collection (field %1 of table '%2').")
                                              .arg(c)
                                              .arg(info_->name));
    }
    RaiseDbError(dbeUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
}

// The typed setters keep plain numbers, and the variant is built here when somebody reads the
// field. The kind is not changed, so update still binds the plain number.
const QVariant& DbRecordset::SetValue::asVariant() {
    switch (kind) {
    case Kind::Whole:
        value.setValue(whole);
        break;
    case Kind::Real:
        value.setValue(real);
        break;
    case Kind::YesNo:
        value.setValue(whole != 0);
        break;
    case Kind::Variant:
        break;
    }
    return value;
}

// Marks the field as set and takes the value without any check; index, mode and conversion must
// have been dealt with before. The same holds for the four typed forms below.
void DbRecordset::store(int c, QVariant&& value) {
    changed_[static_cast<size_t>(c)] = 1;
    SetValue& v = buffer_[static_cast<size_t>(c)];
    v.kind = SetValue::Kind::Variant;
    v.value = std::move(value);
}

void DbRecordset::storeWhole(int c, qlonglong value) {
    changed_[static_cast<size_t>(c)] = 1;
    SetValue& v = buffer_[static_cast<size_t>(c)];
    v.kind = SetValue::Kind::Whole;
    v.whole = value;
}

void DbRecordset::storeReal(int c, double value) {
    changed_[static_cast<size_t>(c)] = 1;
    SetValue& v = buffer_[static_cast<size_t>(c)];
    v.kind = SetValue::Kind::Real;
    v.real = value;
}

void DbRecordset::storeYesNo(int c, bool value) {
    changed_[static_cast<size_t>(c)] = 1;
    SetValue& v = buffer_[static_cast<size_t>(c)];
    v.kind = SetValue::Kind::YesNo;
    // Kept as 1 or 0 here; the -1 that goes into the file is made in update.
    v.whole = value ? 1 : 0;
}

void DbRecordset::storeText(int c, const QString& value) {
    changed_[static_cast<size_t>(c)] = 1;
    SetValue& v = buffer_[static_cast<size_t>(c)];
    v.kind = SetValue::Kind::Variant;
    v.value.setValue(value);  // in place when the field held a text
}

void DbRecordset::setFieldAt(int c, const QVariant& value) {
    checkSettable(c);
    // A value that does not convert leaves the field as it was.
    store(c, convertForColumn(info_->name, info_->columns[c], value));
}

// The typed setters convert as convertForColumn does a QVariant holding the value; a column of
// another kind than the value's takes that way.
void DbRecordset::setIntAt(int c, int value) {
    checkSettable(c);
    const DbColumn& col = std::as_const(info_->columns)[c];
    switch (col.type) {
    case DbType::Integer: {
        // The one case here in which an int can be out of range: 40000 does not fit 16 bits, whose
        // highest value is 32767. The error is raised before anything is stored, so the field
        // keeps what it had.
        const auto r = RoundToInt16(static_cast<double>(value));
        if (!r) overflowError(info_->name, col);
        storeWhole(c, *r);
        return;
    }
    case DbType::Long:
        storeWhole(c, value);
        return;
    case DbType::Double:
        storeReal(c, static_cast<double>(value));
        return;
    case DbType::YesNo:
        storeYesNo(c, value != 0);
        return;
    default:
        // Text columns and those without a recognised type take the general way, so 5 goes into a
        // text column as "5".
        store(c, convertForColumn(info_->name, col, QVariant(value)));
    }
}

void DbRecordset::setDoubleAt(int c, double value) {
    checkSettable(c);
    const DbColumn& col = std::as_const(info_->columns)[c];
    switch (col.type) {
    case DbType::Integer: {
        const auto r = RoundToInt16(value);
        if (!r) overflowError(info_->name, col);
        storeWhole(c, *r);
        return;
    }
    case DbType::Long: {
        const auto r = RoundToInt32(value);
        if (!r) overflowError(info_->name, col);
        storeWhole(c, *r);
        return;
    }
    case DbType::Double:
        if (!std::isfinite(value)) overflowError(info_->name, col);
        storeReal(c, value);
        return;
    // A yes/no column also ends here, so that convertForColumn can refuse a NaN.
    default:
        store(c, convertForColumn(info_->name, col, QVariant(value)));
    }
}

void DbRecordset::setBoolAt(int c, bool value) {
    checkSettable(c);
    const DbColumn& col = std::as_const(info_->columns)[c];
    if (col.type == DbType::YesNo)
        storeYesNo(c, value);
    else
        store(c, convertForColumn(info_->name, col, QVariant(value)));
}

void DbRecordset::setTextAt(int c, const QString& value) {
    checkSettable(c);
    const DbColumn& col = std::as_const(info_->columns)[c];
    // Texts that need no change are stored directly. The others go through convertForColumn, which
    // raises for one that is too long and reads the text as a number for numeric and yes/no
    // columns.
    const bool fits =
        col.type == DbType::Memo || (col.type == DbType::Text && (col.size <= 0 || value.size() <= col.size));
    if (fits)
        storeText(c, value);
    else
        store(c, convertForColumn(info_->name, col, QVariant(value)));
}

// Writes the buffered fields as one INSERT or UPDATE that names just the columns set, so an edit
// leaves the others alone and an added row takes their defaults. The set of columns is turned into
// a pattern, the pattern finds or makes the statement, and then the values are bound and the
// statement runs.
void DbRecordset::update() {
    DbDatabase& d = db();
    if (mode_ == Mode::None)
        RaiseDbError(dbeUpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const auto& cols = info_->columns;
    const bool positioned = mode_ == Mode::Add && position_ > 0;
    // The columns set, in the order of the row, and their pattern.
    const int ncols = static_cast<int>(changed_.size());
    std::vector<int>& set = set_;
    set.clear();
    // One character per column and a last one for a given row id. With four columns of which the
    // second and fourth are set, the pattern is 01010, or 01011 when the row id is given too.
    mask_.resize(static_cast<size_t>(ncols) + 1);
    char* m = mask_.data();
    for (int c = 0; c < ncols; ++c) {
        const bool on = changed_[static_cast<size_t>(c)] != 0;
        m[c] = on ? '1' : '0';
        if (on) set.push_back(c);
    }
    m[ncols] = positioned ? '1' : '0';
    const int nset = static_cast<int>(set.size());
    // An edit that set nothing writes nothing; an UPDATE with an empty list would not be valid
    // SQL. The write counter stays as it is, so rows kept by readKeys remain usable.
    if (mode_ == Mode::Edit && set.empty()) {
        mode_ = Mode::None;
        return;
    }
    // The statement for this set of columns is made once per table and kept; a table written row
    // after row sets the same columns each time and finds it without a look-up.
    sqlite3_stmt* st = nullptr;
    // Mode and table must match besides the pattern, because the same columns can be set for an
    // addition and an edit, or in another table with as many columns.
    if (lastStatement_ && lastInfo_ == info_.get() && lastMode_ == mode_ && lastMask_ == mask_) {
        st = lastStatement_;
    } else {
        auto& statements = mode_ == Mode::Edit ? info_->updateStatements : info_->insertStatements;
        const QByteArray key(mask_.data(), static_cast<qsizetype>(mask_.size()));
        st = statements.value(key, nullptr);
        if (!st) {
            QString sql;
            if (mode_ == Mode::Edit) {
                QStringList parts;
                for (int i = 0; i < nset; ++i)
                    parts << QStringLiteral("%1 = ?%2").arg(quoteIdent(cols[set[static_cast<size_t>(i)]].name)).arg(i + 1);
                // The row id takes the number after the values: with two columns set they are ?1
                // and ?2, and the row id is ?3. The binding below counts the same way and must be
                // changed together with this.
                sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                          .arg(quoteIdent(info_->name), parts.join(QStringLiteral(", ")))
                          .arg(nset + 1);
            } else if (set.empty() && !positioned) {
                // An INSERT needs this form when no column is named, since empty brackets are not
                // valid SQL.
                sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(info_->name));
            } else {
                QStringList names, marks;
                for (int i = 0; i < nset; ++i) {
                    names << quoteIdent(cols[set[static_cast<size_t>(i)]].name);
                    marks << QStringLiteral("?%1").arg(i + 1);
                }
                if (positioned) {
                    names << QStringLiteral("rowid");
                    marks << QStringLiteral("?%1").arg(nset + 1);
                }
                sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(quoteIdent(info_->name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
            }
            st = d.statement(sql);
            statements.insert(key, st);
        }
        lastStatement_ = st;
        lastInfo_ = info_.get();
        lastMode_ = mode_;
        lastMask_ = mask_;
    }
    // Every parameter is bound again below.
    sqlite3_reset(st);
    for (int i = 0; i < nset; ++i) {
        const SetValue& v = buffer_[static_cast<size_t>(set[static_cast<size_t>(i)])];
        switch (v.kind) {
        case SetValue::Kind::Whole:
            sqlite3_bind_int64(st, i + 1, v.whole);
            break;
        case SetValue::Kind::Real:
            sqlite3_bind_double(st, i + 1, v.real);
            break;
        case SetValue::Kind::YesNo:
            sqlite3_bind_int64(st, i + 1, v.whole ? -1 : 0);  // as a yes/no QVariant is bound
            break;
        case SetValue::Kind::Variant:
            bindValue(st, i + 1, v.value);
            break;
        }
    }
    Row* row = mode_ == Mode::Edit ? &rows_[static_cast<size_t>(pos_)] : nullptr;
    if (row) sqlite3_bind_int64(st, nset + 1, row->rowid);
    if (positioned) sqlite3_bind_int64(st, nset + 1, position_);
    // If this step fails it throws with the mode unchanged, so the fields set are still there and
    // the caller can correct them and update again, or cancel.
    d.step(st);
    sqlite3_reset(st);
    // Makes the rows kept by readKeys stale, so that requeryFromKeysRead does not serve values
    // from before this write.
    ++d.writes_;
    // A changed row shows its new values at once; an added row shows after the next requery.
    if (row && row->loaded)
        for (int c : set) row->values[c] = buffer_[static_cast<size_t>(c)].asVariant();
    mode_ = Mode::None;
}
