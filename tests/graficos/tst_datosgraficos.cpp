// The charts' figures against independent SQL over small companies: sums and
// counts per month across month edges and empty months, in both currencies,
// the representatives drawn apart and "Otros", what is pending at each month's
// end, the settlement ledger (confirmed settlements only) and the devices.
#include "../liquidacion/Fixtura.h"
#include "graficos/DatosGraficos.h"

#include <QtTest>

using namespace graficos;
Q_DECLARE_METATYPE(Moneda)

namespace {

// The unit amounts of a month from the stored column, summed and rounded once
// (a check that does not share the code's per-row rounding or its queries).
qint64 unidades(double suma, Moneda m) { return Dinero::deReal(suma, m).unidades(); }

class Empresa : public EmpresaLiquidacion {
public:
    explicit Empresa(const QString& moneda) : EmpresaLiquidacion(moneda) {}
    // A sale with both amounts as the program stores them (the other
    // currency derived from the company's).
    void ventaCon(int codigo, const QString& comercial, const QString& aparato, const QDate& fecha, double importe)
    {
        venta(codigo, comercial, aparato, fecha);
        const auto [pts, eur] = importes(importe);
        sql(QStringLiteral("UPDATE Venta SET Importe = :p, ImporteE = :e WHERE Codigo = :c"),
            {{"p", pts}, {"e", eur}, {"c", codigo}});
    }
    void cobro(const QString& comercial, const QDate& fecha, double importe)
    {
        const auto [pts, eur] = importes(importe);
        sql(QStringLiteral("INSERT INTO Cobro (Codigo, Fecha, CodigoComercial, CodigoCliente, Importe, ImporteE) "
                           "VALUES ((SELECT coalesce(max(Codigo), 0) + 1 FROM Cobro), :f, :c, '0001', :p, :e)"),
            {{"f", fecha}, {"c", comercial}, {"p", pts}, {"e", eur}});
    }
    // Pesetas and euros of an amount in the company's currency, rounded as stored.
    std::pair<double, double> importes(double importe) const
    {
        const Dinero d = Dinero::deReal(importe, m_euros ? Moneda::Euros : Moneda::Pesetas);
        const Dinero otro = d.en(m_euros ? Moneda::Pesetas : Moneda::Euros, PesetasPorEuro);
        return {(m_euros ? otro : d).real(), (m_euros ? d : otro).real()};
    }
    bool m_euros = true;
    // Independent per-month figures of a table: count and sum of the stored column.
    QPair<qint64, qint64> mes(const QString& tabla, const QDate& desde, const QDate& hasta, Moneda m,
                              const QString& comercial = {})
    {
        const QString campo = m == Moneda::Euros ? QStringLiteral("ImporteE") : QStringLiteral("Importe");
        const QString donde = QStringLiteral(" WHERE Fecha BETWEEN :d AND :h")
                              + (comercial.isEmpty() ? QString() : QStringLiteral(" AND CodigoComercial = :c"));
        QList<QPair<QString, QVariant>> p{{"d", desde}, {"h", hasta}};
        if (!comercial.isEmpty())
            p << QPair<QString, QVariant>{"c", comercial};
        const qint64 n = valor(QStringLiteral("SELECT count(*) FROM %1").arg(tabla) + donde, p).toLongLong();
        const double s = valor(QStringLiteral("SELECT total(%1) FROM %2").arg(campo, tabla) + donde, p).toDouble();
        return {n, unidades(s, m)};
    }
};

std::unique_ptr<Empresa> empresa(const QString& moneda)
{
    auto e = std::make_unique<Empresa>(moneda);
    e->m_euros = moneda.startsWith(QLatin1String("Eur"));
    return e;
}

QDate fin(const QDate& mes) { return mes.addMonths(1).addDays(-1); }

} // namespace

class TstDatosGraficos : public QObject {
    Q_OBJECT
private slots:
    void meses()
    {
        QCOMPARE(mesesDe(QDate(2004, 1, 31), QDate(2004, 3, 1)),
                 (QList<QDate>{QDate(2004, 1, 1), QDate(2004, 2, 1), QDate(2004, 3, 1)}));
        QVERIFY(mesesDe(QDate(2004, 3, 1), QDate(2004, 2, 1)).isEmpty());
        QCOMPARE(nombreMes(QDate(2004, 12, 1)), QString("dic 04"));
        QCOMPARE(nombrePeriodo({QDate(2026, 4, 1), QDate(2026, 6, 30)}), QString("2.º trim. 26"));
        QCOMPARE(nombrePeriodo({QDate(2026, 3, 1), QDate(2026, 3, 31)}), QString("mar 26"));
        QCOMPARE(compruebaRango(QDate(2004, 2, 1), QDate(2004, 1, 31)),
                 QString("La fecha hasta (31/01/2004) es anterior a la fecha desde (01/02/2004): corrija el periodo."));
        QVERIFY(compruebaRango(QDate(2000, 1, 1), QDate(2009, 12, 31)).isEmpty());
        QCOMPARE(compruebaRango(QDate(2000, 1, 1), QDate(2010, 1, 1)),
                 QString("El periodo abarca más de 120 meses: elija un periodo más corto."));
    }

    // Sales on both sides of each month's edge, an empty month in the middle,
    // a range that starts and ends inside a month; the amounts in the
    // company's currency and in the other, with and without a representative.
    void ventasPorMes_data()
    {
        QTest::addColumn<QString>("monedaEmpresa");
        QTest::addColumn<Moneda>("moneda");
        QTest::addColumn<QString>("comercial");
        QTest::newRow("euros") << "Euros" << Moneda::Euros << "";
        QTest::newRow("euros en pesetas") << "Euros" << Moneda::Pesetas << "";
        QTest::newRow("pesetas") << "pta" << Moneda::Pesetas << "";
        QTest::newRow("pesetas en euros") << "pta" << Moneda::Euros << "";
        QTest::newRow("un comercial") << "Euros" << Moneda::Euros << "C2";
    }
    void ventasPorMes()
    {
        QFETCH(QString, monedaEmpresa);
        QFETCH(Moneda, moneda);
        QFETCH(QString, comercial);
        auto e = empresa(monedaEmpresa);
        const bool euros = e->m_euros;
        for (const char* c : {"C1", "C2"})
            e->comercial(c);
        e->aparato("A1", 10, false);
        // 10,10 + 20,20 + 0,35 € (or pesetas) cannot add up exactly as doubles.
        const double a = euros ? 10.10 : 1010, b = euros ? 20.20 : 2020, c = euros ? 0.35 : 35;
        e->ventaCon(1, "C1", "A1", QDate(2004, 1, 1), a);
        e->ventaCon(2, "C2", "A1", QDate(2004, 1, 31), b);
        e->ventaCon(3, "C2", "A1", QDate(2004, 1, 31), c);
        e->ventaCon(4, "C1", "A1", QDate(2004, 3, 1), a);     // February has none
        e->ventaCon(5, "C2", "A1", QDate(2004, 3, 31), b);
        e->ventaCon(6, "C2", "A1", QDate(2004, 4, 1), c);     // the day after the range
        e->ventaCon(7, "C2", "A1", QDate(2003, 12, 31), a);   // the day before
        e->ventaCon(8, "C1", "A1", QDate(2004, 1, 15), b);    // before the range's first day

        Fuente f({e->maestra(), 1, nullptr});
        QCOMPARE(f.monedaEmpresa(), euros ? Moneda::Euros : Moneda::Pesetas);
        const QDate desde(2004, 1, 20), hasta(2004, 3, 31);
        const DatosVentas d = f.ventas({desde, hasta, comercial, moneda});
        QCOMPARE(d.meses, (QList<QDate>{QDate(2004, 1, 1), QDate(2004, 2, 1), QDate(2004, 3, 1)}));
        for (int i = 0; i < d.meses.size(); ++i) {
            const auto esperado = e->mes("Venta", std::max(desde, d.meses[i]), std::min(hasta, fin(d.meses[i])),
                                         moneda, comercial);
            QCOMPARE(d.numero[i], esperado.first);
            QCOMPARE(d.importe[i], esperado.second);
            qint64 suma = 0;
            for (const Serie& s : d.comerciales)
                suma += s.importe[i];
            QCOMPARE(suma, d.importe[i]);
        }
        QCOMPARE(d.numero[1], 0);
        QCOMPARE(d.importe[1], 0);
        // January by hand: 20,20 + 0,35 from the 20th (C2 only), or 2020 + 35 pesetas.
        const qint64 enero = moneda == Moneda::Euros ? (euros ? 2055 : Dinero::pesetas(2020).en(Moneda::Euros, PesetasPorEuro).unidades()
                                                                       + Dinero::pesetas(35).en(Moneda::Euros, PesetasPorEuro).unidades())
                                                     : (euros ? Dinero::centimos(2020).en(Moneda::Pesetas, PesetasPorEuro).unidades()
                                                                    + Dinero::centimos(35).en(Moneda::Pesetas, PesetasPorEuro).unidades()
                                                              : 2055);
        QCOMPARE(d.importe[0], enero);
        QCOMPARE(d.comerciales.size(), comercial.isEmpty() ? 2 : 1);
        QCOMPARE(d.comerciales.first().codigo, QString("C2"));   // sold most in the range
        QCOMPARE(d.comerciales.first().nombre, QString("Comercial C2"));
    }

    // More than eight representatives: the eight that sold most in the range,
    // largest first, and "Otros" with what the months add up to beyond them.
    void otros()
    {
        auto e = empresa("Euros");
        e->aparato("A1", 10, false);
        for (int i = 1; i <= 11; ++i) {
            const QString c = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
            e->comercial(c);
            e->ventaCon(i, c, "A1", QDate(2004, 5, 10), 100.0 * i);
            e->ventaCon(100 + i, c, "A1", QDate(2004, 6, 10), 1.0);
        }
        Fuente f({e->maestra(), 1, nullptr});
        const DatosVentas d = f.ventas({QDate(2004, 5, 1), QDate(2004, 6, 30), {}, Moneda::Euros});
        QCOMPARE(d.comerciales.size(), ComercialesAparte + 1);
        QStringList codigos;
        for (const Serie& s : d.comerciales)
            codigos << s.codigo;
        QCOMPARE(codigos, (QStringList{"C11", "C10", "C09", "C08", "C07", "C06", "C05", "C04", ""}));
        const Serie& otros = d.comerciales.last();
        QCOMPARE(otros.nombre, QString("Otros"));
        QCOMPARE(otros.importe, (QList<qint64>{(100 + 200 + 300) * 100, 3 * 100}));
        QCOMPARE(otros.numero, (QList<qint64>{3, 3}));
        QCOMPARE(d.importe, (QList<qint64>{66 * 100 * 100, 11 * 100}));
    }

    // Collections against sales per month, and the pending balance at each
    // month's end counted from the company's first record (before the range too).
    void cobros_data()
    {
        QTest::addColumn<QString>("monedaEmpresa");
        QTest::addColumn<Moneda>("moneda");
        QTest::addColumn<QString>("comercial");
        QTest::newRow("euros") << "Euros" << Moneda::Euros << "";
        QTest::newRow("pesetas en euros") << "pta" << Moneda::Euros << "";
        QTest::newRow("un comercial") << "pta" << Moneda::Pesetas << "C1";
    }
    void cobros()
    {
        QFETCH(QString, monedaEmpresa);
        QFETCH(Moneda, moneda);
        QFETCH(QString, comercial);
        auto e = empresa(monedaEmpresa);
        const double k = e->m_euros ? 1 : 100;
        for (const char* c : {"C1", "C2"})
            e->comercial(c);
        e->aparato("A1", 10, false);
        e->ventaCon(1, "C1", "A1", QDate(2003, 11, 5), 500 * k);   // before the range
        e->cobro("C1", QDate(2003, 12, 31), 120.5 * k);
        e->ventaCon(2, "C1", "A1", QDate(2004, 1, 31), 300.25 * k);
        e->ventaCon(3, "C2", "A1", QDate(2004, 2, 1), 80 * k);
        e->cobro("C2", QDate(2004, 2, 29), 80 * k);
        e->cobro("C1", QDate(2004, 3, 1), 679.75 * k);
        Fuente f({e->maestra(), 1, nullptr});
        const QDate desde(2004, 1, 1), hasta(2004, 3, 31);
        const DatosCobros d = f.cobros({desde, hasta, comercial, moneda});
        QCOMPARE(d.meses.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QDate m = d.meses[i];
            QCOMPARE(d.ventas[i], e->mes("Venta", m, fin(m), moneda, comercial).second);
            QCOMPARE(d.cobros[i], e->mes("Cobro", m, fin(m), moneda, comercial).second);
            const qint64 pendiente = e->mes("Venta", QDate(1900, 1, 1), fin(m), moneda, comercial).second
                                     - e->mes("Cobro", QDate(1900, 1, 1), fin(m), moneda, comercial).second;
            QCOMPARE(d.pendiente[i], pendiente);
        }
        if (comercial.isEmpty() && moneda == Moneda::Euros && e->m_euros)
            QCOMPARE(d.pendiente, (QList<qint64>{67975, 67975, 0}));
    }

    // The ledger holds confirmed settlements only: a calculation shows
    // nothing until it is confirmed; then each period's commission, bonus,
    // extras, VAT and withholding are the ledger's own, in both currencies.
    void comisionesConfirmadas()
    {
        auto e = empresa("Euros");
        e->politica(liquidacion::Devengo::Fecha, 21, 15, liquidacion::Periodo::Mes);
        for (const char* c : {"C1", "C2"})
            e->comercial(c);
        e->aparato("A1", 100, true);
        e->plus("P1", "Tramo", 2, 5, 50);
        e->ventaCon(1, "C1", "A1", QDate(2004, 1, 10), 1000);
        e->ventaCon(2, "C1", "A1", QDate(2004, 1, 20), 1000);
        e->ventaCon(3, "C2", "A1", QDate(2004, 1, 25), 1000);
        e->apunte("Extra", "C2", QDate(2004, 1, 31), 12.34);
        e->ventaCon(4, "C1", "A1", QDate(2004, 2, 3), 1000);
        const Filtro filtro{QDate(2004, 1, 1), QDate(2004, 3, 31), {}, Moneda::Euros};

        const liquidacion::Resultado enero = liquidacion::calcular(e->contexto(), QDate(2004, 1, 1), QDate(2004, 1, 31));
        QVERIFY(!enero.comerciales.isEmpty());
        {
            Fuente f({e->maestra(), 1, nullptr});
            QVERIFY(f.comisiones(filtro).periodos.isEmpty());   // calculated, not confirmed
        }
        liquidacion::confirmar(e->contexto(), enero, QStringLiteral("ADM"));
        // February calculated but left unconfirmed.
        liquidacion::calcular(e->contexto(), QDate(2004, 2, 1), QDate(2004, 2, 29));

        for (Moneda m : {Moneda::Euros, Moneda::Pesetas}) {
            Fuente f({e->maestra(), 1, nullptr});
            Filtro fm = filtro;
            fm.moneda = m;
            const DatosComisiones d = f.comisiones(fm);
            QCOMPARE(d.periodos.size(), 1);
            const PeriodoLiquidado& p = d.periodos.first();
            QCOMPARE(p.desde, QDate(2004, 1, 1));
            QCOMPARE(p.hasta, QDate(2004, 1, 31));
            QCOMPARE(p.liquidaciones, 2);
            const QString s = m == Moneda::Euros ? QStringLiteral("E") : QString();
            auto ledger = [&](const QString& campo) {
                return unidades(e->valor(QStringLiteral("SELECT total(%1%2) FROM Liquidacion").arg(campo, s)).toDouble(), m);
            };
            QCOMPARE(p.comision, ledger("Comision"));
            QCOMPARE(p.plus, ledger("Plus"));
            QCOMPARE(p.extras, ledger("Extras"));
            QCOMPARE(p.iva, ledger("ImporteIVA"));
            QCOMPARE(p.retencion, ledger("ImporteRetencion"));
            if (m == Moneda::Euros) {
                QCOMPARE(p.comision, 300 * 100);     // three sales of 100 €
                QCOMPARE(p.plus, 50 * 100);          // C1's two sales reach the bonus
                QCOMPARE(p.extras, 1234);
            }
        }
        // The period must meet the range.
        Fuente f({e->maestra(), 1, nullptr});
        QVERIFY(f.comisiones({QDate(2004, 2, 1), QDate(2004, 3, 31), {}, Moneda::Euros}).periodos.isEmpty());
        QCOMPARE(f.comisiones({QDate(2004, 1, 31), QDate(2004, 1, 31), "C2", Moneda::Euros}).periodos.first().liquidaciones, 1);
    }

    // The ten devices that sold most, and the share of the sales whose device
    // counts for the bonus, against a join of sales and devices.
    void aparatos()
    {
        auto e = empresa("pta");
        e->comercial("C1");
        for (int i = 1; i <= 12; ++i)
            e->aparato(QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')), 10, i % 3 == 0);
        int codigo = 0;
        for (int i = 1; i <= 12; ++i)
            for (int n = 0; n < i; ++n)
                e->ventaCon(++codigo, "C1", QStringLiteral("A%1").arg(i, 2, 10, QLatin1Char('0')),
                            QDate(2004, 1 + n % 12, 1 + n), 1000 + i);
        e->ventaCon(++codigo, "C1", "A12", QDate(2005, 1, 1), 1000);   // outside the range
        Fuente f({e->maestra(), 1, nullptr});
        const DatosAparatos d = f.aparatos({QDate(2004, 1, 1), QDate(2004, 12, 31), {}, Moneda::Pesetas});
        QCOMPARE(d.primeros.size(), AparatosPrimeros);
        QCOMPARE(d.primeros.first().codigo, QString("A12"));
        QCOMPARE(d.primeros.first().nombre, QString("Aparato A12"));
        QCOMPARE(d.primeros.first().numero, 12);
        QCOMPARE(d.primeros.first().importe, 12 * 1012);
        QVERIFY(d.primeros.first().plus);
        QCOMPARE(d.primeros.last().codigo, QString("A03"));
        QCOMPARE(d.ventas, e->valor("SELECT count(*) FROM Venta WHERE Fecha <= '2004-12-31'").toLongLong());
        QCOMPARE(d.ventasPlus, e->valor("SELECT count(*) FROM Venta v, Aparato a WHERE a.Codigo = v.CodigoAparato "
                                        "AND a.Plus AND v.Fecha <= '2004-12-31'").toLongLong());
        QCOMPARE(d.ventasPlus, 3 + 6 + 9 + 12);
        QCOMPARE(d.importePlus, 3 * 1003 + 6 * 1006 + 9 * 1009 + 12 * 1012);
    }

    // The window's first range: the last 12 complete months up to the last
    // one with sales before the working date's month.
    void rangoPorOmision_data()
    {
        QTest::addColumn<QDate>("hoy");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::newRow("con ventas este mes") << QDate(2004, 6, 15) << QDate(2003, 6, 1) << QDate(2004, 5, 31);
        QTest::newRow("mucho después") << QDate(2026, 3, 1) << QDate(2004, 1, 1) << QDate(2004, 12, 31);
        QTest::newRow("sin ventas antes") << QDate(2004, 1, 15) << QDate(2003, 1, 1) << QDate(2003, 12, 31);
    }
    void rangoPorOmision()
    {
        QFETCH(QDate, hoy);
        QFETCH(QDate, desde);
        QFETCH(QDate, hasta);
        auto e = empresa("Euros");
        e->comercial("C1");
        e->aparato("A1", 10, false);
        e->ventaCon(1, "C1", "A1", QDate(2004, 5, 31), 10);
        e->ventaCon(2, "C1", "A1", QDate(2004, 6, 1), 10);
        e->ventaCon(3, "C1", "A1", QDate(2004, 12, 1), 10);
        Fuente f({e->maestra(), 1, nullptr});
        QCOMPARE(f.rangoPorOmision(hoy), std::make_pair(desde, hasta));
    }

    // Charts read and left on screen hold no read of the files: another
    // seat writes the sales, the collections and the names at once.
    void sinLecturasAbiertas()
    {
        auto e = empresa("Euros");
        e->comercial("C1");
        e->aparato("A1", 10, false);
        e->ventaCon(1, "C1", "A1", QDate(2004, 1, 10), 10);
        e->cobro("C1", QDate(2004, 1, 11), 10);
        Fuente f({e->maestra(), 1, nullptr});
        const Filtro filtro{QDate(2004, 1, 1), QDate(2004, 3, 31), {}, Moneda::Euros};
        f.rangoPorOmision(QDate(2004, 6, 1));
        f.ventas(filtro);
        f.cobros(filtro);
        f.aparatos(filtro);
        f.comisiones(filtro);
        QVERIFY(f.nombreComercial("C1"));
        QCOMPARE(e->sql("UPDATE Venta SET ImporteE = 20 WHERE Codigo = 1"), 1);
        QCOMPARE(e->sql("UPDATE Cobro SET ImporteE = 20"), 1);
        QCOMPARE(e->sql("UPDATE Comercial SET Nombre = 'Otro' WHERE Codigo = 'C1'"), 1);
        QCOMPARE(f.ventas(filtro).importe.first(), 2000);
    }

    void empresaQueNoExiste()
    {
        auto e = empresa("Euros");
        try {
            Fuente f({e->maestra(), 7, nullptr});
            QFAIL("opened");
        } catch (const Excepcion& x) {
            QCOMPARE(x.mensaje(), QString("No existe la empresa 7."));
        }
    }
};

QTEST_GUILESS_MAIN(TstDatosGraficos)
#include "tst_datosgraficos.moc"
