/*
 * Copies the program's data between folders of table files and the PostgreSQL server, in either
 * direction, or one company alone as a backup (server to folder) or a restore (folder to server).
 * A Fuente reads each table's rows and turns every value into one shared form: amounts as whole
 * units in a qint64, dates as QDate, logicals as bool. A Destino writes those rows. The caller
 * drives it in this order: prepara, then empiezaTabla, fila for each row and terminaTabla for each
 * table, then ajustes, terminaCarga, resumen for each table, and confirma. The row count and
 * amount sums of each table, taken while reading, must equal the ones the target computes before
 * anything is confirmed.
 */
#include "servidor/Migracion.h"

#include "core/Dinero.h"
#include "core/EstadoAplicacion.h"
#include "data/AjustesEmpresa.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "servidor/Cerrojos.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace servidor {

namespace {

using Fila = QList<QVariant>;
using motor::FieldType;

// One stored field of a table and the unit of its amounts (0: no amount).
struct Columna {
    // The stored field as the table definition gives it; its name is also the column name on both
    // sides.
    esquema::Campo campo;
    // 1 for pesetas, 100 for euros, 0 for any field that holds no amount, as escalaImporte returns
    // it.
    int escala = 0;
};

// Keeps the order of t.almacenados(), so column i of every SELECT, COPY and INSERT here is index i
// of a Fila.
QList<Columna> columnasDe(const esquema::Tabla& t)
{
    QList<Columna> r;
    for (const esquema::Campo& c : t.almacenados())
        r << Columna{c, escalaImporte(c)};
    return r;
}

// true gives the tables of the master folder, false the tables each company has, in the order
// esquema::tablas() lists them.
QList<const esquema::Tabla*> tablasDe(bool maestras)
{
    QList<const esquema::Tabla*> r;
    for (const esquema::Tabla& t : esquema::tablas())
        if ((t.carpeta == esquema::Carpeta::Maestra) == maestras)
            r << &t;
    return r;
}

// The table as messages name it: the bare name for the master tables (empresa 0), "empresa 3,
// <name>" for company 3.
QString nombreTabla(int empresa, const esquema::Tabla& t)
{
    return empresa == 0 ? t.nombre : QStringLiteral("empresa %1, %2").arg(empresa).arg(t.nombre);
}

// A quoted identifier for the engine's SQL, keeping the file's case; an inner double quote is
// doubled, so a"b becomes "a""b".
QString comillas(const QString& n) { return QLatin1Char('"') + QString(n).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

// Context of the values read, for messages and the rounding count.
struct Lectura {
    // 0 for the master tables, else a company code.
    int empresa = 0;
    const esquema::Tabla* tabla = nullptr;
    // Counts amounts changed by rounding; null when nobody counts, as when a target re-reads its
    // own rows to check them.
    qint64* redondeados = nullptr;
};

// Throws, so one bad value stops the whole copy; the value shown is cut to 40 characters.
[[noreturn]] void valorMalo(const Lectura& l, const Columna& c, const QString& valor)
{
    throw EDatabaseError(QStringLiteral("El valor «%1» de la columna %2 (%3) no es válido; no se ha migrado nada. "
                                        "Corríjalo en el origen y repita la migración.")
                             .arg(valor.left(40), c.campo.nombre, nombreTabla(l.empresa, *l.tabla)));
}

// Rounds to 2 decimals at scale 100 and to 0 at scale 1, and returns the integer units. 12.3 gives
// 1230, and 1230 / 100 equals 12.3, so nothing is counted. A value with a third decimal gives
// units whose quotient differs, so it adds one to the rounding count.
qint64 unidades(const Lectura& l, const Columna& c, double v)
{
    try {
        const qint64 u = Dinero::redondea(v, c.escala == 100 ? 2 : 0);
        if (double(u) / c.escala != v && l.redondeados)
            ++*l.redondeados;
        return u;
    } catch (const std::exception&) {
        // Any exception from Dinero::redondea is reported as a bad value of this column; valorMalo
        // never returns.
        valorMalo(l, c, QString::number(v));
    }
}

// A value read from a table file in the form both sides share: amounts as
// their units (qint64), dates as QDate, logicals as bool.
QVariant canonicoCarpeta(const Lectura& l, const Columna& c, const QVariant& v)
{
    // A null stays null in every type, so it is written as NULL on the other side.
    if (v.isNull())
        return {};
    bool ok = true;
    switch (c.campo.tipo) {
    case FieldType::String:
    case FieldType::Memo: return v.toString();
    case FieldType::Integer:
    case FieldType::AutoInc: {
        // An integer column whose text is not a number stops the copy rather than being stored as
        // 0.
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            valorMalo(l, c, v.toString());
        return n;
    }
    case FieldType::Float:
    case FieldType::Currency: {
        const double d = v.toDouble(&ok);
        if (!ok)
            valorMalo(l, c, v.toString());
        // Amount fields become units; a Float or Currency field with scale 0 keeps its double.
        return c.escala ? QVariant(unidades(l, c, d)) : QVariant(d);
    }
    case FieldType::Date: {
        // Only the first 10 characters are parsed, so a value that carries a time after its date
        // keeps its date.
        const QDate f = QDate::fromString(v.toString().left(10), Qt::ISODate);
        if (!f.isValid())
            valorMalo(l, c, v.toString());
        return f;
    }
    // True for any non-zero number or the text "true" in any case; every other value is false.
    case FieldType::Boolean: return v.toLongLong() != 0 || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    case FieldType::Graphic: return v.toByteArray();
    }
    // Any type not listed above passes unchanged.
    return v;
}

// "-12.30" -> -1230 at scale 100; exact (the server's numeric text).
qint64 unidadesDeTexto(const QByteArray& t, int escala)
{
    // Works on the digits alone, with no double, so numeric text keeps every unit. "-12.30" at
    // scale 100: the sign is removed, entera "12" and decimales "30" join to 1230, and the sign
    // gives -1230.
    const bool negativo = t.startsWith('-');
    const QByteArray s = negativo ? t.mid(1) : t;
    const int punto = int(s.indexOf('.'));
    QByteArray entera = punto < 0 ? s : s.left(punto);
    QByteArray decimales = punto < 0 ? QByteArray() : s.mid(punto + 1);
    const int cifras = escala == 100 ? 2 : 0;
    // Pads or cuts the decimals to the width the scale needs: "3.5" at scale 100 gives "350"; at
    // scale 1 (0 decimals) "7.00" gives "7".
    decimales = decimales.leftJustified(cifras, '0', true);
    const qint64 u = (entera + decimales).toLongLong();
    return negativo ? -u : u;
}

// The reverse of unidadesDeTexto: -1230 at scale 100 gives "-12.30", and 5 gives "0.05"; at any
// other scale it gives the integer as it is.
QByteArray textoDeUnidades(qint64 u, int escala)
{
    if (escala != 100)
        return QByteArray::number(u);
    // Division and remainder work on the magnitude, so the two decimals of a negative amount come
    // out without a sign of their own.
    const quint64 a = u < 0 ? quint64(-u) : quint64(u);
    return (u < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(a / 100) + '.'
        + QByteArray::number(a % 100).rightJustified(2, '0');
}

// Reads the server's text format and yields the same form canonicoCarpeta does, so the counts and
// sums of both kinds of source agree.
QVariant canonicoServidor(const Lectura& l, const Columna& c, const Resultado& r, int fila, int col)
{
    if (r.esNulo(fila, col))
        return {};
    const QByteArray b = r.bytes(fila, col);
    switch (c.campo.tipo) {
    case FieldType::String:
    case FieldType::Memo: return QString::fromUtf8(b);
    case FieldType::Integer:
    case FieldType::AutoInc: return b.toLongLong();
    case FieldType::Float:
    case FieldType::Currency: return c.escala ? QVariant(unidadesDeTexto(b, c.escala)) : QVariant(b.toDouble());
    case FieldType::Date: {
        const QDate f = QDate::fromString(QString::fromLatin1(b), Qt::ISODate);
        if (!f.isValid())
            valorMalo(l, c, QString::fromLatin1(b));
        return f;
    }
    // PostgreSQL writes a boolean in text format as "t" or "f".
    case FieldType::Boolean: return b == "t";
    // bytea arrives in hex output form; the first two characters, the backslash and the x, are
    // dropped before decoding.
    case FieldType::Graphic: return QByteArray::fromHex(b.mid(2));   // "\x..."
    }
    return QString::fromUtf8(b);
}

// Sums the row into the summary of its table.
void suma(ResumenTabla& s, const QList<Columna>& cols, const Fila& f)
{
    // Counts every row, with or without amounts.
    ++s.filas;
    // k walks s.sumas, which resumenVacio filled with the amount columns in this same order; the
    // k-th amount column adds its units to the k-th pair, and a null adds 0.
    int k = 0;
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].escala)
            s.sumas[k++].second += f[i].isNull() ? 0 : f[i].toLongLong();
}

// A summary with no rows and one zero sum for each amount column, in column order.
ResumenTabla resumenVacio(int empresa, const esquema::Tabla& t)
{
    ResumenTabla s;
    s.empresa = empresa;
    s.tabla = t.nombre;
    for (const Columna& c : columnasDe(t))
        if (c.escala)
            s.sumas << qMakePair(c.campo.nombre, qint64(0));
    return s;
}

// Reads a table through the engine and hands each row, already in the shared form, to f.
void leeTablaCarpeta(motor::Database& db, const Lectura& l, const std::function<void(const Fila&)>& f)
{
    const QList<Columna> cols = columnasDe(*l.tabla);
    QStringList nombres;
    for (const Columna& c : cols)
        nombres << comillas(c.campo.nombre);
    // Only the defined columns: any other column of the file (a hidden sort
    // key) is the engine's own and is rebuilt there.
    motor::Statement s(db, QStringLiteral("SELECT %1 FROM %2").arg(nombres.join(QStringLiteral(", ")), comillas(l.tabla->nombre)),
                       l.tabla->nombre);
    // One Fila is reused for every row, so a callback that keeps a row must copy it.
    Fila fila(cols.size());
    while (s.step()) {
        for (int i = 0; i < cols.size(); ++i)
            fila[i] = canonicoCarpeta(l, cols[i], s.value(i));
        f(fila);
    }
}

// Appends a slash unless the path already ends with one, so names can be joined by concatenation.
QString conBarra(const QString& c) { return c.endsWith(QLatin1Char('/')) ? c : c + QLatin1Char('/'); }

using Ajustes = QList<QPair<QString, QByteArray>>;

// ---- sources -------------------------------------------------------------

class Fuente {
public:
    // A source: nombre for messages, empresas the company codes to copy, lee calls f once for each
    // row in columnasDe order (or never, when the table is missing), and ajustes the company's
    // settings files.
    virtual ~Fuente() = default;
    virtual QString nombre() const = 0;
    virtual QList<int> empresas() = 0;
    virtual void lee(const Lectura& l, const std::function<void(const Fila&)>& f) = 0;
    // The company's settings files (name, contents).
    virtual Ajustes ajustes(int empresa) = 0;
};

// Reads a master folder and its company folders through a session of its own, registered as a
// seat.
class FuenteCarpeta : public Fuente {
public:
    explicit FuenteCarpeta(const QString& carpeta) : m_maestra(conBarra(QDir(carpeta).absolutePath()))
    {
        // A folder without the Empresa table is refused before anything is opened.
        if (!esquema::existeFichero(m_maestra, esquema::tabla(QStringLiteral("Empresa"))))
            throw EInOutError(QStringLiteral("La carpeta %1 no es una carpeta maestra (falta Empresa.db).")
                                  .arg(QDir::toNativeSeparators(m_maestra)));
        // A seat of its own, so that the others see it and it sees them: a
        // copy taken while another seat writes would not be one moment's.
        QDir().mkpath(m_maestra + QStringLiteral("NET"));
        m_sesion = std::make_unique<motor::Session>(QStringLiteral("provenda-datos migra"));
        m_sesion->setPrivateDir(m_privada.path());
        m_sesion->setNetDir(m_maestra + QStringLiteral("NET"));
        m_sesion->setUserName(QStringLiteral("provenda-datos"));
        m_sesion->open();
        // This session counts as one seat itself, so more than one means another seat is working
        // there.
        if (m_sesion->connectedSeats().size() > 1)
            throw EInOutError(QStringLiteral("Hay otros puestos conectados a la carpeta %1 (%2). Ciérrelos antes de "
                                             "migrar: la copia debe ser de un solo momento.")
                                  .arg(QDir::toNativeSeparators(m_maestra),
                                       m_sesion->connectedUsers().mid(0).join(QStringLiteral(", "))));
    }

    QString nombre() const override { return QStringLiteral("la carpeta %1").arg(QDir::toNativeSeparators(m_maestra)); }

    // The codes listed in the Empresa table, ascending; a code with no company folder on disk is
    // left out.
    QList<int> empresas() override
    {
        QList<int> r;
        motor::Database& db = base(0);
        motor::Statement s(db, QStringLiteral("SELECT \"Codigo\" FROM \"Empresa\" WHERE \"Codigo\" IS NOT NULL ORDER BY 1"),
                           QStringLiteral("Empresa"));
        while (s.step())
            if (QFileInfo(carpetaEmpresaEn(m_maestra, int(s.integer(0)))).isDir())
                r << int(s.integer(0));
        return r;
    }

    void lee(const Lectura& l, const std::function<void(const Fila&)>& f) override
    {
        // Company 0 reads the master folder itself.
        const QString carpeta = l.empresa == 0 ? m_maestra : carpetaEmpresaEn(m_maestra, l.empresa);
        if (!esquema::existeFichero(carpeta, *l.tabla))
            return;   // an older company without the ledger's tables: empty
        leeTablaCarpeta(base(l.empresa), l, f);
    }

    // The settings files are read from the company's own folder.
    Ajustes ajustes(int empresa) override { return ::ajustes::leeFicheros(carpetaEmpresaEn(m_maestra, empresa)); }

private:
    // Opens each folder's database once, on first use, on this session, and keeps it in m_bases
    // for the later tables of the same folder.
    motor::Database& base(int empresa)
    {
        auto& db = m_bases[empresa];
        if (!db) {
            db = std::make_unique<motor::Database>(m_sesion.get(), QStringLiteral("migra%1").arg(empresa));
            db->setPath(empresa == 0 ? m_maestra : carpetaEmpresaEn(m_maestra, empresa));
            db->open();
        }
        return *db;
    }

    // The master folder, absolute and ending in a slash.
    QString m_maestra;
    // The session's private folder; it is declared before m_sesion and m_bases, so it is destroyed
    // after them and removed only once the session and its databases are closed.
    QTemporaryDir m_privada;
    std::unique_ptr<motor::Session> m_sesion;
    // Keyed by company code, 0 for the master folder.
    std::map<int, std::unique_ptr<motor::Database>> m_bases;
};

// Connection limits for migrations: the defaults, with no limit on one statement.
Plazos plazosMigra()
{
    Plazos p;
    p.sentenciaMs = 0;   // a large table's COPY may take minutes
    return p;
}

// Other seats connected to the server's database (seat locks of other sessions).
QStringList otrosPuestos(Conexion& c)
{
    // Seat locks held by sessions of the server's database; this connection's own session, found
    // by its server process id, is left out. Each seat is shown as its user, with its computer in
    // brackets when known.
    Puesto p(c);
    QStringList r;
    for (const Puesto::Info& i : p.conectados())
        if (i.pid != c.pidServidor())
            r << (i.equipo.isEmpty() ? i.usuario : QStringLiteral("%1 (%2)").arg(i.usuario, i.equipo));
    return r;
}

// Reads the server's layout through one connection whose read-only transaction stays open for the
// object's whole life.
class FuenteServidor : public Fuente {
public:
    // The connection fails within its connect timeout rather than hanging on a dead network.
    explicit FuenteServidor(const QString& cadena) : m_c(cadena, plazosMigra())
    {
        // One snapshot for the whole copy: every table as of one moment.
        m_c.ejecutaTexto(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        // Version 0 means the layout was never created, so nothing can be read.
        if (versionEsquema(m_c) == 0)
            throw ErrorServidor(QStringLiteral("El servidor «%1» no tiene datos del programa: no hay nada que migrar.")
                                    .arg(m_c.servidor()));
    }
    QString nombre() const override { return QStringLiteral("el servidor «%1»").arg(m_c.servidor()); }
    QList<int> empresas() override { return empresasEnServidor(m_c); }

    void lee(const Lectura& l, const std::function<void(const Fila&)>& f) override
    {
        // The table's schema-qualified, quoted name: "maestra" for a master table, the company's
        // schema for the others.
        const QString tabla = identificador(esquemaDe(*l.tabla, l.empresa)) + QLatin1Char('.') + identificador(l.tabla->nombre);
        // A table that to_regclass cannot find yields no rows, as an absent file does for a
        // folder.
        if (m_c.ejecuta(QStringLiteral("SELECT to_regclass($1) IS NULL"), {tabla}).logico(0, 0))
            return;
        const QList<Columna> cols = columnasDe(*l.tabla);
        QStringList nombres;
        for (const Columna& c : cols)
            nombres << identificador(c.campo.nombre);
        // A cursor lives only inside a transaction; the one opened by the constructor holds it. It
        // has a fixed name, so it is closed at the end of each table before the next one declares
        // it again.
        m_c.ejecutaTexto(QStringLiteral("DECLARE migra NO SCROLL CURSOR FOR SELECT %1 FROM %2")
                             .arg(nombres.join(QStringLiteral(", ")), tabla));
        Fila fila(cols.size());
        for (;;) {
            // 20000 rows at a time bound the memory a large table takes. The loop ends on the
            // first empty fetch, so a table of 40000 rows takes three fetches.
            const Resultado r = m_c.ejecuta(QStringLiteral("FETCH 20000 FROM migra"));
            for (int i = 0; i < r.filas(); ++i) {
                for (int k = 0; k < cols.size(); ++k)
                    fila[k] = canonicoServidor(l, cols[k], r, i, k);
                f(fila);
            }
            if (r.filas() == 0)
                break;
        }
        m_c.ejecutaTexto(QStringLiteral("CLOSE migra"));
    }

    // The company's settings as rows of its schema on the server.
    Ajustes ajustes(int empresa) override { return ::ajustes::leeFilas(m_c, esquemaEmpresa(empresa)); }

private:
    Conexion m_c;
};

// ---- targets -------------------------------------------------------------

class Destino {
public:
    // A target: prepara once, then empiezaTabla, fila for each row and terminaTabla for each
    // table, ajustes for each company, terminaCarga, resumen for every table checked, and last
    // confirma. Until confirma the target keeps its earlier state.
    virtual ~Destino() = default;
    virtual QString nombre() const = 0;
    virtual void prepara(const QList<int>& empresas) = 0;
    virtual void empiezaTabla(int empresa, const esquema::Tabla& t) = 0;
    virtual void fila(const Fila& f) = 0;
    virtual void terminaTabla() = 0;
    virtual void terminaCarga() {}
    // Writes the company's settings files (each replaced whole; others kept).
    virtual void ajustes(int empresa, const Ajustes& a) = 0;
    virtual ResumenTabla resumen(int empresa, const esquema::Tabla& t) = 0;
    virtual void confirma() = 0;
};

class DestinoServidor : public Destino {
public:
    // A full migration into the server, all of it inside one transaction that only confirma
    // commits.
    DestinoServidor(const QString& cadena, bool reemplazar) : m_c(cadena, plazosMigra())
    {
        m_c.ejecutaTexto(QStringLiteral("BEGIN"));
        // A lock held by another session makes a statement fail after 15 seconds instead of
        // waiting; SET LOCAL lasts until the transaction ends.
        m_c.ejecutaTexto(QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        // Before looking: two migrations into one empty server must not both find it empty.
        bloqueaEsquema(m_c);
        const QStringList otros = otrosPuestos(m_c);
        if (!otros.isEmpty())
            throw ErrorServidor(QStringLiteral("Hay puestos conectados al servidor «%1» (%2). Ciérrelos antes de migrar.")
                                    .arg(m_c.servidor(), otros.join(QStringLiteral(", "))));
        // Existing data is judged by the company schemas and by any rows in the master tables; a
        // master table that does not exist yet counts as none.
        const int version = versionEsquema(m_c);
        QList<int> hay;
        qint64 filas = 0;
        if (version > 0) {
            hay = empresasEnServidor(m_c);
            for (const esquema::Tabla* t : tablasDe(true))
                if (!m_c.ejecuta(QStringLiteral("SELECT to_regclass($1) IS NULL"),
                                 {QStringLiteral("maestra.") + identificador(t->nombre)}).logico(0, 0))
                    filas += m_c.ejecuta(QStringLiteral("SELECT count(*) FROM maestra.%1").arg(identificador(t->nombre)))
                                 .entero(0, 0);
        }
        // An empty layout with no companies passes; anything else needs reemplazar.
        if (!hay.isEmpty() || filas > 0) {
            if (!reemplazar)
                throw ErrorServidor(QStringLiteral("El servidor «%1» ya tiene datos (%2 empresas, %3 filas en las tablas "
                                                   "maestras); no se ha modificado nada. Para reemplazarlos, repita la "
                                                   "orden con --reemplazar.")
                                        .arg(m_c.servidor())
                                        .arg(hay.size())
                                        .arg(filas));
            // Inside the transaction: a kill before COMMIT leaves them all.
            for (const int e : hay)
                m_c.ejecutaTexto(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(identificador(esquemaEmpresa(e))));
            // Dropping maestra removes its _version too, so creaEsquema below builds the whole
            // layout again from nothing.
            m_c.ejecutaTexto(QStringLiteral("DROP SCHEMA maestra CASCADE"));
        }
        // true: the layout is made inside this transaction, so a failure later also undoes it.
        creaEsquema(m_c, true);
    }

    // One company's rows replaced (a restore): its schema made when missing,
    // its tables locked against every reader and writer and emptied, all in
    // the one transaction that confirma() commits. bloqueadas runs once the
    // tables are held, before anything is replaced; throwing abandons.
    DestinoServidor(const QString& cadena, int empresa, const std::function<void()>& bloqueadas)
        : m_c(cadena, plazosMigra()), m_unaEmpresa(empresa)
    {
        // The restore runs inside one transaction too, so a failure at any step leaves the company
        // as it was.
        m_c.ejecutaTexto(QStringLiteral("BEGIN"));
        m_c.ejecutaTexto(QStringLiteral("SET LOCAL lock_timeout = '15s'"));
        bloqueaEsquema(m_c);
        // A restore needs a layout already created, unlike a full migration.
        if (versionEsquema(m_c) == 0)
            throw ErrorServidor(QStringLiteral("El servidor «%1» no tiene datos del programa. Créelos con "
                                               "provenda-datos crear --servidor.")
                                    .arg(m_c.servidor()));
        // With keys and indexes, since the tables may already exist and hold rows; terminaCarga
        // then only analyzes them.
        creaEmpresa(m_c, empresa, true);
        QStringList nombres;
        for (const esquema::Tabla* t : tablasDe(false))
            nombres << identificador(esquemaEmpresa(empresa)) + QLatin1Char('.') + identificador(t->nombre);
        const QString lista = nombres.join(QStringLiteral(", "));
        // ACCESS EXCLUSIVE keeps out every reader and writer of these tables until the transaction
        // ends, so no seat sees them half loaded.
        m_c.ejecutaTexto(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(lista));
        if (bloqueadas)
            bloqueadas();
        // All the company's tables are emptied in one statement, after the callback has had its
        // chance to refuse.
        m_c.ejecutaTexto(QStringLiteral("TRUNCATE %1").arg(lista));
    }

    // Without confirma the transaction is rolled back; errors are swallowed, because this may run
    // while an exception is already unwinding.
    ~DestinoServidor() override
    {
        if (!m_confirmado && m_c.conectada())
            try { m_c.ejecutaTexto(QStringLiteral("ROLLBACK")); } catch (...) {}
    }

    QString nombre() const override { return QStringLiteral("el servidor «%1»").arg(m_c.servidor()); }

    // Creates each company's schema and tables without keys or indexes, which terminaCarga builds
    // once the rows are in.
    void prepara(const QList<int>& empresas) override
    {
        m_empresas = empresas;
        for (const int e : empresas)
            creaEmpresa(m_c, e, false);
    }

    // The companies' keys and indexes, each built once over the loaded rows,
    // then the planner's statistics.
    void terminaCarga() override
    {
        // A restore loaded into tables that kept their indexes, so only the planner's statistics
        // are refreshed.
        if (m_unaEmpresa) {
            for (const esquema::Tabla* t : tablasDe(false))
                m_c.ejecutaTexto(QStringLiteral("ANALYZE %1.%2").arg(identificador(esquemaEmpresa(m_unaEmpresa)),
                                                                     identificador(t->nombre)));
            return;
        }
        // More memory for sorting while the indexes are built; SET LOCAL returns it when the
        // transaction ends.
        m_c.ejecutaTexto(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
        for (const int e : m_empresas)
            for (const esquema::Tabla* t : tablasDe(false)) {
                for (const QString& s : sqlIndices(*t, esquemaEmpresa(e)))
                    m_c.ejecutaTexto(s);
                m_c.ejecutaTexto(QStringLiteral("ANALYZE %1.%2").arg(identificador(esquemaEmpresa(e)), identificador(t->nombre)));
            }
    }

    // Starts a COPY into the table; fila then streams its rows and terminaTabla ends it.
    void empiezaTabla(int empresa, const esquema::Tabla& t) override
    {
        m_tabla = &t;
        m_nombre = identificador(esquemaDe(t, empresa)) + QLatin1Char('.') + identificador(t.nombre);
        m_cols = columnasDe(t);
        QStringList nombres;
        for (const Columna& c : m_cols)
            nombres << identificador(c.campo.nombre);
        // A company's table was made in this transaction: its rows can be
        // written frozen, so no later pass (index builds, the check, the first
        // reads) rewrites them. The master tables may come from crear --servidor.
        const bool congeladas = t.carpeta == esquema::Carpeta::Empresa && !m_unaEmpresa;
        m_c.comienzaCopia(QStringLiteral("COPY %1 (%2) FROM STDIN%3")
                              .arg(m_nombre, nombres.join(QStringLiteral(", ")),
                                   congeladas ? QStringLiteral(" WITH (FREEZE)") : QString()));
        m_buffer.clear();
    }

    // One row in COPY text form: columns separated by tabs, the row ended by a newline.
    void fila(const Fila& f) override
    {
        for (int i = 0; i < m_cols.size(); ++i) {
            if (i)
                m_buffer += '\t';
            // Amounts are written as decimal text from their units, so the numeric column receives
            // them exactly: 1230 at scale 100 is sent as "12.30". Every other value goes through
            // valorCopia.
            m_buffer += m_cols[i].escala && !f[i].isNull() ? textoDeUnidades(f[i].toLongLong(), m_cols[i].escala)
                                                           : valorCopia(f[i]);
        }
        m_buffer += '\n';
        // Rows are sent in batches of about 1 MiB (1 << 20 bytes) rather than one at a time.
        if (m_buffer.size() > (1 << 20)) {
            m_c.enviaCopia(m_buffer);
            m_buffer.clear();
        }
    }

    void terminaTabla() override
    {
        // Sends what is left of the last batch before the COPY is ended.
        if (!m_buffer.isEmpty())
            m_c.enviaCopia(m_buffer);
        m_buffer.clear();
        m_c.terminaCopia();
        // New rows of an auto-numbered key go on after the highest copied.
        const motor::TableDef def = m_tabla->definicion();
        // Only an auto-numbered column that is also the table's key gets its sequence moved.
        for (const Columna& c : m_cols)
            if (c.campo.tipo == FieldType::AutoInc && c.campo.nombre.compare(def.keyField, Qt::CaseInsensitive) == 0)
                m_c.ejecuta(QStringLiteral("SELECT setval(pg_get_serial_sequence($1, $2), max(%1), true) FROM %2 "
                                           "HAVING max(%1) IS NOT NULL")
                                .arg(identificador(c.campo.nombre), m_nombre),
                            {m_nombre, c.campo.nombre.toLower()});
    }

    // Counts and sums the target's own rows on the server, in the same units the source's summary
    // uses.
    ResumenTabla resumen(int empresa, const esquema::Tabla& t) override
    {
        ResumenTabla s = resumenVacio(empresa, t);
        QStringList exprs{QStringLiteral("count(*)")};
        for (const Columna& c : columnasDe(t))
            if (c.escala)
                exprs << QStringLiteral("coalesce(sum(%1) * %2, 0)::bigint").arg(identificador(c.campo.nombre)).arg(c.escala);
        const Resultado r = m_c.ejecuta(QStringLiteral("SELECT %1 FROM %2.%3")
                                            .arg(exprs.join(QStringLiteral(", ")), identificador(esquemaDe(t, empresa)),
                                                 identificador(t.nombre)));
        s.filas = r.entero(0, 0);
        // Result column i + 1 is the i-th amount, in the order resumenVacio gave s.sumas.
        for (int i = 0; i < s.sumas.size(); ++i)
            s.sumas[i].second = r.entero(0, i + 1);
        return s;
    }

    // Each settings file becomes one row in the company's schema, within the same transaction.
    void ajustes(int empresa, const Ajustes& a) override
    {
        for (const auto& [archivo, contenido] : a)
            ::ajustes::escribeFila(m_c, esquemaEmpresa(empresa), archivo, contenido);
    }

    void confirma() override
    {
        m_c.ejecutaTexto(QStringLiteral("COMMIT"));
        m_confirmado = true;
    }

private:
    Conexion m_c;
    // The company of a restore; 0 for a full migration.
    int m_unaEmpresa = 0;
    bool m_confirmado = false;
    QList<int> m_empresas;
    const esquema::Tabla* m_tabla = nullptr;
    QString m_nombre;
    QList<Columna> m_cols;
    // Rows of the current COPY not yet sent.
    QByteArray m_buffer;
};

// Removes the hidden build folders of migrations that were killed.
void limpiaRestos(const QDir& padre, const QString& nombre)
{
    // Build folders are named ".<target name>.migra-<pid>". One is removed only when its pid
    // parses and kill(pid, 0) fails with ESRCH, meaning no process of that number exists; a folder
    // of a live migration is kept.
    const QString prefijo = QLatin1Char('.') + nombre + QStringLiteral(".migra-");
    for (const QString& d : padre.entryList({prefijo + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = d.mid(prefijo.size()).toLongLong(&ok);
        if (ok && pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            QDir(padre.filePath(d)).removeRecursively();
    }
}

class DestinoCarpeta : public Destino {
public:
    // A full migration into a folder: every table is built in a hidden folder beside the target,
    // and confirma puts it in place.
    DestinoCarpeta(const QString& carpeta, bool reemplazar)
    {
        QString ruta = QDir::cleanPath(QDir(carpeta).absolutePath());
        m_destino = ruta;
        const QFileInfo fi(ruta);
        const QDir padre = fi.dir();
        // The parent must exist, since the build folder is made inside it.
        if (!QDir().mkpath(padre.absolutePath()))
            throw EInOutError(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(padre.absolutePath())));
        if (fi.exists() && !fi.isDir())
            throw EInOutError(QStringLiteral("El destino %1 es un fichero, no una carpeta.").arg(QDir::toNativeSeparators(ruta)));
        // A folder that exists but holds nothing, hidden entries included, is treated as a new
        // target.
        m_existe = fi.isDir() && !QDir(ruta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
        if (m_existe) {
            if (!reemplazar)
                throw EInOutError(QStringLiteral("La carpeta %1 no está vacía; no se ha modificado nada. Para reemplazar "
                                                 "sus datos, repita la orden con --reemplazar.")
                                      .arg(QDir::toNativeSeparators(ruta)));
            // Only a master folder is ever replaced: --reemplazar never
            // deletes a folder of anything else.
            if (!esquema::existeFichero(ruta, esquema::tabla(QStringLiteral("Empresa"))))
                throw EInOutError(QStringLiteral("La carpeta %1 no está vacía ni es una carpeta maestra; no se reemplaza. "
                                                 "Indique una carpeta vacía o nueva.")
                                      .arg(QDir::toNativeSeparators(ruta)));
            // Seats working there would go on writing into the replaced files.
            QTemporaryDir privada;
            // A short session on the folder's NET directory, only to see who is connected; this
            // session is one of them, hence more than one below.
            motor::Session s(QStringLiteral("provenda-datos migra"));
            QDir().mkpath(ruta + QStringLiteral("/NET"));
            s.setPrivateDir(privada.path());
            s.setNetDir(ruta + QStringLiteral("/NET"));
            s.setUserName(QStringLiteral("provenda-datos"));
            s.open();
            const QStringList usuarios = s.connectedUsers();
            s.close();
            if (usuarios.size() > 1)
                throw EInOutError(QStringLiteral("Hay otros puestos conectados a la carpeta %1. Ciérrelos antes de "
                                                 "reemplazar sus datos.").arg(QDir::toNativeSeparators(ruta)));
        }
        // Leftovers of killed migrations into the same target are removed first.
        limpiaRestos(padre, fi.fileName());
        // The build folder is a sibling of the target in the same parent, so it is on the same
        // file system and confirma can rename or swap it; the pid keeps two running migrations
        // apart.
        m_temporal = padre.filePath(QLatin1Char('.') + fi.fileName() + QStringLiteral(".migra-%1").arg(::getpid()));
        // Clears a folder this pid may have left, so every build starts empty.
        QDir(m_temporal).removeRecursively();
        if (!QDir().mkpath(m_temporal))
            throw EInOutError(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(m_temporal)));
        m_temporal = conBarra(m_temporal);
    }

    // One company's table files (a backup) made in the folder carpetaTablas,
    // which the caller owns: nothing there is removed or swapped.
    DestinoCarpeta(int empresa, const QString& carpetaTablas)
        : m_destino(QDir::cleanPath(carpetaTablas)), m_temporal(conBarra(carpetaTablas)), m_unaEmpresa(empresa)
    {
        // Here the build folder is the caller's folder itself; confirma moves nothing.
        if (!QDir().mkpath(m_temporal))
            throw EInOutError(QStringLiteral("No se puede crear la carpeta %1.").arg(QDir::toNativeSeparators(m_temporal)));
    }

    // The statement, then its transaction, then the databases are closed before files are removed.
    // Without confirma a full migration's build folder is deleted; the caller's folder of a backup
    // is always kept.
    ~DestinoCarpeta() override
    {
        m_st.reset();
        m_tx.reset();
        m_bases.clear();
        if (!m_confirmado && !m_unaEmpresa)
            QDir(m_temporal).removeRecursively();
    }

    QString nombre() const override { return QStringLiteral("la carpeta %1").arg(QDir::toNativeSeparators(m_destino)); }

    void prepara(const QList<int>& empresas) override
    {
        // A backup: the company's tables go straight into the caller's folder.
        if (m_unaEmpresa) {
            for (const esquema::Tabla* t : tablasDe(false))
                motor::Database::createTable(m_temporal, t->definicion());
            return;
        }
        // The master tables in the build folder's root, the company tables in the template folder,
        // and a folder of company tables for every company copied.
        for (const esquema::Tabla* t : tablasDe(true))
            motor::Database::createTable(m_temporal, t->definicion());
        // The template folder of new companies, as a master folder has it.
        for (const esquema::Tabla* t : tablasDe(false))
            motor::Database::createTable(m_temporal + esquema::CarpetaPlantillas, t->definicion());
        for (const int e : empresas)
            for (const esquema::Tabla* t : tablasDe(false))
                motor::Database::createTable(carpeta(e), t->definicion());
    }

    // Prepares one INSERT with parameters :p0, :p1, ... inside a transaction on this table, so
    // each row only binds and runs it.
    void empiezaTabla(int empresa, const esquema::Tabla& t) override
    {
        m_tabla = &t;
        m_empresa = empresa;
        m_cols = columnasDe(t);
        QStringList nombres, params;
        for (int i = 0; i < m_cols.size(); ++i) {
            nombres << comillas(m_cols[i].campo.nombre);
            params << QStringLiteral(":p%1").arg(i);
        }
        motor::Database& db = base(empresa);
        // One engine transaction per table, committed by terminaTabla.
        m_tx = std::make_unique<motor::Transaction>(db, QStringList{t.nombre});
        m_st = std::make_unique<motor::Statement>(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                          .arg(comillas(t.nombre), nombres.join(QStringLiteral(", ")),
                                                               params.join(QStringLiteral(", "))),
                                                  t.nombre);
        m_params.clear();
        // The parameters' handles are looked up once per table, not once per row.
        for (int i = 0; i < m_cols.size(); ++i)
            m_params << m_st->parameter(QStringLiteral(":p%1").arg(i));
    }

    void fila(const Fila& f) override
    {
        for (int i = 0; i < m_cols.size(); ++i) {
            const QVariant& v = f[i];
            // Units go back to a plain amount for the table file: 1230 at scale 100 is stored as
            // 12.3.
            m_st->bind(m_params[i], m_cols[i].escala && !v.isNull() ? QVariant(double(v.toLongLong()) / m_cols[i].escala) : v);
        }
        m_st->exec();
        // Reset after each run, so the next row can be bound.
        m_st->reset();
    }

    // The statement is released before its transaction commits.
    void terminaTabla() override
    {
        m_st.reset();
        m_tx->commit();
        m_tx.reset();
    }

    // Reads back the rows just written and sums them as the source was summed. The rounding
    // counter is null, so the re-read adds nothing to it, and 12.3 stored comes back as 1230
    // units.
    ResumenTabla resumen(int empresa, const esquema::Tabla& t) override
    {
        ResumenTabla s = resumenVacio(empresa, t);
        const QList<Columna> cols = columnasDe(t);
        leeTablaCarpeta(base(empresa), Lectura{empresa, &t, nullptr}, [&](const Fila& f) { suma(s, cols, f); });
        return s;
    }

    // Each settings file is written into the company's folder.
    void ajustes(int empresa, const Ajustes& a) override
    {
        for (const auto& [archivo, contenido] : a)
            ::ajustes::escribeFichero(carpeta(empresa), archivo, contenido);
    }

    // Every database file is closed before the folder is renamed.
    void confirma() override
    {
        m_bases.clear();
        // A backup is already complete in the caller's folder.
        if (m_unaEmpresa) {
            m_confirmado = true;
            return;
        }
        const QString nuevo = QDir::cleanPath(m_temporal);
        if (!m_existe) {
            // rmdir removes only an empty folder, and m_existe is false only when the target is
            // missing or empty, so no data is lost here.
            QDir().rmdir(m_destino);   // an empty folder is taken as none
            if (::rename(QFile::encodeName(nuevo).constData(), QFile::encodeName(m_destino).constData()) != 0)
                throw EInOutError(QStringLiteral("No se puede poner la carpeta migrada en %1: %2")
                                      .arg(QDir::toNativeSeparators(m_destino), QString::fromLocal8Bit(strerror(errno))));
            m_confirmado = true;
            return;
        }
        // One atomic swap: at every moment the path holds the old data or the new.
        if (::renameat2(AT_FDCWD, QFile::encodeName(nuevo).constData(), AT_FDCWD,
                        QFile::encodeName(m_destino).constData(), RENAME_EXCHANGE) != 0)
            throw EInOutError(QStringLiteral("No se pueden cambiar los datos de %1 por los migrados (%2); la carpeta "
                                             "queda como estaba.")
                                  .arg(QDir::toNativeSeparators(m_destino), QString::fromLocal8Bit(strerror(errno))));
        // Set before the old data is removed, so the destructor does not try to delete it a second
        // time.
        m_confirmado = true;
        QDir(nuevo).removeRecursively();   // the old data, now under the hidden name
    }

private:
    // During a backup every table is in the caller's folder; otherwise company 0 is the build root
    // and each company has its own folder under it.
    QString carpeta(int empresa) const
    {
        if (m_unaEmpresa)
            return m_temporal;
        return empresa == 0 ? m_temporal : m_temporal + nombreCarpetaEmpresa(empresa);
    }
    // Opens each target folder's database once, without a session, and keeps it for later tables
    // and the check.
    motor::Database& base(int empresa)
    {
        auto& db = m_bases[empresa];
        if (!db) {
            db = std::make_unique<motor::Database>(nullptr, QStringLiteral("destino%1").arg(empresa));
            db->setPath(carpeta(empresa));
            db->open();
        }
        return *db;
    }

    QString m_destino, m_temporal;
    int m_unaEmpresa = 0;
    bool m_existe = false;
    bool m_confirmado = false;
    const esquema::Tabla* m_tabla = nullptr;
    int m_empresa = 0;
    QList<Columna> m_cols;
    QList<int> m_params;
    std::map<int, std::unique_ptr<motor::Database>> m_bases;
    std::unique_ptr<motor::Transaction> m_tx;
    std::unique_ptr<motor::Statement> m_st;
};

// The sums for messages, with a comma as decimal point: Importe at 1230 units of scale 100 reads
// "Importe 12,30 €"; a pesetas field reads "pta".
QString textoSumas(const ResumenTabla& s, const QList<Columna>& cols)
{
    QStringList r;
    for (const auto& [campo, u] : s.sumas) {
        int escala = 1;
        for (const Columna& c : cols)
            if (c.campo.nombre == campo)
                escala = c.escala;
        r << QStringLiteral("%1 %2 %3")
                 .arg(campo, QString::fromLatin1(textoDeUnidades(u, escala)).replace(QLatin1Char('.'), QLatin1Char(',')),
                      escala == 100 ? QStringLiteral("€") : QStringLiteral("pta"));
    }
    return r.join(QStringLiteral(", "));
}

// The target's count and sums of a table, which must be the source's s.
ResumenTabla verificada(Destino& destino, const ResumenTabla& s)
{
    // Runs before confirma, so a mismatch throws while the target can still be abandoned: the
    // server's transaction is rolled back and a folder's build is deleted.
    const esquema::Tabla& t = esquema::tabla(s.tabla);
    const ResumenTabla d = destino.resumen(s.empresa, t);
    if (!(d == s))
        throw Excepcion(QStringLiteral("La comprobación de %1 no coincide: origen %2 filas (%3), destino %4 filas (%5). "
                                       "No se ha modificado el destino.")
                            .arg(nombreTabla(s.empresa, t))
                            .arg(s.filas)
                            .arg(textoSumas(s, columnasDe(t)))
                            .arg(d.filas)
                            .arg(textoSumas(d, columnasDe(t))));
    return d;
}

// The table files of one company's folder (a backup), read on a connection
// of their own: no seat, no session's server.
class FuenteTablas : public Fuente {
public:
    // Opens the folder's tables without a session, so no seat is registered.
    explicit FuenteTablas(const QString& carpeta) : m_carpeta(conBarra(QDir(carpeta).absolutePath()))
    {
        m_db = std::make_unique<motor::Database>(nullptr, QStringLiteral("tablas-copia"));
        m_db->setPath(m_carpeta);
        m_db->open();
    }
    QString nombre() const override { return QStringLiteral("la carpeta %1").arg(QDir::toNativeSeparators(m_carpeta)); }
    // A single company is restored under a code the caller gives, so none is listed here.
    QList<int> empresas() override { return {}; }
    void lee(const Lectura& l, const std::function<void(const Fila&)>& f) override
    {
        if (!esquema::existeFichero(m_carpeta, *l.tabla))
            return;   // a backup made before the ledger: its tables empty
        leeTablaCarpeta(*m_db, l, f);
    }
    // The company's settings files are read from this same folder.
    Ajustes ajustes(int) override { return ::ajustes::leeFicheros(m_carpeta); }

private:
    QString m_carpeta;
    std::unique_ptr<motor::Database> m_db;
};

// Every table of company `empresa` from fuente into destino, then each
// count and sum checked in the target before it is confirmed.
ResultadoEmpresa copiaEmpresa(Fuente& fuente, Destino& destino, const OpcionesEmpresa& o)
{
    // When set, the copy pauses 30 seconds after the table named there, so a kill can be tried in
    // the middle.
    const QByteArray espera = qgetenv("PROVENDA_MIGRA_ESPERA");   // tests: a kill in the middle
    ResultadoEmpresa r;
    QList<ResumenTabla> origen;
    // Only the company tables; the master tables take no part in a backup or a restore.
    for (const esquema::Tabla* t : tablasDe(false)) {
        if (o.aviso)
            o.aviso(t->fichero);
        const QList<Columna> cols = columnasDe(*t);
        ResumenTabla s = resumenVacio(o.empresa, *t);
        destino.empiezaTabla(o.empresa, *t);
        // The source's sums are taken on the same rows the target receives.
        fuente.lee(Lectura{o.empresa, t, &r.redondeados}, [&](const Fila& f) {
            suma(s, cols, f);
            destino.fila(f);
        });
        destino.terminaTabla();
        origen << s;
        r.filas += s.filas;
        if (!espera.isEmpty() && t->nombre.compare(QString::fromUtf8(espera), Qt::CaseInsensitive) == 0) {
            std::fprintf(stderr, "En espera.\n");
            std::fflush(stderr);
            QThread::sleep(30);
        }
    }
    // The settings are written after the tables and before the check, in the same commit.
    destino.ajustes(o.empresa, fuente.ajustes(o.empresa));
    destino.terminaCarga();
    // The check runs after terminaCarga, on the keys, indexes and statistics the target will keep.
    for (const ResumenTabla& s : origen)
        r.tablas << verificada(destino, s);
    destino.confirma();
    return r;
}

} // namespace

// A backup of one company from the server into a folder of table files.
ResultadoEmpresa empresaACarpeta(const OpcionesEmpresa& o)
{
    FuenteServidor fuente(o.conexion);
    // The company must exist as a schema on the server before any folder is touched.
    if (!fuente.empresas().contains(o.empresa))
        throw ErrorServidor(QStringLiteral("La empresa %1 no está en %2.").arg(o.empresa).arg(fuente.nombre()));
    DestinoCarpeta destino(o.empresa, o.carpeta);
    destino.prepara({o.empresa});
    return copiaEmpresa(fuente, destino, o);
}

// A restore of one company's table files into its schema on the server.
ResultadoEmpresa carpetaAEmpresa(const OpcionesEmpresa& o)
{
    // Code 0 names the master tables, so a company needs a code of 1 or more.
    if (o.empresa < 1)
        throw Excepcion(QStringLiteral("El código de empresa %1 no es válido.").arg(o.empresa));
    FuenteTablas fuente(o.carpeta);
    // By the end of this constructor the company's tables are locked and empty inside an open
    // transaction.
    DestinoServidor destino(o.conexion, o.empresa, o.bloqueadas);
    return copiaEmpresa(fuente, destino, o);
}

// A full migration: master tables and every company, reported through o.progreso, then checked and
// confirmed in one step.
ResultadoMigra migra(const OpcionesMigra& o)
{
    auto avisa = [&](const QString& t) {
        if (o.progreso)
            o.progreso(t);
    };
    if (o.origen.trimmed().isEmpty() || o.destino.trimmed().isEmpty())
        throw Excepcion(QStringLiteral("Indique el origen y el destino de la migración."));
    const bool origenServidor = Conexion::esCadenaConexion(o.origen);
    const bool destinoServidor = Conexion::esCadenaConexion(o.destino);
    // Two servers are compared by their trimmed strings, two folders by their absolute paths; a
    // server and a folder are never the same.
    if (origenServidor == destinoServidor
        && (origenServidor ? o.origen.trimmed() == o.destino.trimmed()
                           : QDir(o.origen).absolutePath() == QDir(o.destino).absolutePath()))
        throw Excepcion(QStringLiteral("El origen y el destino de la migración son el mismo."));

    // The source is opened first, so its checks (a master folder, no other seats, a layout) run
    // before any target is prepared or emptied.
    std::unique_ptr<Fuente> fuente;
    if (origenServidor)
        fuente = std::make_unique<FuenteServidor>(o.origen);
    else
        fuente = std::make_unique<FuenteCarpeta>(o.origen);
    std::unique_ptr<Destino> destino;
    if (destinoServidor)
        destino = std::make_unique<DestinoServidor>(o.destino, o.reemplazar);
    else
        destino = std::make_unique<DestinoCarpeta>(o.destino, o.reemplazar);

    ResultadoMigra r;
    r.empresas = fuente->empresas();
    avisa(QStringLiteral("Origen: %1. Destino: %2. Tablas maestras y %3 empresas.")
              .arg(fuente->nombre(), destino->nombre())
              .arg(r.empresas.size()));
    destino->prepara(r.empresas);

    const QByteArray espera = qgetenv("PROVENDA_MIGRA_ESPERA");   // tests: a kill in the middle
    QList<ResumenTabla> origen;
    // Code 0, the master tables, comes first, then the companies in the source's order.
    QList<int> empresas{0};
    empresas << r.empresas;
    for (const int e : empresas) {
        for (const esquema::Tabla* t : tablasDe(e == 0)) {
            const QList<Columna> cols = columnasDe(*t);
            ResumenTabla s = resumenVacio(e, *t);
            destino->empiezaTabla(e, *t);
            fuente->lee(Lectura{e, t, &r.redondeados}, [&](const Fila& f) {
                suma(s, cols, f);
                destino->fila(f);
                // A progress line every 200000 rows of a table.
                if (s.filas % 200000 == 0)
                    avisa(QStringLiteral("  %1: %2 filas...").arg(nombreTabla(e, *t)).arg(s.filas));
            });
            destino->terminaTabla();
            avisa(QStringLiteral("  %1: %2 filas.").arg(nombreTabla(e, *t)).arg(s.filas));
            origen << s;
            r.filas += s.filas;
            if (!espera.isEmpty() && t->nombre.compare(QString::fromUtf8(espera), Qt::CaseInsensitive) == 0) {
                avisa(QStringLiteral("En espera."));
                QThread::sleep(30);
            }
        }
        // The master tables have no settings files.
        if (e == 0)
            continue;
        const Ajustes a = fuente->ajustes(e);
        destino->ajustes(e, a);
        if (!a.isEmpty()) {
            QStringList nombres;
            for (const auto& f : a)
                nombres << f.first;
            avisa(QStringLiteral("  empresa %1, ajustes: %2.").arg(e).arg(nombres.join(QStringLiteral(", "))));
        }
    }

    // Only the server builds keys and indexes at this point; a folder's tables already have them.
    if (destinoServidor)
        avisa(QStringLiteral("Creando las claves y los índices de las empresas..."));
    destino->terminaCarga();
    avisa(QStringLiteral("Comprobando filas y sumas de importes en %1...").arg(destino->nombre()));
    // Every table read is checked in the target, in the order it was copied.
    for (const ResumenTabla& s : origen) {
        const esquema::Tabla& t = esquema::tabla(s.tabla);
        const ResumenTabla d = verificada(*destino, s);
        const QString sumas = textoSumas(d, columnasDe(t));
        avisa(QStringLiteral("  %1: %2 filas%3, iguales.")
                  .arg(nombreTabla(s.empresa, t))
                  .arg(d.filas)
                  .arg(sumas.isEmpty() ? QString() : QStringLiteral("; sumas ") + sumas));
        r.tablas << d;
    }
    // Confirmed only after every table's count and sums matched.
    destino->confirma();
    return r;
}

} // namespace servidor
