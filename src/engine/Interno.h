#pragma once
// Engine internals shared by its source files: SQLite helpers, the Spanish
// collation, value conversion and the compact row store.
#include "engine/Motor.h"

#include <sqlite3.h>

#include <QPointer>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace motor::interno {

struct SesionServidor;
struct BaseServidor;

// The SQLite connection behind a database (its folder's) or a table (its own
// connection to its file when it has one, else its folder's). Engine sources
// only: no SQLite type is part of the public interface.
struct Acceso {
    static sqlite3* conexion(const Database& db);
    static sqlite3* conexion(const Table& t);
    // Server mode (engine/Servidor.h): nullptr in folder mode.
    static SesionServidor* servidor(const Session& s);
    static BaseServidor* servidor(const Database& db);
    // Quoted "schema"."table" of a table file of the folder, attached on
    // demand; throws EDBEngineError when it is not one of its tables.
    static QString tablaCalificada(Database& db, const QString& fichero) { return db.qualifiedTable(fichero); }
    static int adjuntaNuevas(Database& db) { return db.attachNew(); }
    static void adjuntaPara(Database& db, const QString& sql) { db.attachFor(sql); }
    static qint64 conteoGuardado(const Database& db, const QString& tabla) { return db.storedRowCount(tabla); }
    static void registraDataset(Database& db, Dataset* ds) { db.registerDataset(ds); }
    static void olvidaDataset(Database& db, Dataset* ds) { db.unregisterDataset(ds); }
    // Before a file of the folder is opened on a connection of its own:
    // waits while the database's preparation thread readies it, and keeps
    // the thread off it from then on (ruta canonical).
    static void esperaPreparacion(const Database& db, const QString& ruta);
};
inline sqlite3* conexion(const Database& db) { return Acceso::conexion(db); }
inline sqlite3* conexion(const Table& t) { return Acceso::conexion(t); }
// A table file that appeared since the database opened: the new ones.
inline int adjuntaNuevas(Database& db) { return Acceso::adjuntaNuevas(db); }
// The table files a statement names, attached to the database's connection.
inline void adjuntaPara(Database& db, const QString& sql) { Acceso::adjuntaPara(db, sql); }
// The row count a table file keeps, without a scan; -1 when none.
inline qint64 conteoGuardado(const Database& db, const QString& tabla) { return Acceso::conteoGuardado(db, tabla); }

// --- SQLite helpers --------------------------------------------------------

// Throws EDBEngineError: ClaveDuplicada for unique/primary key violations;
// for a full disk, a read-only or unreachable file or folder and a damaged
// file, the code and message of lanzaAlmacenamiento; Generico with SQLite's
// message otherwise.
[[noreturn]] void lanza(sqlite3* db, int rc, const QString& contexto = {});
// Throws DiscoLleno, SoloLectura, NoSeAbre or TablaDanada with a Spanish
// message naming the file (ruta), what to do and the cause; returns for any
// other SQLite code.
void lanzaAlmacenamiento(int rc, const QString& ruta, const QString& causa);
// Functions, collation, busy time-out; every connection of the engine.
void configura(sqlite3* db);
// Opens a file connection configured for the engine (throws).
sqlite3* abre(const QString& ruta, int flags);
// File name, in a folder of table files, of the main database of the
// folder's connections (hidden: never a table, never copied as one).
inline const QString NombreTransacciones = QStringLiteral(".Transacciones.db");
// Tests: runs pausa at points of a post or delete of a record in edit:
// 1 before the table is written, 3 inside its write transaction (holding
// the table file's write lock), 2 after its commit and before the record
// lock is dropped. Empty: none.
void ponPausaGrabacion(std::function<void(int punto)> pausa);
void pausaGrabacion(int punto);
// Tests: runs pausa at points of Database::prepareFiles' work on a file
// (canonical path): 1 its thread starts the file, 2 its thread is done with
// it, 3 an attach has waited for it and readies it itself or finds it
// ready, 4 the thread ends (no path). Empty: none.
void ponPausaPreparacion(std::function<void(int punto, const QString& ruta)> pausa);
// Tests: runs pausa just before a super-journal is deleted, the moment a
// transaction over several table files commits. Empty: none.
void ponPausaSuperDiario(std::function<void()> pausa);
void ejecuta(sqlite3* db, const QString& sql);
QString ident(const QString& nombre); // quoted identifier (never a value)
// Identity of a table file, stored in the file itself (_tabla.uid), so every
// seat names the table the same way whatever path reaches it. A file without
// one gets one here; a file that cannot be written is named by its path.
QString nuevaIdentidad();
QString identidadTabla(sqlite3* db, const QString& ruta);
// A copy of a table file is another table: it gets an identity of its own.
void renuevaIdentidad(sqlite3* db);
// Before a table file is used, once per file and process: SQLite's quick
// check of the file when it may have changed outside a clean commit of the
// engine (no fingerprint of a clean state, or one the file no longer
// matches: a writer killed mid-commit, a hot journal, another program,
// damage while closed); a clean file is not read. Throws
// EDBEngineError(TablaDanada) naming the file when the check fails.
void verificaIntegridad(const QString& ruta);
// SQLite's quick check on an open connection of the file ruta, whatever its
// fingerprint says (reorganize). Throws as verificaIntegridad.
void compruebaIntegridad(sqlite3* db, const QString& ruta);
// Tests: bytes read so far by this process from main database files.
qint64 bytesLeidosTablas();
// Benchmarks: whether the next first open of ruta will skip the whole
// check (no journal left, the file as its fingerprint says).
bool huellaVigente(const QString& ruta);
// The first-open work on a table file (format, sort keys, counts, indexes,
// statistics) is skipped while the file is exactly as that work left it.
// The record, beside the fingerprint, holds the file's size, change times and
// SQLite's own change counter, read under a shared lock, and a hash of what
// the work was done for (the table's definition, the format). It is a hint
// like the fingerprint: missing or torn, it means "do the work".
// marcaAlDia: the record for db's file as it is now (db opened on ruta,
// inside a read transaction); empty if it cannot be taken.
QByteArray marcaAlDia(sqlite3* db, const QString& ruta, quint64 definicion);
bool estaAlDia(const QString& ruta, const QByteArray& marca);
void ponAlDia(const QString& ruta, const QByteArray& marca);
// A connection's sort-key triggers on attached files are created when it is
// first about to write (most connections only read: lists, listings,
// settlements). enEsperaDeEscritura registers the connection's activation;
// antesDeEscribir runs it, once, before a statement whose text may write
// (INSERT, UPDATE, REPLACE) is prepared on that connection.
void enEsperaDeEscritura(sqlite3* db, std::function<void()> activa);
void olvidaEsperaDeEscritura(sqlite3* db);
void antesDeEscribir(sqlite3* db, QStringView sql);
// Field definitions (and key field) stored in a table file; esquema is the
// attached schema, or empty for the main one.
QList<FieldDef> leeDefiniciones(sqlite3* db, const QString& esquema, QString* clave);

// Spanish order over UTF-8: accented letters with their base letter, ñ after
// n, case folded; ties broken byte-wise so it is a total order whose equality
// is byte equality (unique keys stay exact).
int comparaEs(const char* a, int na, const char* b, int nb);
int comparaEs(QStringView a, QStringView b);
// Whether s begins with prefijo in that order's primary weights (case and
// accents folded): the rows a prefix search must look at form one run of
// the order, from cotaEs(prefijo) on.
bool prefijoEs(QStringView s, QStringView prefijo);
// The smallest text in the Spanish order among the case variants of prefijo
// (letters below U+0250): no case variant of it, nor any longer text that
// begins with one, sorts before it.
QString cotaEs(const QString& prefijo);

// Statement owner.
class Sentencia {
public:
    Sentencia() = default;
    Sentencia(sqlite3* db, const QString& sql) { prepara(db, sql); }
    ~Sentencia() { if (m_st) sqlite3_finalize(m_st); }
    Sentencia(const Sentencia&) = delete;
    Sentencia& operator=(const Sentencia&) = delete;
    void prepara(sqlite3* db, const QString& sql);
    sqlite3_stmt* get() const { return m_st; }
    operator sqlite3_stmt*() const { return m_st; }
    bool paso();          // true on a row, false when done; throws on error
    void reinicia() { sqlite3_reset(m_st); sqlite3_clear_bindings(m_st); }
    void libera() { if (m_st) sqlite3_finalize(m_st); m_st = nullptr; }
private:
    sqlite3_stmt* m_st = nullptr;
};

// The worker of a windowed query reads the ordered row ids in chunks of this
// many rows, each chunk its own statement, so the read lock it takes on the
// table files ends between chunks and other seats can commit. pausa, when
// set, runs on the worker between chunks (tests).
void ponLoteRelleno(int filas, std::function<void()> pausa = {});

// Binds a value (QDate as ISO text, bool as 0/1, ...).
void enlaza(sqlite3_stmt* st, int i, const QVariant& v);

// Declared SQL type of a field and back (also for query columns).
QString tipoSql(const FieldDef& f);
FieldType tipoDeclarado(const char* decl, int* size);
QString nombreTipo(FieldType t);
FieldType tipoDeNombre(const QString& n);

// Converts a value to the canonical type of a field (QString, int, double,
// QDate, bool, QByteArray; null stays null). Throws EConvertError.
QVariant normaliza(const QVariant& v, FieldType t, const QString& campo);
// Canonical QVariant from a column of a stepped statement.
QVariant columna(sqlite3_stmt* st, int i, FieldType t);

// --- Compact row store -----------------------------------------------------

struct Celda {
    enum Tipo : uint8_t { Nulo, Entero, Real, Texto, Blob, Fecha };
    Tipo tipo = Nulo;
    uint32_t largo = 0;       // UTF-16 units of a text
    union {
        qint64 i;
        double d;
        quint64 pos;          // text: arena position; blob: index
    };
    Celda() : i(0) {}
};
static_assert(sizeof(Celda) == 16);

class Almacen {
public:
    void limpia(int columnas);
    int filas() const { return m_filas; }
    int columnas() const { return m_columnas; }
    // Appends the current row of a stepped statement (columns 0..n-1 from
    // desde); dates of Date columns become day numbers.
    int agrega(sqlite3_stmt* st, const std::vector<FieldType>& tipos, int desde = 0);
    // Replaces a stored row with the current row of a statement.
    void reemplaza(int fila, sqlite3_stmt* st, const std::vector<FieldType>& tipos, int desde = 0);
    // Rows from a source other than SQLite (the server): agregaFila appends
    // a row of nulls, each cell is then set with ponTexto/ponBlob or directly,
    // and filaLista ends the row.
    int agregaFila();
    Celda& celdaEditable(int fila, int col) { return celdaRef(fila, col); }
    // UTF-8 text into a cell; an ISO date of a Date column becomes a day number.
    void ponTexto(Celda& c, const char* s, int n, FieldType t);
    void ponBlob(Celda& c, QByteArray b);
    void filaLista(int fila) { if (!m_iniciales.empty()) actualizaIniciales(fila); }
    const Celda& celda(int fila, int col) const {
        return m_trozos[size_t(fila) >> kBits][(size_t(fila) & kMascara) * m_columnas + col];
    }
    QStringView texto(const Celda& c) const {
        return QStringView(m_textos[c.pos >> 32].get() + (c.pos & 0xffffffffu), qsizetype(c.largo));
    }
    QVariant valor(int fila, int col, FieldType t) const;
    bool nulo(int fila, int col, FieldType t) const;   // valor(...).isNull(), without building it
    qint64 bytes() const;
    // Case-folded first UTF-16 unit of each stored row's text in a column
    // (0 for null, kCualquiera when it must be compared in full), built on the
    // first search of the column: a scan of 100,000 rows then reads 200 KB
    // instead of every text.
    static constexpr char16_t kCualquiera = 0xFFFF;
    const std::vector<char16_t>& iniciales(int col) const;
private:
    char16_t inicial(const Celda& c) const;
    void actualizaIniciales(int fila);
    Celda& celdaRef(int fila, int col) {
        return m_trozos[size_t(fila) >> kBits][(size_t(fila) & kMascara) * m_columnas + col];
    }
    void guarda(Celda& c, sqlite3_stmt* st, int i, FieldType t);
    quint64 reservaTexto(int unidades, char16_t** destino);

    static constexpr int kBits = 10;              // 1024 rows per chunk
    static constexpr size_t kMascara = (1u << kBits) - 1;
    static constexpr size_t kTrozoTexto = 1u << 19; // UTF-16 units per block
    int m_columnas = 0;
    int m_filas = 0;
    std::vector<std::unique_ptr<Celda[]>> m_trozos;
    std::vector<std::unique_ptr<char16_t[]>> m_textos;
    std::vector<size_t> m_capacidadTexto;
    size_t m_usadoTexto = 0;                       // in the last block
    std::vector<QByteArray> m_blobs;
    mutable std::vector<std::vector<char16_t>> m_iniciales;   // per column, empty until asked
};

// A locate text prepared once per search: folded code unit by code unit, as
// Qt's case-insensitive comparison does, so each row costs a short loop.
struct Patron {
    Patron(const QString& t, const QVariant& valor);
    QString texto;
    bool nulo = false;    // locating a null value
    char16_t inicial = 0; // folded first unit; 0 when no row can be skipped by it
    // False when the row's stored initial rules it out without reading its text.
    bool puede(char16_t deLaFila) const
    {
        return inicial == 0 || deLaFila == Almacen::kCualquiera || deLaFila == inicial;
    }
    QString plegado;
    bool simple = true;   // no surrogates: the fast path applies
};

// Compares a stored cell with a locate value.
bool coincide(const Almacen& a, const Celda& c, FieldType t, const QVariant& valor,
              const Patron& buscado, int opciones);

// --- Fields -----------------------------------------------------------------

// What a field reads and writes: its dataset's current record.
class Fuente {
public:
    virtual ~Fuente() = default;
    virtual QVariant leeCampo(int indice) const = 0;
    virtual bool campoNulo(int indice) const { return leeCampo(indice).isNull(); }
    virtual void escribeCampo(int indice, const QVariant& v) = 0;
};

// Where a dataset's rows come from: a database given, or a folder named
// directly, resolved on first use to that folder's database in the session.
struct Origen {
    QPointer<Database> db;
    std::unique_ptr<Database> propia;   // folder database when there is no session at all
    QString carpeta;
    QPointer<Session> sesion;

    void ponerBase(Dataset* ds, Database* nueva);
    void ponerCarpeta(Dataset* ds, const QString& folder);
    // Throws EDatabaseError(sinBase) when neither a database nor a folder is set.
    void resolver(Dataset* ds, const QString& sinBase);
};

class Campo final : public Field {
public:
    Campo(Fuente* f, int indice, FieldDef def, bool lookup)
        : m_fuente(f), m_indice(indice), m_def(std::move(def)), m_lookup(lookup) {}
    QString name() const override { return m_def.name; }
    FieldType type() const override { return m_def.type; }
    int size() const override { return m_def.size; }
    bool required() const override { return m_def.required; }
    bool isLookup() const override { return m_lookup; }
    QVariant value() const override { return m_fuente->leeCampo(m_indice); }
    bool isNull() const override { return m_fuente->campoNulo(m_indice); }
    void setValue(const QVariant& v) override { m_fuente->escribeCampo(m_indice, v); }
    void reubica(int indice, const FieldDef& def) { m_indice = indice; m_def = def; }
    const FieldDef& def() const { return m_def; }
private:
    Fuente* m_fuente;
    int m_indice;
    FieldDef m_def;
    bool m_lookup;
};

} // namespace motor::interno
