// The calculation of a settlement from the records read, in named steps:
// the negative base carried in, corrections of sales paid and changed since,
// the sales earned, the bonuses of each period touched, extras and expenses,
// collections, and the totals. Works on memory only.
#include "liquidacion/LiquidacionInterno.h"

#include <cmath>

namespace liquidacion::interno {

// The day a sale earns under the policy: its own date, its installation date, or its own date only
// when it is marked collected. SinFecha means it does not earn under that policy.
qint32 devengo(const Venta& v, Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return v.fecha;
    case Devengo::FechaInstalacion: return v.instalacion;
    case Devengo::Cobrada: return v.cobrada ? v.fecha : SinFecha;
    }
    // Reached only if d holds a value outside the three cases above.
    return SinFecha;
}

QString textoVentas(int n) { return n == 1 ? QStringLiteral("1 venta") : QStringLiteral("%1 ventas").arg(n); }

// The reason a paid sale no longer earns, with one text for each of devengo's three cases.
QString porQue(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("ya no tiene fecha");
    case Devengo::FechaInstalacion: return QStringLiteral("ya no tiene fecha de instalación");
    case Devengo::Cobrada: return QStringLiteral("ya no está marcada como cobrada");
    }
    return {};
}

namespace {

// A period's bounds as day numbers, the form devengo returns, so they compare directly with
// earning days.
struct Dias {
    qint32 desde = SinFecha, hasta = SinFecha;
};
Dias dias(const Intervalo& i) { return {dia(i.desde), dia(i.hasta)}; }

// Counts the sales that earn inside p and no later than hasta, on devices flagged for the bonus.
// For example, with p running from the 1st to the 31st and hasta on the 15th, a sale earning on
// the 20th is not counted.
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

// Both bounds are inclusive: a type running from 5 to 9 is reached with 5 and with 9 sales, but
// not with 10.
bool alcanza(const TipoPlus& t, int n) { return n >= t.desde && n <= t.hasta; }

// A line of a sale: the sale's dates, client and device.
LineaCompacta lineaVenta(const Venta& v, TipoLinea tipo, Clase clase, qint32 fecha, qint64 pts, qint64 cts)
{
    // The line's date is the earning day passed in, while fechaVenta keeps the sale's own date, so
    // a statement can show both.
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

// One representative's settlement as it is built, step by step.
class Calculo {
public:
    // The initialisers run in the order the members are declared, so desde and libro are already
    // set when inicio reads them.
    Calculo(Registros& registros, const Resumen& cabecera, qint32 comercial, const QDate& desdeF, const QDate& hastaF)
        : d(registros), m(d.empresa.moneda), pol(d.politica), dic(*d.dic), id(comercial), desdeFecha(desdeF),
          hastaFecha(hastaF), desde(dia(desdeF)), hasta(dia(hastaF)), libro(d.libros[size_t(id)]),
          ventas(d.ventasDe(id)), estados(d.estadosDe(id)),
          // Records before the representative's first settlement were paid
          // outside the ledger; later ones left unsettled are picked up late.
          inicio(libro.inicio != SinFecha ? std::min(libro.inicio, this->desde) : this->desde), r(cabecera)
    {
        // Hands the lines the shared dictionary and the representative's code before any line is
        // added.
        r.lineas.ponDiccionario(d.dic, cabecera.comercial);
        r.anterior = libro.ultima;
        // Seeds periodos with every policy period that overlaps the range, stepping to the day
        // after each period's end. With monthly periods, 15 January to 10 March gives January,
        // February and March.
        for (QDate f = periodoDe(pol.periodo, desdeFecha).desde; f <= hastaFecha;
             f = periodoDe(pol.periodo, f).hasta.addDays(1))
            periodos[dia(f)] = periodoDe(pol.periodo, f);
    }

    // The order matters: correcciones and ventasDevengadas add periods through tocaPeriodo, so
    // they must run before pluses reads periodos, and totales must come last because it sums every
    // line.
    Resumen calcula()
    {
        arrastreAnterior();
        correcciones();
        ventasDevengadas();
        pluses();
        apuntes(d.extrasDe(id), libro.extras, true);
        apuntes(d.gastosDe(id), libro.gastos, false);
        // With nothing to settle, only the progress is filled in and collections are left out, so
        // collections alone never make a settlement.
        if (r.lineas.isEmpty()) {
            r.progreso = progreso(d, ventas, hastaFecha);
            r.lineas.clear();
            return r;
        }
        cobros();
        r.progreso = progreso(d, ventas, hastaFecha);
        totales();
        return r;
    }

private:
    // The bonus periods to count again: those of the calculation and any a
    // late or corrected sale falls in.
    void tocaPeriodo(qint32 f)
    {
        // A missing date touches nothing. Keying by the period's first day means touching the same
        // period twice keeps a single entry.
        if (f != SinFecha) {
            const Intervalo p = periodoDe(pol.periodo, fechaDe(f));
            periodos[dia(p.desde)] = p;
        }
    }
    // The first day of the period that holds day f, used to tell whether two days fall in the same
    // period.
    qint32 periodoDeDia(qint32 f) const { return dia(periodoDe(pol.periodo, fechaDe(f)).desde); }
    const EstadoVenta* estadoDe(qint64 venta) const
    {
        // A binary search, so estados must be sorted by sale code. It returns null when the sale
        // has no state.
        auto it = std::lower_bound(estados.begin(), estados.end(), venta,
                                   [](const EstadoVenta& e, qint64 x) { return e.venta < x; });
        return it != estados.end() && it->venta == venta ? it : nullptr;
    }
    // The amount in the company's own units: cents when it works in euros, pesetas otherwise.
    qint64 propias(const LineaCompacta& l) const { return m.euros ? l.cts : l.pts; }

    // The negative base the last settlement carried.
    void arrastreAnterior()
    {
        // Only a negative carried base adds a line; zero or positive is skipped. The line is dated
        // on the range's first day and coded with the last settlement.
        if ((m.euros ? libro.arrastreCts : libro.arrastrePts) >= 0)
            return;
        LineaCompacta l;
        l.tipo = TipoLinea::Arrastre;
        l.clase = CArrastreAnterior;
        l.codigo = libro.ultima;
        l.fecha = desde;
        l.pts = libro.arrastrePts;
        l.cts = libro.arrastreCts;
        r.lineas.anade(l);
    }

    // Sales paid before and changed since: the commission paid is taken
    // back, and paid again for the device the sale has now.
    void correcciones()
    {
        // The tests run in order: sale deleted, moved to another representative, no longer
        // earning, then changed device. Anything else still earns, and it only moves bonus
        // periods.
        for (const EstadoVenta& e : estados) {
            if (!e.pagada)
                continue;
            const Venta* v = d.venta(e.venta);
            Diccionario::Correccion det;
            det.liquidacion = e.liquidacion;
            bool nuevoImporte = false;
            if (!v)
                det.motivo = Diccionario::Eliminada;
            else if (v->comercial != id) {
                det.motivo = Diccionario::OtroComercial;
                det.comercial = v->comercial;
            } else if (devengo(*v, pol.devengo) == SinFecha)
                det.motivo = Diccionario::SinDevengo;
            else if (v->aparato != e.aparato) {
                det.motivo = Diccionario::OtroAparato;
                det.aparato = v->aparato;
                nuevoImporte = true;
            } else {
                // Still earned, on another date: the commission stands, and the
                // bonuses of both periods are counted again.
                const qint32 f = devengo(*v, pol.devengo);
                // Periods are recounted only when the earning day changed period and the new day
                // is not after the range's end.
                if (periodoDeDia(f) != periodoDeDia(e.devengo) && f <= hasta) {
                    tocaPeriodo(f);
                    tocaPeriodo(e.devengo);
                }
                continue;
            }
            // For a deleted sale an empty record is used; the code and the paid device come from
            // the state, so the line shows what was paid.
            Venta anterior = v ? *v : Venta{};
            anterior.codigo = e.venta;
            anterior.aparato = e.aparato;
            // The amounts paid are negated, which takes the earlier commission back.
            LineaCompacta l = lineaVenta(anterior, TipoLinea::Correccion, CCorreccion, e.devengo, -e.pts, -e.cts);
            dic.correcciones.push_back(det);
            // The line keeps the index of its detail in the dictionary's corrections.
            l.dato = qint32(dic.correcciones.size() - 1);
            r.lineas.anade(l);
            // The period the sale was paid in loses the sale, so its bonus is counted again.
            tocaPeriodo(e.devengo);
            // Only a device change pays the sale again, at the current device's amounts and on the
            // current earning day.
            if (nuevoImporte) {
                const qint32 f = devengo(*v, pol.devengo);
                const Aparato& a = d.aparatos[size_t(v->aparato)];
                LineaCompacta n = lineaVenta(*v, TipoLinea::Correccion, CCorreccionNueva, f, a.pts, a.cts);
                n.pagada = true;
                r.lineas.anade(n);
                tocaPeriodo(f);
            }
        }
    }

    // Sales that earned and are not paid to this representative, by date.
    void ventasDevengadas()
    {
        std::vector<const Venta*> nuevas;
        for (const Venta& v : ventas) {
            const qint32 f = devengo(v, pol.devengo);
            // Skips sales that do not earn or that earn after the range's end.
            if (f == SinFecha || f > hasta)
                continue;
            const EstadoVenta* e = estadoDe(v.codigo);
            // Skips sales already paid to this representative.
            if (e && e->pagada)
                continue;
            // A sale another representative was paid for and that moved here is
            // due whatever its date.
            if (f < inicio && !e && !contiene(d.ventasEnLibro, v.codigo))
                continue;
            nuevas.push_back(&v);
        }
        // A stable sort by earning day, with the sale code breaking ties, so the lines come out in
        // a fixed order.
        std::stable_sort(nuevas.begin(), nuevas.end(), [&](const Venta* a, const Venta* b) {
            const qint32 fa = devengo(*a, pol.devengo), fb = devengo(*b, pol.devengo);
            return fa != fb ? fa < fb : a->codigo < b->codigo;
        });
        for (const Venta* v : nuevas) {
            const qint32 f = devengo(*v, pol.devengo);
            const Aparato& a = d.aparatos[size_t(v->aparato)];
            // A sale whose device no longer exists still takes the amounts stored for that index,
            // but gets its own class.
            LineaCompacta l = lineaVenta(*v, TipoLinea::Venta, a.existe ? CVenta : CVentaSinAparato, f, a.pts, a.cts);
            l.pagada = true;
            // A sale earned before the range is paid late and marked as such, and its period's
            // bonus is counted again.
            if (f < desde) {
                l.atrasada = true;
                tocaPeriodo(f);
            }
            r.lineas.anade(l);
        }
    }

    // The bonus types to look at in a period: every current one, and any
    // paid for it that no longer exists.
    QStringList tiposDePlus(qint32 inicioPeriodo) const
    {
        QStringList codigos;
        for (const TipoPlus& t : d.pluses)
            codigos << t.codigo;
        // The map is ordered by period and then by code, so a lower bound with an empty code lands
        // on the period's first entry, and the loop stops once the period changes.
        for (auto it = libro.plus.lower_bound({inicioPeriodo, QString()});
             it != libro.plus.end() && it->first.first == inicioPeriodo; ++it)
            if (!codigos.contains(it->first.second))
                codigos << it->first.second;
        return codigos;
    }

    // Bonuses of each period touched, against what was paid for it.
    void pluses()
    {
        // The sales are counted once per period and compared with every bonus type that applies to
        // it.
        for (const auto& [inicioPeriodo, p] : periodos) {
            const int n = cuentaPlus(d, ventas, dias(p), hasta);
            for (const QString& codigo : tiposDePlus(inicioPeriodo)) {
                const TipoPlus* t = nullptr;
                // If two types share a code, the last one wins.
                for (const TipoPlus& x : d.pluses)
                    if (x.codigo == codigo)
                        t = &x;
                auto pagadoIt = libro.plus.find({inicioPeriodo, codigo});
                // A type never paid for the period counts as paid nothing.
                const PlusPagado pagado = pagadoIt == libro.plus.end() ? PlusPagado{} : pagadoIt->second;
                // The full amount is due only when the type still exists and the count falls in
                // its range; otherwise nothing is due.
                const Dinero debido = t && alcanza(*t, n) ? t->importe : m.cero();
                const Dinero ya(pagado.importe, monedaDe(m.euros));
                const Dinero diferencia = debido - ya;
                // Zero difference means the bonus is already right, so no line is added.
                if (diferencia.esCero())
                    continue;
                Diccionario::Plus det;
                det.codigo = codigo;
                // A type that no longer exists takes the name it was paid under, or its code when
                // that name is empty.
                det.nombre = t ? t->nombre : pagado.nombre.isEmpty() ? codigo : pagado.nombre;
                det.periodo = p;
                det.ventas = n;
                det.debido = debido;
                det.ya = ya;
                det.diferencia = diferencia;
                dic.pluses.push_back(det);
                LineaCompacta l;
                l.dato = qint32(dic.pluses.size() - 1);
                // Bonus lines are dated on the period's last day.
                l.fecha = dia(p.hasta);
                m.de(diferencia, l.pts, l.cts);
                // Nothing paid before gives a plain bonus line. Otherwise it is a correction: with
                // 100 paid and 0 due it takes 100 back, and with 100 paid and 150 due it adds the
                // 50 difference.
                if (ya.esCero()) {
                    l.tipo = TipoLinea::Plus;
                    l.clase = CPlus;
                } else {
                    l.tipo = TipoLinea::Correccion;
                    l.clase = debido.esCero() ? CPlusQuitado : CPlusDiferencia;
                }
                r.lineas.anade(l);
            }
        }
    }

    // Extras or expenses not settled yet.
    void apuntes(Tramo<Apunte> lista, const std::vector<qint64>& hechos, bool esExtra)
    {
        for (const Apunte& a : lista) {
            // Only entries from inicio to hasta that the ledger has not settled yet.
            if (a.fecha < inicio || a.fecha > hasta || contiene(hechos, a.codigo))
                continue;
            LineaCompacta l;
            l.tipo = esExtra ? TipoLinea::Extra : TipoLinea::Gasto;
            l.clase = esExtra ? CExtra : CGasto;
            l.codigo = a.codigo;
            l.fecha = a.fecha;
            l.dato = a.nombre;
            // Expenses are stored negative, so every line's amount carries the sign it has on the
            // total.
            l.pts = esExtra ? a.pts : -a.pts;
            l.cts = esExtra ? a.cts : -a.cts;
            l.atrasada = a.fecha < desde;
            r.lineas.anade(l);
        }
    }

    // Collections of the period, for information.
    void cobros()
    {
        // Every collection cobrosDe returns is listed; no date test is made here.
        for (const Apunte& a : d.cobrosDe(id)) {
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
    }

    // Totals in the company's currency (sums of whole pesetas or cents,
    // exact), the other derived; a negative base is carried to the next.
    void totales()
    {
        const ::Moneda mon = monedaDe(m.euros);
        const Dinero cero = m.cero();
        Dinero comision = cero, plus = cero, extras = cero, correcciones = cero, arrastre = cero, gastos = cero,
               cobros = cero;
        // Sums each line in the company's units into its type's bucket and counts the sale lines.
        for (qsizetype i = 0; i < r.lineas.size(); ++i) {
            const LineaCompacta& l = r.lineas.compacta(i);
            const Dinero v(propias(l), mon);
            switch (l.tipo) {
            case TipoLinea::Venta: comision += v; ++r.ventas; break;
            case TipoLinea::Plus: plus += v; break;
            case TipoLinea::Extra: extras += v; break;
            case TipoLinea::Correccion: correcciones += v; break;
            case TipoLinea::Arrastre: arrastre += v; break;
            // Expense lines are negative, so subtracting them leaves gastos positive.
            case TipoLinea::Gasto: gastos -= v; break;
            case TipoLinea::Cobro: cobros += v; break;
            }
        }
        // Expenses and collections stay out of the base.
        Dinero base = comision + plus + extras + correcciones + arrastre;
        // A negative base is carried forward: for example, a base of -30 gives a line of +30, and
        // the base becomes 0, so there is no VAT, no retention and a total of zero.
        if (base.unidades() < 0) {
            r.arrastreSiguiente = m.de(base);
            LineaCompacta l;
            l.tipo = TipoLinea::Arrastre;
            l.clase = CArrastreSiguiente;
            l.fecha = hasta;
            m.de(-base, l.pts, l.cts);
            r.lineas.anade(l);
            base = cero;
        }
        r.lineas.ajusta();
        // VAT applies only when the representative invoices with it.
        r.porcentajeIVA = r.conIVA ? pol.porcentajeIVA : 0.0;
        r.porcentajeIRPF = pol.porcentajeIRPF;
        const Dinero iva = base.porcentaje(r.porcentajeIVA);
        const Dinero retencion = base.porcentaje(r.porcentajeIRPF);
        // VAT is added to the base and the retention is subtracted.
        const Dinero total = base + iva - retencion;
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
        // The net deducts expenses from the invoice total.
        r.neto = m.de(total - gastos);
        r.cobros = m.de(cobros);
    }

    Registros& d;
    const Moneda& m;
    const Politica& pol;
    Diccionario& dic;
    const qint32 id;
    const QDate desdeFecha, hastaFecha;
    const qint32 desde, hasta;
    const Libro& libro;
    const Tramo<Venta> ventas;
    const Tramo<EstadoVenta> estados;
    const qint32 inicio;
    // Periods whose bonuses are checked, keyed by first day; filled by the constructor and by
    // tocaPeriodo.
    std::map<qint32, Intervalo> periodos;   // by first day
    // Starts as a copy of the header and is returned by value from calcula.
    Resumen r;
};

// Adds one representative's sale count and amounts into the totals. Progress and percentages are
// not summed.
void sumaEn(Resumen& t, const Resumen& r)
{
    t.ventas += r.ventas;
    for (auto campo : {&Resumen::comision, &Resumen::plus, &Resumen::extras, &Resumen::correcciones, &Resumen::arrastre,
                       &Resumen::base, &Resumen::iva, &Resumen::retencion, &Resumen::total, &Resumen::gastos,
                       &Resumen::neto, &Resumen::cobros, &Resumen::arrastreSiguiente})
        t.*campo = suma(t.*campo, r.*campo);
}

} // namespace

// Progress of the period that holds hasta: sales counted so far, every bonus reached, and the
// nearest one still ahead.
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
    // For example, 7 sales with the next type starting at 10 gives faltan 3, shown as "Faltan 3
    // ventas". Since the bound is above the count, it is positive whenever a type was found.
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

// Calculates each representative in turn, drops empty summaries and adds the rest into the totals.
Resultado calcula(Registros& d, const QDate& desde, const QDate& hasta)
{
    Resultado r;
    r.desde = desde;
    r.hasta = hasta;
    r.politica = d.politica;
    r.enEuros = d.empresa.moneda.euros;
    r.moneda = d.empresa.textoMoneda;
    r.cambio = d.empresa.moneda.cambio;
    // The totals show the policy's percentages, since sumaEn does not carry them.
    r.totales.porcentajeIVA = d.politica.porcentajeIVA;
    r.totales.porcentajeIRPF = d.politica.porcentajeIRPF;
    for (qsizetype i = 0; i < d.comerciales.size(); ++i) {
        Resumen fila = Calculo(d, d.comerciales[i], d.idComerciales[size_t(i)], desde, hasta).calcula();
        if (fila.vacio())
            continue;
        sumaEn(r.totales, fila);
        r.comerciales << std::move(fila);
    }
    return r;
}

} // namespace liquidacion::interno
