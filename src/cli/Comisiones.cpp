/*
 * Builds the command-line commission settlement. comisiones opens the data source, reads the
 * company's name, checks that its data exist and runs liquidacion::calcular for the period and the
 * optional representative; tablaComisiones turns that result into fixed-width text. The two local
 * helpers format amounts and percentages in Spanish style, with '.' for thousands and ',' for
 * decimals. The returned ResultadoComisiones keeps the Origen, and with it the session the figures
 * were read on.
 */
#include "cli/Comisiones.h"

#include "core/Errores.h"
#include "engine/Motor.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace herramienta {

namespace {

// Spanish number form: thousands with '.', decimals with ','.
QString numero(double v, int decimales)
{
    // The sign is handled apart so the grouping loop sees digits only. Example: -1234567.5 with 2
    // decimals gives s "1234567.50"; points go in at 4 and then 1, making "1.234.567", and the
    // result is "-1.234.567,50".
    const QString s = QString::number(std::abs(v), 'f', decimales);
    QString entera = s.section(QLatin1Char('.'), 0, 0);
    for (int i = int(entera.size()) - 3; i > 0; i -= 3)
        entera.insert(i, QLatin1Char('.'));
    // The minus is shown only if some digit is non-zero, so -0.001 with 2 decimals prints "0,00"
    // and not "-0,00".
    const bool negativo = v < 0 && std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    return (negativo ? QStringLiteral("-") : QString()) + entera
        + (decimales > 0 ? QLatin1Char(',') + s.section(QLatin1Char('.'), 1, 1) : QString());
}

// Two decimals with trailing zeros and a bare point removed: 21.0 gives "21 %", 15.5 gives "15,5
// %", 0 gives "0 %".
QString porcentaje(double v)
{
    QString s = QString::number(v, 'f', 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s.replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

} // namespace

// Order matters: the origin is opened first and kept in r, because its session serves the name
// query, the company check and the calculation.
ResultadoComisiones comisiones(const OpcionesComisiones& o)
{
    ResultadoComisiones r;
    r.origen = abreOrigen(o.carpeta);
    const Origen& origen = r.origen;
    {
        motor::Query q;
        q.setSession(origen.sesion);
        q.setFolder(origen.maestra);
        q.addLine(QStringLiteral("SELECT Nombre FROM Empresa WHERE Codigo = :codigo"));
        q.setParam(QStringLiteral("codigo"), o.empresa);
        q.open();
        // A company code with no row in Empresa stops here, before its folder or server schema is
        // checked.
        if (q.isEmpty())
            throw EDatabaseError(QStringLiteral("No existe la empresa %1.").arg(o.empresa));
        r.empresa = q.field(0)->asString();
        q.close();
    }
    origen.compruebaEmpresa(o.empresa);
    // Surrounding spaces in the representative code are dropped; an empty code after trimming asks
    // for every representative.
    r.calculo = liquidacion::calcular({origen.maestra, o.empresa, origen.sesion}, o.desde, o.hasta, o.comercial.trimmed());
    return r;
}

QString tablaComisiones(const ResultadoComisiones& r)
{
    const liquidacion::Resultado& c = r.calculo;
    const int dec = c.enEuros ? 2 : 0;
    QString t;
    t += QStringLiteral("Liquidación de comisiones del %1 al %2 - %3\n")
             .arg(c.desde.toString(QStringLiteral("dd/MM/yyyy")), c.hasta.toString(QStringLiteral("dd/MM/yyyy")),
                  r.empresa);
    t += QStringLiteral("Devengo: %1; periodo del plus: %2; IVA %3; retención %4; importes en %5.\n")
             .arg(liquidacion::nombreDevengo(c.politica.devengo).toLower(),
                  liquidacion::nombrePeriodo(c.politica.periodo).toLower(), porcentaje(c.politica.porcentajeIVA),
                  porcentaje(c.politica.porcentajeIRPF), c.enEuros ? QStringLiteral("euros") : QStringLiteral("pesetas"));
    // With no representative to settle, only the two heading lines and this notice are returned,
    // with no table.
    if (c.comerciales.isEmpty())
        return t + QStringLiteral("No hay nada que liquidar en el periodo.\n");

    struct Columna { QString titulo; int ancho; };
    const int a = c.enEuros ? 12 : 11;
    const QList<Columna> cols{{QStringLiteral("Comercial"), 9}, {QStringLiteral("Nombre"), 24},
                              {QStringLiteral("Ventas"), 6},  {QStringLiteral("Comisión"), a},
                              {QStringLiteral("Plus"), a},     {QStringLiteral("Extras"), a},
                              {QStringLiteral("Correcc."), a}, {QStringLiteral("Base"), a},
                              {QStringLiteral("IVA"), a},      {QStringLiteral("Retención"), a},
                              {QStringLiteral("Total"), a},    {QStringLiteral("Gastos"), a},
                              {QStringLiteral("A pagar"), a}};
    // Each row needs one value per column, 13 in all; code and name are cut and padded to width,
    // amounts right-aligned and never cut, so a wider amount pushes later columns right. Trailing
    // spaces are trimmed.
    auto fila = [&](const QStringList& v) {
        QStringList celdas;
        for (int i = 0; i < cols.size(); ++i)
            celdas << (i < 2 ? v[i].left(cols[i].ancho).leftJustified(cols[i].ancho)
                             : v[i].rightJustified(cols[i].ancho));
        return celdas.join(QLatin1Char(' ')).trimmed() + QLatin1Char('\n');
    };
    // Builds the 13 cells: code, name, sales count and ten amounts in the company's currency.
    // Index 6 is the corrections cell, overwritten after the loop.
    auto valores = [&](const liquidacion::Resumen& f, const QString& codigo, const QString& nombre) {
        QStringList v{codigo, nombre, QString::number(f.ventas)};
        for (const liquidacion::Importe* i : {&f.comision, &f.plus, &f.extras, &f.correcciones, &f.base, &f.iva,
                                              &f.retencion, &f.total, &f.gastos, &f.neto})
            v << numero(c.enMoneda(*i), dec);
        // A carried base shows with the corrections it offsets.
        v[6] = numero(c.enMoneda(f.correcciones) + c.enMoneda(f.arrastre) - c.enMoneda(f.arrastreSiguiente), dec);
        return v;
    };
    QStringList titulos;
    for (const Columna& col : cols)
        titulos << col.titulo;
    t += QLatin1Char('\n') + fila(titulos);
    // Starts at -1 so the rule spans every column plus the single spaces between them: widths plus
    // 12 separators.
    int ancho = -1;
    for (const Columna& col : cols)
        ancho += col.ancho + 1;
    t += QString(ancho, QLatin1Char('-')) + QLatin1Char('\n');
    for (const liquidacion::Resumen& f : c.comerciales)
        t += fila(valores(f, f.comercial, f.nombre));
    t += QString(ancho, QLatin1Char('-')) + QLatin1Char('\n');
    // The totals row uses the same layout, with "Total" as code and the number of representatives
    // as name.
    t += fila(valores(c.totales, QStringLiteral("Total"),
                      QStringLiteral("%1 comerciales").arg(c.comerciales.size())));
    return t;
}

} // namespace herramienta
