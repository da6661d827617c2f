/*
 * Turns a company's stored sales, collections, settlements and devices into the per-month or
 * per-period figures the charts draw, each figure an aggregate query. Fuente opens the company
 * once, either from a master folder or through a server connection string that gets a private
 * session. Its chart methods share prepared statements cached in Impl by SQL text. ventas leaves
 * its monthly totals behind so that a following cobros with the same filter reuses them once. The
 * free functions give names, titles, month lists and range checks for both the window and the
 * command line.
 */
#include "graficos/DatosGraficos.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "servidor/Conexion.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace graficos {

namespace {

// Indexed by month number minus one, so month 3 gives "mar".
const char* const Meses[] = {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};

// Each row's amount rounded to the unit of the currency before it is summed,
// so the sum is a sum of whole numbers (exact) and equals the rows shown one by
// one. A row without the asked currency's amount converts the other at the
// fixed rate.
QString sumaPesetas(const QString& campo)
{
    return QStringLiteral("sum(round(coalesce(%1, %1E * :cambio)))").arg(campo);
}
// Cents come from the E column times 100, or from the peseta column divided by the rate. A row of
// 12.34 adds 1234.
QString sumaCentimos(const QString& campo)
{
    return QStringLiteral("sum(round(coalesce(%1E, %1 / :cambio) * 100))").arg(campo);
}

// An aggregate over no rows comes back null and counts as 0. A real value is rounded to the
// nearest integer, so a sum such as 1233.9999 from floating arithmetic still gives 1234.
qint64 entero(motor::Statement& s, int columna)
{
    return s.isNull(columna) ? 0 : qint64(std::llround(s.real(columna)));
}

// One month on, then one day back: the 1st of a 30-day month maps to its 30th, and February
// follows leap years.
QDate finDeMes(const QDate& mes) { return mes.addMonths(1).addDays(-1); }

struct Suma {
    qint64 numero = 0, importe = 0;   // importe in the unit of the currency asked for
};

// Chooses pesetas or cents so that every amount in a result uses the unit of the currency asked
// for.
QString sumaEn(Moneda m, const QString& campo)
{
    return m == Moneda::Euros ? sumaCentimos(campo) : sumaPesetas(campo);
}

} // namespace

QString nombreTipo(Tipo t)
{
    switch (t) {
    case Tipo::Ventas: return QStringLiteral("ventas");
    case Tipo::Cobros: return QStringLiteral("cobros");
    case Tipo::Comisiones: return QStringLiteral("comisiones");
    case Tipo::Aparatos: return QStringLiteral("aparatos");
    }
    return {};
}

// Surrounding blanks are dropped and case is ignored, so " Ventas " reads as Tipo::Ventas. Any
// other text gives nullopt.
std::optional<Tipo> leeTipo(const QString& texto)
{
    for (Tipo t : {Tipo::Ventas, Tipo::Cobros, Tipo::Comisiones, Tipo::Aparatos})
        if (texto.trimmed().compare(nombreTipo(t), Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

QString tituloTipo(Tipo t)
{
    switch (t) {
    case Tipo::Ventas: return QStringLiteral("Ventas por mes");
    case Tipo::Cobros: return QStringLiteral("Cobros y ventas por mes");
    case Tipo::Comisiones: return QStringLiteral("Comisiones por periodo (liquidaciones confirmadas)");
    case Tipo::Aparatos: return QStringLiteral("Aparatos más vendidos");
    }
    return {};
}

// Starts at the 1st of desde's month, so a partial first month is included. With desde 15 March
// and hasta 2 May the result is 1 March, 1 April and 1 May. An invalid or reversed range gives an
// empty list.
QList<QDate> mesesDe(const QDate& desde, const QDate& hasta)
{
    QList<QDate> r;
    if (!desde.isValid() || !hasta.isValid() || hasta < desde)
        return r;
    for (QDate m(desde.year(), desde.month(), 1); m <= hasta; m = m.addMonths(1))
        r << m;
    return r;
}

QString nombreMes(const QDate& mes)
{
    // The year is the last two digits with a leading zero: month 3 of 2004 gives "mar 04".
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(Meses[mes.month() - 1]))
        .arg(mes.year() % 100, 2, 10, QLatin1Char('0'));
}

QString compruebaRango(const QDate& desde, const QDate& hasta)
{
    if (!desde.isValid() || !hasta.isValid())
        return QStringLiteral("Indique las fechas desde y hasta.");
    if (hasta < desde)
        return QStringLiteral("La fecha hasta (%1) es anterior a la fecha desde (%2): corrija el periodo.")
            .arg(hasta.toString(QStringLiteral("dd/MM/yyyy")), desde.toString(QStringLiteral("dd/MM/yyyy")));
    // The range is measured in touched months rather than days, so a range from the 31st of one
    // month to the 1st of the next already counts as 2.
    if (mesesDe(desde, hasta).size() > MesesMaximos)
        return QStringLiteral("El periodo abarca más de %1 meses: elija un periodo más corto.").arg(MesesMaximos);
    return {};
}

QString nombrePeriodo(const PeriodoLiquidado& p)
{
    const QDate d = p.desde, h = p.hasta;
    const QString anio = QStringLiteral("%1").arg(d.year() % 100, 2, 10, QLatin1Char('0'));
    // A period from the 1st to its month's last day is named like a month on the axis.
    if (d.isValid() && h.isValid() && d.day() == 1 && h == finDeMes(d))
        return nombreMes(d);
    // A period that starts on the 1st of January, April, July or October and ends at the end of
    // the third month is a quarter. For 1 January to 31 March the index (1-1)/3 is 0, giving "1.er
    // trim." plus the two-digit year.
    if (d.isValid() && h.isValid() && d.day() == 1 && (d.month() - 1) % 3 == 0 && h == finDeMes(d.addMonths(2))) {
        const char* const trimestres[] = {"1.er", "2.º", "3.er", "4.º"};
        return QStringLiteral("%1 trim. %2").arg(QString::fromUtf8(trimestres[(d.month() - 1) / 3]), anio);
    }
    return QStringLiteral("%1-%2").arg(d.toString(QStringLiteral("dd/MM/yy")), h.toString(QStringLiteral("dd/MM/yy")));
}

// Holds everything a Fuente owns. Members are destroyed in reverse order of declaration, so db
// goes before the private session and before its temporary folder.
struct Fuente::Impl {
    // A server named in place of the master folder: a seat of its own on it
    // (declared first, so it outlives the database below).
    std::unique_ptr<QTemporaryDir> privada;
    std::unique_ptr<motor::Session> propia;
    QString servidor;                  // the host, for messages; empty for a folder
    QStringList tablas;                // the company's tables on the server
    Origen origen;
    QString carpeta;
    QString nombre;
    Moneda moneda = Moneda::Euros;
    std::unique_ptr<motor::Database> db;
    // Prepared sums by their text, reused across months. Each is reset as
    // soon as it has been read: another seat's write waits for no chart.
    QHash<QString, std::shared_ptr<motor::Statement>> sentencias;
    QHash<QString, QString> tablasDe;   // the tables each statement names

    // The first request for a given SQL text prepares it and records its tables for planes().
    // Later requests reset the cached statement so it can be bound and stepped again. The
    // reference stays valid until sentencias is cleared.
    motor::Statement& sentencia(const QString& sql, const QString& tablas)
    {
        auto it = sentencias.find(sql);
        if (it == sentencias.end()) {
            it = sentencias.insert(sql, std::make_shared<motor::Statement>(*db, sql, tablas));
            tablasDe.insert(sql, tablas);
        }
        else
            (*it)->reset();
        return **it;
    }

    // Sales or collections of a representative (or all) between two days;
    // no lower bound when desde is invalid.
    Suma suma(const QString& tabla, const QString& comercial, const QDate& desde, const QDate& hasta, Moneda m)
    {
        // The SQL text changes with which filters are present, so each table and currency can
        // cache up to four distinct statements. Binding names only the parameters that the chosen
        // text contains.
        QString sql = QStringLiteral("SELECT count(*), %1 FROM %2 WHERE ").arg(sumaEn(m, QStringLiteral("Importe")), tabla);
        if (!comercial.isEmpty())
            sql += QStringLiteral("CodigoComercial = :comercial AND ");
        if (desde.isValid())
            sql += QStringLiteral("Fecha >= :desde AND ");
        sql += QStringLiteral("Fecha <= :hasta");
        motor::Statement& s = sentencia(sql, tabla);
        // cambio is bound every time, because both currencies' sums name it.
        s.bind(QStringLiteral("cambio"), PesetasPorEuro).bind(QStringLiteral("hasta"), hasta);
        if (!comercial.isEmpty())
            s.bind(QStringLiteral("comercial"), comercial);
        if (desde.isValid())
            s.bind(QStringLiteral("desde"), desde);
        Suma r;
        // An aggregate without GROUP BY gives exactly one row, so a false step means a failed read
        // and leaves zeros.
        if (s.step()) {
            r.numero = s.integer(0);
            r.importe = entero(s, 1);
        }
        s.reset();   // a statement left on its row would hold the file's read lock
        return r;
    }

    // The sales of each month of a filter as the sales chart has just read
    // them: the collections chart drawn next with the same filter takes them
    // (once) instead of reading them again.
    QString claveMeses;
    QList<Suma> ventasMeses;

    // The handoff key is consumed on the first match, so a second cobros with the same filter
    // reads the months from the database again.
    QList<Suma> ventasPorMes(const Filtro& f, const QList<QDate>& meses)
    {
        // The key holds both dates, the trimmed representative and the currency; any difference
        // means a fresh read.
        const QString clave = clave_(f);
        if (clave == claveMeses) {
            claveMeses.clear();
            return std::exchange(ventasMeses, {});
        }
        QList<Suma> r;
        for (const QDate& mes : meses)
            r << suma(QStringLiteral("Venta"), f.comercial.trimmed(), std::max(mes, f.desde),
                      std::min(finDeMes(mes), f.hasta), f.moneda);
        return r;
    }
    static QString clave_(const Filtro& f)
    {
        return QStringLiteral("%1|%2|%3|%4").arg(f.desde.toString(Qt::ISODate), f.hasta.toString(Qt::ISODate),
                                                 f.comercial.trimmed()).arg(int(f.moneda));
    }

    // A server company is checked against the table names read at open time. A folder company is
    // checked for the table's file in its folder.
    bool hayTabla(const QString& nombre) const
    {
        if (!servidor.isEmpty())
            return tablas.contains(nombre, Qt::CaseInsensitive);
        return esquema::existeFichero(carpeta, esquema::tabla(nombre));
    }
};

Fuente::Fuente(const Origen& dado) : d(std::make_unique<Impl>())
{
    // Works on a copy of the origin, because the server case replaces its master folder and
    // session.
    Origen origen = dado;
    // A libpq connection string or service in place of the folder: the
    // company is read on that server, through folders that stand for its schemas.
    if (!origen.sesion && servidor::Conexion::esCadenaConexion(origen.carpetaMaestra)) {
        const QString cadena = origen.carpetaMaestra.trimmed();
        d->servidor = servidor::Conexion::servidorDe(cadena);
        d->privada = std::make_unique<QTemporaryDir>();
        d->propia = std::make_unique<motor::Session>(QStringLiteral("provenda-grafico"));
        d->propia->setPrivateDir(d->privada->path());
        d->propia->setUserName(QStringLiteral("provenda-datos"));
        origen.carpetaMaestra = QStringLiteral("/provenda-servidor/");
        d->propia->setServer(cadena, origen.carpetaMaestra);
        d->propia->open();
        origen.sesion = d->propia.get();
    }
    // A given session that is already on a server marks this source as a server source too, so the
    // folder checks below are skipped.
    if (origen.sesion && !origen.sesion->server().isEmpty() && d->servidor.isEmpty())
        d->servidor = servidor::Conexion::servidorDe(origen.sesion->server());
    d->origen = origen;
    QString maestra = origen.carpetaMaestra;
    // A trailing separator is added so that file names can be appended directly.
    if (!maestra.isEmpty() && !maestra.endsWith(QLatin1Char('/')) && !maestra.endsWith(QLatin1Char('\\')))
        maestra += QLatin1Char('/');
    if (d->servidor.isEmpty() && !QFileInfo::exists(maestra + QStringLiteral("Empresa.db")))
        throw EInOutError(QStringLiteral("La carpeta %1 no es una carpeta maestra (falta Empresa.db).")
                              .arg(QDir::toNativeSeparators(maestra)));
    {
        motor::Query q;
        if (origen.sesion)
            q.setSession(origen.sesion);
        q.setFolder(maestra);
        q.addLine(QStringLiteral("SELECT Nombre, Moneda FROM Empresa WHERE Codigo = :codigo"));
        q.setParam(QStringLiteral("codigo"), origen.empresa);
        q.open();
        // A missing company code throws here, before any company folder is looked up.
        if (q.isEmpty())
            throw EDatabaseError(QStringLiteral("No existe la empresa %1.").arg(origen.empresa));
        d->nombre = q.field(0)->asString();
        // The company's own currency, read from the master table. The charts' currency comes from
        // the Filtro instead.
        d->moneda = monedaDeTexto(q.field(1)->asString());
        q.close();
    }
    d->carpeta = carpetaEmpresaEn(maestra, origen.empresa);
    if (d->servidor.isEmpty() && !QFileInfo(d->carpeta).isDir())
        throw EInOutError(QStringLiteral("No existe la carpeta de la empresa %1 (%2).")
                              .arg(origen.empresa)
                              .arg(QDir::toNativeSeparators(d->carpeta)));
    // The schema registers its indexes with the engine, which adds the
    // missing ones (the covering indexes the sums read) as the files attach.
    esquema::tablas();
    d->db = std::make_unique<motor::Database>(origen.sesion ? origen.sesion : motor::Session::defaultSession(),
                                              QStringLiteral("Graficos"));
    d->db->setPath(d->carpeta);
    // On a folder source the engine's errors pass through unchanged.
    if (d->servidor.isEmpty()) {
        d->db->open();
        return;
    }
    try {
        d->db->open();
    } catch (const EDBEngineError& e) {
        throw EInOutError(QStringLiteral("No existen en el servidor «%1» los datos de la empresa %2.\n%3")
                              .arg(d->servidor)
                              .arg(origen.empresa)
                              .arg(e.mensaje()));
    }
    // Read once here; hayTabla relies on this list for server sources.
    d->tablas = d->db->tableNames();
}

Fuente::~Fuente()
{
    // The prepared statements are released before the database they were prepared on is closed.
    d->sentencias.clear();
    // Close errors are swallowed so that a destructor never throws.
    try {
        d->db->close();
    } catch (...) {
    }
}

int Fuente::codigoEmpresa() const { return d->origen.empresa; }
QString Fuente::nombreEmpresa() const { return d->nombre; }
Moneda Fuente::monedaEmpresa() const { return d->moneda; }

// The code is trimmed before lookup, like the filter's representative.
std::optional<QString> Fuente::nombreComercial(const QString& codigo)
{
    motor::Statement& s = d->sentencia(QStringLiteral("SELECT Nombre FROM Comercial WHERE Codigo = :codigo"),
                                       QStringLiteral("Comercial"));
    s.bind(QStringLiteral("codigo"), codigo.trimmed());
    std::optional<QString> r;
    if (s.step())
        r = s.text(0);
    s.reset();
    return r;
}

std::pair<QDate, QDate> Fuente::rangoPorOmision(const QDate& hoy)
{
    const QDate esteMes(hoy.year(), hoy.month(), 1);
    // Only sales dated before the current month count, so a month still in progress never ends the
    // range.
    motor::Statement& s = d->sentencia(QStringLiteral("SELECT max(Fecha) FROM Venta WHERE Fecha < :antes"),
                                       QStringLiteral("Venta"));
    s.bind(QStringLiteral("antes"), esteMes);
    const QDate ultimo = s.step() ? s.date(0) : QDate();
    s.reset();
    // With the last sale in November and hoy in March, fin is 30 November and the start is 1
    // December of the year before. With no sales before the current month, fin is the last day of
    // the previous month.
    const QDate fin = ultimo.isValid() ? finDeMes(QDate(ultimo.year(), ultimo.month(), 1)) : esteMes.addDays(-1);
    return {QDate(fin.year(), fin.month(), 1).addMonths(-11), fin};
}

// Walks the recorded statement texts, and each is run again through EXPLAIN QUERY PLAN with its
// tables. The fourth column of each plan row is listed indented under its statement. The order
// follows the hash, not the order in which statements were run.
QStringList Fuente::planes()
{
    QStringList r;
    for (auto it = d->tablasDe.cbegin(); it != d->tablasDe.cend(); ++it) {
        r << it.key();
        motor::Statement s(*d->db, QStringLiteral("EXPLAIN QUERY PLAN ") + it.key(), it.value());
        while (s.step())
            r << QStringLiteral("  ") + s.text(3);
    }
    return r;
}

DatosVentas Fuente::ventas(const Filtro& f)
{
    DatosVentas r;
    r.moneda = f.moneda;
    r.meses = mesesDe(f.desde, f.hasta);
    const QString comercial = f.comercial.trimmed();
    // The handoff key is cleared first, so ventas always reads fresh and never takes figures left
    // by an earlier call.
    d->claveMeses.clear();
    const QList<Suma> meses = d->ventasPorMes(f, r.meses);
    for (const Suma& m : meses) {
        r.importe << m.importe;
        r.numero << m.numero;
    }
    // Stored after reading, for the collections chart drawn next with the same filter.
    d->claveMeses = Impl::clave_(f);
    d->ventasMeses = meses;

    // The representative asked for, or those that sold most in the range
    // (the index on code and date gives them grouped in order; a month at a
    // time would make the planner sort each month's sales instead).
    QStringList codigos;
    bool hayOtros = false;
    // With one representative asked for, its series is the month totals themselves, and no Otros
    // series is built.
    if (!comercial.isEmpty()) {
        codigos << comercial;
    } else {
        struct Total { QString codigo; qint64 importe; };
        QList<Total> totales;
        motor::Statement& s = d->sentencia(
            QStringLiteral("SELECT CodigoComercial, %1 FROM Venta WHERE Fecha >= :desde AND Fecha <= :hasta "
                           "GROUP BY CodigoComercial")
                .arg(sumaEn(f.moneda, QStringLiteral("Importe"))),
            QStringLiteral("Venta"));
        s.bind(QStringLiteral("cambio"), PesetasPorEuro).bind(QStringLiteral("desde"), f.desde)
            .bind(QStringLiteral("hasta"), f.hasta);
        while (s.step())
            totales << Total{s.text(0), entero(s, 1)};
        // Sorted by amount descending, with ties broken by code, so the representatives drawn
        // apart are stable from run to run.
        std::sort(totales.begin(), totales.end(), [](const Total& a, const Total& b) {
            return a.importe != b.importe ? a.importe > b.importe : a.codigo < b.codigo;
        });
        for (int i = 0; i < totales.size() && i < ComercialesAparte; ++i)
            codigos << totales[i].codigo;
        // Otros appears only when more groups exist than are drawn apart. With exactly
        // ComercialesAparte groups it is absent, because the drawn series already add up to the
        // totals.
        hayOtros = totales.size() > ComercialesAparte;
    }
    for (const QString& c : std::as_const(codigos)) {
        Serie serie;
        serie.codigo = c;
        // A code with no Comercial row is shown by its code.
        serie.nombre = nombreComercial(c).value_or(c);
        if (!comercial.isEmpty()) {
            serie.importe = r.importe;
            serie.numero = r.numero;
        } else {
            for (const QDate& mes : std::as_const(r.meses)) {
                // One sum per representative and month: at most ComercialesAparte times the number
                // of months extra queries.
                const Suma s = d->suma(QStringLiteral("Venta"), c, std::max(mes, f.desde),
                                       std::min(finDeMes(mes), f.hasta), f.moneda);
                serie.importe << s.importe;
                serie.numero << s.numero;
            }
        }
        r.comerciales << serie;
    }
    if (hayOtros) {
        // What the months add up to beyond the representatives drawn apart.
        Serie otros;
        otros.nombre = QStringLiteral("Otros");
        for (int i = 0; i < r.meses.size(); ++i) {
            // Otros is the remainder. With a month total of 100 and drawn series of 60 and 25,
            // Otros gets 15 for that month; counts are handled the same way.
            qint64 importe = r.importe[i], numero = r.numero[i];
            for (const Serie& c : std::as_const(r.comerciales)) {
                importe -= c.importe[i];
                numero -= c.numero[i];
            }
            otros.importe << importe;
            otros.numero << numero;
        }
        r.comerciales << otros;
    }
    return r;
}

DatosCobros Fuente::cobros(const Filtro& f)
{
    DatosCobros r;
    r.moneda = f.moneda;
    r.meses = mesesDe(f.desde, f.hasta);
    const QString comercial = f.comercial.trimmed();
    // A company without a Cobro table still charts its sales, with zero collections.
    const bool hayCobros = d->hayTabla(QStringLiteral("Cobro"));
    // What was pending when the range begins: everything sold and collected before it.
    qint64 pendiente = 0;
    // An empty range skips the opening balance, since there is no month to carry it into.
    if (!r.meses.isEmpty()) {
        const QDate antes = f.desde.addDays(-1);
        // An invalid desde makes suma drop the lower bound, so these read everything up to the day
        // before the range.
        pendiente = d->suma(QStringLiteral("Venta"), comercial, {}, antes, f.moneda).importe;
        if (hayCobros)
            pendiente -= d->suma(QStringLiteral("Cobro"), comercial, {}, antes, f.moneda).importe;
    }
    // Takes the sales from a preceding ventas call with the same filter when available, which
    // saves one query per month.
    const QList<Suma> ventas = d->ventasPorMes(f, r.meses);
    for (int i = 0; i < r.meses.size(); ++i) {
        const QDate desde = std::max(r.meses[i], f.desde), hasta = std::min(finDeMes(r.meses[i]), f.hasta);
        const qint64 v = ventas[i].importe;
        const qint64 c = hayCobros ? d->suma(QStringLiteral("Cobro"), comercial, desde, hasta, f.moneda).importe : 0;
        // A running balance: an opening balance of 500, then sales of 200 and collections of 150,
        // ends the month at 550.
        pendiente += v - c;
        r.ventas << v;
        r.cobros << c;
        r.pendiente << pendiente;
    }
    return r;
}

DatosComisiones Fuente::comisiones(const Filtro& f)
{
    DatosComisiones r;
    r.moneda = f.moneda;
    // Only confirmed settlements are kept in the ledger: a calculation not
    // confirmed has no row here.
    if (!d->hayTabla(QStringLiteral("Liquidacion")) || !f.desde.isValid() || !f.hasta.isValid())
        return r;
    QStringList sumas;
    // The sums come in this order, which sets the result columns 3 to 7 read below.
    for (const char* c : {"Comision", "Plus", "Extras", "ImporteIVA", "ImporteRetencion"})
        sumas << sumaEn(f.moneda, QString::fromLatin1(c));
    const QString comercial = f.comercial.trimmed();
    // A period is taken when it overlaps the range, not only when it lies inside it. Each distinct
    // pair of dates becomes one point, ordered by its start.
    const QString sql = QStringLiteral("SELECT Desde, Hasta, count(*), %1 FROM Liquidacion "
                                       "WHERE Hasta >= :desde AND Desde <= :hasta%2 "
                                       "GROUP BY Desde, Hasta ORDER BY Desde, Hasta")
                            .arg(sumas.join(QStringLiteral(", ")),
                                 comercial.isEmpty() ? QString() : QStringLiteral(" AND CodigoComercial = :comercial"));
    motor::Statement& s = d->sentencia(sql, QStringLiteral("Liquidacion"));
    s.bind(QStringLiteral("cambio"), PesetasPorEuro).bind(QStringLiteral("desde"), f.desde)
        .bind(QStringLiteral("hasta"), f.hasta);
    if (!comercial.isEmpty())
        s.bind(QStringLiteral("comercial"), comercial);
    while (s.step()) {
        PeriodoLiquidado p;
        p.desde = s.date(0);
        p.hasta = s.date(1);
        p.liquidaciones = int(s.integer(2));
        p.comision = entero(s, 3);
        p.plus = entero(s, 4);
        p.extras = entero(s, 5);
        p.iva = entero(s, 6);
        p.retencion = entero(s, 7);
        r.periodos << p;
    }
    return r;
}

DatosAparatos Fuente::aparatos(const Filtro& f)
{
    DatosAparatos r;
    r.moneda = f.moneda;
    // With a date missing, returns zero totals and no devices.
    if (!f.desde.isValid() || !f.hasta.isValid())
        return r;
    struct Maestro { QString nombre; bool plus; };
    QHash<QString, Maestro> maestros;
    {
        // Every device's name and bonus flag is read up front, so the grouped sales need no join.
        motor::Statement& s = d->sentencia(QStringLiteral("SELECT Codigo, Nombre, Plus FROM Aparato"),
                                           QStringLiteral("Aparato"));
        while (s.step())
            maestros.insert(s.text(0), {s.text(1), !s.isNull(2) && s.integer(2) != 0});
    }
    const QString comercial = f.comercial.trimmed();
    const QString sql = QStringLiteral("SELECT CodigoAparato, count(*), %1 FROM Venta WHERE %2"
                                       "Fecha >= :desde AND Fecha <= :hasta GROUP BY CodigoAparato")
                            .arg(sumaEn(f.moneda, QStringLiteral("Importe")),
                                 comercial.isEmpty() ? QString() : QStringLiteral("CodigoComercial = :comercial AND "));
    motor::Statement& s = d->sentencia(sql, QStringLiteral("Venta"));
    s.bind(QStringLiteral("cambio"), PesetasPorEuro).bind(QStringLiteral("desde"), f.desde)
        .bind(QStringLiteral("hasta"), f.hasta);
    if (!comercial.isEmpty())
        s.bind(QStringLiteral("comercial"), comercial);
    QList<AparatoVendido> todos;
    while (s.step()) {
        AparatoVendido a;
        a.codigo = s.text(0);
        a.numero = s.integer(1);
        a.importe = entero(s, 2);
        const auto m = maestros.constFind(a.codigo);
        // Sales of a code absent from the master, or with an empty name, are shown by code and
        // count as not for the bonus.
        a.nombre = m != maestros.cend() && !m->nombre.isEmpty() ? m->nombre : a.codigo;
        a.plus = m != maestros.cend() && m->plus;
        // The totals cover every device sold, not only the ones kept for the chart, so the
        // subtitle's share refers to all sales.
        r.ventas += a.numero;
        r.importe += a.importe;
        if (a.plus) {
            r.ventasPlus += a.numero;
            r.importePlus += a.importe;
        }
        todos << a;
    }
    std::sort(todos.begin(), todos.end(), [](const AparatoVendido& a, const AparatoVendido& b) {
        return a.importe != b.importe ? a.importe > b.importe : a.codigo < b.codigo;
    });
    // mid keeps fewer when fewer devices sold.
    r.primeros = todos.mid(0, AparatosPrimeros);
    return r;
}

} // namespace graficos
