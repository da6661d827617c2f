// Commission settlements without widgets: what is earned under each policy,
// bonuses, taxes, rounding and currencies, the ledger's corrections and carried
// bases, the invoice, cancelling, and two seats confirming at once.
#include "Fixtura.h"
#include "Soporte.h"

#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "liquidacion/LiquidacionInterno.h"

#include <QProcess>
#include <QtTest>
#include <functional>
#include <iostream>

using namespace liquidacion;
using Preparacion = std::function<void(EmpresaLiquidacion&)>;
// Registers the preparation callback type with Qt's meta-type system, so data-driven rows can
// carry a setup function in a column of QTest's data table.
Q_DECLARE_METATYPE(Preparacion)

namespace {

// The first three quarters of 2026, each given as the first and last day that the tests pass to
// calcular. T1h is also the date that the first quarter's invoice must carry.
const QDate T1d(2026, 1, 1), T1h(2026, 3, 31), T2d(2026, 4, 1), T2h(2026, 6, 30), T3d(2026, 7, 1), T3h(2026, 9, 30);

// "Tipo origen importe" per line, in the company's currency.
QStringList lineas(const Resultado& r, const Resumen& f)
{
    QStringList l;
    // Each amount goes through r.enMoneda and is printed with two decimals in euros and none in
    // pesetas, giving "Venta 1 100.00" or "Venta 1 16639". A line with an empty origin code leaves
    // two spaces, as in "Arrastre  100.00".
    for (const Linea& x : f.lineas)
        l << QStringLiteral("%1 %2 %3").arg(nombreTipo(x.tipo), x.codigoOrigen).arg(r.enMoneda(x.importe), 0, 'f', r.enEuros ? 2 : 0);
    return l;
}

const Resumen* fila(const Resultado& r, const QString& comercial)
{
    // Returns a pointer into r's own list, so it is valid only while r lives unchanged. The result
    // is null when the representative has no row because nothing is due to them.
    for (const Resumen& f : r.comerciales)
        if (f.comercial == comercial)
            return &f;
    return nullptr;
}

QStringList lineasDe(const Resultado& r, const QString& comercial)
{
    const Resumen* f = fila(r, comercial);
    // A representative without a row yields an empty list, so tests can compare against an
    // expected list even when nothing is due.
    return f ? lineas(r, *f) : QStringList();
}

// Sales of the policy cases: dates, installation dates and collected flags
// that put each sale in or out of the first quarter by a different policy.
void ventasPolitica(EmpresaLiquidacion& e)
{
    // Traced per policy for the first quarter. By sale date it holds sales 1 (10 Jan), 5 (15 Feb)
    // and 2 (31 Mar). By installation date it holds 4 (installed 5 Jan) and 1 (20 Jan); 2 is
    // installed in April, and 3 and 5 have no installation. By collected it holds only 5 and 2: 1
    // is uncollected, 4 is dated 2025 and 3 is dated April.
    e.comercial("0001");
    // A1 earns 100 and its sales count towards bonus steps; A2 earns 50 and does not count, as the
    // plus test shows with AP and AN.
    e.aparato("A1", 100, true);
    e.aparato("A2", 50, false);
    e.venta(1, "0001", "A1", QDate(2026, 1, 10), QDate(2026, 1, 20), false);
    e.venta(2, "0001", "A2", QDate(2026, 3, 31), QDate(2026, 4, 2), true);
    e.venta(3, "0001", "A1", QDate(2026, 4, 1), {}, true);
    e.venta(4, "0001", "A1", QDate(2025, 12, 20), QDate(2026, 1, 5), true);
    e.venta(5, "0001", "A2", QDate(2026, 2, 15), {}, true);
}

// Three bonus types: two disjoint steps and one overlapping both.
void tramos(EmpresaLiquidacion& e)
{
    // A sale count earns every step whose bounds include it. Three sales earn 0001 and 0003, 30 +
    // 10 = 40. Four earn 0003 and 0002, 10 + 80 = 90.
    e.plus("0001", "Tramo 2-3", 2, 3, 30);
    e.plus("0002", "Tramo 4-9", 4, 9, 80);
    e.plus("0003", "Desde 3", 3, 99, 10);
}

// What each test's child seat does: calculate the first quarter, say so,
// wait for the word, confirm, and say how it went.
int hijoConfirma(int argc, char** argv)
{
    // Runs as a separate process started by main, so it needs its own application object before
    // opening a session.
    QCoreApplication app(argc, argv);
    const QString maestra = QString::fromLocal8Bit(argv[2]);
    // The seat name in argv[3] names the session and its private folder, and is the user recorded
    // by confirmar below.
    motor::Session s(QString::fromLocal8Bit(argv[3]));
    s.setNetDir(maestra + QStringLiteral("NETF"));
    s.setPrivateDir(maestra + QStringLiteral("TEMP") + QString::fromLocal8Bit(argv[3]));
    QDir().mkpath(s.privateDir());
    if (argc > 4)   // the company on a server
        s.setServer(QString::fromLocal8Bit(argv[4]), maestra);
    s.open();
    // Company number 1 of the master folder, reached through this seat's session.
    const Contexto c{maestra, 1, &s};
    try {
        const Resultado r = calcular(c, T1d, T1h);
        // Printed only after calcular returns, so the parent knows this seat's calculation is done
        // before it lets either seat confirm.
        std::cout << "listo" << std::endl;
        std::string linea;
        // Blocks until the parent writes a line; the line's content is not used.
        std::getline(std::cin, linea);
        const QList<Confirmada> h = confirmar(c, r, QString::fromLocal8Bit(argv[3]));
        // The parent expects "ok 2" from the winning seat: one settlement for each of the two
        // representatives.
        std::cout << "ok " << h.size() << std::endl;
    } catch (const Excepcion& e) {
        // The refused seat reports the exception's message. Only Excepcion is caught, so other
        // exception types end the process.
        std::cout << "error " << e.mensaje().toStdString() << std::endl;
    }
    // The exit status is always 0; the parent judges the outcome from the printed line alone.
    return 0;
}

} // namespace

// Every test gets a fresh program folder in init, dropped in cleanup, so no test sees another's
// companies or settings.
class TestLiquidacion : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;

private slots:
    void init() { m_home = std::make_unique<CarpetaPrograma>(); }
    void cleanup() { m_home.reset(); }

    // Lines are built when read, from names the calculation shares with
    // them: a settlement copied out reads the same lines once the
    // calculation is gone.
    void lineasFueraDelCalculo()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        ventasPolitica(e);
        // This expense line is dated February, inside the first quarter. The settlement therefore
        // has four lines: sales 1, 5 and 2 by sale date, then this one.
        e.apunte("Extra", "0001", QDate(2026, 2, 1), 25);
        QStringList antes;
        Resumen copia;
        {
            // Declared inside the block so that r is destroyed before the copy's lines are read
            // again below.
            const Resultado r = calcular(e.contexto(), T1d, T1h);
            for (const Linea& l : r.comerciales.first().lineas)
                antes << l.explicacion;
            copia = r.comerciales.first();
        }
        QStringList despues;
        for (const Linea& l : copia.lineas)
            despues << l.explicacion;
        QCOMPARE(despues, antes);
        QCOMPARE(antes.size(), 4);
        QVERIFY2(antes.first().startsWith("Venta n.º 1 del 10/01/2026 a Ana Pérez: Aparato A1, comisión 100,00 €"),
                 qPrintable(antes.first()));
        QVERIFY2(antes.last().startsWith("Extra n.º "), qPrintable(antes.last()));
    }

    void calculo_data()
    {
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<int>("devengo");
        QTest::addColumn<Preparacion>("preparar");
        QTest::addColumn<QStringList>("esperadas");
        // base, VAT, withholding, total, expenses, net payable
        QTest::addColumn<QList<double>>("totales");

        // The policies are stored as int because the data column holds int; calculo casts them
        // back to Devengo.
        const int F = int(Devengo::Fecha), I = int(Devengo::FechaInstalacion), C = int(Devengo::Cobrada);
        // VAT is 21% and withholding 15%. Base 200 gives VAT 42 and withholding 30, so the total
        // is 200 + 42 − 30 = 212. With no expenses the net equals the total. Lines come in
        // sale-date order.
        QTest::newRow("fecha de venta") << "Euros" << F << Preparacion(ventasPolitica)
                                        << QStringList{"Venta 1 100.00", "Venta 5 50.00", "Venta 2 50.00"}
                                        << QList<double>{200, 42, 30, 212, 0, 212};
        // Same sales, chosen and ordered by installation date instead: sale 4 (5 Jan) before sale
        // 1 (20 Jan).
        QTest::newRow("fecha de instalación") << "Euros" << I << Preparacion(ventasPolitica)
                                              << QStringList{"Venta 4 100.00", "Venta 1 100.00"}
                                              << QList<double>{200, 42, 30, 212, 0, 212};
        // Base 100 gives VAT 21 and withholding 15, so the total is 100 + 21 − 15 = 106.
        QTest::newRow("cobrada") << "Euros" << C << Preparacion(ventasPolitica)
                                 << QStringList{"Venta 5 50.00", "Venta 2 50.00"}
                                 << QList<double>{100, 21, 15, 106, 0, 106};
        // The false flag on the representative removes VAT only. Withholding stays, so the total
        // is 100 − 15 = 85.
        QTest::newRow("comercial sin IVA") << "Euros" << F << Preparacion([](EmpresaLiquidacion& e) {
            e.comercial("0001", false);
            e.aparato("A1", 100, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        }) << QStringList{"Venta 1 100.00"} << QList<double>{100, 0, 15, 85, 0, 85};
        // The extra adds to the base: 120 gives VAT 25.2, withholding 18 and total 127.2. The
        // March expense of 30 is taken from the total, giving net 97.2. The April expense falls
        // outside the period. The collection is listed but enters no total.
        QTest::newRow("extras, gastos y cobros") << "Euros" << F << Preparacion([](EmpresaLiquidacion& e) {
            e.comercial("0001");
            e.aparato("A1", 100, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
            e.apunte("Extra", "0001", QDate(2026, 3, 1), 20);
            e.apunte("Gasto", "0001", QDate(2026, 3, 2), 30);
            e.apunte("Gasto", "0001", QDate(2026, 4, 2), 99);   // next quarter
            e.apunte("Cobro", "0001", QDate(2026, 3, 3), 500);  // for information
        }) << QStringList{"Venta 1 100.00", "Extra 1 20.00", "Gasto 1 -30.00", "Cobro 1 500.00"}
           << QList<double>{120, 25.2, 18, 127.2, 30, 97.2};
        // 2.675 is stored as 2.67499999...; half-up to cents as written.
        QTest::newRow("redondeo") << "Euros" << F << Preparacion([](EmpresaLiquidacion& e) {
            e.comercial("0001");
            e.aparato("A1", 2.675, false);
            e.aparato("A2", 7.374, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
            e.venta(2, "0001", "A2", QDate(2026, 2, 2));
        }) << QStringList{"Venta 1 2.68", "Venta 2 7.37"} << QList<double>{10.05, 2.11, 1.51, 10.65, 0, 10.65};
        // In pesetas the unit is whole. VAT 3494.19 rounds to 3494 and withholding 2495.85 to
        // 2496, so the total is 16639 + 3494 − 2496 = 17637.
        QTest::newRow("pesetas") << "pta" << F << Preparacion([](EmpresaLiquidacion& e) {
            e.comercial("0001");
            e.aparato("A1", 16639, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        }) << QStringList{"Venta 1 16639"} << QList<double>{16639, 3494, 2496, 17637, 0, 17637};
    }

    void calculo()
    {
        QFETCH(QString, moneda);
        QFETCH(int, devengo);
        QFETCH(Preparacion, preparar);
        QFETCH(QStringList, esperadas);
        QFETCH(QList<double>, totales);
        // The company's currency comes from the row, and the policy from the row's int cast back
        // to Devengo.
        EmpresaLiquidacion e(moneda);
        e.politica(Devengo(devengo));
        preparar(e);
        const Resultado r = calcular(e.contexto(), T1d, T1h);
        QCOMPARE(r.comerciales.size(), 1);
        const Resumen& f = r.comerciales.first();
        QCOMPARE(lineas(r, f), esperadas);
        // Built in the same order as the totales column: base, VAT, withholding, total, expenses,
        // net.
        const QList<double> obtenidos{r.enMoneda(f.base), r.enMoneda(f.iva), r.enMoneda(f.retencion),
                                      r.enMoneda(f.total), r.enMoneda(f.gastos), r.enMoneda(f.neto)};
        // The tolerance absorbs binary representation of the doubles that enMoneda returns, e.g.
        // 25.2 or 127.2.
        for (int i = 0; i < totales.size(); ++i)
            QVERIFY2(qAbs(obtenidos[i] - totales[i]) < 1e-9,
                     qPrintable(QStringLiteral("%1: %2 en vez de %3").arg(i).arg(obtenidos[i]).arg(totales[i])));
        // The totals row of a single representative is that representative.
        QCOMPARE(r.enMoneda(r.totales.neto), r.enMoneda(f.neto));
        // The sale count of the totals row must match the single representative's row as well.
        QCOMPARE(r.totales.ventas, f.ventas);
    }

    // Both currencies at 166.386: the company's one rounded, the other derived
    // from it and rounded to its own unit.
    void monedas()
    {
        {
            EmpresaLiquidacion e("Euros");
            e.politica(Devengo::Fecha);
            e.comercial("0001");
            e.aparato("A1", 100, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
            // value(0) gives a default row if nothing was calculated, so the comparisons fail
            // rather than reading past an empty list.
            const Resumen f = calcular(e.contexto(), T1d, T1h).comerciales.value(0);
            QCOMPARE(f.base.eur, 100.0);
            QCOMPARE(f.base.pts, 16639.0);  // 16,638.6
            QCOMPARE(f.total.eur, 106.0);
            QCOMPARE(f.total.pts, 17637.0); // 17,636.916
        }
        {
            EmpresaLiquidacion e("pta");
            e.politica(Devengo::Fecha);
            e.comercial("0001");
            e.aparato("A1", 16639, false);
            e.venta(1, "0001", "A1", QDate(2026, 2, 1));
            // This time the company counts in pesetas, so euros are the derived currency: 16639 /
            // 166.386 is rounded to cents.
            const Resultado r = calcular(e.contexto(), T1d, T1h);
            QVERIFY(!r.enEuros);
            const Resumen& f = r.comerciales.first();
            QCOMPARE(f.base.eur, 100.0);    // 100.0024
            QCOMPARE(f.iva.eur, 21.0);      // 3,494 pta
            QCOMPARE(f.total.eur, 106.0);   // 17,637 pta = 106.0005
            // Explanations print the company's own currency, here pesetas with a dot as thousands
            // separator.
            QVERIFY(f.lineas.first().explicacion.contains("16.639 pta"));
        }
    }

    void plus_data()
    {
        // conPlus sales of AP, which counts towards steps, and sinPlus sales of AN, which does
        // not.
        QTest::addColumn<int>("conPlus");
        QTest::addColumn<int>("sinPlus");
        QTest::addColumn<QStringList>("esperadas");
        QTest::addColumn<QString>("progreso");
        // The progress text names the next step not yet reached and how many sales it still needs.
        QTest::newRow("ninguno") << 1 << 0 << QStringList{}
                                 << "1 venta: ningún Plus alcanzado. Falta 1 venta para 'Tramo 2-3'.";
        QTest::newRow("borde inferior") << 2 << 0 << QStringList{"Plus 0001 30.00"}
                                        << "2 ventas → Plus 'Tramo 2-3'. Falta 1 venta para 'Desde 3'.";
        QTest::newRow("solapados") << 3 << 0 << QStringList{"Plus 0001 30.00", "Plus 0003 10.00"}
                                   << "3 ventas → Plus 'Tramo 2-3', 'Desde 3'. Falta 1 venta para 'Tramo 4-9'.";
        // Bonus lines and the progress text follow each step's lower bound, 3 then 4, not the step
        // codes. With four sales no step is left to reach, so no "Falta" clause appears.
        QTest::newRow("escalón siguiente") << 4 << 0 << QStringList{"Plus 0003 10.00", "Plus 0002 80.00"}
                                           << "4 ventas → Plus 'Desde 3', 'Tramo 4-9'.";
        // Five extra AN sales leave the counting total at 2, so the result matches the "borde
        // inferior" row.
        QTest::newRow("aparatos sin Plus") << 2 << 5 << QStringList{"Plus 0001 30.00"}
                                           << "2 ventas → Plus 'Tramo 2-3'. Falta 1 venta para 'Desde 3'.";
    }

    void plus()
    {
        QFETCH(int, conPlus);
        QFETCH(int, sinPlus);
        QFETCH(QStringList, esperadas);
        QFETCH(QString, progreso);
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("AP", 10, true);
        e.aparato("AN", 10, false);
        tramos(e);
        int n = 0;
        // n runs across both loops, so sale numbers and dates continue one per day from 1 January.
        // At most nine sales stay inside the first quarter.
        for (int i = 0; i < conPlus; ++i, ++n)
            e.venta(n + 1, "0001", "AP", T1d.addDays(n));
        for (int i = 0; i < sinPlus; ++i, ++n)
            e.venta(n + 1, "0001", "AN", T1d.addDays(n));
        const Resultado r = calcular(e.contexto(), T1d, T1h);
        QStringList bonos;
        for (const QString& l : lineasDe(r, "0001"))
            if (l.startsWith("Plus"))
                bonos << l;
        QCOMPARE(bonos, esperadas);
        const Resumen& f = r.comerciales.first();
        QCOMPARE(f.progreso.texto, progreso);
        // Expected bonus sum: 4 sales give 10 + 80 = 90, 3 give 30 + 10 = 40, 2 give 30, and fewer
        // give nothing.
        QCOMPARE(r.enMoneda(f.plus), conPlus == 4 ? 90.0 : conPlus == 3 ? 40.0 : conPlus == 2 ? 30.0 : 0.0);
        if (conPlus == 2) {
            // With two sales the bonus line is the last line. It records the count that reached
            // the step in ventasPeriodo.
            QCOMPARE(f.lineas.last().explicacion, QStringLiteral("2 ventas → Plus 'Tramo 2-3' (primer trimestre de 2026): 30,00 €."));
            QCOMPARE(f.lineas.last().ventasPeriodo, 2);
        }
    }

    // A settled sale changed afterwards: the next settlement reverses what was
    // paid, pays the new amount where one is due, and corrects the bonus of
    // its period by difference.
    void correcciones_data()
    {
        QTest::addColumn<int>("devengo");
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QStringList>("esperadas");
        QTest::addColumn<QString>("motivo");
        const int F = int(Devengo::Fecha);
        // The two second-quarter sales that every row expects besides the corrections.
        const QStringList nuevas{"Venta 4 100.00", "Venta 5 100.00"};
        QTest::newRow("sin cambios") << F << QString() << nuevas << QString();
        // A2 earns 50 and does not count towards the step. The first quarter drops to two counting
        // sales, under Tramo 3-9's lower bound of 3, so the 40 bonus is reversed.
        QTest::newRow("otro aparato") << F << "UPDATE Venta SET CodigoAparato = 'A2' WHERE Codigo = 1"
                                      << QStringList{"Corrección 1 -100.00", "Corrección 1 50.00"} + nuevas
                                             + QStringList{"Corrección 0001 -40.00"}
                                      << "La venta n.º 1 cambió de aparato (A1 → A2) después de liquidarse";
        // Deleting the sale reverses its 100 and, with two counting sales left, the first
        // quarter's bonus.
        QTest::newRow("eliminada") << F << "DELETE FROM Venta WHERE Codigo = 1"
                                   << QStringList{"Corrección 1 -100.00"} + nuevas + QStringList{"Corrección 0001 -40.00"}
                                   << "La venta n.º 1 se eliminó después de liquidarse";
        // 0002 gets no line here because the calculation is limited to 0001.
        QTest::newRow("otro comercial") << F << "UPDATE Venta SET CodigoComercial = '0002' WHERE Codigo = 1"
                                        << QStringList{"Corrección 1 -100.00"} + nuevas
                                               + QStringList{"Corrección 0001 -40.00"}
                                        << "La venta n.º 1 pasó al comercial 0002 después de liquidarse";
        // Paid already; the bonus moves with it from the first quarter to the second.
        QTest::newRow("fecha en otro trimestre") << F << "UPDATE Venta SET Fecha = '2026-04-20' WHERE Codigo = 1"
                                                 << nuevas + QStringList{"Corrección 0001 -40.00", "Plus 0001 40.00"}
                                                 << QString();
        // Under the collected policy, unmarking the collection takes the sale out of what was due.
        QTest::newRow("ya no cobrada") << int(Devengo::Cobrada) << "UPDATE Venta SET Cobrada = FALSE WHERE Codigo = 1"
                                       << QStringList{"Corrección 1 -100.00"} + nuevas
                                              + QStringList{"Corrección 0001 -40.00"}
                                       << "La venta n.º 1 ya no está marcada como cobrada después de liquidarse";
        // Under the installation policy, losing the installation date takes the sale out of what
        // was due.
        QTest::newRow("sin instalación") << int(Devengo::FechaInstalacion)
                                         << "UPDATE Venta SET FechaInstalacion = NULL WHERE Codigo = 1"
                                         << QStringList{"Corrección 1 -100.00"} + nuevas
                                                + QStringList{"Corrección 0001 -40.00"}
                                         << "La venta n.º 1 ya no tiene fecha de instalación después de liquidarse";
    }

    void correcciones()
    {
        QFETCH(int, devengo);
        QFETCH(QString, cambio);
        QFETCH(QStringList, esperadas);
        QFETCH(QString, motivo);
        EmpresaLiquidacion e;
        e.politica(Devengo(devengo));
        e.comercial("0001");
        e.comercial("0002");
        e.aparato("A1", 100, true);
        e.aparato("A2", 50, false);
        // A single step from 3 to 9 sales paying 40; the three first-quarter sales reach it.
        e.plus("0001", "Tramo 3-9", 3, 9, 40);
        for (int i = 1; i <= 3; ++i)
            e.venta(i, "0001", "A1", QDate(2026, i, 10), QDate(2026, i, 11));
        const Resultado t1 = calcular(e.contexto(), T1d, T1h);
        QCOMPARE(lineasDe(t1, "0001"),
                 (QStringList{"Venta 1 100.00", "Venta 2 100.00", "Venta 3 100.00", "Plus 0001 40.00"}));
        // Only 0001 has lines, so exactly one settlement is written.
        QCOMPARE(confirmar(e.contexto(), t1, "ADM").size(), 1);
        e.venta(4, "0001", "A1", QDate(2026, 4, 10), QDate(2026, 4, 11));
        e.venta(5, "0001", "A1", QDate(2026, 5, 10), QDate(2026, 5, 11));
        // e.sql returns the affected row count; every change touches sale 1 only.
        if (!cambio.isEmpty())
            QCOMPARE(e.sql(cambio), 1);
        // The fourth argument limits the calculation to representative 0001.
        const Resultado t2 = calcular(e.contexto(), T2d, T2h, "0001");
        QCOMPARE(lineasDe(t2, "0001"), esperadas);
        // The first line is the reversal of sale 1, and its explanation begins with the reason for
        // it.
        if (!motivo.isEmpty())
            QVERIFY2(t2.comerciales.first().lineas.first().explicacion.startsWith(motivo),
                     qPrintable(t2.comerciales.first().lineas.first().explicacion));
        // Confirmed, the correction is paid once: the next quarter has none.
        confirmar(e.contexto(), t2, "ADM");
        QVERIFY(calcular(e.contexto(), T3d, T3h, "0001").comerciales.isEmpty());
    }

    // A sale that moved to another representative after settling is due to
    // the new one even though it belongs to a quarter already settled.
    void ventaPasadaAOtroComercial()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.comercial("0002");
        e.aparato("A1", 100, false);
        // Both sales are dated February and settled together in the first quarter.
        e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        e.venta(2, "0002", "A1", QDate(2026, 2, 2));
        confirmar(e.contexto(), calcular(e.contexto(), T1d, T1h), "ADM");
        e.sql("UPDATE Venta SET CodigoComercial = '0002' WHERE Codigo = 1");
        const Resultado t2 = calcular(e.contexto(), T2d, T2h);
        // 0001's base would be −100. The Arrastre line, with an empty origin code, brings it back
        // to zero and carries the negative forward.
        QCOMPARE(lineasDe(t2, "0001"), (QStringList{"Corrección 1 -100.00", "Arrastre  100.00"}));
        QCOMPARE(lineasDe(t2, "0002"), QStringList{"Venta 1 100.00"});
        // The sale is paid to 0002 in the second quarter although dated in the first, and its
        // explanation says so.
        QVERIFY(fila(t2, "0002")->lineas.first().explicacion.contains("De un periodo anterior"));
    }

    // A negative base is carried, never invoiced, and discounted next time.
    void baseNegativaArrastrada()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        confirmar(e.contexto(), calcular(e.contexto(), T1d, T1h), "ADM");
        e.sql("DELETE FROM Venta WHERE Codigo = 1");
        e.apunte("Gasto", "0001", QDate(2026, 5, 1), 10);
        const Resultado t2 = calcular(e.contexto(), T2d, T2h);
        const Resumen& f2 = t2.comerciales.first();
        // The correction leaves the base at −100 and the Arrastre line returns it to zero. The
        // expense is taken after the total, so nothing is taxed and the net is −10.
        QCOMPARE(lineas(t2, f2), (QStringList{"Corrección 1 -100.00", "Gasto 1 -10.00", "Arrastre  100.00"}));
        QCOMPARE(f2.base.eur, 0.0);
        QCOMPARE(f2.iva.eur, 0.0);
        QCOMPARE(f2.retencion.eur, 0.0);
        QCOMPARE(f2.neto.eur, -10.0);
        // The −100 taken out of this base is what the next settlement must open with.
        QCOMPARE(f2.arrastreSiguiente.eur, -100.0);
        const QList<Confirmada> h2 = confirmar(e.contexto(), t2, "ADM");
        // No invoice for a zero base, so Factura keeps only the first quarter's invoice.
        QVERIFY(h2.first().factura.isEmpty());
        QCOMPARE(e.valor("SELECT count(*) FROM Factura").toInt(), 1);

        e.venta(2, "0001", "A1", QDate(2026, 7, 10));
        e.venta(3, "0001", "A1", QDate(2026, 8, 10));
        const Resultado t3 = calcular(e.contexto(), T3d, T3h);
        // The carried −100 opens the third quarter, so the base is −100 + 100 + 100 = 100.
        QCOMPARE(lineasDe(t3, "0001"), (QStringList{"Arrastre  -100.00", "Venta 2 100.00", "Venta 3 100.00"}));
        QCOMPARE(t3.comerciales.first().base.eur, 100.0);
        QCOMPARE(t3.comerciales.first().arrastre.eur, -100.0);
    }

    // Confirming writes the settlement, its lines and the invoice as the
    // invoice window computes it; the same calculation then finds nothing.
    void confirmarCreaFactura()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        // 0002 pays no VAT, so only 0001's sale adds VAT to the totals.
        e.comercial("0002", false);
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        e.venta(2, "0002", "A1", QDate(2026, 2, 2));
        const Resultado r = calcular(e.contexto(), T1d, T1h);
        // Calculating stores nothing: a second run gives the same lines and totals.
        const Resultado otra = calcular(e.contexto(), T1d, T1h);
        for (const QString& c : {QStringLiteral("0001"), QStringLiteral("0002")}) {
            QCOMPARE(lineasDe(otra, c), lineasDe(r, c));
            QCOMPARE(fila(otra, c)->lineas.first().explicacion, fila(r, c)->lineas.first().explicacion);
        }
        QCOMPARE(otra.totales.neto.eur, r.totales.neto.eur);
        QCOMPARE(otra.totales.neto.pts, r.totales.neto.pts);
        QCOMPARE(e.valor("SELECT count(*) FROM Liquidacion").toInt(), 0);
        // Totals: base 200, VAT 21 from 0001 only, withholding 15 on each sale. The total is 200 +
        // 21 − 30 = 191.
        QCOMPARE(r.totales.base.eur, 200.0);
        QCOMPARE(r.totales.iva.eur, 21.0);
        QCOMPARE(r.totales.total.eur, 191.0);

        const QList<Confirmada> h = confirmar(e.contexto(), r, "ADM");
        QCOMPARE(h.size(), 2);
        // Settlements are numbered from 1 and invoices follow the rows' order within the year's
        // series.
        QCOMPARE(h[0].numero, 1);
        QCOMPARE(h[0].factura, QStringLiteral("LQ2026/0001"));
        QCOMPARE(h[1].factura, QStringLiteral("LQ2026/0002"));
        QCOMPARE(e.valor("SELECT Concepto FROM Factura WHERE Codigo = 'LQ2026/0001'").toString(),
                 QStringLiteral("Comisiones del primer trimestre de 2026 (liquidación n.º 1)"));
        QCOMPARE(e.valor("SELECT CodigoComercial FROM Factura WHERE Codigo = 'LQ2026/0001'").toString(), "0001");
        QCOMPARE(e.valor("SELECT Nombre FROM Factura WHERE Codigo = 'LQ2026/0001'").toString(), "Riegos del Sur S.L.");
        QCOMPARE(e.valor("SELECT CIF FROM Factura WHERE Codigo = 'LQ2026/0001'").toString(), "B12345678");
        QCOMPARE(e.valor("SELECT Fecha FROM Factura WHERE Codigo = 'LQ2026/0001'").toDate(), T1h);
        // The E columns hold euros. ImporteBase and TotalFactura hold pesetas: 100 and 106 euros
        // at 166.386, rounded to 16639 and 17637.
        const QList<QPair<const char*, double>> importes{
            {"ImporteBaseE", 100}, {"PorcentajeIVA", 21}, {"ImporteIVAE", 21}, {"PorcentajeRetencion", 15},
            {"ImporteRetencionE", 15}, {"TotalFacturaE", 106}, {"ImporteBase", 16639}, {"TotalFactura", 17637}};
        for (const auto& [campo, v] : importes)
            QCOMPARE(e.valor(QStringLiteral("SELECT %1 FROM Factura WHERE Codigo = 'LQ2026/0001'").arg(campo)).toDouble(), v);
        // The invoice of the representative without VAT records 0%.
        QCOMPARE(e.valor("SELECT PorcentajeIVA FROM Factura WHERE Codigo = 'LQ2026/0002'").toDouble(), 0.0);

        // Confirmed lines are not offered again for the same period.
        QVERIFY(calcular(e.contexto(), T1d, T1h).comerciales.isEmpty());
        const QList<Confirmacion> lista = liquidaciones(e.contexto());
        QCOMPARE(lista.size(), 2);
        // The list comes newest first. Both are marked latest because each is its representative's
        // only settlement.
        QCOMPARE(lista.first().numero, 2);
        QVERIFY(lista.first().ultima && lista.last().ultima);
        QCOMPARE(lista.last().usuario, QStringLiteral("ADM"));
        const Resultado leida = leeLiquidacion(e.contexto(), 1);
        // Reading a stored settlement back gives the same lines the calculation produced.
        QCOMPARE(lineas(leida, leida.comerciales.first()), lineas(r, r.comerciales.first()));
        QCOMPARE(leida.comerciales.first().factura, QStringLiteral("LQ2026/0001"));
        QCOMPARE(leida.comerciales.first().neto.eur, 106.0);
        // A settlement number that was never written throws.
        QVERIFY_THROWS_EXCEPTION(ELiquidacion, leeLiquidacion(e.contexto(), 9));
    }

    void anularSoloLaUltima()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        e.venta(2, "0001", "A1", QDate(2026, 5, 1));
        // Two settlements for 0001, n.º 1 for the first quarter and n.º 2 for the second, each
        // with its own invoice.
        confirmar(e.contexto(), calcular(e.contexto(), T1d, T1h), "ADM");
        const Resultado t2 = calcular(e.contexto(), T2d, T2h);
        confirmar(e.contexto(), t2, "ADM");
        QCOMPARE(e.valor("SELECT count(*) FROM Factura").toInt(), 2);
        try {
            anular(e.contexto(), 1);
            QFAIL("anulada una liquidación que no es la última");
        } catch (const ELiquidacion& x) {
            QCOMPARE(x.mensaje(), QStringLiteral("Solo se puede anular la última liquidación de un comercial: "
                                                 "la del comercial 0001 es la n.º 2."));
        }
        // The last entry of the newest-first list is n.º 1, which is no longer the
        // representative's latest.
        QVERIFY(liquidaciones(e.contexto()).last().ultima == false);
        // Cancelling the latest removes its invoice and its lines.
        anular(e.contexto(), 2);
        QCOMPARE(e.valor("SELECT count(*) FROM Factura").toInt(), 1);
        QCOMPARE(e.valor("SELECT count(*) FROM Factura WHERE Codigo = 'LQ2026/0002'").toInt(), 0);
        QCOMPARE(e.valor("SELECT count(*) FROM LineaLiquidacion WHERE Liquidacion = 2").toInt(), 0);
        // Its lines are free again: the quarter calculates as before.
        QCOMPARE(lineasDe(calcular(e.contexto(), T2d, T2h), "0001"), lineasDe(t2, "0001"));
        // Once cancelled, n.º 2 no longer exists and cancelling it again throws.
        QVERIFY_THROWS_EXCEPTION(ELiquidacion, anular(e.contexto(), 2));
    }

    // A calculation confirmed after another seat confirmed the same
    // representative is refused and writes nothing.
    void confirmarSobreOtraConfirmacion()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", QDate(2026, 2, 1));
        // Both calculations read the company before either is confirmed.
        const Resultado a = calcular(e.contexto(), T1d, T1h);
        const Resultado b = calcular(e.contexto(), T1d, T1h);
        confirmar(e.contexto(), a, "ADM");
        try {
            // b was calculated before a's confirmation, so it is refused as a whole.
            confirmar(e.contexto(), b, "TOT");
            QFAIL("confirmada dos veces");
        } catch (const ELiquidacion& x) {
            QCOMPARE(x.mensaje(), QStringLiteral("Otro usuario ha confirmado la liquidación n.º 1 del comercial 0001 - "
                                                 "Comercial 0001 después de este cálculo. No se ha guardado nada: "
                                                 "vuelva a calcular."));
        }
        // Only a's settlement, line and invoice remain.
        QCOMPARE(e.valor("SELECT count(*) FROM Liquidacion").toInt(), 1);
        QCOMPARE(e.valor("SELECT count(*) FROM LineaLiquidacion").toInt(), 1);
        QCOMPARE(e.valor("SELECT count(*) FROM Factura").toInt(), 1);
    }

    // Two seats in two processes confirm the same quarter at the same moment.
    void dosPuestosALaVez()
    {
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.comercial("0002");
        e.aparato("A1", 100, false);
        // Odd-numbered sales go to 0001 and even ones to 0002, 20 each, dated 2 January to 10
        // February, all inside the first quarter.
        for (int i = 1; i <= 40; ++i)
            e.venta(i, i % 2 ? "0001" : "0002", "A1", QDate(2026, 1, 1).addDays(i));
        QProcess p[2];
        for (int i = 0; i < 2; ++i) {
            p[i].setProgram(QCoreApplication::applicationFilePath());
            // Arguments follow main's child protocol: flag, master folder and seat name, plus the
            // connection when the company is on a server.
            QStringList args{"--hijo-liquidacion", e.maestra(), QStringLiteral("puesto%1").arg(i)};
            if (!e.conexion().isEmpty())
                args << e.conexion();
            p[i].setArguments(args);
            // Children's error output goes to the test's own; their standard output is read here
            // line by line.
            p[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p[i].start();
            QVERIFY(p[i].waitForStarted());
        }
        // Polls every 50 ms for up to 30 s. On timeout it returns an empty string, which fails the
        // comparisons below.
        auto linea = [](QProcess& q) {
            QElapsedTimer t;
            t.start();
            while (!q.canReadLine() && t.elapsed() < 30000)
                q.waitForReadyRead(50);
            return QString::fromUtf8(q.readLine()).trimmed();
        };
        // Both seats must have calculated before either is told to confirm.
        QCOMPARE(linea(p[0]), QStringLiteral("listo"));
        QCOMPARE(linea(p[1]), QStringLiteral("listo"));
        // Both are released at about the same moment, so their confirmations race.
        p[0].write("ya\n");
        p[1].write("ya\n");
        const QStringList r{linea(p[0]), linea(p[1])};
        for (QProcess& q : p)
            q.waitForFinished(10000);
        // Exactly one seat writes both representatives' settlements and the other is refused
        // entirely, leaving 2 settlements, 40 lines and 2 invoices.
        QCOMPARE(r.filter(QRegularExpression("^ok 2$")).size(), 1);
        QCOMPARE(r.filter("error Otro usuario ha confirmado la liquidación n.º").size(), 1);
        QCOMPARE(e.valor("SELECT count(*) FROM Liquidacion").toInt(), 2);
        QCOMPARE(e.valor("SELECT count(*) FROM LineaLiquidacion").toInt(), 40);
        QCOMPARE(e.valor("SELECT count(*) FROM Factura").toInt(), 2);
    }

    // Another seat holding the ledger's write lock past the engine's wait:
    // the confirmation is refused in plain words and writes nothing.
    void libroOcupado()
    {
        // On a server the wait is the connection's statement time-out (30 s);
        // two seats meeting there are dosPuestosALaVez's.
        if (prueba::enModoServidor())
            QSKIP("la espera en el servidor es la de sus sentencias (30 s)");
        EmpresaLiquidacion e;
        e.politica(Devengo::Fecha);
        e.comercial("0001");
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", T1d);
        const Resultado r = calcular(e.contexto(), T1d, T1h);
        {
            // A second database on the same company folder stands for the other seat.
            motor::Database otro(e.contexto().sesion, QStringLiteral("OtroPuesto"));
            otro.setPath(e.carpeta());
            otro.open();
            // Holds a transaction over the Liquidacion table until this block ends.
            motor::Transaction ocupada(otro, {QStringLiteral("Liquidacion")});
            try {
                confirmar(e.contexto(), r, "ADM");
                QFAIL("confirmada con el libro ocupado");
            } catch (const ELiquidacion& x) {
                QVERIFY2(x.mensaje().startsWith("Otro usuario está guardando datos de comisiones en este momento. "
                                                "Inténtelo de nuevo dentro de unos segundos."),
                         qPrintable(x.mensaje()));
            }
        }
        // The refused confirmation wrote nothing.
        QCOMPARE(e.valor("SELECT count(*) FROM Liquidacion").toInt(), 0);
        // With the other seat's transaction ended at the block's close, the same calculation
        // confirms.
        QCOMPARE(confirmar(e.contexto(), r, "ADM").size(), 1);
    }

    void politica()
    {
        EmpresaLiquidacion e;
        // None stored: the settings file's percentages.
        esFloatINI(ini::Aplicacion, ini::PIva, 10);
        // With no policy stored, the accrual is by sale date, VAT comes from the settings file (10
        // here) and withholding from its default constant.
        const Politica def = leePolitica(e.contexto());
        QCOMPARE(def.devengo, Devengo::Fecha);
        QCOMPARE(def.porcentajeIVA, 10.0);
        QCOMPARE(def.porcentajeIRPF, ini::DefPRetencion);
        // Accrual, period, VAT percentage and withholding percentage, in that order.
        const Politica p{Devengo::Cobrada, Periodo::Mes, 21, 7};
        guardaPolitica(e.contexto(), p);
        QVERIFY(leePolitica(e.contexto()) == p);
        // A VAT of 121% is refused and the stored policy stays as it was.
        QVERIFY_THROWS_EXCEPTION(ELiquidacion, guardaPolitica(e.contexto(), {Devengo::Fecha, Periodo::Mes, 121, 7}));
        QVERIFY(leePolitica(e.contexto()) == p);
        // Monthly: a bonus counts the sales of its month only.
        e.comercial("0001");
        e.aparato("AP", 10, true);
        e.plus("0001", "Tramo 2-3", 2, 3, 30);
        e.venta(1, "0001", "AP", QDate(2026, 1, 30));
        e.venta(2, "0001", "AP", QDate(2026, 2, 1));
        // The period spans January and February. Under the monthly period each month has one
        // counting sale, below the step's lower bound of 2, so no bonus is earned.
        const Resultado r = calcular(e.contexto(), T1d, QDate(2026, 2, 28));
        QCOMPARE(r.enMoneda(r.comerciales.first().plus), 0.0);
        QCOMPARE(nombreIntervalo(Periodo::Mes, QDate(2026, 2, 3)), QStringLiteral("febrero de 2026"));
        // A November date falls in the quarter from 1 October to 31 December.
        QCOMPARE(periodoDe(Periodo::Trimestre, QDate(2026, 11, 3)).desde, QDate(2026, 10, 1));
        QCOMPARE(periodoDe(Periodo::Trimestre, QDate(2026, 11, 3)).hasta, QDate(2026, 12, 31));
    }

    // Every stored column of the ledger's tables is written and read back
    // through its one description (the line's own number is the table's).
    void columnasDelLibro_data()
    {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QStringList>("columnas");
        QTest::newRow("Liquidacion") << "Liquidacion" << liquidacion::interno::columnasLiquidacion();
        // Lines add their own Codigo column, which the shared column list leaves out.
        QTest::newRow("LineaLiquidacion") << "LineaLiquidacion" << (QStringList{"Codigo"} + liquidacion::interno::columnasLinea());
    }
    void columnasDelLibro()
    {
        QFETCH(QString, tabla);
        QFETCH(QStringList, columnas);
        QStringList enTabla;
        for (const esquema::Campo& c : esquema::tabla(tabla).campos)
            enTabla << c.nombre;
        // Both lists are sorted, so only the set of names must match, not their order.
        enTabla.sort();
        columnas.sort();
        QCOMPARE(columnas, enTabla);
    }

    // A company folder made before the ledger gets its tables when opened or
    // first written; a calculation reads it as it is and creates nothing.
    // Bad periods and unknown representatives are refused in Spanish. (A
    // company on a server always has the ledger's tables.)
    void carpetaAntiguaYErrores()
    {
        const bool enServidor = prueba::enModoServidor();
        EmpresaLiquidacion e;
        auto quitar = [&] {
            for (const QString& t : esquema::tablasLiquidacion())
                QVERIFY(QFile::remove(e.carpeta() + "/" + esquema::tabla(t).fichero));
        };
        // The file checks apply only to a local company folder.
        if (!enServidor) {
            // Opened by the program...
            quitar();
            // Opening the company through the data unit recreates the ledger's table files that
            // were just removed.
            crearDatos();
            Datos()->apuntarEmpresa(e.carpeta());
            for (const QString& t : esquema::tablasLiquidacion())
                QVERIFY(QFile::exists(e.carpeta() + "/" + esquema::tabla(t).fichero));
            destruirDatos();
            // ...or reached by the settlement alone: reads leave the folder as
            // it is, the first confirmation makes the tables.
            quitar();
        }
        e.comercial("0001");
        e.aparato("A1", 100, false);
        e.venta(1, "0001", "A1", T1d);
        // The folder's file list before any read, compared after them to show that reads create
        // nothing.
        const QStringList antes = QDir(e.carpeta()).entryList(QDir::Files, QDir::Name);
        const Resultado r = calcular(e.contexto(), T1d, T1h);
        QCOMPARE(r.comerciales.size(), 1);
        QCOMPARE(r.enMoneda(r.comerciales.first().base), 100.0);
        QVERIFY(liquidaciones(e.contexto()).isEmpty());
        QCOMPARE(leePolitica(e.contexto()).devengo, Devengo::Fecha);
        QVERIFY_THROWS_EXCEPTION(ELiquidacion, leeLiquidacion(e.contexto(), 1));
        QCOMPARE(QDir(e.carpeta()).entryList(QDir::Files, QDir::Name), antes);
        // The first confirmation creates the tables in the folder.
        QCOMPARE(confirmar(e.contexto(), r, "ADM").size(), 1);
        for (const QString& t : esquema::tablasLiquidacion())
            QVERIFY(enServidor || QFile::exists(e.carpeta() + "/" + esquema::tabla(t).fichero));
        QCOMPARE(leeLiquidacion(e.contexto(), 1).comerciales.first().lineas.size(), 1);
        const QList<QPair<std::function<void()>, QString>> errores{
            {[&] { calcular(e.contexto(), T1h, T1d); }, "La fecha inicial del periodo es posterior a la final."},
            {[&] { calcular(e.contexto(), T1d, T1h, "ZZ"); }, "No existe ningún comercial con el código: ZZ"},
            {[&] { calcular({e.maestra(), 5, nullptr}, T1d, T1h); },
             enServidor ? "No se pueden leer los datos de la empresa 5 en el servidor."
                        : "No existe la carpeta de la empresa 5"},
            {[&] { confirmar(e.contexto(), calcular(e.contexto(), T1d, T1h), "ADM"); },
             "No hay nada que liquidar en el periodo calculado."},
        };
        // Only ELiquidacion is caught, and its message must begin with the expected text.
        for (const auto& [hacer, mensaje] : errores) {
            try {
                hacer();
                QFAIL(qPrintable("sin error: " + mensaje));
            } catch (const ELiquidacion& x) {
                QVERIFY2(x.mensaje().startsWith(mensaje), qPrintable(x.mensaje()));
            }
        }
    }
};

int main(int argc, char** argv)
{
    // argc > 3 guarantees argv[2] and argv[3], which the child reads as the master folder and seat
    // name.
    if (argc > 3 && qstrcmp(argv[1], "--hijo-liquidacion") == 0)
        return hijoConfirma(argc, argv);
    QCoreApplication app(argc, argv);
    // Otherwise runs the test object's slots with QTest, passing on the command line.
    TestLiquidacion t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_liquidacion.moc"
