// Benchmark of the table engine against raw SQLite doing the same work in the
// same run. Builds its own company (scale 200: 100,000 sales) in a temporary
// folder, then measures medians of: opening the sales list (the four-table
// join, every row materialised), re-sorting it, locating a name prefix,
// posting one sale with its commit, and the memory held by the opened list.
// Prints a table with ratios and PASS/FAIL per target. BENCH_KEEP=1 keeps the
// generated folder; BENCH_SOLO_GENERAR=1 stops after generating it.
//
// --corto: scale 2 (1,000 sales), one round of each measure, in
// $PROVENDA_BENCH/bench_motor. --apertura FOLDER [--vueltas N]: the first and
// the second opening of the sales list (windowed, as the list window opens
// it) in one fresh process each round, on a company folder (a copy: the
// engine writes into the files it opens), with the bytes the process read.
#include "engine/Interno.h"
#include "core/Dinero.h"
#include "core/EstadoAplicacion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace motor;

namespace {

// Sizes of the generated company, kept together by ponEscala. Run the --corto call to ponEscala
// before generaEmpresa, because generation and the later row checks both read these counts.
int kEscala = 200;
int kComerciales = kEscala;          // 200
int kClientes = 100 * kEscala;       // 20,000
int kAparatos = 2 * kEscala;         // 400
int kVentas = 500 * kEscala;         // 100,000

void ponEscala(int e)
{
    kEscala = e;
    kComerciales = e;
    kClientes = 100 * e;
    kAparatos = 2 * e;
    kVentas = 500 * e;
}

// The sales list query without its ORDER BY. Each caller appends the sort as a last line.
const QStringList kListaVenta = {
    "select  c.*, co.Nombre Comercial, cl.Nombre Cliente, ap.Nombre Aparato",
    "from venta c, comercial co, cliente cl, aparato ap",
    "where c.codigoCliente = cl.Codigo AND c.codigoComercial = co.Codigo and",
    "c.codigoaparato = ap.codigo"};

// S builds a string field of the given size; F builds a field of another type with size 0. Neither
// marks the field required unless asked.
FieldDef S(const char* n, int size, bool req = false) { return {QString::fromLatin1(n), FieldType::String, size, req}; }
FieldDef F(const char* n, FieldType t) { return {QString::fromLatin1(n), t, 0, false}; }

// Each TableDef gives the table name, its file, its fields in order and its key field. llena binds
// values by position to the first columns of the created table, so the order of fields here
// decides which value lands in which column.
TableDef comercial()
{
    return {"Comercial", "Comercial.DB",
            {S("NIF", 20, true), S("Tipo", 15), S("Nombre", 150, true), S("Direccion", 100), S("Poblacion", 50),
             S("Provincia", 50), F("CP", FieldType::Float), F("IVA", FieldType::Boolean), S("Telefono", 12),
             F("Observacion", FieldType::Memo), S("Codigo", 4), S("CCCEntidad", 4), S("CCCAgencia", 4), S("CCCDC", 2),
             S("CCCCuenta", 10)},
            "Codigo", {}};
}
TableDef cliente()
{
    return {"Cliente", "Cliente.DB",
            {S("Codigo", 4), S("NIF", 20), S("Nombre", 150), S("Telefono1", 50), S("Telefono2", 50),
             S("Direccion", 100), S("Poblacion", 50), S("Provincia", 50), F("CP", FieldType::Float), S("EMail", 255),
             F("Observacion", FieldType::Memo), S("CCCEntidad", 4), S("CCCAgencia", 4), S("CCCDC", 2),
             S("CCCCuenta", 10)},
            "Codigo", {}};
}
TableDef aparato()
{
    return {"Aparato", "Aparato.DB",
            {F("ImporteComision", FieldType::Currency), F("Plus", FieldType::Boolean),
             F("ImporteVenta", FieldType::Currency), F("ImporteCompra", FieldType::Currency),
             F("Observacion", FieldType::Memo), S("Codigo", 4), S("Nombre", 255),
             F("ImporteComisionE", FieldType::Float), F("ImporteVentaE", FieldType::Float),
             F("ImporteCompraE", FieldType::Float)},
            "Codigo", {}};
}
TableDef venta()
{
    return {"Venta", "Venta.db",
            {F("Codigo", FieldType::Integer), F("Importe", FieldType::Currency), S("CodigoComercial", 4),
             S("CodigoAparato", 4), S("CodigoCliente", 4), F("FechaInstalacion", FieldType::Date),
             F("Fecha", FieldType::Date), S("FormaPago", 200), F("Cobrada", FieldType::Boolean),
             F("Observacion", FieldType::Memo), F("ImporteE", FieldType::Float)},
            "Codigo", {}};
}

// nombrePersona draws from these tables with fixed counts of 41 surnames and 20 given names, so
// those counts must match the arrays.
const char* kNombres[] = {"José", "María", "Ángel", "Lucía", "Íñigo", "Begoña", "Juan", "Carmen", "Óscar", "Nuria",
                          "Pedro", "Ana", "Raúl", "Sofía", "Andrés", "Elena", "Jesús", "Inés", "Tomás", "Rocío"};
const char* kApellidos[] = {"García", "Martínez", "López", "Sánchez", "Pérez", "Gómez", "Martín", "Jiménez",
                            "Ruiz", "Hernández", "Díaz", "Moreno", "Muñoz", "Álvarez", "Romero", "Alonso",
                            "Gutiérrez", "Navarro", "Torres", "Domínguez", "Vázquez", "Ramos", "Gil", "Ramírez",
                            "Serrano", "Blanco", "Molina", "Morales", "Suárez", "Ortega", "Delgado", "Castro",
                            "Ortiz", "Rubio", "Marín", "Sanz", "Núñez", "Iglesias", "Medina", "Garrido", "Zurita"};
const char* kAparatos2[] = {"Purificador", "Descalcificador", "Ósmosis", "Filtro", "Dosificador", "Ionizador"};
const char* kFormas[] = {"Contado", "Tarjeta", "Transferencia", "Financiado 12 meses", "Recibo domiciliado"};
// Its 23 letters are indexed by n % 23 in nif.
const char kLetras[] = "TRWAGMYFPDXBNJZSQVHLCKE";

// Four base-36 digits, last digit first. For example i = 100 gives 100 % 36 = 28 → 'S', then 2 →
// '2', then two zeros, so "002S". Values from 36^4 (1,679,616) on wrap around.
QString codigo4(int i)
{
    static const char dig[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString s(4, QLatin1Char('0'));
    for (int k = 3; k >= 0; --k, i /= 36)
        s[k] = QLatin1Char(dig[i % 36]);
    return s;
}

// Builds "surname surname, given name" from three draws on r. Every call moves the shared
// generator forward, so the order of calls fixes all the data that follows.
QString nombrePersona(QRandomGenerator& r)
{
    auto pick = [&](const char* const* v, int n) { return QString::fromUtf8(v[r.bounded(n)]); };
    return pick(kApellidos, 41) + ' ' + pick(kApellidos, 41) + ", " + pick(kNombres, 20);
}

// Any SQL error prints SQLite's message and ends the whole process with code 2.
void exec(sqlite3* db, const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", err);
        std::exit(2);
    }
}

void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    const QByteArray u = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because u is destroyed when
    // this function returns.
    sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

// Fills one table file through a raw connection in one transaction.
template <class F>
void llena(const QString& fichero, const QString& tabla, int columnas, int filas, F&& fila)
{
    // A connection of its own, with all rows inserted in one transaction that is committed at the
    // end.
    sqlite3* db = interno::abre(fichero, SQLITE_OPEN_READWRITE);
    exec(db, "BEGIN");
    QStringList marcas, nombres;
    sqlite3_stmt* st = nullptr;
    // The table's first columns by name: the sort keys after them are left
    // null, as any other tool leaves them, and filled when the folder opens.
    sqlite3_prepare_v2(db, QString("SELECT name FROM pragma_table_info('%1')").arg(tabla).toUtf8().constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW && nombres.size() < columnas)
        nombres << QString("\"%1\"").arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    for (int i = 0; i < columnas; ++i)
        marcas << "?";
    // QString::arg fills %1, %2, %3 in order: %1 is the table, %2 the ? marks and %3 the column
    // names. So the names end up in the column list and the marks in VALUES.
    const QByteArray sql = QString("INSERT INTO %1 (%3) VALUES (%2)").arg(tabla, marcas.join(','), nombres.join(',')).toUtf8();
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    for (int i = 0; i < filas; ++i) {
        // sqlite3_reset keeps the previous bindings. Every fila callback must therefore bind every
        // slot, or the values of the row before carry over.
        sqlite3_reset(st);
        fila(st, i);
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(2);
        }
    }
    sqlite3_finalize(st);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

void generaEmpresa(const QString& carpeta)
{
    // The fixed seed makes every run generate the same company.
    QRandomGenerator r(20240517);
    for (const TableDef& t : {comercial(), cliente(), aparato(), venta()})
        Database::createTable(carpeta, t);
    // Eight digits, zero-padded, then one letter taken from kLetras at n % 23.
    auto nif = [&](int n) { return QString("%1%2").arg(n, 8, 10, QLatin1Char('0')).arg(QLatin1Char(kLetras[n % 23])); };
    // Comercial codes are "C" plus the row number padded to three digits ("C000".."C199" at scale
    // 200). Venta builds its references the same way from bounded(kComerciales), so every
    // reference matches a comercial.
    llena(carpeta + "/Comercial.DB", "Comercial", 15, kComerciales, [&](sqlite3_stmt* st, int i) {
        bindText(st, 1, nif(10000000 + i * 7919));
        bindText(st, 2, i % 10 == 0 ? "Jefe" : "Comercial");
        bindText(st, 3, nombrePersona(r));
        bindText(st, 4, "Calle Mayor " + QString::number(i));
        bindText(st, 5, "Madrid");
        bindText(st, 6, "Madrid");
        sqlite3_bind_double(st, 7, 28000 + i);
        sqlite3_bind_int(st, 8, i % 2);
        bindText(st, 9, "910000000");
        sqlite3_bind_null(st, 10);
        bindText(st, 11, "C" + QString::number(i).rightJustified(3, '0'));
        bindText(st, 12, "2100");
        bindText(st, 13, "0001");
        bindText(st, 14, "12");
        bindText(st, 15, "0123456789");
    });
    llena(carpeta + "/Cliente.DB", "Cliente", 15, kClientes, [&](sqlite3_stmt* st, int i) {
        bindText(st, 1, codigo4(i));
        // With i * 104729 % 9999999 the NIFs spread out instead of following one another.
        bindText(st, 2, nif(20000000 + i * 104729 % 9999999));
        bindText(st, 3, nombrePersona(r));
        bindText(st, 4, "91" + QString::number(1000000 + i));
        sqlite3_bind_null(st, 5);
        bindText(st, 6, "Avenida de España " + QString::number(i % 300));
        // Two customers in three get Alcalá de Henares (i % 3 not zero), and the third gets
        // Móstoles.
        bindText(st, 7, i % 3 ? "Alcalá de Henares" : "Móstoles");
        bindText(st, 8, "Madrid");
        sqlite3_bind_double(st, 9, 28800 + i % 100);
        bindText(st, 10, "cliente" + QString::number(i) + "@correo.es");
        sqlite3_bind_null(st, 11);
        bindText(st, 12, "2100");
        bindText(st, 13, "0002");
        bindText(st, 14, "34");
        bindText(st, 15, "9876543210");
    });
    llena(carpeta + "/Aparato.DB", "Aparato", 10, kAparatos, [&](sqlite3_stmt* st, int i) {
        // Prices in pesetas from 50,000 to 139,000 in steps of 1,000. Commission is a tenth of the
        // price and purchase price 60% of it; the E columns hold the same amounts converted with
        // PesetasPorEuro.
        const double venta = 50000 + 1000 * (i % 90);
        sqlite3_bind_double(st, 1, venta / 10);
        sqlite3_bind_int(st, 2, i % 4 == 0);
        sqlite3_bind_double(st, 3, venta);
        sqlite3_bind_double(st, 4, venta * 0.6);
        sqlite3_bind_null(st, 5);
        bindText(st, 6, "A" + QString::number(i).rightJustified(3, '0'));
        bindText(st, 7, QString::fromUtf8(kAparatos2[i % 6]) + " modelo " + QString::number(i));
        sqlite3_bind_double(st, 8, venta / 10 / PesetasPorEuro);
        sqlite3_bind_double(st, 9, venta / PesetasPorEuro);
        sqlite3_bind_double(st, 10, venta * 0.6 / PesetasPorEuro);
    });
    const QDate inicio(2024, 1, 1);
    llena(carpeta + "/Venta.db", "Venta", 11, kVentas, [&](sqlite3_stmt* st, int i) {
        // Each sale draws from r in a fixed order: amount, date, comercial, aparato, cliente.
        // Codes come from the same ranges the other tables were filled with, so every sale joins
        // to all three tables.
        const double importe = 50000 + 1000 * r.bounded(90);
        const QDate f = inicio.addDays(r.bounded(365));
        sqlite3_bind_int(st, 1, i + 1);
        sqlite3_bind_double(st, 2, importe);
        bindText(st, 3, "C" + QString::number(r.bounded(kComerciales)).rightJustified(3, '0'));
        bindText(st, 4, "A" + QString::number(r.bounded(kAparatos)).rightJustified(3, '0'));
        bindText(st, 5, codigo4(r.bounded(kClientes)));
        // Dates are stored as ISO text. Installation is always seven days after the sale date, and
        // the sale dates fall within the 365 days from 2024-01-01.
        bindText(st, 6, f.addDays(7).toString(Qt::ISODate));
        bindText(st, 7, f.toString(Qt::ISODate));
        bindText(st, 8, QString::fromUtf8(kFormas[i % 5]));
        sqlite3_bind_int(st, 9, i % 3 == 0);
        // One sale in four carries an observation; the others leave it null.
        if (i % 4 == 0)
            bindText(st, 10, "Instalación en planta baja; llamar antes");
        else
            sqlite3_bind_null(st, 10);
        sqlite3_bind_double(st, 11, importe / PesetasPorEuro);
    });
}

// What raw SQLite does with the same statement: step it and copy every value
// into a compact store (numbers inline, texts into one UTF-8 arena).
struct CeldaCruda {
    // tipo is SQLite's type code for the cell. largo is set only for texts and blobs. The union
    // holds i for SQLITE_INTEGER, d for SQLITE_FLOAT, and pos, the offset into the arena, for
    // texts and blobs.
    int tipo;
    uint32_t largo;
    union {
        qint64 i;
        double d;
        size_t pos;
    };
};
struct Crudo {
    int columnas = 0;
    std::vector<CeldaCruda> celdas;
    std::string arena;
    // Counts capacities, not sizes, so the spare room from the vector's and string's growth is
    // included as held memory.
    size_t bytes() const { return celdas.capacity() * sizeof(CeldaCruda) + arena.capacity(); }
};

// Cells are stored row by row: the cell of row k, column i is at k * columnas + i. Blobs also go
// through the default branch and are copied as text.
Crudo crudo(sqlite3* db, const QString& sql)
{
    Crudo c;
    sqlite3_stmt* st = nullptr;
    const QByteArray u = sql.toUtf8();
    sqlite3_prepare_v2(db, u.constData(), -1, &st, nullptr);
    c.columnas = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < c.columnas; ++i) {
            CeldaCruda x{};
            x.tipo = sqlite3_column_type(st, i);
            switch (x.tipo) {
            case SQLITE_INTEGER: x.i = sqlite3_column_int64(st, i); break;
            case SQLITE_FLOAT: x.d = sqlite3_column_double(st, i); break;
            case SQLITE_NULL: break;
            default: {
                // sqlite3_column_text is called before sqlite3_column_bytes, so the length read is
                // that of the UTF-8 form just returned.
                const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                x.largo = uint32_t(sqlite3_column_bytes(st, i));
                x.pos = c.arena.size();
                c.arena.append(t, x.largo);
            }
            }
            c.celdas.push_back(x);
        }
    }
    sqlite3_finalize(st);
    return c;
}

// Takes a copy and sorts it. An empty input gives 0; an even count gives the mean of the two
// middle values, for example {3, 1, 2, 4} → (2 + 3) / 2 = 2.5.
double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double rssMb()
{
#ifdef __linux__
    QFile f("/proc/self/statm");
    if (f.open(QIODevice::ReadOnly)) {
        // The second field of statm is resident pages. It is turned into MB with 4096-byte pages.
        // The result is 0 off Linux or when the file cannot be read.
        const QList<QByteArray> p = f.readAll().split(' ');
        if (p.size() > 1)
            return p[1].toDouble() * 4096.0 / (1024.0 * 1024.0);
    }
#endif
    return 0;
}

// Bytes this process has read through read(2) and friends, page cache
// included (Linux); -1 elsewhere.
qint64 bytesLeidos()
{
    // rchar counts bytes read through read-like calls, pages served from the cache included, so a
    // warm second opening still shows what it read.
    QFile f("/proc/self/io");
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("rchar:"))
                return l.mid(6).trimmed().toLongLong();
    return -1;
}

// One fresh process: the company folder opened, then the sales list opened,
// closed and opened again. Prints "ms bytes" for the folder, then
// "ms-first-screen ms-all-ids bytes" for each opening of the list.
int aperturaHijo(const QString& carpeta, const QString& net)
{
    Session s("S1");
    // The net folder comes from the parent and is shared by every child of one apertura run.
    s.setNetDir(net);
    s.open();
    Database db(&s, "Provenda");
    db.setPath(carpeta);
    {
        const qint64 antes = bytesLeidos();
        QElapsedTimer t;
        t.start();
        db.open();
        std::printf("%.3f %lld\n", t.nsecsElapsed() / 1e6, bytesLeidos() - antes);
    }
    // Both openings happen in the same process, so the second one shows what the first left behind
    // in memory and in the cache.
    for (int vez = 0; vez < 2; ++vez) {
        const qint64 antes = bytesLeidos();
        QElapsedTimer t;
        t.start();
        Query q;
        q.setDatabase(&db);
        ListQuery l;
        l.table = "Venta";
        l.alias = "c";
        l.columns = {{"c", "*", {}}, {"co", "Nombre", "Comercial"}, {"cl", "Nombre", "Cliente"}, {"ap", "Nombre", "Aparato"}};
        l.joins = {{"comercial", "co", {{"c", "codigoComercial", "Codigo"}}},
                   {"cliente", "cl", {{"c", "codigoCliente", "Codigo"}}},
                   {"aparato", "ap", {{"c", "codigoAparato", "Codigo"}}}};
        l.sort = {"Cliente"};
        q.setList(l);
        q.setWindowed(40);
        q.open();
        const double pantalla = t.nsecsElapsed() / 1e6;
        q.waitForRowIds();
        const double todo = t.nsecsElapsed() / 1e6;
        // An empty list makes the child exit with 2, which the parent reports as a failure.
        if (q.recordCount() <= 0)
            return 2;
        q.close();
        std::printf("%.3f %.3f %lld\n", pantalla, todo, bytesLeidos() - antes);
    }
    return 0;
}

// First against second opening of the sales list, a fresh process per round.
int apertura(const QString& carpeta, int vueltas)
{
    // Removed when apertura returns, after every child has finished.
    QTemporaryDir net;
    std::vector<double> p1, p2, t1, t2, b1, b2, c, bc;
    for (int i = 0; i < vueltas; ++i) {
        QProcess p;
        // The child is this same program, started with --apertura-hijo, so each round starts from
        // a fresh process.
        p.start(QCoreApplication::applicationFilePath(), {"--apertura-hijo", carpeta, net.path()});
        p.waitForFinished(-1);
        const QList<QByteArray> l = p.readAllStandardOutput().trimmed().split('\n');
        // A good child prints exactly three lines: the folder line and one line per opening.
        // Anything else stops the measure with code 2.
        if (p.exitCode() != 0 || l.size() != 3) {
            std::fprintf(stderr, "la apertura falló: %s\n", p.readAllStandardError().constData());
            return 2;
        }
        const QList<QByteArray> f = l[0].split(' '), a = l[1].split(' '), b = l[2].split(' ');
        c.push_back(f[0].toDouble()); bc.push_back(f[1].toDouble());
        p1.push_back(a[0].toDouble()); t1.push_back(a[1].toDouble()); b1.push_back(a[2].toDouble());
        p2.push_back(b[0].toDouble()); t2.push_back(b[1].toDouble()); b2.push_back(b[2].toDouble());
    }
    // The load average is read only to print it next to the results.
    QFile carga("/proc/loadavg");
    carga.open(QIODevice::ReadOnly);
    const double venta = QFileInfo(carpeta + "/Venta.db").size() / 1048576.0;
    std::printf("apertura de la lista de ventas en %s (Venta.db %.1f MB), medianas de %d procesos\n",
                qPrintable(carpeta), venta, vueltas);
    std::printf("%-34s %10s %10s %7s\n", "medida", "primera", "segunda", "razón");
    // Prints first against second with the ratio first / second, or 0 when the second value is 0.
    auto linea = [](const char* que, double a, double b, const char* u) {
        std::printf("%-34s %7.1f %-2s %7.1f %-2s %6.2fx\n", que, a, u, b, u, b > 0 ? a / b : 0.0);
    };
    std::printf("%-34s %7.1f ms, %.2f MB leídos (una vez por proceso)\n", "abrir la carpeta de la empresa", mediana(c),
                mediana(bc) / 1048576.0);
    linea("primera pantalla", mediana(p1), mediana(p2), "ms");
    linea("todas las filas ordenadas", mediana(t1), mediana(t2), "ms");
    linea("bytes leídos por el proceso", mediana(b1) / 1048576.0, mediana(b2) / 1048576.0, "MB");
    std::printf("carga: %s\n", carga.readAll().trimmed().constData());
    return 0;
}

// One line of the final table. motor and crudo are in unidad; ok is the result of comparing
// against the target written in objetivo.
struct Fila {
    QString que;
    double motor;
    double crudo;
    QString unidad;
    QString objetivo;
    bool ok;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Child mode is checked first. Its output is parsed by apertura, so nothing else may be
    // printed before it.
    if (args.size() > 3 && args[1] == "--apertura-hijo")
        return aperturaHijo(args[2], args[3]);
    if (args.size() > 2 && args[1] == "--apertura") {
        const int i = int(args.indexOf("--vueltas"));
        // --vueltas must come after the program name (i > 0) and be followed by a value; otherwise
        // 5 rounds are run.
        return apertura(QFileInfo(args[2]).absoluteFilePath(), i > 0 && i + 1 < args.size() ? args[i + 1].toInt() : 5);
    }
    const bool corto = args.contains("--corto");
    // The row labels below still say 100,000, but the checks use kVentas, which is 1,000 at scale
    // 2.
    if (corto)
        ponEscala(2);
    QElapsedTimer total;
    total.start();
    // A short round keeps its company under $PROVENDA_BENCH/bench_motor.
    const QString raiz = qEnvironmentVariable("PROVENDA_BENCH");
    if (corto && !raiz.isEmpty())
        QDir().mkpath(raiz + "/bench_motor");
    // Only a short round with PROVENDA_BENCH set puts the company under that folder. Every other
    // run uses the system's temporary folder.
    const auto tmpPropio = corto && !raiz.isEmpty() ? std::make_unique<QTemporaryDir>(raiz + "/bench_motor/empresa-XXXXXX")
                                                    : std::make_unique<QTemporaryDir>();
    QTemporaryDir& tmp = *tmpPropio;
    if (qEnvironmentVariableIsSet("BENCH_KEEP")) tmp.setAutoRemove(false);
    std::printf("carpeta %s\n", qPrintable(tmp.path()));
    const QString carpeta = carpetaEmpresaEn(tmp.path(), 1);
    std::printf("Generando empresa a escala %d (%d ventas)...\n", kEscala, kVentas);
    std::fflush(stdout);
    generaEmpresa(carpeta);
    std::printf("  %.1f s\n", total.elapsed() / 1000.0);
    if (qEnvironmentVariableIsSet("BENCH_SOLO_GENERAR")) return 0;

    Session sesion("S1");
    sesion.setNetDir(tmp.path() + "/NET");
    Database db(&sesion, "Provenda");
    db.setPath(carpeta);
    db.open();
    // The raw side of every measure runs on the sqlite3 handle taken from db, so both sides read
    // the same files.
    sqlite3* con = interno::conexion(db);
    const int repeticiones = corto ? 1 : 7;
    QList<Fila> filas;
    QElapsedTimer t;

    // Memory held by the opened list, first, while the heap is still clean.
    {
        const double antes = rssMb();
        Query q;
        q.setDatabase(&db);
        q.setSql(QStringList(kListaVenta) << "order by Comercial");
        q.open();
        const double despues = rssMb();
        const double bytes = q.memoryBytes() / (1024.0 * 1024.0);
        // The raw copy runs the exact SQL text the engine's query reports, so both sides hold the
        // same result.
        const double crudos = crudo(con, q.sql().join('\n')).bytes() / (1024.0 * 1024.0);
        // RSS growth and the query's own byte count are each compared with the same raw figure,
        // against a target below 100 MB.
        filas << Fila{"memoria de la lista abierta (RSS)", despues - antes, crudos, "MB", "< 100 MB",
                      despues - antes < 100};
        filas << Fila{"memoria de la lista abierta (bytes propios)", bytes, crudos, "MB", "< 100 MB", bytes < 100};
    }

    // 1. Opening the list, and 2. re-sorting it by another column.
    auto abrir = [&](const QString& orden, const QString& que) {
        QStringList sql = kListaVenta;
        sql << orden;
        const QString texto = sql.join('\n');
        std::vector<double> m, c;
        // repeticiones + 1 runs, with run 0 thrown away, so the median has repeticiones samples.
        for (int i = 0; i <= repeticiones; ++i) {   // the first run warms the cache
            Query q;
            q.setDatabase(&db);
            q.setSql(sql);
            t.start();
            q.open();
            const double tm = t.nsecsElapsed() / 1e6;
            // Every sale joins to an existing comercial, cliente and aparato, so the count must
            // equal kVentas; any other count ends the process.
            if (q.recordCount() != kVentas) {
                std::fprintf(stderr, "filas: %d\n", q.recordCount());
                std::exit(2);
            }
            q.close();
            t.start();
            Crudo cr = crudo(con, texto);
            const double tc = t.nsecsElapsed() / 1e6;
            if (i > 0) {
                m.push_back(tm);
                c.push_back(tc);
            }
        }
        const double mm = mediana(m), mc = mediana(c);
        // Passes when the engine's median is at most 1.5 times the raw median.
        filas << Fila{que, mm, mc, "ms", "<= 1,5x", mm <= 1.5 * mc};
    };
    abrir("order by Comercial", "abrir lista de ventas (join, 100.000 filas)");
    abrir("order by Cliente", "reordenar por cliente");

    // 3. Locate a name prefix, case-insensitive (the locate window).
    {
        Query q;
        q.setDatabase(&db);
        q.setSql(QStringList(kListaVenta) << "order by Comercial");
        q.open();
        QRandomGenerator r(7);
        std::vector<double> m, c;
        double peor = 0;
        // ic also indexes the raw cells, which is right only while the engine's field order is the
        // column order of the SQL result.
        const int ic = q.fieldIndex("Cliente");
        Crudo cr = crudo(con, (QStringList(kListaVenta) << "order by Comercial").join('\n'));
        // 40 prefixes of whole names at random rows, then 9 times one that
        // matches no row (a full scan of the 100,000)
        std::vector<double> fm, fc;
        for (int i = 0; i < 49; ++i) {
            const int fila = int(r.bounded(kVentas));
            const bool falla = i >= 40;
            const QString prefijo = falla ? QStringLiteral("zzzz no está")
                                          : q.valueAt(fila, ic).toString().chopped(2).toLower();
            t.start();
            const bool ok = q.locate("Cliente", prefijo, Dataset::CaseInsensitive | Dataset::PartialKey);
            const double tm = t.nsecsElapsed() / 1e6;
            // A search meant to fail must return false. A hit must stop at or before fila, since
            // the row the prefix came from matches it.
            if (ok == falla || (!falla && q.recNo() > fila)) {
                std::fprintf(stderr, "locate falló: %s\n", qPrintable(prefijo));
                std::exit(2);
            }
            // raw: the same scan over the copied UTF-8 texts (byte-wise, ASCII case folding)
            const QByteArray p = prefijo.toUtf8();
            t.start();
            int hallada = -1;
            // Scans in row order and keeps the first match, as locate does.
            for (size_t k = 0; k < cr.celdas.size() / cr.columnas; ++k) {
                const CeldaCruda& x = cr.celdas[k * cr.columnas + ic];
                if (x.tipo == SQLITE_TEXT && x.largo >= size_t(p.size())
                    && strncasecmp(cr.arena.data() + x.pos, p.constData(), p.size()) == 0) {
                    hallada = int(k);
                    break;
                }
            }
            const double tc = t.nsecsElapsed() / 1e6;
            // A raw hit after fila means the scan skipped a row that matched. -1 from the failing
            // searches is allowed.
            if (hallada > fila) {   // also keeps the raw scan from being optimised away
                std::fprintf(stderr, "búsqueda cruda: %d\n", hallada);
                std::exit(2);
            }
            (falla ? fm : m).push_back(tm);
            (falla ? fc : c).push_back(tc);
            if (!falla)
                peor = std::max(peor, tm);
        }
        filas << Fila{"localizar sin resultado (recorre 100.000)", mediana(fm), mediana(fc), "ms", "< 5 ms",
                      mediana(fm) < 5};
        // The no-result row was added first. Inserting at size − 1 twice places the median and
        // then the 90th percentile before it, so the table reads median, percentile 90, no result.
        filas.insert(filas.size() - 1, Fila{"localizar prefijo de nombre (mediana)", mediana(m), mediana(c), "ms", "< 5 ms", mediana(m) < 5});
        std::sort(m.begin(), m.end());
        std::sort(c.begin(), c.end());
        // With 40 samples the index is 36, the 37th of the sorted times.
        filas.insert(filas.size() - 1, Fila{"localizar prefijo de nombre (percentil 90)", m[size_t(m.size() * 9 / 10)],
                                            c[size_t(c.size() * 9 / 10)], "ms", "< 5 ms", m[size_t(m.size() * 9 / 10)] < 5});
        std::printf("  localizar: el peor de 40 tardó %.2f ms (carga de la máquina incluida)\n", peor);
    }

    // 4. Posting one sale with its commit (synchronous FULL) against a raw insert.
    {
        Table v;
        v.setDatabase(&db);
        v.setTableName("Venta.db");
        v.open();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(con,
                           "INSERT INTO Venta.Venta (Codigo, Importe, CodigoComercial, CodigoAparato, CodigoCliente,"
                           " FechaInstalacion, Fecha, FormaPago, Cobrada, Observacion, ImporteE)"
                           " VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        std::vector<double> m, c;
        // One counter feeds both sides in turn (engine kVentas + 1, raw kVentas + 2, and so on),
        // so no two inserts share a Codigo.
        int siguiente = kVentas + 1;
        for (int i = 0; i < 25; ++i) {   // interleaved, so disk hiccups hit both
            t.start();
            v.insert();
            v.fieldByName("Codigo")->setValue(siguiente++);
            v.fieldByName("Importe")->setValue(83193.0);
            v.fieldByName("CodigoComercial")->setValue("C001");
            v.fieldByName("CodigoAparato")->setValue("A001");
            v.fieldByName("CodigoCliente")->setValue("0001");
            v.fieldByName("FechaInstalacion")->setValue(QDate(2024, 5, 20));
            v.fieldByName("Fecha")->setValue(QDate(2024, 5, 17));
            v.fieldByName("FormaPago")->setValue("Contado");
            v.fieldByName("Cobrada")->setValue(false);
            v.fieldByName("ImporteE")->setValue(500.0);
            // The engine's time runs through post, which includes its commit.
            v.post();
            m.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            sqlite3_reset(st);
            sqlite3_bind_int(st, 1, siguiente++);
            sqlite3_bind_double(st, 2, 83193.0);
            // SQLITE_STATIC is enough here because string literals live for the whole program.
            sqlite3_bind_text(st, 3, "C001", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, "A001", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, "0001", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 6, "2024-05-20", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 7, "2024-05-17", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 8, "Contado", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 9, 0);
            // Observacion stays null on the raw side, matching the engine side, which never sets
            // it.
            sqlite3_bind_null(st, 10);
            sqlite3_bind_double(st, 11, 500.0);
            if (sqlite3_step(st) != SQLITE_DONE) {
                std::fprintf(stderr, "%s\n", sqlite3_errmsg(con));
                return 2;
            }
            c.push_back(t.nsecsElapsed() / 1e6);
        }
        sqlite3_finalize(st);
        // Passes when the engine's median is at most 1.2 times the raw insert's.
        filas << Fila{"alta de una venta con su commit", mediana(m), mediana(c), "ms", "<= 1,2x",
                      mediana(m) <= 1.2 * mediana(c)};
    }

    std::printf("\n%-46s %10s %10s %7s  %-9s %s\n", "medida", "motor", "sqlite3", "razón", "objetivo", "");
    for (const Fila& f : std::as_const(filas)) {
        const QString u = f.unidad;
        // The ratio is engine over raw, or 0 when the raw value is 0.
        std::printf("%-46s %7.2f %-2s %7.2f %-2s %6.2fx  %-9s %s\n", qPrintable(f.que), f.motor, qPrintable(u), f.crudo,
                    qPrintable(u), f.crudo > 0 ? f.motor / f.crudo : 0.0, qPrintable(f.objetivo),
                    f.ok ? "PASS" : "FAIL");
    }
    std::printf("\n(memoria: la columna sqlite3 es la copia cruda, celdas y textos UTF-8; el RSS del motor incluye"
                " la caché de páginas de SQLite)");
    std::printf("\n(medianas de %d ejecuciones; localizar: 40 prefijos y 9 búsquedas fallidas; alta: 25 altas alternas; total %.1f s)\n",
                repeticiones, total.elapsed() / 1000.0);
    if (corto) {
        // The database and session are closed before the child processes open the same folder. A
        // short run then measures one round of the two openings and returns that result.
        db.close();
        sesion.close();
        return apertura(carpeta, 1);
    }
    return 0;
}
