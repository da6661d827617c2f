#pragma once
// Table engine over SQLite: sessions, databases (one folder of table files),
// tables and queries as datasets with a current record. QtCore only.
//
// Storage: one SQLite file per table, named as the table file ("Comercial.DB").
// A Database opens one connection on its folder and ATTACHes the table files,
// so SQL over unqualified table names works. Dates are ISO text, booleans 0/1,
// amounts REAL, memo TEXT, pictures BLOB. Errors: EDBEngineError (with code)
// and EDatabaseError from core/Errores.h.
#include "core/Errores.h"

#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <functional>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

namespace motor {

enum class FieldType { String, Integer, AutoInc, Float, Currency, Date, Boolean, Memo, Graphic };

// Engine code of an open refused because another seat holds the table
// (exclusively, or at all when this open asks for exclusive use).
inline constexpr int TablaEnUso = 10243;
// Engine codes of storage failures; each message names the file or folder,
// what to do, and SQLite's cause (which the error log then records).
inline constexpr int DiscoLleno = 11000;    // no space left on the disk
inline constexpr int SoloLectura = 11001;   // the file or its folder is read-only
inline constexpr int NoSeAbre = 11002;      // missing, unreachable or not writable
// Engine code of a read or write that waited its whole time-out for another
// seat holding the table file (or the lock area) in the middle of a commit.
inline constexpr int TablaOcupada = 10245;

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          // characters for String (20 when 0)
    bool required = false;
    // A code that joins to a master's key (and bounds a listing's range):
    // no list sorts or locates on it, so its text keeps no sort key column.
    bool joinOnly = false;
};

// An index on fields of a table (a list's sort keys, a join key). Text
// fields keep their column's collation, so ORDER BY on the column uses it.
struct IndexDef {
    QString name;          // "Venta_Fecha": unique within the table file
    QStringList fields;
};

struct TableDef {
    QString name;          // "Comercial"
    QString fileName;      // "Comercial.DB"
    QList<FieldDef> fields;
    QString keyField = QStringLiteral("Codigo"); // unique key
    QList<IndexDef> indexes;  // created with the table; added to older files on open
};

// The indexes of a table (by def.name, process-wide) that the engine adds,
// once per process, to a file of that table opened without them.
void registerIndexes(const TableDef& def);
// Creates the row count and the indexes of def missing from an existing table
// file, one short write transaction each, then refreshes the planner's statistics. False,
// with the file left usable as it is, when it cannot be written now
// (read-only, another seat writing).
bool ensureIndexes(const QString& tableFile, const TableDef& def);
// Refreshes the planner's statistics of a table file (after a bulk load or a pack).
void analyze(const QString& tableFile);

class Session;
class Database;
class Dataset;
class Table;
namespace interno { struct Acceso; struct Origen; }

// A seat: private folder (TEMP), network control folder (NET) shared by every
// seat, registered passwords. The lock area lives in NET.
class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(const QString& name, QObject* parent = nullptr);
    ~Session() override;
    QString name() const;

    void setPrivateDir(const QString& dir);
    QString privateDir() const;
    void setNetDir(const QString& dir);
    QString netDir() const;
    void addPassword(const QString& password);
    // Name this seat shows to others in connectedUsers() (cut to 14 characters).
    void setUserName(const QString& user);
    QString userName() const;

    // The table files that databases of this session may attach ("Venta.db",
    // ...; matched without regard to case). Empty: any table file whose name
    // is the table's own name (a copy such as "Venta - copia.db" never is).
    void setTableFiles(const QStringList& files);
    QStringList tableFiles() const;

    // Server mode: the data lives on a PostgreSQL server reached with a libpq
    // connection string or service name (never a password: libpq's password
    // or service file gives it). Folders named to this session's databases
    // and tables then stand for schemas: raiz itself (the master folder) for
    // the master schema, a company folder inside it ("…/Emp1") for
    // "emp0001". Seats and locks are the server's advisory locks, held by the
    // session's connection: a seat that dies frees them at once. Empty: the
    // folder mode.
    void setServer(const QString& conexion, const QString& raiz);
    QString server() const;

    // Registers the seat in NET. The seat is alive while this process holds
    // the OS lock on its own file in NET: the system releases it when the
    // process ends, however it ends, and no clock is compared. In server
    // mode it connects and takes the seat's lock on the server; it throws
    // EDatabaseError "No se puede conectar con el servidor «host»: …" when
    // the server cannot be reached.
    void open();
    void close();           // releases the seat and its locks at once
    bool isActive() const;
    // A damaged lock area found by open() is rebuilt (it holds only what the
    // live seats re-create); the notice says so once, for the caller to report.
    QString takeRecoveryNotice();

    // User names of the live seats sharing NET (this one included).
    QStringList connectedUsers() const;
    // The live seats: program user (setUserName) and machine, oldest first.
    struct SeatInfo {
        QString usuario;
        QString equipo;
    };
    QList<SeatInfo> connectedSeats() const;

    // Period of the beat that shows the seat's name and brings it back if
    // another seat took it for dead. 0 stops it. Default 5 s.
    void setHeartbeat(int intervalMs);
    void beat();
    // Tests: shifts this seat's clock. Times are only shown, never compared.
    void setClockSkew(qint64 ms);
    // Tests: drops the OS lock that keeps the seat alive, as a network share
    // may do with a client that froze; the next beat takes it again.
    void simulateLostLiveness();

    // Record locks in the shared lock area, by table identity and key.
    bool tryLock(const QString& tableId, const QString& key);
    void unlock(const QString& tableId, const QString& key);
    // The session used by datasets that name a folder and no session: the one
    // set here, else the first session created that is still alive.
    static Session* defaultSession();
    static void setDefaultSession(Session* session);

    // The other live seats that have the company folder open (a list, a
    // window, a tool), as the connected-users list names them: "user (machine)".
    // Restore and reorganize are refused while it is not empty.
    QStringList otrosPuestosConEmpresa(const QString& carpeta);
    // Whether the store a company folder stands for exists: the folder, or
    // in server mode its schema.
    bool storeExists(const QString& carpeta);

private:
    // The engine's own: the tables' locks and opens, the folders' databases.
    friend struct interno::Acceso;
    friend class Table;
    friend class Database;
    friend struct interno::Origen;
    // Internal: runs write (a table's write transaction, which must call
    // holdsLock() once it holds the table's write lock) and then, with
    // release, drops the record lock. The lock area is never held while the
    // table is written, so a seat frozen in a post holds up nothing but its
    // record.
    void writeUnderLock(const QString& tableId, const QString& key, bool release,
                        const std::function<void()>& write);
    // Whether this seat still holds the record lock (a short read of the lock
    // area); false when it was taken for dead and lost it.
    bool holdsLock(const QString& tableId, const QString& key);

    // Internal: the database this session keeps for a folder named directly
    // (Table::setFolder, Query::setFolder). Owned by the session.
    Database* folderDatabase(const QString& folder);
    // Internal: open-tables registry of the lock area (exclusive opens), by
    // table identity; label names the table in the message. Throws
    // EDBEngineError(TablaEnUso) when another live seat conflicts.
    void registerOpen(const QString& tableId, bool exclusive, const QString& label);
    void unregisterOpen(const QString& tableId, bool exclusive);
    // True when a live seat other than this one has the table open.
    bool openElsewhere(const QString& tableId) const;
    // Internal: folders open on this seat (Database::open), named by the
    // identities of their table files; returns what to pass to unregisterFolder.
    QStringList registerFolder(const QString& folder);
    void unregisterFolder(const QStringList& ids);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A folder of table files reached through one SQLite connection.
class Database : public QObject {
    Q_OBJECT
public:
    Database(Session* session, const QString& name, QObject* parent = nullptr);
    ~Database() override;
    QString name() const;
    Session* session() const;

    void setPath(const QString& folder);
    QString path() const;
    void open();            // connects and ATTACHes the folder's table files
    void close();           // closes every dataset first
    bool isOpen() const;
    void closeDatasets();

    // Names of the tables in the folder ("Comercial", ...), sorted.
    QStringList tableNames() const;

    // Creates an empty table file in a folder (throws when it exists).
    static void createTable(const QString& folder, const TableDef& def);
    // Field definitions stored in a table file.
    static QList<FieldDef> fieldDefs(const QString& tableFile);
    // Copies one file; table files go through SQLite's online backup so a copy
    // taken while another seat writes is never torn. Replaces the destination.
    static void copyFile(const QString& from, const QString& to);
    // The full check of a table file of the folder (pages, records, and every
    // index against its table in the engine's collation): its lines joined by
    // "; ", "ok" when sound. Throws EDBEngineError when the file is not one of
    // the folder's tables.
    QString integrityCheck(const QString& fileName);

    // Readies the folder's table files for their first query while the user
    // is idle. The first call starts, in a thread of its own, the work that a
    // file's first attach in a process does (the whole-file check when its
    // fingerprint says it changed outside a clean close, the indexes and
    // count it lacks), file after file, for the files of `tables` (table
    // names, in order) the connection has room to keep attached. Each call
    // then attaches at most one file whose work is done, as a query naming
    // it would: Waiting when the next one is still being worked on. A file
    // that fails is left for its query to report. close() stops the thread.
    enum class Preparation { Attached, Waiting, Done };
    Preparation prepareFiles(const QStringList& tables);

signals:
    void closing();

private:
    friend struct interno::Acceso;   // the connection, for the engine's own sources
    friend class Table;
    // The engine's own, reached through interno::Acceso by the query's files.
    // Re-reads the folder's table files (one that appeared since open());
    // the number of new ones.
    int attachNew();
    // Attaches the table files a statement names (by table name), detaching
    // others that no statement needs when the connection's limit would be
    // passed.
    void attachFor(const QString& sql);
    // The row count an attached table file keeps of its table, read without
    // a scan; -1 when it is not attached or keeps none (count instead).
    qint64 storedRowCount(const QString& table) const;
    // The datasets that close() closes first.
    void registerDataset(Dataset* ds);
    void unregisterDataset(Dataset* ds);
    // Internal: quoted "schema"."table" of a table file of the folder, attached
    // on demand when it appeared after open(). Throws EDBEngineError when missing.
    QString qualifiedTable(const QString& fileName);
    QString schemaName(const QString& fileName);          // attached schema of a table file
    QString tableFilePath(const QString& fileName) const; // canonical path, "" when missing
    struct Impl;
    std::unique_ptr<Impl> d;
};

class Field {
public:
    virtual ~Field() = default;
    virtual QString name() const = 0;
    virtual FieldType type() const = 0;
    virtual int size() const = 0;
    virtual bool required() const = 0;
    virtual bool isLookup() const = 0;
    virtual QVariant value() const = 0;      // null QVariant when null
    // Only in edit/insert state; converts to the field's type (EConvertError),
    // and an empty text is a blank (null) field.
    virtual void setValue(const QVariant& v) = 0;
    // Overridden where the source can tell without building the value.
    virtual bool isNull() const { return value().isNull(); }
    QString asString() const;                 // dates as dd/MM/yy, floats regional, "" for null
    int asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    bool asBoolean() const;
    QByteArray asBlob() const;
    void clear() { setValue(QVariant()); }
};

class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };

    explicit Dataset(QObject* parent = nullptr);
    ~Dataset() override;

    virtual void open() = 0;
    virtual void close() = 0;
    bool isOpen() const { return state() != State::Inactive; }
    virtual State state() const = 0;

    // The cursor, written here once for every dataset over recordCount()
    // and the hooks below; a dataset that passes another's on overrides it.
    // Each move that lands on a row emits currentChanged.
    virtual void first();
    virtual void next();
    virtual void prior();
    virtual void last();                     // on the last row, and eof
    virtual bool eof() const;                // true when closed, empty or moved past the last
    virtual bool bof() const;
    virtual int recordCount() const = 0;     // the rows the cursor can stand on now
    virtual int recNo() const;               // 0-based current row, -1 when empty
    virtual void setRecNo(int row);          // kept within the rows; nothing when empty
    bool isEmpty() const { return recordCount() == 0; }

    virtual int fieldCount() const = 0;
    virtual Field* field(int index) const = 0;
    Field* findField(const QString& name) const;   // case-insensitive; nullptr when missing
    Field* fieldByName(const QString& name) const; // throws EDatabaseError when missing
    int fieldIndex(const QString& name) const;     // -1 when missing
    // Value at any row without moving the cursor (grid models).
    virtual QVariant valueAt(int row, int fieldIndex) const = 0;

    // Moves to the first row whose field matches; false (cursor unchanged) when none.
    // CaseInsensitive and PartialKey compare Unicode-aware.
    virtual bool locate(const QString& field, const QVariant& value, int options = 0) = 0;
    // Re-reads the rows, keeping the current record when it still exists.
    virtual void refresh() = 0;
    // Bytes held by the rows in memory (benchmarks, diagnostics).
    virtual qint64 memoryBytes() const { return 0; }

signals:
    void stateChanged();
    void currentChanged();              // cursor moved or current record re-read
    void fieldChanged(const QString& name); // a field of the current record was set
    void dataReset();                   // opened, closed, refreshed, rows inserted/deleted

protected:
    // Before every move (a table posts the record being edited).
    virtual void beforeMove() {}
    // Before a move that is not a step forward (back, or to a row by
    // number); a dataset read forward only refuses it by throwing.
    virtual void beforeJump() {}
    // Reads one row past those recordCount() counts (a dataset read forward
    // only); false when there is none.
    virtual bool readOn() { return false; }

    // The cursor's state for a dataset's own loads, locates and refreshes;
    // none of these notifies.
    int cursorRow() const { return m_fila; }
    // Stands on row, kept within the rows; with none, on no row (eof, bof).
    void placeCursor(int row);
    // On no row, eof and bof (closed).
    void clearCursor() { m_fila = -1; m_eof = m_bof = true; }
    // Stands on a row found by the dataset (locate) and emits currentChanged.
    void moveCursor(int row);

private:
    int m_fila = -1;
    bool m_eof = true;
    bool m_bof = true;
};

struct LookupDef {
    QString name;          // "NombreCliente"
    QString keyField;      // field of this table: "CodigoCliente"
    Table* source = nullptr; // table object holding the value (TCliente)
    QString sourceKey = QStringLiteral("Codigo");
    QString resultField;   // "Nombre"
    FieldType type = FieldType::String;
    int size = 255;
};

class Table : public Dataset {
    Q_OBJECT
public:
    explicit Table(QObject* parent = nullptr);
    ~Table() override;

    void setDatabase(Database* db);        // the working database
    // A folder named directly (master tables): the table uses the folder's
    // database kept by its session (setSession, else Session::defaultSession();
    // with no session at all, a private database without seats or locks).
    void setFolder(const QString& folder);
    void setSession(Session* session);
    Database* database() const;
    void setTableName(const QString& fileName); // "Comercial.DB"
    QString tableName() const;
    void setExclusive(bool exclusive);
    void addLookup(const LookupDef& def);
    // The next open or refresh loads only the rows whose key equals a value
    // (the record an edit window works on): edit, locks, post and remove
    // behave as on the whole table, and the memory held does not grow with
    // it. A null or unconvertible key loads none. The load after that reads
    // every row again.
    void loadOnlyKey(const QVariant& key);
    void clearLoadOnlyKey();

    void open() override;
    void close() override;
    State state() const override;

    void insert();          // new empty record, state Insert
    void append() { insert(); }
    void edit();            // locks the record; 10241 when another seat holds it, 8708 when gone
    void post();            // committed durably before returning; 9729 on a duplicate key,
                            // EDatabaseError for a required field left empty
    // Posts the record being inserted under the next integer key: the
    // highest stored + 1 (1 when empty), read by the insert itself under the
    // table's write lock, so seats numbering at once get distinct keys and a
    // key taken meanwhile is skipped, never reported. The key field then
    // shows the key given. An AutoInc key takes its own numbering; a key
    // that is not numeric throws EDatabaseError. Outside insert, post().
    void postWithNextKey();
    void cancel();
    void remove();          // deletes the current record, committed durably
    void flush();           // no-op kept for callers: post and remove already commit

    void pack();            // rewrites the table file without free pages (exclusive)
    void reindex();         // rebuilds its indexes (exclusive)
    QList<FieldDef> fieldDefs() const;
    QString keyField() const;
    // Identity of the table file in the lock area (the same on every seat).
    QString tableId() const;

    // Error hooks (the data module's handlers). Called with the engine error
    // before it propagates; when the hook returns true the error was reported
    // and the operation throws EAbort instead.
    std::function<bool(const EDBEngineError&)> onEditError;
    std::function<bool(const EDBEngineError&)> onPostError;
    std::function<bool(const EDBEngineError&)> onDeleteError;

    // Dataset
    int recordCount() const override;
    int fieldCount() const override; Field* field(int index) const override;
    QVariant valueAt(int row, int fieldIndex) const override;
    bool locate(const QString& field, const QVariant& value, int options = 0) override;
    void refresh() override;
    qint64 memoryBytes() const override;

signals:
    void afterPost();
    void afterDelete();

protected:
    void beforeMove() override;   // open, with the record being edited posted

private:
    friend struct interno::Acceso;
    // Internal: quoted "schema"."table" for SQL of lookups, on the table's
    // own connection to its file.
    QString qualifiedName() const;
    void exigeUsoExclusivo();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A list query as data (list windows, picking windows, listings): the
// engine writes its SQL, and the statements a paged or forward-only read
// needs, in one place. Every sort term sorts ascending; ties are broken by
// the main table's row id, so the order is total.
struct ListQuery {
    struct Column {
        QString table;      // alias of its table; empty: the main table
        QString column;     // "*": every column of that table
        QString name;       // result name when it differs: "Comercial" for co.Nombre
    };
    // An inner join by key: every row of the main table has its master.
    struct Join {
        QString table;      // "cliente"
        QString alias;      // "cl"
        // Equal columns: (alias of a table joined before, its column) = this
        // table's column. {"c", "CodigoCliente", "Codigo"}.
        struct On {
            QString otherTable;
            QString otherColumn;
            QString column;
        };
        QList<On> on;
    };
    enum class Op { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Between };
    // A condition on a column and bound parameters (":name" set on the query),
    // never a value.
    struct Filter {
        QString table;      // alias; empty: the main table
        QString column;
        Op op = Op::Equal;
        QString param;      // "dCodigo"
        QString param2;     // the upper bound of Between
    };

    QString table;          // main table: "Venta"
    QString alias;          // "c"; empty: the table's own name
    QList<Column> columns;  // empty: every column of the main table
    QList<Join> joins;
    QList<Filter> filters;
    QStringList sort;       // result names, first the most significant: {"Comercial", "Fecha"}
    // The main table read whole in its own order, by no index, and no ORDER
    // BY when sort is empty: the caller sorts (a listing joined in memory).
    bool scanMain = false;

    // The statement as text lines (SELECT, FROM, WHERE when any, ORDER BY
    // when sorted), for a full load, a report or a message.
    QStringList sql() const;
};

// Read-only result set of one SELECT. Parameters are named (":name") and bound.
class Query : public Dataset {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    void setDatabase(Database* db);
    void setFolder(const QString& folder);  // as Table::setFolder
    void setSession(Session* session);
    Database* database() const;

    QStringList sql() const;
    void setSql(const QStringList& lines);
    // A list query: opened as it is (a full load), or a page at a time
    // (setWindowed), or forward by row id (setForwardOnly). setSql clears it.
    void setList(const ListQuery& list);
    const ListQuery* list() const;      // nullptr when the query is SQL text
    void clearSql();
    void addLine(const QString& line);
    void setParam(const QString& name, const QVariant& value);
    void clearParams();

    void open() override;   // runs the statement; every row is then available
    void close() override;
    State state() const override;

    // Windowed mode (list windows; needs a list query): the statement is
    // never loaded whole. The first screen comes from a LIMIT; the ordered
    // row identifiers are read by a worker on its own connection; rows are
    // read a page at a time as they are asked for. Memory: the identifiers
    // and a few pages. A full load (the default) stays for reports and exports.
    void setWindowed(int pageSize = 200);
    void setFullLoad();
    bool isWindowed() const;
    // Forward-only mode (a whole listing written to a file): open() reads the
    // first row and next() one more; only the latest rows are kept, so the
    // memory does not grow with the result. recordCount() counts the rows
    // read so far, valueAt() answers for the current row only, last() reads
    // on to the end and the last row stays current there; going back throws
    // EDatabaseError. SQL text: the statement's read lock ends with its last
    // row. A list query: no read lock lasts longer than a chunk: open()
    // copies the sort keys and row ids in ranges of the main table's rows
    // and sorts them (in memory while they are few, else in a scratch
    // file), and the rows are read by id a batch at a time (or, when an
    // index gives the order, a batch at a time after the last row read). Each row is then as it was when its batch
    // was read (one deleted since is left out, one added after its range
    // was copied is not listed).
    void setForwardOnly();
    bool isForwardOnly() const;
    // Blocks until every row identifier is known (tests, benchmarks).
    void waitForRowIds();

    int recordCount() const override;
    int fieldCount() const override; Field* field(int index) const override;
    QVariant valueAt(int row, int fieldIndex) const override;
    bool locate(const QString& field, const QVariant& value, int options = 0) override;
    void refresh() override;   // re-runs the statement
    // Runs a statement that returns no rows (update, delete, ...), committed
    // before returning; the number of rows changed.
    int execSql();
    qint64 memoryBytes() const override;

protected:
    // Forward only: a row already read cannot be gone back to, and the rows
    // are read on as the cursor steps.
    void beforeJump() override;
    bool readOn() override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A prepared statement on a database's connection. Values are bound by name
// (":nombre"), never pasted into the text. The table files the text names are
// attached first; a statement inside a Transaction must name only tables the
// transaction attached (pass them as tables when column names are also table
// names, "Plus", "Cliente"). Text read by utf8() is valid until the next step.
class Statement {
public:
    Statement(Database& db, const QString& sql, const QString& tables = {});
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Throws EDatabaseError when the statement has no such parameter.
    Statement& bind(const QString& name, const QVariant& value);
    // A parameter's number, for a statement run many times (throws as bind).
    int parameter(const QString& name) const;
    Statement& bind(int parameter, const QVariant& value);
    bool step();            // true on a row, false when done; throws EDBEngineError
    void reset();           // ready to run again, every binding cleared
    // Runs a statement that returns no rows; the number of rows it changed.
    int exec();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QByteArrayView utf8(int column) const;
    QDate date(int column) const;       // ISO text; invalid when null or malformed
    QByteArray blob(int column) const;
    QVariant value(int column) const;   // by the stored type; null QVariant when null

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A write transaction over table files of a database: attaches them and
// takes all their write locks at once, so two seats meet here and the second
// waits (up to the engine's busy time-out, then EDBEngineError(TablaOcupada)).
// Rolled back when destroyed uncommitted. Committing across several files is
// atomic (a super-journal).
class Transaction {
public:
    Transaction(Database& db, const QStringList& tables);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

// Table files as they were at one moment, to be copied (a backup). Each file
// gets a connection of its own, opened read-write so that a hot journal left
// by a killed writer is rolled back first, and a read transaction is begun in
// every one before any page is copied: while all those shared locks are held
// no writer can commit to any of the files, so a write spanning several of
// them is in the copy whole or not at all.
class Snapshot {
public:
    Snapshot();
    ~Snapshot();            // releases what is held
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    enum class Result { Taken, Busy, CannotOpen, CannotRead };
    // One attempt that never waits: Busy when a writer holds one of the
    // files (the caller retries later, so a writer that holds one file and
    // waits for another is never kept waiting for us). Anything but Taken
    // leaves nothing held; failedFile() and cause() name the file and why.
    Result take(const QStringList& tableFiles);
    void release();
    QString failedFile() const;
    QString cause() const;
    // Copies file i of the snapshot into a new file (replaced): every page
    // as of the snapshot, in rollback-journal mode. Throws EInOutError with
    // the cause, and leaves no file, when it fails.
    void copy(int i, const QString& to) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The structural check alone (pages, records) of a table file, on a
// read-only connection of its own, for a file no database attaches: its
// lines joined by "; ", "ok" when sound, or why the file cannot be opened.
QString quickCheck(const QString& tableFile);

} // namespace motor
