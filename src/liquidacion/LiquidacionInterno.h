#pragma once
// What the settlement's own files share and nothing else includes: the
// company folder reached through the engine, the records a calculation reads
// (LecturaLiquidacion.cpp), the calculation (CalculoLiquidacion.cpp) and the
// ledger's tables described column by column (LibroLiquidacion.cpp).
#include "registro/Registro.h"
#include "core/Dinero.h"
#include "engine/Motor.h"
#include "liquidacion/Liquidacion.h"

#include <QVariant>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace liquidacion::interno {

// What the lines of one calculation refer to: codes and names read once,
// and the few details that bonus and correction lines need.
struct Diccionario {
    bool euros = true;
    double cambio = PesetasPorEuro;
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
        Dinero debido, ya, diferencia;  // company currency
    };
    std::vector<Plus> pluses;
};

// ------------------------------------------------------------------ money

inline ::Moneda monedaDe(bool euros) { return euros ? ::Moneda::Euros : ::Moneda::Pesetas; }

// An amount in cents (euros) or whole units (pesetas), rounded once, half
// away from zero, as written (2.675 is 2,68): core/Dinero.
inline Dinero dinero(double v, bool euros) { return Dinero::deReal(v, monedaDe(euros)); }

// The company's currency and rate.
struct Moneda {
    bool euros = true;
    double cambio = PesetasPorEuro;

    Dinero cero() const { return Dinero(0, monedaDe(euros)); }
    // An amount in the company's currency with the other derived.
    Importe de(const Dinero& m) const
    {
        Importe i;
        (euros ? i.eur : i.pts) = m.real();
        (euros ? i.pts : i.eur) = cambio > 0 ? m.en(monedaDe(!euros), cambio).real() : 0.0;
        return i;
    }
    // The same as held: whole pesetas and cents.
    void de(const Dinero& m, qint64& pts, qint64& cts) const
    {
        const qint64 otro = cambio > 0 ? m.en(monedaDe(!euros), cambio).unidades() : 0;
        (euros ? cts : pts) = m.unidades();
        (euros ? pts : cts) = otro;
    }
    void de(double v, qint64& pts, qint64& cts) const { de(dinero(v, euros), pts, cts); }
    double en(const Importe& i) const { return euros ? i.eur : i.pts; }
    Dinero exacto(const Importe& i) const { return dinero(en(i), euros); }
    // A stored amount pair, the company's currency rounded, else derived from
    // the other. Columns pts (pesetas) and pts + 1 (euros) of a row.
    Dinero valor(const motor::Statement& s, int pts) const
    {
        const int propio = euros ? pts + 1 : pts, otro = euros ? pts : pts + 1;
        if (!s.isNull(propio))
            return dinero(s.real(propio), euros);
        if (s.isNull(otro) || !(cambio > 0))
            return cero();
        return dinero(s.real(otro), !euros).en(monedaDe(euros), cambio);
    }
    // "1.234,56 €", "16.639 pta": built by hand, as it runs once per line.
    QString texto(const Dinero& v) const;
    QString texto(double v) const { return texto(dinero(v, euros)); }
};

bool esEuros(const QString& moneda);
// Exact: each side in whole pesetas and cents.
Importe suma(const Importe& a, const Importe& b);
QString fechaTexto(const QDate& d);

// ------------------------------------------------------------------ days

qint32 dia(const QDate& d);
QDate fechaDe(qint32 j);
inline Importe importeDe(qint64 pts, qint64 cts) { return {double(pts), double(cts) / 100.0}; }
// A stored amount pair as held (amounts the ledger wrote are whole pesetas and cents).
inline void unidades(double pts, double eur, qint64& p, qint64& c)
{
    p = std::llround(pts);
    c = std::llround(eur * 100.0);
}

// ------------------------------------------------------------------ the folder

// The company folder reached through the engine (its seat, its attach
// rules). A connection to read never creates anything; one to write first
// creates the ledger tables an older company lacks.
class Conexion {
public:
    enum Uso { Leer, Escribir };
    Conexion(const Contexto& c, Uso uso);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;
    motor::Database& db() { return m_db; }
    // Whether the folder holds the table file (the ledger's may be missing;
    // on a server, whether the company's schema holds the table).
    bool tiene(const QString& tabla) const;
    // Frees the page cache after a large table was read through once.
    void liberaCache();
    // Takes the write lock of the ledger's files (and the invoices'); another
    // seat holding them past the time-out is told in plain words.
    std::unique_ptr<motor::Transaction> transaccion();

    // Whether the seat works on a server (no files to look for, no page cache).
    bool enServidor() const { return m_servidor; }

private:
    motor::Database m_db;
    QString m_carpeta;
    bool m_servidor = false;
    QStringList m_tablas;   // server mode: the schema's tables, read once
};

// ------------------------------------------------------------------ policy and company

QString textoDevengo(Devengo d);
Devengo leeDevengo(const QString& t);
Periodo leePeriodo(const QString& t);
Politica leePolitica(Conexion& c);   // the defaults when none is stored (or no table)

struct DatosEmpresa {
    QString nombre, domicilio, poblacion, provincia, cif, telefono;
    QVariant cp;
    Moneda moneda;
    QString textoMoneda;
};
DatosEmpresa leeEmpresa(const Contexto& c);

// ------------------------------------------------------------------ records read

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
    qint64 pts = 0, cts = 0;  // the commission rounded, both currencies
    bool plus = false;
    bool existe = false;
};

struct TipoPlus {
    QString codigo, nombre;
    double desde = 0, hasta = 0;
    Dinero importe;           // company currency
};

struct Apunte {               // an extra, an expense or a collection
    qint64 codigo = 0;
    qint32 comercial = -1, nombre = -1, cliente = -1;
    qint32 fecha = SinFecha;
    qint64 pts = 0, cts = 0;  // the amount rounded, both currencies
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
    qint64 importe = 0;       // paid so far: cents or pesetas, the company's currency
    QString nombre;
    int ventas = 0;
};

struct Libro {                // the ledger of one representative
    int ultima = 0;           // last settlement
    qint32 inicio = SinFecha; // start of the first
    qint64 arrastrePts = 0, arrastreCts = 0;   // negative base the last one carried
    std::map<std::pair<qint32, QString>, PlusPagado> plus;   // (period start, bonus type) -> paid so far
    std::vector<qint64> extras, gastos;                      // settled, sorted
};

inline bool contiene(const std::vector<qint64>& v, qint64 x) { return std::binary_search(v.begin(), v.end(), x); }

// Records of one representative: a range of a vector grouped by representative.
template <class T>
struct Tramo {
    const T* b = nullptr;
    const T* e = nullptr;
    const T* begin() const { return b; }
    const T* end() const { return e; }
};

struct HashTexto {
    using is_transparent = void;
    size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
};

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
    void crece(size_t n);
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

// Everything a calculation of a period reads, held compactly.
struct Registros {
    DatosEmpresa empresa;
    Politica politica;
    std::shared_ptr<Diccionario> dic;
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

    qint32 comercial(std::string_view v);
    qint32 aparato(std::string_view v);
    qint32 cliente(std::string_view v);
    qint32 nombre(std::string_view v);
    Libro& libro(qint32 comercial);
    const Venta* venta(qint64 codigo) const;
    Tramo<Venta> ventasDe(qint32 c) const { return tramo(ventas, inicioVentas, c); }
    Tramo<Apunte> extrasDe(qint32 c) const { return tramo(extras, inicioExtras, c); }
    Tramo<Apunte> gastosDe(qint32 c) const { return tramo(gastos, inicioGastos, c); }
    Tramo<Apunte> cobrosDe(qint32 c) const { return tramo(cobros, inicioCobros, c); }
    Tramo<EstadoVenta> estadosDe(qint32 c) const;

private:
    template <class T>
    static Tramo<T> tramo(const std::vector<T>& v, const std::vector<qint32>& inicio, qint32 c)
    {
        if (c < 0 || size_t(c) + 1 >= inicio.size())
            return {};
        return {v.data() + inicio[size_t(c)], v.data() + inicio[size_t(c) + 1]};
    }
};

// What to read: the period, and one representative or all (empty).
struct Peticion {
    QDate desde, hasta;
    QString comercial;
};
// Reads everything a calculation of the period needs; reads only. A company
// without the ledger's tables reads an empty ledger and the default policy.
Registros leeRegistros(Conexion& c, const Contexto& ctx, const Peticion& p);

// ------------------------------------------------------------------ calculation

qint32 devengo(const Venta& v, Devengo d);
QString textoVentas(int n);
QString porQue(Devengo d);
Progreso progreso(const Registros& d, Tramo<Venta> ventas, const QDate& hasta);

// Every representative's settlement of the period, from records read.
Resultado calcula(Registros& d, const QDate& desde, const QDate& hasta);

// ------------------------------------------------------------------ ledger

// An invoice for a settlement with a positive base, as written to Factura.
struct FacturaLiquidacion {
    QString codigo;
    QDate fecha;
    QString comercial;
    QString concepto;
    double porcentajeIVA = 0, porcentajeIRPF = 0;
    Importe base, iva, retencion, total;
    QString nifComercial, nombreComercial;   // the issuer, for the invoice register
};
// The invoices of the settlements being confirmed, the issuing company's
// details on each, and the billing records of those inside the invoice
// register; inside the confirmation's transaction.
void escribeFacturas(Conexion& c, const DatosEmpresa& emp, const QList<FacturaLiquidacion>& facturas,
                     const registro::Ajustes& registro, const QString& usuario);
// Removes the invoice of a settlement being cancelled, or, when it is in the
// invoice register, keeps it and adds its cancellation record; inside its
// transaction.
void anulaFactura(Conexion& c, const QString& codigo, const DatosEmpresa& emp, const registro::Ajustes& registro);
// The highest number of the invoice series ("LQ2026/").
int ultimaFactura(Conexion& c, const QString& serie);

// A settlement as the ledger holds it: its row and its lines.
struct Asiento {
    int numero = 0;
    const Resultado* resultado = nullptr;
    const Resumen* fila = nullptr;
    QString factura, usuario, momento;
};
void escribeAsientos(Conexion& c, const QList<Asiento>& asientos);
// Removes a settlement and its lines; inside the caller's transaction.
void borraAsiento(Conexion& c, int numero);

// The last settlement number, of a representative or of all (empty).
int ultimaLiquidacion(Conexion& c, const QString& comercial = {});
QList<Confirmacion> leeConfirmaciones(Conexion& c, const QString& comercial);
// A settlement read back as a calculation of one row, without the bonus
// progress; throws ELiquidacion when it does not exist.
Resultado leeAsiento(Conexion& c, const DatosEmpresa& emp, int numero);
// The columns of the ledger's tables as this code writes and reads them
// (the tests hold them against the tables' definitions).
QStringList columnasLiquidacion();
QStringList columnasLinea();

} // namespace liquidacion::interno
