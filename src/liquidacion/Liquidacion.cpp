/*
 * Gives display names for the policy enums, works out month and quarter periods, formats money and
 * dates, and opens a company's data either as a server schema or as a local folder through
 * Conexion. Lineas stores calculated lines as numbers plus a shared dictionary and only writes the
 * Spanish explanation when a line is read. Lines appended whole are kept as given. Every public
 * entry point opens its own Conexion and lets it close when the function returns. The writing ones
 * (guardaPolitica, confirmar, anular) take one locked transaction and commit only after every
 * check and write has succeeded.
 */
#include "liquidacion/Liquidacion.h"
#include "core/EstadoAplicacion.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "liquidacion/LiquidacionInterno.h"
#include "registro/Registro.h"

#include <QDir>
#include <QFileInfo>

// The public face of the settlement: names, periods, the lines of a
// calculation, and the entry points that read (calcular, liquidaciones,
// leeLiquidacion) or write the ledger (guardaPolitica, confirmar, anular).

namespace liquidacion {

using namespace interno;

// ------------------------------------------------------------------ names

QString nombreDevengo(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("Fecha de venta");
    case Devengo::FechaInstalacion: return QStringLiteral("Fecha de instalación");
    case Devengo::Cobrada: return QStringLiteral("Cobrada");
    }
    // Reached only for a value outside the three enumerators, such as a cast integer, which names
    // as an empty string.
    return {};
}

QString nombrePeriodo(Periodo p)
{
    // Any value other than Mes is named as a quarter.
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

QString Contexto::carpetaEmpresa() const { return ::carpetaEmpresaEn(carpetaMaestra, empresa); }

Contexto contextoActual()
{
    Contexto c;
    c.carpetaMaestra = carpetaBase();
    c.empresa = Estado().CodigoEmpresa;
    // Without an open data unit the session stays nullptr, and Conexion then falls back to the
    // default session.
    c.sesion = Datos() ? Datos()->Session1 : nullptr;
    return c;
}

Intervalo periodoDe(Periodo p, const QDate& f)
{
    // First month of the quarter: (month - 1) / 3 * 3 + 1, so August gives 7 / 3 = 2, 2 * 3 + 1 =
    // 7 (July); for Mes it is the date's own month.
    const int m0 = p == Periodo::Mes ? f.month() : (f.month() - 1) / 3 * 3 + 1;
    const QDate desde(f.year(), m0, 1);
    // The end is the start plus one or three months minus a day, so July 1 gives September 30,
    // whatever the month lengths or leap years.
    return {desde, desde.addMonths(p == Periodo::Mes ? 1 : 3).addDays(-1)};
}

QString nombreIntervalo(Periodo p, const QDate& f)
{
    static const char* const meses[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                        "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    static const char* const trimestres[] = {"primer", "segundo", "tercer", "cuarto"};
    // An invalid date would make month() - 1 index outside the arrays, so it names as empty
    // instead.
    if (!f.isValid())
        return {};
    if (p == Periodo::Mes)
        return QStringLiteral("%1 de %2").arg(QString::fromLatin1(meses[f.month() - 1])).arg(f.year());
    // The quarter index is (month - 1) / 3: November gives 10 / 3 = 3, "cuarto trimestre de"
    // followed by the year.
    return QStringLiteral("%1 trimestre de %2").arg(QString::fromLatin1(trimestres[(f.month() - 1) / 3])).arg(f.year());
}

namespace interno {

// ------------------------------------------------------------------ money and days

QString Moneda::texto(const Dinero& v) const
{
    // Digits are written from the absolute value, lowest first, into the buffer, which is reversed
    // at the end, so the sign is pushed last to come out first.
    const qint64 u = std::abs(v.unidades());
    // Forty units are enough: at most 19 digits, 6 thousands dots, two decimals, a comma and a
    // sign.
    char16_t buf[40];
    int n = 0;
    // In euros the units are cents, so the whole part is u / 100; pesetas have no decimals and use
    // every unit as whole.
    qint64 entera = euros ? u / 100 : u;
    if (euros) {
        const int cent = int(u % 100);
        // Cents go in low digit first because of the final reverse: 1234567 cents push '7', '6',
        // ','.
        buf[n++] = char16_t(u'0' + cent % 10);
        buf[n++] = char16_t(u'0' + cent / 10);
        buf[n++] = u',';
    }
    int digitos = 0;
    // A do-while writes "0" for a zero amount; a dot precedes every fourth digit, so 1234567 cents
    // end as "12.345,67 €".
    do {
        if (digitos > 0 && digitos % 3 == 0)
            buf[n++] = u'.';
        buf[n++] = char16_t(u'0' + entera % 10);
        entera /= 10;
        ++digitos;
    } while (entera > 0);
    // The sign comes from the original value: -1234567 cents give "-12.345,67 €".
    if (v.unidades() < 0)
        buf[n++] = u'-';
    std::reverse(buf, buf + n);
    // char16_t and QChar are both single UTF-16 units, so the buffer is read in place as n QChars.
    return QString(reinterpret_cast<const QChar*>(buf), n) + (euros ? QStringLiteral(" €") : QStringLiteral(" pta"));
}

bool esEuros(const QString& moneda)
{
    return monedaDeTexto(moneda) == ::Moneda::Euros;
}

Importe suma(const Importe& a, const Importe& b)
{
    // Each currency is added in its own Dinero (pesetas with false, euros with true) and turned
    // back to double with real().
    return {(dinero(a.pts, false) + dinero(b.pts, false)).real(), (dinero(a.eur, true) + dinero(b.eur, true)).real()};
}

QString fechaTexto(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Invalid dates map to SinFecha and back to an invalid QDate, so a missing date survives the round
// trip through LineaCompacta.
qint32 dia(const QDate& d) { return d.isValid() ? qint32(d.toJulianDay()) : SinFecha; }
QDate fechaDe(qint32 j) { return j == SinFecha ? QDate() : QDate::fromJulianDay(j); }

// ------------------------------------------------------------------ the folder

Conexion::Conexion(const Contexto& c, Uso uso)
    : m_db(c.sesion ? c.sesion : motor::Session::defaultSession(), QStringLiteral("Liquidacion")),
      m_carpeta(c.carpetaEmpresa())
{
    motor::Session* sesion = m_db.session();
    // A session with a server name means server mode; any other case reads tables as files in the
    // company folder.
    m_servidor = sesion && !sesion->server().isEmpty();
    if (m_servidor) {
        // The schema holds every company table, the ledger's included.
        m_db.setPath(m_carpeta);
        try {
            // An engine failure while opening becomes an ELiquidacion naming the company and
            // carrying the engine's message.
            m_db.open();
        } catch (const EDBEngineError& e) {
            throw ELiquidacion(QStringLiteral("No se pueden leer los datos de la empresa %1 en el servidor.\n\n%2")
                                   .arg(c.empresa)
                                   .arg(e.mensaje()));
        }
        // The table names are read once here, so tiene() answers in server mode without asking the
        // server again.
        m_tablas = m_db.tableNames();
        // Server mode returns early: neither the folder check nor table creation applies to it.
        return;
    }
    // A missing local folder is reported with the company code and its native path before the
    // engine touches it.
    if (!QFileInfo(m_carpeta).isDir())
        throw ELiquidacion(QStringLiteral("No existe la carpeta de la empresa %1 (%2).")
                               .arg(c.empresa)
                               .arg(QDir::toNativeSeparators(m_carpeta)));
    // Before the engine reads the folder's tables, so it sees them.
    if (uso == Escribir)
        esquema::crearTablasLiquidacion(m_carpeta);
    m_db.setPath(m_carpeta);
    m_db.open();
}

Conexion::~Conexion()
{
    // Errors on close are swallowed because a destructor must not throw, above all while an
    // ELiquidacion thrown under a transaction is unwinding.
    try {
        m_db.close();
    } catch (...) {
    }
}

bool Conexion::tiene(const QString& tabla) const
{
    // Server mode looks in the cached list, ignoring case; local mode checks that the table's file
    // exists in the folder.
    return m_servidor ? m_tablas.contains(tabla, Qt::CaseInsensitive)
                      : esquema::existeFichero(m_carpeta, esquema::tabla(tabla));
}

void Conexion::liberaCache()
{
    // Only the local engine is asked to free memory; in server mode the call does nothing.
    if (!m_servidor)
        motor::Statement(m_db, QStringLiteral("PRAGMA shrink_memory")).exec();
}

std::unique_ptr<motor::Transaction> Conexion::transaccion()
{
    try {
        // The lock covers the ledger, the invoices, the policy and the invoice records together.
        // Callers keep the returned object for the whole write and call commit() at the end.
        return std::make_unique<motor::Transaction>(
            m_db, QStringList{QStringLiteral("Liquidacion"), QStringLiteral("LineaLiquidacion"), QStringLiteral("Factura"),
                              QStringLiteral("PoliticaComision"), QStringLiteral("RegistroFactura")});
    } catch (const EDBEngineError& e) {
        // Only a busy table becomes the friendly retry message; any other engine error is rethrown
        // unchanged.
        if (e.codigo() != motor::TablaOcupada)
            throw;
        throw ELiquidacion(QStringLiteral("Otro usuario está guardando datos de comisiones en este momento. "
                                          "Inténtelo de nuevo dentro de unos segundos.\n\n%1")
                               .arg(e.mensaje()));
    }
}

} // namespace interno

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
    // The amount in the company's currency (cents for euros, whole pesetas otherwise) is the one
    // the texts show.
    const Dinero propio(m.euros ? c.cts : c.pts, monedaDe(m.euros));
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
        // A client index of -1 leaves client code and name empty; the device index is used
        // unchecked, so the sale and correction classes need a valid one.
        if (c.cliente >= 0) {
            l.codigoCliente = d.clientes[size_t(c.cliente)].codigo;
            l.cliente = d.clientes[size_t(c.cliente)].nombre;
        }
        l.codigoAparato = d.aparatos[size_t(c.aparato)].codigo;
        l.aparato = d.aparatos[size_t(c.aparato)].nombre;
        l.pagada = c.pagada;
        // The paid record always names this line's device; the paid amount is set only for a paid
        // sale and stays zero otherwise.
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
            // The line holds a negative amount, so it is shown negated: -150000 cents read as
            // "1.500,00 €" discounted.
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
            // A client without a name is shown by its code.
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
        // A carry to the next settlement is stored negative; negating it shows the negative base
        // as a positive figure.
        l.explicacion = QStringLiteral("La base es negativa (%1): se lleva a la siguiente liquidación y no se emite "
                                       "factura.")
                            .arg(m.texto(-propio));
        break;
    case CPlus:
    case CPlusQuitado:
    case CPlusDiferencia: {
        // All three bonus classes take their details from the dictionary at dato. They differ only
        // in the text: the full amount, removal of what was already paid, or owed minus paid.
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
        // Expenses are stored negative and shown negated, like corrections.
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
        // A collection keeps only the client's name, not its code, and has no entry in the invoice
        // base (see Linea::enBase).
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
    // Each line is kept whole, as a given line, not compacted.
    for (const Linea& x : l)
        append(x);
}

Lineas::Datos& Lineas::escribe()
{
    // Copy-on-write: the first write allocates and a shared block is cloned, so copies taken
    // earlier keep the old lines. The clone still shares the dictionary pointer.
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
    // An empty Lineas allocates nothing here; a shared block is cloned by escribe() before
    // shrinking.
    if (m_d)
        escribe().l.shrink_to_fit();
}

Linea Lineas::operator[](qsizetype i) const
{
    // There is no bounds check: i must lie in [0, size()).
    const LineaCompacta& c = m_d->l[size_t(i)];
    // A given line's codigo indexes dadas. Any other line is built anew from the dictionary on
    // every read, so each read returns a fresh Linea.
    if (c.clase == CDada)
        return m_d->dadas[size_t(c.codigo)];
    return expande(*m_d->dic, m_d->comercial, c);
}

Importe Lineas::importe(qsizetype i) const
{
    const LineaCompacta& c = m_d->l[size_t(i)];
    // Reads the amount without writing any explanation, which keeps totals over millions of lines
    // cheap.
    return c.clase == CDada ? m_d->dadas[size_t(c.codigo)].importe : importeDe(c.pts, c.cts);
}

void Lineas::append(const Linea& l)
{
    Datos& x = escribe();
    LineaCompacta c;
    c.tipo = l.tipo;
    c.clase = CDada;
    // The new entry's index in dadas is stored as codigo; compact lines added by anade() take no
    // slot in dadas.
    c.codigo = qint64(x.dadas.size());
    x.dadas.push_back(l);
    x.l.push_back(c);
}

// ------------------------------------------------------------------ public

Politica leePolitica(const Contexto& c)
{
    // Leer never creates the ledger tables, so a company without them reads its policy as the
    // defaults.
    Conexion con(c, Conexion::Leer);
    return interno::leePolitica(con);
}

void guardaPolitica(const Contexto& c, const Politica& p)
{
    // The negated test also rejects NaN, which fails both comparisons.
    if (!(p.porcentajeIVA >= 0 && p.porcentajeIVA <= 100))
        throw ELiquidacion(QStringLiteral("El porcentaje de IVA debe estar entre 0 y 100."));
    if (!(p.porcentajeIRPF >= 0 && p.porcentajeIRPF <= 100))
        throw ELiquidacion(QStringLiteral("El porcentaje de retención debe estar entre 0 y 100."));
    Conexion con(c, Conexion::Escribir);
    const auto t = con.transaccion();
    // Delete and insert run inside one transaction, so the table keeps a single row with code 1.
    motor::Statement(con.db(), QStringLiteral("DELETE FROM PoliticaComision")).exec();
    motor::Statement s(con.db(), QStringLiteral("INSERT INTO PoliticaComision (Codigo, Devengo, Periodo, PorcentajeIVA, "
                                                "PorcentajeRetencion) VALUES (1, :devengo, :periodo, :iva, :irpf)"));
    s.bind(QStringLiteral("devengo"), textoDevengo(p.devengo))
        .bind(QStringLiteral("periodo"), nombrePeriodo(p.periodo))
        .bind(QStringLiteral("iva"), p.porcentajeIVA)
        .bind(QStringLiteral("irpf"), p.porcentajeIRPF);
    s.exec();
    t->commit();
}

Resultado calcular(const Contexto& c, const QDate& desde, const QDate& hasta, const QString& comercial)
{
    // The connection opens before the dates are checked, so a missing company is reported before a
    // date error.
    Conexion con(c, Conexion::Leer);
    if (!desde.isValid() || !hasta.isValid())
        throw ELiquidacion(QStringLiteral("Indique las fechas del periodo."));
    if (desde > hasta)
        throw ELiquidacion(QStringLiteral("La fecha inicial del periodo es posterior a la final."));
    // The representative's code is trimmed; an empty code calculates every representative.
    Registros d = leeRegistros(con, c, {desde, hasta, comercial.trimmed()});
    return calcula(d, desde, hasta);
}

namespace {

QString concepto(const Politica& p, const QDate& desde, const QDate& hasta, int numero)
{
    const Intervalo i = periodoDe(p.periodo, desde);
    QString periodo;
    // Only a range that is exactly the policy period holding desde is named: Mes over a whole
    // March gives "de marzo de" plus the year, and anything else gives both dates.
    if (i.desde == desde && i.hasta == hasta)
        periodo = (p.periodo == Periodo::Mes ? QStringLiteral("de ") : QStringLiteral("del "))
            + nombreIntervalo(p.periodo, desde);
    else
        periodo = QStringLiteral("del %1 al %2").arg(fechaTexto(desde), fechaTexto(hasta));
    return QStringLiteral("Comisiones %1 (liquidación n.º %2)").arg(periodo).arg(numero);
}

} // namespace

QList<Confirmada> confirmar(const Contexto& c, const Resultado& r, const QString& usuario)
{
    QList<const Resumen*> filas;
    // Only rows with lines that are not yet confirmed (numero 0) are written.
    for (const Resumen& f : r.comerciales)
        if (!f.vacio() && f.numero == 0)
            filas << &f;
    if (filas.isEmpty())
        throw ELiquidacion(QStringLiteral("No hay nada que liquidar en el periodo calculado."));
    Conexion con(c, Conexion::Escribir);
    // Company data and invoice-record settings are read before the lock is taken.
    const DatosEmpresa emp = leeEmpresa(c);
    const registro::Ajustes ajustesRegistro = registro::leeAjustes(c.carpetaEmpresa());
    const auto t = con.transaccion();
    // Under the write lock: the ledger must still be the one calculated on.
    if (!(interno::leePolitica(con) == r.politica))
        throw ELiquidacion(QStringLiteral("La política de comisiones de la empresa ha cambiado desde el cálculo. "
                                          "No se ha guardado nada: vuelva a calcular."));
    // Each row's last settlement seen at calculation time must still be the ledger's last; any
    // mismatch aborts before anything is written.
    for (const Resumen* f : filas) {
        const int ultima = ultimaLiquidacion(con, f->comercial);
        if (ultima != f->anterior)
            throw ELiquidacion(QStringLiteral("Otro usuario ha confirmado la liquidación n.º %1 del comercial %2 - %3 "
                                              "después de este cálculo. No se ha guardado nada: vuelva a calcular.")
                                   .arg(ultima)
                                   .arg(f->comercial, f->nombre));
    }
    // Settlement numbers continue from the highest in the ledger, one per row in the order of the
    // rows.
    int numero = ultimaLiquidacion(con);
    // The invoice date is the period end, or today if that end lies in the future; its year names
    // the series "LQ<year>/".
    const QDate fechaFactura = std::min(r.hasta, QDate::currentDate());
    const QString serie = QStringLiteral("LQ%1/").arg(fechaFactura.year());
    int secuencia = ultimaFactura(con, serie);
    const QString momento = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));

    QList<Confirmada> hechas;
    QList<Asiento> asientos;
    QList<FacturaLiquidacion> facturas;
    for (const Resumen* f : filas) {
        ++numero;
        QString factura;
        if (emp.moneda.en(f->base) > 0) {
            // Only a positive base in the company's currency gets an invoice; the sequence is
            // padded to four digits, so 7 gives "0007". Other rows get a number with an empty
            // invoice code.
            factura = serie + QStringLiteral("%1").arg(++secuencia, 4, 10, QLatin1Char('0'));
            facturas << FacturaLiquidacion{factura,           fechaFactura, f->comercial,
                                           concepto(r.politica, r.desde, r.hasta, numero),
                                           f->porcentajeIVA,  f->porcentajeIRPF,
                                           f->base,           f->iva,
                                           f->retencion,      f->total,
                                           f->nif,            f->nombre};
        }
        // Each Asiento points into r and its rows, which outlive the write below.
        asientos << Asiento{numero, &r, f, factura, usuario, momento};
        hechas << Confirmada{numero, f->comercial, factura};
    }
    // Settlements and invoices are written in this order under the same lock, and a single commit
    // makes them all visible together.
    escribeAsientos(con, asientos);
    escribeFacturas(con, emp, facturas, ajustesRegistro, usuario);
    t->commit();
    return hechas;
}

void anular(const Contexto& c, int numero)
{
    Conexion con(c, Conexion::Escribir);
    const DatosEmpresa emp = leeEmpresa(c);
    const registro::Ajustes ajustesRegistro = registro::leeAjustes(c.carpetaEmpresa());
    const auto t = con.transaccion();
    QString comercial, factura;
    {
        motor::Statement s(con.db(),
                           QStringLiteral("SELECT CodigoComercial, CodigoFactura FROM Liquidacion WHERE Codigo = :numero"),
                           QStringLiteral("Liquidacion"));
        s.bind(QStringLiteral("numero"), numero);
        // An unknown number throws before anything changes.
        if (!s.step())
            throw ELiquidacion(QStringLiteral("No existe la liquidación n.º %1.").arg(numero));
        comercial = s.text(0);
        factura = s.text(1);
    }
    const int ultima = ultimaLiquidacion(con, comercial);
    // Only the representative's last settlement may be cancelled, so the chain of previous
    // settlements that confirmar checks stays consistent.
    if (ultima != numero)
        throw ELiquidacion(QStringLiteral("Solo se puede anular la última liquidación de un comercial: la del comercial "
                                          "%1 es la n.º %2.")
                               .arg(comercial)
                               .arg(ultima));
    // The settlement is removed first, then its invoice is handled with the same company data and
    // registry settings, all in one commit.
    borraAsiento(con, numero);
    anulaFactura(con, factura, emp, ajustesRegistro);
    t->commit();
}

QList<Confirmacion> liquidaciones(const Contexto& c, const QString& comercial)
{
    Conexion con(c, Conexion::Leer);
    return leeConfirmaciones(con, comercial);
}

Resultado leeLiquidacion(const Contexto& c, int numero)
{
    Conexion con(c, Conexion::Leer);
    Resultado r = leeAsiento(con, leeEmpresa(c), numero);
    // The ledger read yields the settlement as a one-row result, and first() is that row.
    Resumen& f = r.comerciales.first();
    try {
        // The bonus count as it stands now for the period of the end date.
        const Registros d = leeRegistros(con, c, {r.hasta, r.hasta, f.comercial});
        f.progreso = progreso(d, d.ventasDe(d.idComerciales.front()), r.hasta);
    } catch (const ELiquidacion&) {
        // A representative deleted since: the settlement reads without it.
    }
    // With one row, the totals take that row's progress.
    r.totales.progreso = f.progreso;
    return r;
}

void asegurarTablas(const QString& carpetaEmpresa)
{
    // The same creation the writing connection does when opened with Escribir.
    esquema::crearTablasLiquidacion(carpetaEmpresa);
}

} // namespace liquidacion
