#include "liquidacion/Liquidacion.h"
#include "core/Dinero.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "registro/Registro.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace liquidacion {

// ------------------------------------------------------------------ names

QString nombreDevengo(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("Fecha de venta");
    case Devengo::FechaInstalacion: return QStringLiteral("Fecha de instalación");
    case Devengo::Cobrada: return QStringLiteral("Cobrada");
    }
    return {};
}

QString nombrePeriodo(Periodo p)
{
    return p == Periodo::Mes ? QStringLiteral("Mes") : QStringLiteral("Trimestre");
}

QString nombreTipo(TipoLinea t)
{
    switch (t) {
    case TipoLinea::Venta: return QStringLiteral("Venta");
    case TipoLinea::Plus: return QStringLiteral("Plus");
    case TipoLinea::Extra: return QStringLiteral("Extra");
    case TipoLinea::Gasto: return QStringLiteral("Gasto");
    case TipoLinea::Correccion: return QStringLiteral("Corrección");
    case TipoLinea::Arrastre: return QStringLiteral("Arrastre");
    case TipoLinea::Cobro: return QStringLiteral("Cobro");
    }
    return {};
}

QString Contexto::carpetaEmpresa() const
{
    QString m = carpetaMaestra;
    if (!m.isEmpty() && !m.endsWith(QLatin1Char('/')) && !m.endsWith(QLatin1Char('\\')))
        m += QLatin1Char('/');
    return m + QStringLiteral("Emp") + QString::number(empresa);
}

namespace interno {

// What the lines of one calculation refer to: codes and names read once,
// and the few details that bonus and correction lines need.
struct Diccionario {
    bool euros = true;
    double cambio = 166.386;
    Devengo devengo = Devengo::Fecha;
    Periodo periodo = Periodo::Trimestre;
    struct Codigo {
        QString codigo, nombre;
    };
    std::vector<QString> comerciales;   // codes
    std::vector<Codigo> clientes, aparatos;
    std::vector<QString> nombres;       // of extras, expenses and kinds of collection
    enum Motivo { Eliminada, OtroComercial, SinDevengo, OtroAparato };
    struct Correccion {                 // a settled sale changed since
        Motivo motivo = Eliminada;
        qint32 comercial = -1;          // moved to
        qint32 aparato = -1;            // its device now
        int liquidacion = 0;            // the settlement that paid it
    };
    std::vector<Correccion> correcciones;
    struct Plus {
        QString codigo, nombre;
        Intervalo periodo;
        int ventas = 0;
        double debido = 0, ya = 0, diferencia = 0;
    };
    std::vector<Plus> pluses;
};

} // namespace interno

Contexto contextoActual()
{
    Contexto c;
    c.carpetaMaestra = carpetaBase();
    c.empresa = Estado().CodigoEmpresa;
    c.sesion = Datos() ? Datos()->Session1 : nullptr;
    return c;
}

Intervalo periodoDe(Periodo p, const QDate& f)
{
    const int m0 = p == Periodo::Mes ? f.month() : (f.month() - 1) / 3 * 3 + 1;
    const QDate desde(f.year(), m0, 1);
    return {desde, desde.addMonths(p == Periodo::Mes ? 1 : 3).addDays(-1)};
}

QString nombreIntervalo(Periodo p, const QDate& f)
{
    static const char* const meses[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                        "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    static const char* const trimestres[] = {"primer", "segundo", "tercer", "cuarto"};
    if (!f.isValid())
        return {};
    if (p == Periodo::Mes)
        return QStringLiteral("%1 de %2").arg(QString::fromLatin1(meses[f.month() - 1])).arg(f.year());
    return QStringLiteral("%1 trimestre de %2").arg(QString::fromLatin1(trimestres[(f.month() - 1) / 3])).arg(f.year());
}

namespace {

// ------------------------------------------------------------------ money

::Moneda monedaDe(bool euros) { return euros ? ::Moneda::Euros : ::Moneda::Pesetas; }

// An amount in cents (euros) or whole units (pesetas), rounded once, half
// away from zero, as written (2.675 is 2,68): core/Dinero.
Dinero dinero(double v, bool euros) { return Dinero::deReal(v, monedaDe(euros)); }
double redondea(double v, bool euros) { return dinero(v, euros).real(); }

struct Moneda {
    bool euros = true;
    double cambio = 166.386;

    // An amount in the company's currency, rounded, with the other derived.
    Importe de(double v) const
    {
        Importe i;
        const Dinero m = dinero(v, euros);
        (euros ? i.eur : i.pts) = m.real();
        (euros ? i.pts : i.eur) = cambio > 0 ? m.en(monedaDe(!euros), cambio).real() : 0.0;
        return i;
    }
    // The same as held: whole pesetas and cents.
    void de(double v, qint64& pts, qint64& cts) const
    {
        const Dinero m = dinero(v, euros);
        const qint64 otro = cambio > 0 ? m.en(monedaDe(!euros), cambio).unidades() : 0;
        (euros ? cts : pts) = m.unidades();
        (euros ? pts : cts) = otro;
    }
    double en(const Importe& i) const { return euros ? i.eur : i.pts; }
    // A stored amount pair: the company's currency, else derived from the other.
    double valor(const QVariant& pts, const QVariant& eur) const
    {
        const QVariant& propio = euros ? eur : pts;
        if (!propio.isNull())
            return propio.toDouble();
        const QVariant& otro = euros ? pts : eur;
        if (otro.isNull() || !(cambio > 0))
            return 0;
        return dinero(otro.toDouble(), !euros).en(monedaDe(euros), cambio).real();
    }
    // "1.234,56 €", "16.639 pta": built by hand, as it runs once per line.
    // The same from a row whose column pts holds pesetas and the next euros.
    template <class Fila>
    double valor(const Fila& s, int pts) const
    {
        const int propio = euros ? pts + 1 : pts, otro = euros ? pts : pts + 1;
        if (!s.nulo(propio))
            return s.num(propio);
        if (s.nulo(otro) || !(cambio > 0))
            return 0;
        return dinero(s.num(otro), !euros).en(monedaDe(euros), cambio).real();
    }
    QString texto(double v) const
    {
        const qint64 u = std::llround(std::abs(redondea(v, euros)) * (euros ? 100.0 : 1.0));
        char16_t buf[40];
        int n = 0;
        qint64 entera = euros ? u / 100 : u;
        if (euros) {
            const int cent = int(u % 100);
            buf[n++] = char16_t(u'0' + cent % 10);
            buf[n++] = char16_t(u'0' + cent / 10);
            buf[n++] = u',';
        }
        int digitos = 0;
        do {
            if (digitos > 0 && digitos % 3 == 0)
                buf[n++] = u'.';
            buf[n++] = char16_t(u'0' + entera % 10);
            entera /= 10;
            ++digitos;
        } while (entera > 0);
        if (v < 0 && u != 0)
            buf[n++] = u'-';
        std::reverse(buf, buf + n);
        return QString(reinterpret_cast<const QChar*>(buf), n) + (euros ? QStringLiteral(" €") : QStringLiteral(" pta"));
    }
};

bool esEuros(const QString& moneda)
{
    const QString m = moneda.trimmed().toLower();
    return m.isEmpty() || m.contains(QLatin1String("eur")) || m.contains(QChar(0x20AC));
}

// Exact: each side in whole pesetas and cents.
Importe suma(const Importe& a, const Importe& b)
{
    return {(dinero(a.pts, false) + dinero(b.pts, false)).real(), (dinero(a.eur, true) + dinero(b.eur, true)).real()};
}

QString fechaTexto(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// ------------------------------------------------------------------ SQLite

// The company folder reached through the engine (its seat, its attach rules),
// with statements run on its connection so the ledger's writes share one
// transaction.
class Conexion {
public:
    explicit Conexion(const Contexto& c)
        : m_db(c.sesion ? c.sesion : motor::Session::defaultSession(), QStringLiteral("Liquidacion"))
    {
        const QString carpeta = c.carpetaEmpresa();
        if (!QFileInfo(carpeta).isDir())
            throw ELiquidacion(QStringLiteral("No existe la carpeta de la empresa %1 (%2).")
                                   .arg(c.empresa)
                                   .arg(QDir::toNativeSeparators(carpeta)));
        esquema::crearTablasLiquidacion(carpeta);
        m_db.setPath(carpeta);
        m_db.open();
    }
    ~Conexion()
    {
        try {
            m_db.close();
        } catch (...) {
        }
    }
    sqlite3* h() const { return static_cast<sqlite3*>(m_db.handle()); }
    void adjunta(const QString& sql) { m_db.attachFor(sql); }
    motor::Database& db() { return m_db; }

private:
    motor::Database m_db;
};

[[noreturn]] void fallo(sqlite3* db)
{
    throw EDBEngineError(EDBEngineError::Generico, QString::fromUtf8(sqlite3_errmsg(db)));
}

struct HashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

class Sql {
public:
    // The engine attaches the table files the text names; column names that
    // are also table names ("Plus", "Cliente") would attach those too, which
    // a transaction forbids, so writes name their tables.
    Sql(Conexion& c, const QString& sql, const QString& tablas = {}) : m_db(c.h())
    {
        c.adjunta(tablas.isEmpty() ? sql : tablas);
        m_db = c.h();
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &m_st, nullptr) != SQLITE_OK)
            fallo(m_db);
    }
    ~Sql() { sqlite3_finalize(m_st); }
    Sql(const Sql&) = delete;
    Sql& operator=(const Sql&) = delete;

    Sql& pon(int i, const QVariant& v)
    {
        int rc;
        if (v.isNull())
            rc = sqlite3_bind_null(m_st, i);
        else if (v.typeId() == QMetaType::QDate) {
            const QByteArray u = v.toDate().toString(Qt::ISODate).toUtf8();
            rc = sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        } else if (v.typeId() == QMetaType::Double)
            rc = sqlite3_bind_double(m_st, i, v.toDouble());
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
            rc = sqlite3_bind_int64(m_st, i, v.toLongLong());
        else {
            const QByteArray u = v.toString().toUtf8();
            rc = sqlite3_bind_text(m_st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            fallo(m_db);
        return *this;
    }
    bool paso()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fallo(m_db);
        return false;
    }
    void reinicia()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    bool nulo(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    QString txt(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_st, c)) : QString();
    }
    double num(int c) const { return sqlite3_column_double(m_st, c); }
    qint64 ent(int c) const { return sqlite3_column_int64(m_st, c); }
    QVariant var(int c) const { return nulo(c) ? QVariant() : QVariant(num(c)); }
    // Dates are stored as ISO text; read by hand, as there is one per row.
    QDate fecha(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, c));
        if (!p || sqlite3_column_bytes(m_st, c) < 10)
            return {};
        auto num = [p](int i, int n) {
            int v = 0;
            for (int k = i; k < i + n; ++k) {
                if (p[k] < '0' || p[k] > '9')
                    return -1;
                v = v * 10 + (p[k] - '0');
            }
            return v;
        };
        const int a = num(0, 4), m = num(5, 2), d = num(8, 2);
        if (a < 0 || m < 0 || d < 0 || p[4] != '-' || p[7] != '-')
            return QDate::fromString(txt(c).left(10), Qt::ISODate);
        return QDate(a, m, d);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_st = nullptr;

public:
    sqlite3_stmt* st() const { return m_st; }
};

void ejecuta(Conexion& c, const QString& sql)
{
    Sql s(c, sql);
    s.paso();
}

// BEGIN IMMEDIATE takes the write lock of every attached table file at once,
// so two seats confirming meet here and the second waits for the first.
class Transaccion {
public:
    explicit Transaccion(Conexion& c) : m_c(c)
    {
        if (sqlite3_exec(m_c.h(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString e = QString::fromUtf8(sqlite3_errmsg(m_c.h()));
            throw ELiquidacion(QStringLiteral("Otro usuario está guardando datos de comisiones en este momento. "
                                              "Inténtelo de nuevo dentro de unos segundos.\n\n%1")
                                   .arg(e));
        }
    }
    ~Transaccion()
    {
        if (!m_hecha)
            sqlite3_exec(m_c.h(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void confirma()
    {
        if (sqlite3_exec(m_c.h(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            fallo(m_c.h());
        m_hecha = true;
    }

private:
    Conexion& m_c;
    bool m_hecha = false;
};

// ------------------------------------------------------------------ policy

QString textoDevengo(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("Fecha");
    case Devengo::FechaInstalacion: return QStringLiteral("FechaInstalacion");
    case Devengo::Cobrada: return QStringLiteral("Cobrada");
    }
    return {};
}

Devengo leeDevengo(const QString& t)
{
    if (t.compare(QLatin1String("FechaInstalacion"), Qt::CaseInsensitive) == 0)
        return Devengo::FechaInstalacion;
    if (t.compare(QLatin1String("Cobrada"), Qt::CaseInsensitive) == 0)
        return Devengo::Cobrada;
    return Devengo::Fecha;
}

Periodo leePeriodo(const QString& t)
{
    return t.compare(QLatin1String("Mes"), Qt::CaseInsensitive) == 0 ? Periodo::Mes : Periodo::Trimestre;
}

Politica politicaPorDefecto()
{
    Politica p;
    p.porcentajeIVA = leFloatINI(ini::Aplicacion, ini::PIva, ini::DefPIva);
    p.porcentajeIRPF = leFloatINI(ini::Aplicacion, ini::PRetencion, ini::DefPRetencion);
    return p;
}

Politica leePolitica(Conexion& c)
{
    Sql s(c, QStringLiteral("SELECT Devengo, Periodo, PorcentajeIVA, PorcentajeRetencion FROM PoliticaComision "
                            "ORDER BY Codigo LIMIT 1"));
    if (!s.paso())
        return politicaPorDefecto();
    Politica p;
    p.devengo = leeDevengo(s.txt(0));
    p.periodo = leePeriodo(s.txt(1));
    p.porcentajeIVA = s.num(2);
    p.porcentajeIRPF = s.num(3);
    return p;
}

// ------------------------------------------------------------------ company

struct DatosEmpresa {
    QString nombre, domicilio, poblacion, provincia, cif, telefono;
    QVariant cp;
    Moneda moneda;
    QString textoMoneda;
};

DatosEmpresa leeEmpresa(const Contexto& c)
{
    QString maestra = c.carpetaMaestra;
    if (!maestra.endsWith(QLatin1Char('/')))
        maestra += QLatin1Char('/');
    if (!esquema::existeFichero(maestra, esquema::tabla(QStringLiteral("Empresa"))))
        throw ELiquidacion(QStringLiteral("La carpeta %1 no es una carpeta maestra (falta Empresa.db).")
                               .arg(QDir::toNativeSeparators(maestra)));
    motor::Query q;
    if (c.sesion)
        q.setSession(c.sesion);
    q.setFolder(maestra);
    q.setSql({QStringLiteral("SELECT Nombre, Domicilio, Poblacion, Provincia, CIF, Telefono, CP, Moneda, Cambio"),
              QStringLiteral("FROM Empresa WHERE Codigo = :codigo")});
    q.setParam(QStringLiteral("codigo"), c.empresa);
    q.open();
    if (q.isEmpty())
        throw ELiquidacion(QStringLiteral("No existe la empresa %1.").arg(c.empresa));
    DatosEmpresa e;
    e.nombre = q.field(0)->asString();
    e.domicilio = q.field(1)->asString();
    e.poblacion = q.field(2)->asString();
    e.provincia = q.field(3)->asString();
    e.cif = q.field(4)->asString();
    e.telefono = q.field(5)->asString();
    e.cp = q.field(6)->value();
    e.textoMoneda = q.field(7)->asString();
    e.moneda.euros = esEuros(e.textoMoneda);
    const double cambio = q.field(8)->isNull() ? 0.0 : q.field(8)->asFloat();
    e.moneda.cambio = cambio > 0 ? cambio : 166.386;
    q.close();
    return e;
}

// ------------------------------------------------------------------ records read

using interno::LineaCompacta;
using interno::SinFecha;

qint32 dia(const QDate& d) { return d.isValid() ? qint32(d.toJulianDay()) : SinFecha; }
QDate fechaDe(qint32 j) { return j == SinFecha ? QDate() : QDate::fromJulianDay(j); }
Importe importeDe(qint64 pts, qint64 cts) { return {double(pts), double(cts) / 100.0}; }
// A stored amount pair as held (amounts the ledger wrote are whole pesetas and cents).
void unidades(double pts, double eur, qint64& p, qint64& c)
{
    p = std::llround(pts);
    c = std::llround(eur * 100.0);
}

// Which explanation a line has, and so which of its fields mean what.
enum Clase : quint8 {
    CVenta, CVentaSinAparato, CArrastreAnterior, CArrastreSiguiente, CCorreccion, CCorreccionNueva, CPlus,
    CPlusQuitado, CPlusDiferencia, CExtra, CGasto, CCobro, CDada
};

// A sale: codes as dictionary indexes, dates as days.
struct Venta {
    qint64 codigo = 0;
    qint32 comercial = -1, aparato = -1, cliente = -1;
    qint32 fecha = SinFecha, instalacion = SinFecha;
    bool cobrada = false;
};

struct Aparato {              // by dictionary index
    double comision = 0;      // company currency
    qint64 pts = 0, cts = 0;  // the commission rounded, both currencies
    bool plus = false;
    bool existe = false;
};

struct TipoPlus {
    QString codigo, nombre;
    double desde = 0, hasta = 0;
    double importe = 0;       // company currency
};

struct Apunte {               // an extra, an expense or a collection
    qint64 codigo = 0;
    qint32 comercial = -1, nombre = -1, cliente = -1;
    qint32 fecha = SinFecha;
    qint64 pts = 0, cts = 0;  // the amount rounded, both currencies
};

// Moneda::de for a million amounts that repeat: each distinct one rounded
// and converted once (a conversion reads the rate digit by digit).
class Conversor {
public:
    explicit Conversor(const Moneda& m) : m_m(m) {}
    void de(double v, qint64& pts, qint64& cts)
    {
        quint64 k;
        std::memcpy(&k, &v, sizeof k);
        Entrada& e = m_cache[(k ^ (k >> 29)) % Tamano];
        if (!e.usada || e.clave != k) {
            e.clave = k;
            e.usada = true;
            m_m.de(v, e.pts, e.cts);
        }
        pts = e.pts;
        cts = e.cts;
    }

private:
    static constexpr size_t Tamano = 4093;
    struct Entrada {
        quint64 clave = 0;
        qint64 pts = 0, cts = 0;
        bool usada = false;
    };
    const Moneda& m_m;
    std::vector<Entrada> m_cache = std::vector<Entrada>(Tamano);
};

// What a representative holds paid for a sale, as the ledger stands.
struct EstadoVenta {
    qint32 comercial = -1;
    qint64 venta = 0;
    qint32 orden = 0;         // later lines of the ledger win
    qint32 aparato = -1;
    qint64 pts = 0, cts = 0;
    qint32 devengo = SinFecha;
    int liquidacion = 0;
    bool pagada = false;
};

struct PlusPagado {
    Importe importe;
    QString nombre;
    int ventas = 0;
};

struct Libro {                // the ledger of one representative
    int ultima = 0;           // last settlement
    qint32 inicio = SinFecha; // start of the first
    Importe arrastre;         // negative base the last one carried
    std::map<std::pair<qint32, QString>, PlusPagado> plus;   // (period start, bonus type) -> paid so far
    std::vector<qint64> extras, gastos;                      // settled, sorted
};

bool contiene(const std::vector<qint64>& v, qint64 x) { return std::binary_search(v.begin(), v.end(), x); }

// Records of one representative: a range of a vector grouped by representative.
template <class T>
struct Tramo {
    const T* b = nullptr;
    const T* e = nullptr;
    const T* begin() const { return b; }
    const T* end() const { return e; }
};

// Reorders v by group (keeping each group's order) and gives where each starts.
template <class T, class Clave>
std::vector<qint32> agrupa(std::vector<T>& v, size_t grupos, Clave clave)
{
    std::vector<qint32> inicio(grupos + 1, 0);
    for (const T& x : v)
        ++inicio[size_t(clave(x)) + 1];
    for (size_t g = 0; g < grupos; ++g)
        inicio[g + 1] += inicio[g];
    std::vector<T> o(v.size());
    std::vector<qint32> pos(inicio.begin(), inicio.end() - 1);
    for (T& x : v)
        o[size_t(pos[size_t(clave(x))]++)] = std::move(x);
    v = std::move(o);
    return inicio;
}

// Codes and names repeat across a million records: each is read once into
// the dictionary, and records hold its index. Codes of up to eight bytes (the
// usual four digits) are looked up as a number in an open-addressing table,
// longer texts in a hash map.
class Ids {
public:
    template <class Nuevo>
    qint32 id(std::string_view v, Nuevo nuevo)
    {
        if (v.size() >= 8)
            return largo(v, nuevo);
        quint64 k = quint64(v.size() + 1) << 56;   // the length keeps "1" and "1\0" apart
        std::memcpy(&k, v.data(), v.size());
        if (m_claves.empty())
            crece(1024);
        for (size_t i = mezcla(k) & (m_claves.size() - 1);; i = (i + 1) & (m_claves.size() - 1)) {
            if (m_claves[i] == k)
                return m_ids[i];
            if (m_claves[i] == 0) {
                const qint32 id = nuevo(QString::fromUtf8(v.data(), qsizetype(v.size())));
                m_claves[i] = k;
                m_ids[i] = id;
                if (++m_usadas * 2 > m_claves.size())
                    crece(m_claves.size() * 2);
                return id;
            }
        }
    }

private:
    static size_t mezcla(quint64 k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return size_t(k);
    }
    void crece(size_t n)
    {
        std::vector<quint64> claves(n, 0);
        std::vector<qint32> ids(n, 0);
        for (size_t j = 0; j < m_claves.size(); ++j) {
            if (m_claves[j] == 0)
                continue;
            size_t i = mezcla(m_claves[j]) & (n - 1);
            while (claves[i] != 0)
                i = (i + 1) & (n - 1);
            claves[i] = m_claves[j];
            ids[i] = m_ids[j];
        }
        m_claves = std::move(claves);
        m_ids = std::move(ids);
    }
    template <class Nuevo>
    qint32 largo(std::string_view v, Nuevo nuevo)
    {
        auto it = m_largos.find(v);
        if (it != m_largos.end())
            return it->second;
        const qint32 i = nuevo(QString::fromUtf8(v.data(), qsizetype(v.size())));
        m_largos.emplace(std::string(v), i);
        return i;
    }
    std::vector<quint64> m_claves;   // 0: empty (a key always has its length byte)
    std::vector<qint32> m_ids;
    size_t m_usadas = 0;
    std::unordered_map<std::string, qint32, HashTexto, std::equal_to<>> m_largos;
};

std::string_view vista(sqlite3_stmt* st, int c)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
    return p ? std::string_view(p, size_t(sqlite3_column_bytes(st, c))) : std::string_view();
}

qint64 entero(std::string_view v)
{
    bool ok = false;
    const qint64 n = QByteArrayView(v.data(), qsizetype(v.size())).toLongLong(&ok);
    return ok ? n : 0;
}

struct Registros {
    DatosEmpresa empresa;
    Politica politica;
    std::shared_ptr<interno::Diccionario> dic;
    QList<Resumen> comerciales;          // code, name, NIF, VAT flag
    std::vector<qint32> idComerciales;   // their dictionary indexes
    std::vector<Aparato> aparatos;       // by dictionary index
    QList<TipoPlus> pluses;
    std::vector<Venta> ventas;           // grouped by representative, each in the order read
    std::vector<qint32> inicioVentas;
    std::vector<qint32> porCodigo;       // indexes into ventas sorted by code
    std::vector<Apunte> extras, gastos, cobros;
    std::vector<qint32> inicioExtras, inicioGastos, inicioCobros;
    std::vector<Libro> libros;           // by representative index
    std::vector<EstadoVenta> estados;    // by representative, then sale; one each
    std::vector<qint64> ventasEnLibro;   // sales any representative was ever paid for, sorted
    Ids idComercial, idAparato, idCliente, idNombre;

    qint32 comercial(std::string_view v)
    {
        return idComercial.id(v, [this](QString s) {
            dic->comerciales.push_back(std::move(s));
            return qint32(dic->comerciales.size() - 1);
        });
    }
    qint32 aparato(std::string_view v)
    {
        return idAparato.id(v, [this](QString s) {
            dic->aparatos.push_back({std::move(s), QString()});
            aparatos.emplace_back();
            return qint32(dic->aparatos.size() - 1);
        });
    }
    qint32 cliente(std::string_view v)
    {
        return idCliente.id(v, [this](QString s) {
            dic->clientes.push_back({std::move(s), QString()});
            return qint32(dic->clientes.size() - 1);
        });
    }
    qint32 nombre(std::string_view v)
    {
        return idNombre.id(v, [this](QString s) {
            dic->nombres.push_back(std::move(s));
            return qint32(dic->nombres.size() - 1);
        });
    }
    Libro& libro(qint32 comercial)
    {
        if (size_t(comercial) >= libros.size())
            libros.resize(size_t(comercial) + 1);
        return libros[size_t(comercial)];
    }
    const Venta* venta(qint64 codigo) const
    {
        auto it = std::lower_bound(porCodigo.begin(), porCodigo.end(), codigo,
                                   [this](qint32 i, qint64 c) { return ventas[size_t(i)].codigo < c; });
        return it != porCodigo.end() && ventas[size_t(*it)].codigo == codigo ? &ventas[size_t(*it)] : nullptr;
    }
    Tramo<Venta> ventasDe(qint32 c) const { return tramo(ventas, inicioVentas, c); }
    Tramo<Apunte> apuntesDe(const std::vector<Apunte>& v, const std::vector<qint32>& inicio, qint32 c) const
    {
        return tramo(v, inicio, c);
    }
    Tramo<EstadoVenta> estadosDe(qint32 c) const
    {
        auto b = std::lower_bound(estados.begin(), estados.end(), c,
                                  [](const EstadoVenta& e, qint32 x) { return e.comercial < x; });
        auto e = std::upper_bound(b, estados.end(), c, [](qint32 x, const EstadoVenta& e) { return x < e.comercial; });
        return {estados.data() + (b - estados.begin()), estados.data() + (e - estados.begin())};
    }

private:
    template <class T>
    static Tramo<T> tramo(const std::vector<T>& v, const std::vector<qint32>& inicio, qint32 c)
    {
        if (c < 0 || size_t(c) + 1 >= inicio.size())
            return {};
        return {v.data() + inicio[size_t(c)], v.data() + inicio[size_t(c) + 1]};
    }
};

qint32 devengo(const Venta& v, Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return v.fecha;
    case Devengo::FechaInstalacion: return v.instalacion;
    case Devengo::Cobrada: return v.cobrada ? v.fecha : SinFecha;
    }
    return SinFecha;
}

QString filtro(const QString& campo, const QString& comercial)
{
    return comercial.isEmpty() ? QString() : QStringLiteral(" AND %1 = ?").arg(campo);
}

// Dates are stored as ISO text; read by hand into days, as there is one per row.
qint32 diaDe(sqlite3_stmt* st, int c)
{
    const std::string_view p = vista(st, c);
    if (p.size() < 10)
        return SinFecha;
    auto num = [&p](int i, int n) {
        int v = 0;
        for (int k = i; k < i + n; ++k) {
            if (p[size_t(k)] < '0' || p[size_t(k)] > '9')
                return -1;
            v = v * 10 + (p[size_t(k)] - '0');
        }
        return v;
    };
    const int a = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (a < 0 || m < 0 || d < 0 || p[4] != '-' || p[7] != '-')
        return dia(QDate::fromString(QString::fromUtf8(p.data(), qsizetype(p.size())).left(10), Qt::ISODate));
    return dia(QDate(a, m, d));
}

void leeApuntes(Conexion& c, const QString& tabla, bool conCliente, const QDate& desde, const QDate& hasta,
                const QString& comercial, const Moneda& m, Registros& d, std::vector<Apunte>& destino)
{
    // Read in the table's order and sorted here: through the date index a
    // year of a large table is a random read per row.
    const QString sql = conCliente
        ? QStringLiteral("SELECT a.Codigo, a.CodigoComercial, a.TipoCobro, a.Fecha, a.Importe, a.ImporteE, "
                         "a.CodigoCliente FROM Cobro a "
                         "WHERE +a.Fecha >= ? AND +a.Fecha <= ?%1")
              .arg(filtro(QStringLiteral("a.CodigoComercial"), comercial))
        : QStringLiteral("SELECT Codigo, CodigoComercial, Nombre, Fecha, Importe, ImporteE FROM %1 "
                         "WHERE +Fecha >= ? AND +Fecha <= ?%2")
              .arg(tabla, filtro(QStringLiteral("CodigoComercial"), comercial));
    const size_t primero = destino.size();
    Sql s(c, sql);
    s.pon(1, desde.isValid() ? QVariant(desde) : QVariant(QStringLiteral("0000-00-00"))).pon(2, hasta);
    if (!comercial.isEmpty())
        s.pon(3, comercial);
    sqlite3_stmt* st = s.st();
    Conversor conversor(m);
    while (s.paso()) {
        Apunte a;
        a.codigo = s.ent(0);
        a.comercial = d.comercial(vista(st, 1));
        a.nombre = d.nombre(vista(st, 2));
        a.fecha = diaDe(st, 3);
        conversor.de(m.valor(s, 4), a.pts, a.cts);
        if (conCliente)
            a.cliente = d.cliente(vista(st, 6));
        destino.push_back(a);
    }
    std::stable_sort(destino.begin() + qsizetype(primero), destino.end(), [](const Apunte& x, const Apunte& y) {
        return x.fecha != y.fecha ? x.fecha < y.fecha : x.codigo < y.codigo;
    });
    // The page cache of a table read through is no use any more.
    sqlite3_db_release_memory(c.h());
}

// Reads everything a calculation of [desde, hasta] needs.
Registros leeDatos(Conexion& c, const Contexto& ctx, const QDate& desde, const QDate& hasta, const QString& comercial)
{
    Registros d;
    d.empresa = leeEmpresa(ctx);
    d.politica = leePolitica(c);
    const Moneda& m = d.empresa.moneda;
    d.dic = std::make_shared<interno::Diccionario>();
    d.dic->euros = m.euros;
    d.dic->cambio = m.cambio;
    d.dic->devengo = d.politica.devengo;
    d.dic->periodo = d.politica.periodo;
    {
        Sql s(c, QStringLiteral("SELECT Codigo, Nombre, NIF, IVA FROM Comercial WHERE 1 = 1%1 ORDER BY Codigo")
                     .arg(filtro(QStringLiteral("Codigo"), comercial)));
        if (!comercial.isEmpty())
            s.pon(1, comercial);
        while (s.paso()) {
            Resumen r;
            r.comercial = s.txt(0);
            r.nombre = s.txt(1);
            r.nif = s.txt(2);
            r.conIVA = s.ent(3) != 0;
            d.comerciales << r;
            d.idComerciales.push_back(d.comercial(vista(s.st(), 0)));
        }
        if (!comercial.isEmpty() && d.comerciales.isEmpty())
            throw ELiquidacion(QStringLiteral("No existe ningún comercial con el código: %1").arg(comercial));
    }
    {
        Sql s(c, QStringLiteral("SELECT Codigo, Nombre, ImporteComision, ImporteComisionE, Plus FROM Aparato"));
        while (s.paso()) {
            const qint32 i = d.aparato(vista(s.st(), 0));
            d.dic->aparatos[size_t(i)].nombre = s.txt(1);
            Aparato& a = d.aparatos[size_t(i)];
            a.comision = m.valor(s.var(2), s.var(3));
            m.de(a.comision, a.pts, a.cts);
            a.plus = s.ent(4) != 0;
            a.existe = true;
        }
    }
    {
        Sql s(c, QStringLiteral("SELECT Codigo, Nombre, NVentasD, NVentasH, Importe, ImporteE FROM Plus "
                                "ORDER BY NVentasD, Codigo"));
        while (s.paso())
            d.pluses << TipoPlus{s.txt(0), s.txt(1), s.num(2), s.nulo(3) ? 1e12 : s.num(3), m.valor(s.var(4), s.var(5))};
    }
    // Ledger: settlements, then lines in the order they were written.
    {
        Sql s(c, QStringLiteral("SELECT Codigo, CodigoComercial, Desde, ArrastreSiguiente, ArrastreSiguienteE "
                                "FROM Liquidacion WHERE 1 = 1%1 ORDER BY Codigo")
                     .arg(filtro(QStringLiteral("CodigoComercial"), comercial)));
        if (!comercial.isEmpty())
            s.pon(1, comercial);
        while (s.paso()) {
            Libro& l = d.libro(d.comercial(vista(s.st(), 1)));
            l.ultima = int(s.ent(0));
            const qint32 inicio = diaDe(s.st(), 2);
            if (l.inicio == SinFecha || (inicio != SinFecha && inicio < l.inicio))
                l.inicio = inicio;
            l.arrastre = Importe{s.num(3), s.num(4)};
        }
    }
    {
        Sql s(c, QStringLiteral("SELECT Liquidacion, CodigoComercial, TablaOrigen, CodigoOrigen, PeriodoDesde, "
                                "NVentas, Importe, ImporteE, Pagada, AparatoPagado, Pagado, PagadoE, FechaDevengo "
                                "FROM LineaLiquidacion WHERE TablaOrigen IN ('Venta', 'Plus', 'Extra', 'Gasto')%1 "
                                "ORDER BY Codigo")
                     .arg(filtro(QStringLiteral("CodigoComercial"), comercial)));
        if (!comercial.isEmpty())
            s.pon(1, comercial);
        sqlite3_stmt* st = s.st();
        qint32 orden = 0;
        while (s.paso()) {
            const qint32 com = d.comercial(vista(st, 1));
            const std::string_view origen = vista(st, 2);
            if (origen == "Venta") {
                EstadoVenta e;
                e.comercial = com;
                e.venta = entero(vista(st, 3));
                e.orden = orden++;
                e.pagada = s.ent(8) != 0;
                e.aparato = d.aparato(vista(st, 9));
                unidades(s.num(10), s.num(11), e.pts, e.cts);
                e.devengo = diaDe(st, 12);
                e.liquidacion = int(s.ent(0));
                if (comercial.isEmpty())
                    d.ventasEnLibro.push_back(e.venta);
                d.estados.push_back(e);
            } else if (origen == "Plus") {
                PlusPagado& p = d.libro(com).plus[{diaDe(st, 4), s.txt(3)}];
                p.importe = suma(p.importe, Importe{s.num(6), s.num(7)});
                p.ventas = int(s.ent(5));
            } else if (origen == "Extra") {
                d.libro(com).extras.push_back(entero(vista(st, 3)));
            } else {
                d.libro(com).gastos.push_back(entero(vista(st, 3)));
            }
        }
        // One state per representative and sale: the last line written.
        std::sort(d.estados.begin(), d.estados.end(), [](const EstadoVenta& a, const EstadoVenta& b) {
            return a.comercial != b.comercial ? a.comercial < b.comercial
                 : a.venta != b.venta         ? a.venta < b.venta
                                              : a.orden > b.orden;
        });
        d.estados.erase(std::unique(d.estados.begin(), d.estados.end(),
                                    [](const EstadoVenta& a, const EstadoVenta& b) {
                                        return a.comercial == b.comercial && a.venta == b.venta;
                                    }),
                        d.estados.end());
        for (Libro& l : d.libros) {
            std::sort(l.extras.begin(), l.extras.end());
            std::sort(l.gastos.begin(), l.gastos.end());
        }
    }
    if (!comercial.isEmpty()) {
        Sql s(c, QStringLiteral("SELECT DISTINCT CodigoOrigen FROM LineaLiquidacion WHERE TablaOrigen = 'Venta'"));
        while (s.paso())
            d.ventasEnLibro.push_back(entero(vista(s.st(), 0)));
    }
    std::sort(d.ventasEnLibro.begin(), d.ventasEnLibro.end());
    d.ventasEnLibro.erase(std::unique(d.ventasEnLibro.begin(), d.ventasEnLibro.end()), d.ventasEnLibro.end());
    {
        Sql s(c, QStringLiteral("SELECT Codigo, Nombre FROM Cliente"));
        while (s.paso())
            d.dic->clientes[size_t(d.cliente(vista(s.st(), 0)))].nombre = s.txt(1);
    }
    // Sales of the representatives, and those the ledger holds paid to them
    // that now belong to another or are gone.
    {
        QString sql = QStringLiteral(
            "SELECT v.Codigo, v.CodigoComercial, v.CodigoAparato, v.CodigoCliente, v.Fecha, "
            "v.FechaInstalacion, v.Cobrada FROM Venta v");
        if (!comercial.isEmpty())
            sql += QStringLiteral(" WHERE v.CodigoComercial = ?1 OR v.Codigo IN (SELECT CAST(CodigoOrigen AS INTEGER) "
                                  "FROM LineaLiquidacion WHERE TablaOrigen = 'Venta' AND CodigoComercial = ?1)");
        Sql s(c, sql);
        if (!comercial.isEmpty())
            s.pon(1, comercial);
        sqlite3_stmt* st = s.st();
        while (s.paso()) {
            Venta v;
            v.codigo = s.ent(0);
            v.comercial = d.comercial(vista(st, 1));
            v.aparato = d.aparato(vista(st, 2));
            v.cliente = d.cliente(vista(st, 3));
            v.fecha = diaDe(st, 4);
            v.instalacion = diaDe(st, 5);
            v.cobrada = s.ent(6) != 0;
            d.ventas.push_back(v);
        }
        sqlite3_db_release_memory(c.h());
    }
    // Extras and expenses from the earliest date any representative may
    // still have unsettled ones; collections of the period only.
    QDate inicio = desde;
    for (const Libro& l : d.libros)
        if (l.inicio != SinFecha && fechaDe(l.inicio) < inicio)
            inicio = fechaDe(l.inicio);
    leeApuntes(c, QStringLiteral("Extra"), false, inicio, hasta, comercial, m, d, d.extras);
    leeApuntes(c, QStringLiteral("Gasto"), false, inicio, hasta, comercial, m, d, d.gastos);
    leeApuntes(c, QStringLiteral("Cobro"), true, desde, hasta, comercial, m, d, d.cobros);

    const size_t n = d.dic->comerciales.size();
    d.libros.resize(std::max(d.libros.size(), n));
    d.inicioVentas = agrupa(d.ventas, n, [](const Venta& v) { return v.comercial; });
    d.porCodigo.resize(d.ventas.size());
    for (size_t i = 0; i < d.ventas.size(); ++i)
        d.porCodigo[i] = qint32(i);
    std::stable_sort(d.porCodigo.begin(), d.porCodigo.end(),
                     [&d](qint32 a, qint32 b) { return d.ventas[size_t(a)].codigo < d.ventas[size_t(b)].codigo; });
    auto porComercial = [](const Apunte& a) { return a.comercial; };
    d.inicioExtras = agrupa(d.extras, n, porComercial);
    d.inicioGastos = agrupa(d.gastos, n, porComercial);
    d.inicioCobros = agrupa(d.cobros, n, porComercial);
    return d;
}

// ------------------------------------------------------------------ calculation

QString textoVentas(int n) { return n == 1 ? QStringLiteral("1 venta") : QStringLiteral("%1 ventas").arg(n); }

struct Dias {
    qint32 desde = SinFecha, hasta = SinFecha;
};
Dias dias(const Intervalo& i) { return {dia(i.desde), dia(i.hasta)}; }

int cuentaPlus(const Registros& d, Tramo<Venta> ventas, Dias p, qint32 hasta)
{
    int n = 0;
    for (const Venta& v : ventas) {
        const qint32 f = devengo(v, d.politica.devengo);
        if (f == SinFecha || f < p.desde || f > p.hasta || f > hasta)
            continue;
        if (d.aparatos[size_t(v.aparato)].plus)
            ++n;
    }
    return n;
}

bool alcanza(const TipoPlus& t, int n) { return n >= t.desde && n <= t.hasta; }

Progreso progreso(const Registros& d, Tramo<Venta> ventas, const QDate& hasta)
{
    Progreso p;
    p.periodo = periodoDe(d.politica.periodo, hasta);
    p.ventas = cuentaPlus(d, ventas, dias(p.periodo), dia(hasta));
    double siguiente = -1;
    for (const TipoPlus& t : d.pluses) {
        if (alcanza(t, p.ventas))
            p.tramos << t.nombre;
        else if (t.desde > p.ventas && (siguiente < 0 || t.desde < siguiente)) {
            siguiente = t.desde;
            p.siguiente = t.nombre;
        }
    }
    if (siguiente > 0)
        p.faltan = int(std::ceil(siguiente)) - p.ventas;
    QStringList citados;
    for (const QString& t : std::as_const(p.tramos))
        citados << QStringLiteral("'%1'").arg(t);
    p.texto = p.tramos.isEmpty() ? QStringLiteral("%1: ningún Plus alcanzado.").arg(textoVentas(p.ventas))
                                 : QStringLiteral("%1 → Plus %2.").arg(textoVentas(p.ventas), citados.join(QStringLiteral(", ")));
    if (!p.siguiente.isEmpty())
        p.texto += QStringLiteral(" %1 %2 para '%3'.")
                       .arg(p.faltan == 1 ? QStringLiteral("Falta") : QStringLiteral("Faltan"), textoVentas(p.faltan),
                            p.siguiente);
    return p;
}

QString porQue(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("ya no tiene fecha");
    case Devengo::FechaInstalacion: return QStringLiteral("ya no tiene fecha de instalación");
    case Devengo::Cobrada: return QStringLiteral("ya no está marcada como cobrada");
    }
    return {};
}

// A line of a sale: the sale's dates, client and device.
LineaCompacta lineaVenta(const Venta& v, TipoLinea tipo, Clase clase, qint32 fecha, qint64 pts, qint64 cts)
{
    LineaCompacta l;
    l.tipo = tipo;
    l.clase = clase;
    l.codigo = v.codigo;
    l.fecha = fecha;
    l.fechaVenta = v.fecha;
    l.fechaInstalacion = v.instalacion;
    l.cliente = v.cliente;
    l.aparato = v.aparato;
    l.pts = pts;
    l.cts = cts;
    return l;
}

qint64 propias(const Moneda& m, const LineaCompacta& l) { return m.euros ? l.cts : l.pts; }

Resumen calculaComercial(Registros& d, const Resumen& cabecera, qint32 id, const QDate& desdeFecha,
                         const QDate& hastaFecha)
{
    const Moneda& m = d.empresa.moneda;
    const Politica& pol = d.politica;
    interno::Diccionario& dic = *d.dic;
    Resumen r = cabecera;
    r.lineas.ponDiccionario(d.dic, cabecera.comercial);
    const qint32 desde = dia(desdeFecha), hasta = dia(hastaFecha);
    const Libro& libro = d.libros[size_t(id)];
    r.anterior = libro.ultima;
    const Tramo<Venta> propiasVentas = d.ventasDe(id);
    const Tramo<EstadoVenta> estados = d.estadosDe(id);
    auto estadoDe = [&estados](qint64 venta) -> const EstadoVenta* {
        auto it = std::lower_bound(estados.begin(), estados.end(), venta,
                                   [](const EstadoVenta& e, qint64 x) { return e.venta < x; });
        return it != estados.end() && it->venta == venta ? it : nullptr;
    };
    // Records before the representative's first settlement were paid outside
    // the ledger; later ones left unsettled are picked up late.
    const qint32 inicio = libro.inicio != SinFecha ? std::min(libro.inicio, desde) : desde;
    std::map<qint32, Intervalo> periodos;
    for (QDate f = periodoDe(pol.periodo, desdeFecha).desde; f <= hastaFecha;
         f = periodoDe(pol.periodo, f).hasta.addDays(1))
        periodos[dia(f)] = periodoDe(pol.periodo, f);
    auto tocaPeriodo = [&](qint32 f) {
        if (f != SinFecha) {
            const Intervalo p = periodoDe(pol.periodo, fechaDe(f));
            periodos[dia(p.desde)] = p;
        }
    };
    auto periodoDeDia = [&](qint32 f) { return dia(periodoDe(pol.periodo, fechaDe(f)).desde); };

    // Carried negative base.
    if (m.en(libro.arrastre) < 0) {
        LineaCompacta l;
        l.tipo = TipoLinea::Arrastre;
        l.clase = CArrastreAnterior;
        l.codigo = libro.ultima;
        l.fecha = desde;
        unidades(libro.arrastre.pts, libro.arrastre.eur, l.pts, l.cts);
        r.lineas.anade(l);
    }

    // Sales paid before and changed since.
    for (const EstadoVenta& e : estados) {
        if (!e.pagada)
            continue;
        const Venta* v = d.venta(e.venta);
        interno::Diccionario::Correccion det;
        det.liquidacion = e.liquidacion;
        bool nuevoImporte = false;
        if (!v)
            det.motivo = interno::Diccionario::Eliminada;
        else if (v->comercial != id) {
            det.motivo = interno::Diccionario::OtroComercial;
            det.comercial = v->comercial;
        } else if (devengo(*v, pol.devengo) == SinFecha)
            det.motivo = interno::Diccionario::SinDevengo;
        else if (v->aparato != e.aparato) {
            det.motivo = interno::Diccionario::OtroAparato;
            det.aparato = v->aparato;
            nuevoImporte = true;
        } else {
            // Still earned, on another date: the commission stands, and the
            // bonuses of both periods are counted again.
            const qint32 f = devengo(*v, pol.devengo);
            if (periodoDeDia(f) != periodoDeDia(e.devengo) && f <= hasta) {
                tocaPeriodo(f);
                tocaPeriodo(e.devengo);
            }
            continue;
        }
        Venta anterior = v ? *v : Venta{};
        anterior.codigo = e.venta;
        anterior.aparato = e.aparato;
        LineaCompacta l = lineaVenta(anterior, TipoLinea::Correccion, CCorreccion, e.devengo, -e.pts, -e.cts);
        dic.correcciones.push_back(det);
        l.dato = qint32(dic.correcciones.size() - 1);
        r.lineas.anade(l);
        tocaPeriodo(e.devengo);
        if (nuevoImporte) {
            const qint32 f = devengo(*v, pol.devengo);
            const Aparato& a = d.aparatos[size_t(v->aparato)];
            LineaCompacta n = lineaVenta(*v, TipoLinea::Correccion, CCorreccionNueva, f, a.pts, a.cts);
            n.pagada = true;
            r.lineas.anade(n);
            tocaPeriodo(f);
        }
    }

    // Sales that earned and are not paid to this representative.
    std::vector<const Venta*> nuevas;
    for (const Venta& v : propiasVentas) {
        const qint32 f = devengo(v, pol.devengo);
        if (f == SinFecha || f > hasta)
            continue;
        const EstadoVenta* e = estadoDe(v.codigo);
        if (e && e->pagada)
            continue;
        // A sale another representative was paid for and that moved here is
        // due whatever its date.
        if (f < inicio && !e && !contiene(d.ventasEnLibro, v.codigo))
            continue;
        nuevas.push_back(&v);
    }
    std::stable_sort(nuevas.begin(), nuevas.end(), [&](const Venta* a, const Venta* b) {
        const qint32 fa = devengo(*a, pol.devengo), fb = devengo(*b, pol.devengo);
        return fa != fb ? fa < fb : a->codigo < b->codigo;
    });
    for (const Venta* v : nuevas) {
        const qint32 f = devengo(*v, pol.devengo);
        const Aparato& a = d.aparatos[size_t(v->aparato)];
        LineaCompacta l = lineaVenta(*v, TipoLinea::Venta, a.existe ? CVenta : CVentaSinAparato, f, a.pts, a.cts);
        l.pagada = true;
        if (f < desde) {
            l.atrasada = true;
            tocaPeriodo(f);
        }
        r.lineas.anade(l);
    }

    // Bonuses of each period touched, against what was paid for it.
    for (const auto& [inicioPeriodo, p] : periodos) {
        const int n = cuentaPlus(d, propiasVentas, dias(p), hasta);
        QStringList codigos;
        for (const TipoPlus& t : d.pluses)
            codigos << t.codigo;
        for (auto it = libro.plus.lower_bound({inicioPeriodo, QString()});
             it != libro.plus.end() && it->first.first == inicioPeriodo; ++it)
            if (!codigos.contains(it->first.second))
                codigos << it->first.second;
        for (const QString& codigo : std::as_const(codigos)) {
            const TipoPlus* t = nullptr;
            for (const TipoPlus& x : d.pluses)
                if (x.codigo == codigo)
                    t = &x;
            auto pagadoIt = libro.plus.find({inicioPeriodo, codigo});
            const PlusPagado pagado = pagadoIt == libro.plus.end() ? PlusPagado{} : pagadoIt->second;
            const double debido = t && alcanza(*t, n) ? redondea(t->importe, m.euros) : 0.0;
            const double ya = m.en(pagado.importe);
            const double diferencia = redondea(debido - ya, m.euros);
            if (diferencia == 0)
                continue;
            interno::Diccionario::Plus det;
            det.codigo = codigo;
            det.nombre = t ? t->nombre : pagado.nombre.isEmpty() ? codigo : pagado.nombre;
            det.periodo = p;
            det.ventas = n;
            det.debido = debido;
            det.ya = ya;
            det.diferencia = diferencia;
            dic.pluses.push_back(det);
            LineaCompacta l;
            l.dato = qint32(dic.pluses.size() - 1);
            l.fecha = dia(p.hasta);
            m.de(diferencia, l.pts, l.cts);
            if (ya == 0) {
                l.tipo = TipoLinea::Plus;
                l.clase = CPlus;
            } else {
                l.tipo = TipoLinea::Correccion;
                l.clase = debido == 0 ? CPlusQuitado : CPlusDiferencia;
            }
            r.lineas.anade(l);
        }
    }

    // Extras and expenses not settled yet.
    const auto apuntes = [&](Tramo<Apunte> lista, const std::vector<qint64>& hechos, bool esExtra) {
        for (const Apunte& a : lista) {
            if (a.fecha < inicio || a.fecha > hasta || contiene(hechos, a.codigo))
                continue;
            LineaCompacta l;
            l.tipo = esExtra ? TipoLinea::Extra : TipoLinea::Gasto;
            l.clase = esExtra ? CExtra : CGasto;
            l.codigo = a.codigo;
            l.fecha = a.fecha;
            l.dato = a.nombre;
            l.pts = esExtra ? a.pts : -a.pts;
            l.cts = esExtra ? a.cts : -a.cts;
            l.atrasada = a.fecha < desde;
            r.lineas.anade(l);
        }
    };
    apuntes(d.apuntesDe(d.extras, d.inicioExtras, id), libro.extras, true);
    apuntes(d.apuntesDe(d.gastos, d.inicioGastos, id), libro.gastos, false);

    const bool algo = !r.lineas.isEmpty();
    if (!algo) {
        r.progreso = progreso(d, propiasVentas, hastaFecha);
        r.lineas.clear();
        return r;
    }
    for (const Apunte& a : d.apuntesDe(d.cobros, d.inicioCobros, id)) {
        LineaCompacta l;
        l.tipo = TipoLinea::Cobro;
        l.clase = CCobro;
        l.codigo = a.codigo;
        l.fecha = a.fecha;
        l.cliente = a.cliente;
        l.dato = a.nombre;
        l.pts = a.pts;
        l.cts = a.cts;
        r.lineas.anade(l);
    }
    r.progreso = progreso(d, propiasVentas, hastaFecha);

    // Totals in the company's currency, the other derived.
    // Sums of whole pesetas or cents, exact.
    const ::Moneda mon = monedaDe(m.euros);
    const Dinero cero(0, mon);
    Dinero sComision = cero, sPlus = cero, sExtras = cero, sCorrecciones = cero, sArrastre = cero, sGastos = cero,
           sCobros = cero;
    for (qsizetype i = 0; i < r.lineas.size(); ++i) {
        const LineaCompacta& l = r.lineas.compacta(i);
        const Dinero v(propias(m, l), mon);
        switch (l.tipo) {
        case TipoLinea::Venta: sComision += v; ++r.ventas; break;
        case TipoLinea::Plus: sPlus += v; break;
        case TipoLinea::Extra: sExtras += v; break;
        case TipoLinea::Correccion: sCorrecciones += v; break;
        case TipoLinea::Arrastre: sArrastre += v; break;
        case TipoLinea::Gasto: sGastos -= v; break;
        case TipoLinea::Cobro: sCobros += v; break;
        }
    }
    const double comision = sComision.real(), plus = sPlus.real(), extras = sExtras.real(),
                 correcciones = sCorrecciones.real(), arrastre = sArrastre.real(), gastos = sGastos.real(),
                 cobros = sCobros.real();
    Dinero sBase = sComision + sPlus + sExtras + sCorrecciones + sArrastre;
    double base = sBase.real();
    if (base < 0) {
        r.arrastreSiguiente = m.de(base);
        LineaCompacta l;
        l.tipo = TipoLinea::Arrastre;
        l.clase = CArrastreSiguiente;
        l.fecha = hasta;
        m.de(-base, l.pts, l.cts);
        r.lineas.anade(l);
        base = 0;
        sBase = cero;
    }
    r.lineas.ajusta();
    r.porcentajeIVA = cabecera.conIVA ? pol.porcentajeIVA : 0.0;
    r.porcentajeIRPF = pol.porcentajeIRPF;
    const Dinero sIva = sBase.porcentaje(r.porcentajeIVA);
    const Dinero sRetencion = sBase.porcentaje(r.porcentajeIRPF);
    const Dinero sTotal = sBase + sIva - sRetencion;
    const double iva = sIva.real(), retencion = sRetencion.real(), total = sTotal.real();
    r.comision = m.de(comision);
    r.plus = m.de(plus);
    r.extras = m.de(extras);
    r.correcciones = m.de(correcciones);
    r.arrastre = m.de(arrastre);
    r.base = m.de(base);
    r.iva = m.de(iva);
    r.retencion = m.de(retencion);
    r.total = m.de(total);
    r.gastos = m.de(gastos);
    r.neto = m.de((sTotal - sGastos).real());
    r.cobros = m.de(cobros);
    return r;
}

void sumaEn(Resumen& t, const Resumen& r)
{
    t.ventas += r.ventas;
    for (auto campo : {&Resumen::comision, &Resumen::plus, &Resumen::extras, &Resumen::correcciones, &Resumen::arrastre,
                       &Resumen::base, &Resumen::iva, &Resumen::retencion, &Resumen::total, &Resumen::gastos,
                       &Resumen::neto, &Resumen::cobros, &Resumen::arrastreSiguiente})
        t.*campo = suma(t.*campo, r.*campo);
}

struct CalculoCompleto {
    Resultado resultado;
    DatosEmpresa empresa;
};

CalculoCompleto calculaTodo(Conexion& c, const Contexto& ctx, const QDate& desde, const QDate& hasta,
                            const QString& comercial)
{
    if (!desde.isValid() || !hasta.isValid())
        throw ELiquidacion(QStringLiteral("Indique las fechas del periodo."));
    if (desde > hasta)
        throw ELiquidacion(QStringLiteral("La fecha inicial del periodo es posterior a la final."));
    Registros d = leeDatos(c, ctx, desde, hasta, comercial.trimmed());
    CalculoCompleto todo;
    todo.empresa = d.empresa;
    Resultado& r = todo.resultado;
    r.desde = desde;
    r.hasta = hasta;
    r.politica = d.politica;
    r.enEuros = d.empresa.moneda.euros;
    r.moneda = d.empresa.textoMoneda;
    r.cambio = d.empresa.moneda.cambio;
    r.totales.porcentajeIVA = d.politica.porcentajeIVA;
    r.totales.porcentajeIRPF = d.politica.porcentajeIRPF;
    for (qsizetype i = 0; i < d.comerciales.size(); ++i) {
        Resumen fila = calculaComercial(d, d.comerciales[i], d.idComerciales[size_t(i)], desde, hasta);
        if (fila.vacio())
            continue;
        sumaEn(r.totales, fila);
        r.comerciales << std::move(fila);
    }
    return todo;
}

QString concepto(const Politica& p, const QDate& desde, const QDate& hasta, int numero)
{
    const Intervalo i = periodoDe(p.periodo, desde);
    QString periodo;
    if (i.desde == desde && i.hasta == hasta)
        periodo = (p.periodo == Periodo::Mes ? QStringLiteral("de ") : QStringLiteral("del "))
            + nombreIntervalo(p.periodo, desde);
    else
        periodo = QStringLiteral("del %1 al %2").arg(fechaTexto(desde), fechaTexto(hasta));
    return QStringLiteral("Comisiones %1 (liquidación n.º %2)").arg(periodo).arg(numero);
}

qint64 maximo(Conexion& c, const QString& sql, const QVariant& param = {})
{
    Sql s(c, sql);
    if (param.isValid())
        s.pon(1, param);
    return s.paso() && !s.nulo(0) ? s.ent(0) : 0;
}

const QString TablasLibro = QStringLiteral("Liquidacion LineaLiquidacion Factura PoliticaComision RegistroFactura");

// The invoice register inside the ledger's transaction: a registered
// settlement invoice gets its record in the same commit, and is cancelled
// through a record, never deleted.
void registraFactura(Conexion& con, const registro::Ajustes& a, const DatosEmpresa& emp, const Resumen& f,
                     const QString& factura, const QDate& fecha, const QString& concepto, const QString& usuario)
{
    if (!registro::enRegistro(a, fecha, emp.moneda.euros ? ::Moneda::Euros : ::Moneda::Pesetas))
        return;
    if (emp.cif.trimmed().isEmpty())
        throw ELiquidacion(QStringLiteral("La factura %1 no puede registrarse: falta el CIF de la empresa. Escríbalo "
                                          "en los datos de la empresa. No se ha guardado nada.").arg(factura));
    registro::DatosFactura d;
    d.numero = factura;
    d.fecha = fecha;
    d.codigoComercial = f.comercial;
    d.nifComercial = f.nif;
    d.nombreComercial = f.nombre;
    d.nifEmpresa = emp.cif;
    d.nombreEmpresa = emp.nombre;
    d.concepto = concepto;
    d.porcentajeIVA = f.porcentajeIVA;
    d.base = Dinero::deReal(f.base.eur, ::Moneda::Euros).unidades();
    d.iva = Dinero::deReal(f.iva.eur, ::Moneda::Euros).unidades();
    d.retencion = Dinero::deReal(f.retencion.eur, ::Moneda::Euros).unidades();
    try {
        registro::anota(con.db(), registro::alta(d, registro::sistema(a, emp.cif, emp.nombre)), f.comercial, usuario);
    } catch (const registro::ERegistro& e) {
        throw ELiquidacion(e.mensaje() + QStringLiteral(" No se ha guardado nada."));
    }
}

} // namespace

// ------------------------------------------------------------------ lines

namespace {

// The line with its texts, as the calculation that made it would have
// written it.
Linea expande(const interno::Diccionario& d, const QString& comercial, const LineaCompacta& c)
{
    const Moneda m{d.euros, d.cambio};
    Linea l;
    l.tipo = c.tipo;
    l.comercial = comercial;
    l.fecha = fechaDe(c.fecha);
    l.importe = importeDe(c.pts, c.cts);
    const double propio = m.en(l.importe);
    const QString numero = QString::number(c.codigo);
    switch (c.clase) {
    case CVenta:
    case CVentaSinAparato:
    case CCorreccion:
    case CCorreccionNueva: {
        l.tablaOrigen = QStringLiteral("Venta");
        l.codigoOrigen = numero;
        l.fechaVenta = fechaDe(c.fechaVenta);
        l.fechaInstalacion = fechaDe(c.fechaInstalacion);
        if (c.cliente >= 0) {
            l.codigoCliente = d.clientes[size_t(c.cliente)].codigo;
            l.cliente = d.clientes[size_t(c.cliente)].nombre;
        }
        l.codigoAparato = d.aparatos[size_t(c.aparato)].codigo;
        l.aparato = d.aparatos[size_t(c.aparato)].nombre;
        l.pagada = c.pagada;
        l.aparatoPagado = l.codigoAparato;
        if (c.pagada)
            l.pagado = l.importe;
        l.devengo = l.fecha;
        if (c.clase == CCorreccion) {
            const interno::Diccionario::Correccion& x = d.correcciones[size_t(c.dato)];
            QString motivo;
            switch (x.motivo) {
            case interno::Diccionario::Eliminada:
                motivo = QStringLiteral("La venta n.º %1 se eliminó después de liquidarse").arg(c.codigo);
                break;
            case interno::Diccionario::OtroComercial:
                motivo = QStringLiteral("La venta n.º %1 pasó al comercial %2 después de liquidarse")
                             .arg(c.codigo)
                             .arg(d.comerciales[size_t(x.comercial)]);
                break;
            case interno::Diccionario::SinDevengo:
                motivo = QStringLiteral("La venta n.º %1 %2 después de liquidarse").arg(c.codigo).arg(porQue(d.devengo));
                break;
            case interno::Diccionario::OtroAparato:
                motivo = QStringLiteral("La venta n.º %1 cambió de aparato (%2 → %3) después de liquidarse")
                             .arg(c.codigo)
                             .arg(l.codigoAparato, d.aparatos[size_t(x.aparato)].codigo);
                break;
            }
            l.explicacion = QStringLiteral("%1: se descuenta la comisión pagada en la liquidación n.º %2 (%3).")
                                .arg(motivo)
                                .arg(x.liquidacion)
                                .arg(m.texto(-propio));
        } else if (c.clase == CCorreccionNueva) {
            l.explicacion = QStringLiteral("Venta n.º %1: comisión del aparato %2 %3 (%4).")
                                .arg(c.codigo)
                                .arg(l.codigoAparato, l.aparato, m.texto(propio));
        } else {
            QString cuando;
            switch (d.devengo) {
            case Devengo::Fecha: cuando = QStringLiteral("del %1").arg(fechaTexto(l.fecha)); break;
            case Devengo::FechaInstalacion:
                cuando = QStringLiteral("del %1, instalada el %2").arg(fechaTexto(l.fechaVenta), fechaTexto(l.fecha));
                break;
            case Devengo::Cobrada: cuando = QStringLiteral("del %1, cobrada").arg(fechaTexto(l.fecha)); break;
            }
            const QString cliente = l.cliente.isEmpty() ? l.codigoCliente : l.cliente;
            l.explicacion = c.clase == CVentaSinAparato
                ? QStringLiteral("Venta n.º %1 %2 a %3: el aparato %4 no existe, sin comisión.")
                      .arg(c.codigo)
                      .arg(cuando, cliente, l.codigoAparato)
                : QStringLiteral("Venta n.º %1 %2 a %3: %4, comisión %5.")
                      .arg(c.codigo)
                      .arg(cuando, cliente, l.aparato, m.texto(propio));
            if (c.atrasada)
                l.explicacion += QStringLiteral(" De un periodo anterior, no liquidada hasta ahora.");
        }
        break;
    }
    case CArrastreAnterior:
        l.explicacion = QStringLiteral("Base negativa de la liquidación n.º %1 (%2), que se descuenta en esta.")
                            .arg(c.codigo)
                            .arg(m.texto(propio));
        break;
    case CArrastreSiguiente:
        l.explicacion = QStringLiteral("La base es negativa (%1): se lleva a la siguiente liquidación y no se emite "
                                       "factura.")
                            .arg(m.texto(-propio));
        break;
    case CPlus:
    case CPlusQuitado:
    case CPlusDiferencia: {
        const interno::Diccionario::Plus& x = d.pluses[size_t(c.dato)];
        const QString nombrePer = nombreIntervalo(d.periodo, x.periodo.desde);
        l.tablaOrigen = QStringLiteral("Plus");
        l.codigoOrigen = x.codigo;
        l.periodo = x.periodo;
        l.ventasPeriodo = x.ventas;
        if (c.clase == CPlus)
            l.explicacion = QStringLiteral("%1 → Plus '%2' (%3): %4.")
                                .arg(textoVentas(x.ventas), x.nombre, nombrePer, m.texto(x.diferencia));
        else if (c.clase == CPlusQuitado)
            l.explicacion = QStringLiteral("%1 en el %2: el Plus '%3' ya no corresponde; se descuenta lo "
                                           "pagado (%4).")
                                .arg(textoVentas(x.ventas), nombrePer, x.nombre, m.texto(x.ya));
        else
            l.explicacion = QStringLiteral("%1 → Plus '%2' (%3): %4, y ya se pagaron %5; diferencia %6.")
                                .arg(textoVentas(x.ventas), x.nombre, nombrePer, m.texto(x.debido), m.texto(x.ya),
                                     m.texto(x.diferencia));
        break;
    }
    case CExtra:
    case CGasto: {
        const bool esExtra = c.clase == CExtra;
        l.tablaOrigen = esExtra ? QStringLiteral("Extra") : QStringLiteral("Gasto");
        l.codigoOrigen = numero;
        const QString& nombre = d.nombres[size_t(c.dato)];
        l.explicacion = esExtra ? QStringLiteral("Extra n.º %1 del %2: %3, %4.")
                                      .arg(c.codigo)
                                      .arg(fechaTexto(l.fecha), nombre, m.texto(propio))
                                : QStringLiteral("Gasto n.º %1 del %2: %3, %4; se descuenta del importe a pagar.")
                                      .arg(c.codigo)
                                      .arg(fechaTexto(l.fecha), nombre, m.texto(-propio));
        if (c.atrasada)
            l.explicacion += QStringLiteral(" De un periodo anterior, no liquidado hasta ahora.");
        break;
    }
    case CCobro:
        l.tablaOrigen = QStringLiteral("Cobro");
        l.codigoOrigen = numero;
        l.cliente = c.cliente >= 0 ? d.clientes[size_t(c.cliente)].nombre : QString();
        l.explicacion = QStringLiteral("Cobro n.º %1 del %2 de %3 (%4): %5, informativo.")
                            .arg(c.codigo)
                            .arg(fechaTexto(l.fecha), l.cliente, d.nombres[size_t(c.dato)], m.texto(propio));
        break;
    }
    return l;
}

} // namespace

Lineas::Lineas(std::initializer_list<Linea> l)
{
    for (const Linea& x : l)
        append(x);
}

Lineas::Datos& Lineas::escribe()
{
    if (!m_d)
        m_d = std::make_shared<Datos>();
    else if (m_d.use_count() > 1)
        m_d = std::make_shared<Datos>(*m_d);
    return *m_d;
}

void Lineas::ponDiccionario(std::shared_ptr<const interno::Diccionario> d, const QString& comercial)
{
    Datos& x = escribe();
    x.dic = std::move(d);
    x.comercial = comercial;
}

void Lineas::ajusta()
{
    if (m_d)
        escribe().l.shrink_to_fit();
}

Linea Lineas::operator[](qsizetype i) const
{
    const LineaCompacta& c = m_d->l[size_t(i)];
    if (c.clase == CDada)
        return m_d->dadas[size_t(c.codigo)];
    return expande(*m_d->dic, m_d->comercial, c);
}

Importe Lineas::importe(qsizetype i) const
{
    const LineaCompacta& c = m_d->l[size_t(i)];
    return c.clase == CDada ? m_d->dadas[size_t(c.codigo)].importe : importeDe(c.pts, c.cts);
}

void Lineas::append(const Linea& l)
{
    Datos& x = escribe();
    LineaCompacta c;
    c.tipo = l.tipo;
    c.clase = CDada;
    c.codigo = qint64(x.dadas.size());
    x.dadas.push_back(l);
    x.l.push_back(c);
}

// ------------------------------------------------------------------ public

Politica leePolitica(const Contexto& c)
{
    Conexion con(c);
    return leePolitica(con);
}

void guardaPolitica(const Contexto& c, const Politica& p)
{
    if (!(p.porcentajeIVA >= 0 && p.porcentajeIVA <= 100))
        throw ELiquidacion(QStringLiteral("El porcentaje de IVA debe estar entre 0 y 100."));
    if (!(p.porcentajeIRPF >= 0 && p.porcentajeIRPF <= 100))
        throw ELiquidacion(QStringLiteral("El porcentaje de retención debe estar entre 0 y 100."));
    Conexion con(c);
    con.adjunta(TablasLibro);
    Transaccion t(con);
    ejecuta(con, QStringLiteral("DELETE FROM PoliticaComision"));
    Sql s(con, QStringLiteral("INSERT INTO PoliticaComision (Codigo, Devengo, Periodo, PorcentajeIVA, "
                              "PorcentajeRetencion) VALUES (1, ?, ?, ?, ?)"));
    s.pon(1, textoDevengo(p.devengo)).pon(2, nombrePeriodo(p.periodo)).pon(3, p.porcentajeIVA).pon(4, p.porcentajeIRPF);
    s.paso();
    t.confirma();
}

Resultado calcular(const Contexto& c, const QDate& desde, const QDate& hasta, const QString& comercial)
{
    Conexion con(c);
    return calculaTodo(con, c, desde, hasta, comercial).resultado;
}

QList<Confirmada> confirmar(const Contexto& c, const Resultado& r, const QString& usuario)
{
    QList<Confirmada> hechas;
    QList<const Resumen*> filas;
    for (const Resumen& f : r.comerciales)
        if (!f.vacio() && f.numero == 0)
            filas << &f;
    if (filas.isEmpty())
        throw ELiquidacion(QStringLiteral("No hay nada que liquidar en el periodo calculado."));
    Conexion con(c);
    const DatosEmpresa emp = leeEmpresa(c);
    const Moneda& m = emp.moneda;
    const registro::Ajustes ajustesRegistro = registro::leeAjustes(c.carpetaEmpresa());
    con.adjunta(TablasLibro);
    Transaccion t(con);
    // Under the write lock: the ledger must still be the one calculated on.
    if (!(leePolitica(con) == r.politica))
        throw ELiquidacion(QStringLiteral("La política de comisiones de la empresa ha cambiado desde el cálculo. "
                                          "No se ha guardado nada: vuelva a calcular."));
    for (const Resumen* f : filas) {
        const int ultima = int(maximo(con, QStringLiteral("SELECT max(Codigo) FROM Liquidacion WHERE CodigoComercial = ?"),
                                      f->comercial));
        if (ultima != f->anterior)
            throw ELiquidacion(QStringLiteral("Otro usuario ha confirmado la liquidación n.º %1 del comercial %2 - %3 "
                                              "después de este cálculo. No se ha guardado nada: vuelva a calcular.")
                                   .arg(ultima)
                                   .arg(f->comercial, f->nombre));
    }
    int numero = int(maximo(con, QStringLiteral("SELECT max(Codigo) FROM Liquidacion")));
    const QDate hoy = QDate::currentDate();
    const QDate fechaFactura = std::min(r.hasta, hoy);
    const QString serie = QStringLiteral("LQ%1/").arg(fechaFactura.year());
    int secuencia = 0;
    {
        Sql s(con, QStringLiteral("SELECT Codigo FROM Factura WHERE Codigo LIKE ?"));
        s.pon(1, serie + QLatin1Char('%'));
        while (s.paso())
            secuencia = std::max(secuencia, s.txt(0).mid(serie.size()).toInt());
    }
    const QString momento = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    Sql cab(con, QStringLiteral(
        "INSERT INTO Liquidacion (Codigo, CodigoComercial, Anterior, Desde, Hasta, Devengo, Periodo, IVA, PorcentajeIVA, "
        "PorcentajeRetencion, NVentas, Comision, ComisionE, Plus, PlusE, Extras, ExtrasE, Correcciones, CorreccionesE, "
        "Arrastre, ArrastreE, ImporteBase, ImporteBaseE, ImporteIVA, ImporteIVAE, ImporteRetencion, ImporteRetencionE, "
        "TotalFactura, TotalFacturaE, Gastos, GastosE, Neto, NetoE, Cobros, CobrosE, ArrastreSiguiente, "
        "ArrastreSiguienteE, CodigoFactura, Usuario, Momento, Moneda, Cambio) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
        "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, "
        "?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, ?40, ?41, ?42)"),
        QStringLiteral("Liquidacion"));
    Sql lin(con, QStringLiteral(
        "INSERT INTO LineaLiquidacion (Liquidacion, Orden, Tipo, CodigoComercial, TablaOrigen, CodigoOrigen, Fecha, "
        "FechaVenta, FechaInstalacion, PeriodoDesde, PeriodoHasta, NVentas, CodigoCliente, Cliente, CodigoAparato, "
        "Aparato, Importe, ImporteE, Explicacion, Pagada, AparatoPagado, Pagado, PagadoE, FechaDevengo) VALUES (?1, ?2, "
        "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24)"),
        QStringLiteral("LineaLiquidacion"));
    Sql fac(con, QStringLiteral(
        "INSERT INTO Factura (Codigo, Fecha, CodigoComercial, Calle, Poblacion, Provincia, CP, Nombre, CIF, Telefono, "
        "Concepto, ImporteBase, PorcentajeIVA, ImporteIVA, ImporteRetencion, PorcentajeRetencion, TotalFactura, "
        "TotalFacturaE, ImporteIVAE, ImporteRetencionE, ImporteBaseE) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
        "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)"),
        QStringLiteral("Factura"));

    for (const Resumen* f : filas) {
        ++numero;
        QString factura;
        if (m.en(f->base) > 0) {
            factura = serie + QStringLiteral("%1").arg(++secuencia, 4, 10, QLatin1Char('0'));
            fac.reinicia();
            fac.pon(1, factura).pon(2, fechaFactura).pon(3, f->comercial).pon(4, emp.domicilio).pon(5, emp.poblacion)
                .pon(6, emp.provincia).pon(7, emp.cp).pon(8, emp.nombre).pon(9, emp.cif).pon(10, emp.telefono)
                .pon(11, concepto(r.politica, r.desde, r.hasta, numero).left(255))
                .pon(12, f->base.pts).pon(13, f->porcentajeIVA).pon(14, f->iva.pts).pon(15, f->retencion.pts)
                .pon(16, f->porcentajeIRPF).pon(17, f->total.pts).pon(18, f->total.eur).pon(19, f->iva.eur)
                .pon(20, f->retencion.eur).pon(21, f->base.eur);
            fac.paso();
            registraFactura(con, ajustesRegistro, emp, *f, factura, fechaFactura,
                            concepto(r.politica, r.desde, r.hasta, numero).left(255), usuario);
        }
        cab.reinicia();
        cab.pon(1, numero).pon(2, f->comercial).pon(3, f->anterior).pon(4, r.desde).pon(5, r.hasta)
            .pon(6, textoDevengo(r.politica.devengo)).pon(7, nombrePeriodo(r.politica.periodo)).pon(8, f->conIVA ? 1 : 0)
            .pon(9, f->porcentajeIVA).pon(10, f->porcentajeIRPF).pon(11, f->ventas);
        int k = 12;
        for (const Importe* x : {&f->comision, &f->plus, &f->extras, &f->correcciones, &f->arrastre, &f->base, &f->iva,
                                 &f->retencion, &f->total, &f->gastos, &f->neto, &f->cobros, &f->arrastreSiguiente}) {
            cab.pon(k++, x->pts);
            cab.pon(k++, x->eur);
        }
        cab.pon(38, factura.isEmpty() ? QVariant() : QVariant(factura)).pon(39, usuario).pon(40, momento)
            .pon(41, r.moneda).pon(42, r.cambio);
        cab.paso();
        for (int n = 0; n < f->lineas.size(); ++n) {
            const Linea& l = f->lineas[n];
            const bool deVenta = l.tablaOrigen == QLatin1String("Venta");
            lin.reinicia();
            lin.pon(1, numero).pon(2, n + 1).pon(3, nombreTipo(l.tipo)).pon(4, f->comercial).pon(5, l.tablaOrigen)
                .pon(6, l.codigoOrigen).pon(7, l.fecha).pon(8, l.fechaVenta).pon(9, l.fechaInstalacion)
                .pon(10, l.periodo.desde).pon(11, l.periodo.hasta).pon(12, l.ventasPeriodo).pon(13, l.codigoCliente)
                .pon(14, l.cliente).pon(15, l.codigoAparato).pon(16, l.aparato).pon(17, l.importe.pts)
                .pon(18, l.importe.eur).pon(19, l.explicacion);
            if (deVenta)
                lin.pon(20, l.pagada ? 1 : 0).pon(21, l.aparatoPagado).pon(22, l.pagado.pts).pon(23, l.pagado.eur)
                    .pon(24, l.devengo);
            lin.paso();
        }
        hechas << Confirmada{numero, f->comercial, factura};
    }
    t.confirma();
    return hechas;
}

void anular(const Contexto& c, int numero)
{
    Conexion con(c);
    const DatosEmpresa emp = leeEmpresa(c);
    const registro::Ajustes ajustesRegistro = registro::leeAjustes(c.carpetaEmpresa());
    con.adjunta(TablasLibro);
    Transaccion t(con);
    QString comercial, factura;
    {
        Sql s(con, QStringLiteral("SELECT CodigoComercial, CodigoFactura FROM Liquidacion WHERE Codigo = ?"));
        s.pon(1, numero);
        if (!s.paso())
            throw ELiquidacion(QStringLiteral("No existe la liquidación n.º %1.").arg(numero));
        comercial = s.txt(0);
        factura = s.txt(1);
    }
    const int ultima =
        int(maximo(con, QStringLiteral("SELECT max(Codigo) FROM Liquidacion WHERE CodigoComercial = ?"), comercial));
    if (ultima != numero)
        throw ELiquidacion(QStringLiteral("Solo se puede anular la última liquidación de un comercial: la del comercial "
                                          "%1 es la n.º %2.")
                               .arg(comercial)
                               .arg(ultima));
    {
        Sql s(con, QStringLiteral("DELETE FROM LineaLiquidacion WHERE Liquidacion = ?"));
        s.pon(1, numero);
        s.paso();
    }
    {
        Sql s(con, QStringLiteral("DELETE FROM Liquidacion WHERE Codigo = ?"));
        s.pon(1, numero);
        s.paso();
    }
    if (!factura.isEmpty() && registro::registrada(con.db(), factura)) {
        // A registered invoice stays, cancelled by a record; its number is never issued again.
        try {
            registro::anotaAnulacion(con.db(), factura, emp.cif, emp.nombre, ajustesRegistro, QString());
        } catch (const registro::ERegistro& e) {
            throw ELiquidacion(e.mensaje());
        }
    } else if (!factura.isEmpty()) {
        Sql s(con, QStringLiteral("DELETE FROM Factura WHERE Codigo = ?"));
        s.pon(1, factura);
        s.paso();
    }
    t.confirma();
}

QList<Confirmacion> liquidaciones(const Contexto& c, const QString& comercial)
{
    Conexion con(c);
    QList<Confirmacion> r;
    QSet<QString> vistos;
    Sql s(con, QStringLiteral("SELECT l.Codigo, l.CodigoComercial, co.Nombre, l.Desde, l.Hasta, l.Devengo, l.Periodo, "
                              "l.PorcentajeIVA, l.PorcentajeRetencion, l.CodigoFactura, l.Usuario, l.Momento, "
                              "l.ImporteBase, l.ImporteBaseE, l.TotalFactura, l.TotalFacturaE, l.Neto, l.NetoE "
                              "FROM Liquidacion l LEFT JOIN Comercial co ON co.Codigo = l.CodigoComercial "
                              "WHERE 1 = 1%1 ORDER BY l.Codigo DESC")
                   .arg(filtro(QStringLiteral("l.CodigoComercial"), comercial)));
    if (!comercial.isEmpty())
        s.pon(1, comercial);
    while (s.paso()) {
        Confirmacion x;
        x.numero = int(s.ent(0));
        x.comercial = s.txt(1);
        x.nombre = s.txt(2);
        x.desde = s.fecha(3);
        x.hasta = s.fecha(4);
        x.politica.devengo = leeDevengo(s.txt(5));
        x.politica.periodo = leePeriodo(s.txt(6));
        x.politica.porcentajeIVA = s.num(7);
        x.politica.porcentajeIRPF = s.num(8);
        x.factura = s.txt(9);
        x.usuario = s.txt(10);
        x.momento = QDateTime::fromString(s.txt(11), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        x.base = Importe{s.num(12), s.num(13)};
        x.total = Importe{s.num(14), s.num(15)};
        x.neto = Importe{s.num(16), s.num(17)};
        x.ultima = !vistos.contains(x.comercial);
        vistos.insert(x.comercial);
        r << x;
    }
    return r;
}

Resultado leeLiquidacion(const Contexto& c, int numero)
{
    Conexion con(c);
    const DatosEmpresa emp = leeEmpresa(c);
    Resultado r;
    r.enEuros = emp.moneda.euros;
    r.moneda = emp.textoMoneda;
    r.cambio = emp.moneda.cambio;
    Resumen f;
    {
        Sql s(con, QStringLiteral(
            "SELECT l.Codigo, l.CodigoComercial, co.Nombre, co.NIF, l.Anterior, l.Desde, l.Hasta, l.Devengo, l.Periodo, "
            "l.IVA, l.PorcentajeIVA, l.PorcentajeRetencion, l.NVentas, l.CodigoFactura, l.Moneda, l.Cambio, "
            "l.Comision, l.ComisionE, l.Plus, l.PlusE, l.Extras, l.ExtrasE, l.Correcciones, l.CorreccionesE, "
            "l.Arrastre, l.ArrastreE, l.ImporteBase, l.ImporteBaseE, l.ImporteIVA, l.ImporteIVAE, l.ImporteRetencion, "
            "l.ImporteRetencionE, l.TotalFactura, l.TotalFacturaE, l.Gastos, l.GastosE, l.Neto, l.NetoE, l.Cobros, "
            "l.CobrosE, l.ArrastreSiguiente, l.ArrastreSiguienteE "
            "FROM Liquidacion l LEFT JOIN Comercial co ON co.Codigo = l.CodigoComercial WHERE l.Codigo = ?"));
        s.pon(1, numero);
        if (!s.paso())
            throw ELiquidacion(QStringLiteral("No existe la liquidación n.º %1.").arg(numero));
        f.numero = int(s.ent(0));
        f.comercial = s.txt(1);
        f.nombre = s.txt(2);
        f.nif = s.txt(3);
        f.anterior = int(s.ent(4));
        r.desde = s.fecha(5);
        r.hasta = s.fecha(6);
        r.politica.devengo = leeDevengo(s.txt(7));
        r.politica.periodo = leePeriodo(s.txt(8));
        f.conIVA = s.ent(9) != 0;
        f.porcentajeIVA = s.num(10);
        f.porcentajeIRPF = s.num(11);
        r.politica.porcentajeIRPF = f.porcentajeIRPF;
        if (f.conIVA)
            r.politica.porcentajeIVA = f.porcentajeIVA;
        f.ventas = int(s.ent(12));
        f.factura = s.txt(13);
        if (!s.nulo(14)) {
            r.moneda = s.txt(14);
            r.enEuros = esEuros(r.moneda);
        }
        if (s.num(15) > 0)
            r.cambio = s.num(15);
        int k = 16;
        for (Importe* x : {&f.comision, &f.plus, &f.extras, &f.correcciones, &f.arrastre, &f.base, &f.iva,
                           &f.retencion, &f.total, &f.gastos, &f.neto, &f.cobros, &f.arrastreSiguiente}) {
            x->pts = s.num(k++);
            x->eur = s.num(k++);
        }
    }
    {
        Sql s(con, QStringLiteral("SELECT Tipo, CodigoComercial, TablaOrigen, CodigoOrigen, Fecha, FechaVenta, "
                                  "FechaInstalacion, CodigoCliente, Cliente, CodigoAparato, Aparato, Importe, ImporteE, "
                                  "Explicacion FROM LineaLiquidacion WHERE Liquidacion = ? ORDER BY Orden"));
        s.pon(1, numero);
        while (s.paso()) {
            Linea l;
            const QString tipo = s.txt(0);
            for (TipoLinea t : {TipoLinea::Venta, TipoLinea::Plus, TipoLinea::Extra, TipoLinea::Gasto,
                                TipoLinea::Correccion, TipoLinea::Arrastre, TipoLinea::Cobro})
                if (nombreTipo(t) == tipo)
                    l.tipo = t;
            l.comercial = s.txt(1);
            l.tablaOrigen = s.txt(2);
            l.codigoOrigen = s.txt(3);
            l.fecha = s.fecha(4);
            l.fechaVenta = s.fecha(5);
            l.fechaInstalacion = s.fecha(6);
            l.codigoCliente = s.txt(7);
            l.cliente = s.txt(8);
            l.codigoAparato = s.txt(9);
            l.aparato = s.txt(10);
            l.importe = Importe{s.num(11), s.num(12)};
            l.explicacion = s.txt(13);
            f.lineas << l;
        }
    }
    try {
        // The bonus count as it stands now for the period of the end date.
        const Registros d = leeDatos(con, c, r.hasta, r.hasta, f.comercial);
        f.progreso = progreso(d, d.ventasDe(d.idComerciales.front()), r.hasta);
    } catch (const ELiquidacion&) {
        // A representative deleted since: the settlement reads without it.
    }
    r.totales = f;
    r.totales.lineas.clear();
    r.comerciales << f;
    return r;
}

void asegurarTablas(const QString& carpetaEmpresa)
{
    esquema::crearTablasLiquidacion(carpetaEmpresa);
}

} // namespace liquidacion
