// Money in whole pesetas and euro cents: rounding of doubles read from older
// files, the conversion at the company's rate, percentages and exact sums.
#include "core/Dinero.h"

#include <QTest>

#include <stdexcept>

Q_DECLARE_METATYPE(Moneda)

class TstDinero : public QObject {
    Q_OBJECT
private slots:
    void deReal_data();
    void deReal();
    void conversion_data();
    void conversion();
    void porcentaje_data();
    void porcentaje();
    void sumas();
    void errores();
};

void TstDinero::deReal_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<Moneda>("moneda");
    QTest::addColumn<qint64>("unidades");
    const Moneda P = Moneda::Pesetas, E = Moneda::Euros;
    QTest::newRow("pesetas enteras") << 1115.0 << P << qint64(1115);
    QTest::newRow("303.837,50 Pts") << 303837.5 << P << qint64(303838);
    QTest::newRow("-303.837,50 Pts") << -303837.5 << P << qint64(-303838);
    QTest::newRow("303.837,49 Pts") << 303837.49 << P << qint64(303837);
    QTest::newRow("0,5 Pts") << 0.5 << P << qint64(1);
    QTest::newRow("0,4999 Pts") << 0.4999 << P << qint64(0);
    QTest::newRow("euros exactos") << 1826.10 << E << qint64(182610);
    QTest::newRow("2,675 € como se escribió") << 2.675 << E << qint64(268);
    QTest::newRow("1,005 €") << 1.005 << E << qint64(101);
    QTest::newRow("-2,675 €") << -2.675 << E << qint64(-268);
    QTest::newRow("2,674999 €") << 2.674999 << E << qint64(267);
    QTest::newRow("0,1 + 0,2 €") << (0.1 + 0.2) << E << qint64(30);
    QTest::newRow("1000 / 166,386 €") << 1000 / 166.386 << E << qint64(601);
    QTest::newRow("cero negativo") << -0.0 << E << qint64(0);
    QTest::newRow("grande") << 123456789012.34 << E << qint64(12345678901234);
}

void TstDinero::deReal()
{
    QFETCH(double, valor);
    QFETCH(Moneda, moneda);
    QFETCH(qint64, unidades);
    const Dinero d = Dinero::deReal(valor, moneda);
    QCOMPARE(d.unidades(), unidades);
    QCOMPARE(d.moneda(), moneda);
    // What goes back to a REAL column reads back the same.
    QCOMPARE(Dinero::deReal(d.real(), moneda), d);
}

void TstDinero::conversion_data()
{
    QTest::addColumn<Dinero>("de");
    QTest::addColumn<double>("cambio");
    QTest::addColumn<Dinero>("a");
    QTest::newRow("1000 Pts a 200") << Dinero::pesetas(1000) << 200.0 << Dinero::centimos(500);
    QTest::newRow("2,50 € a 200") << Dinero::centimos(250) << 200.0 << Dinero::pesetas(500);
    QTest::newRow("1 Pts") << Dinero::pesetas(1) << 166.386 << Dinero::centimos(1);
    QTest::newRow("1000 Pts") << Dinero::pesetas(1000) << 166.386 << Dinero::centimos(601);
    QTest::newRow("166.386 Pts") << Dinero::pesetas(166386) << 166.386 << Dinero::centimos(100000);
    QTest::newRow("303.837 Pts") << Dinero::pesetas(303837) << 166.386 << Dinero::centimos(182610);
    QTest::newRow("1.826,10 €") << Dinero::centimos(182610) << 166.386 << Dinero::pesetas(303837);
    // 250 € are 41.596,5 Pts exactly: half up, once.
    QTest::newRow("250 € media peseta") << Dinero::centimos(25000) << 166.386 << Dinero::pesetas(41597);
    QTest::newRow("-250 € media peseta") << Dinero::centimos(-25000) << 166.386 << Dinero::pesetas(-41597);
    QTest::newRow("750 € media peseta") << Dinero::centimos(75000) << 166.386 << Dinero::pesetas(124790);
    // 0,005 € are 0,83193 Pts; 1 Pts is 0,00601 €, 2 Pts 0,01202 €.
    QTest::newRow("0,01 €") << Dinero::centimos(1) << 166.386 << Dinero::pesetas(2);
    QTest::newRow("2 Pts") << Dinero::pesetas(2) << 166.386 << Dinero::centimos(1);
    // Just below and above half a cent: 83 Pts are 0,49884 €, 84 Pts 0,50485 €.
    QTest::newRow("83 Pts") << Dinero::pesetas(83) << 166.386 << Dinero::centimos(50);
    QTest::newRow("-83 Pts") << Dinero::pesetas(-83) << 166.386 << Dinero::centimos(-50);
    QTest::newRow("misma moneda") << Dinero::centimos(12345) << 166.386 << Dinero::centimos(12345);
}

void TstDinero::conversion()
{
    QFETCH(Dinero, de);
    QFETCH(double, cambio);
    QFETCH(Dinero, a);
    QCOMPARE(de.en(a.moneda(), cambio), a);
}

void TstDinero::porcentaje_data()
{
    QTest::addColumn<Dinero>("base");
    QTest::addColumn<double>("pct");
    QTest::addColumn<Dinero>("resultado");
    QTest::newRow("14 % de 1000 Pts") << Dinero::pesetas(1000) << 14.0 << Dinero::pesetas(140);
    QTest::newRow("2,5 % de 1000 Pts") << Dinero::pesetas(1000) << 2.5 << Dinero::pesetas(25);
    QTest::newRow("2,5 % de 1010 Pts") << Dinero::pesetas(1010) << 2.5 << Dinero::pesetas(25);   // 25,25
    QTest::newRow("2,5 % de 1020 Pts") << Dinero::pesetas(1020) << 2.5 << Dinero::pesetas(26);   // 25,5
    QTest::newRow("16 % de 3,33 €") << Dinero::centimos(333) << 16.0 << Dinero::centimos(53);     // 0,5328
    QTest::newRow("16 % de 1826,10 €") << Dinero::centimos(182610) << 16.0 << Dinero::centimos(29218);
    QTest::newRow("7 % de 0,50 €") << Dinero::centimos(50) << 7.0 << Dinero::centimos(4);         // 0,035
    QTest::newRow("-7 % de 0,50 €") << Dinero::centimos(-50) << 7.0 << Dinero::centimos(-4);
    QTest::newRow("0 %") << Dinero::pesetas(1000) << 0.0 << Dinero::pesetas(0);
}

void TstDinero::porcentaje()
{
    QFETCH(Dinero, base);
    QFETCH(double, pct);
    QFETCH(Dinero, resultado);
    QCOMPARE(base.porcentaje(pct), resultado);
}

void TstDinero::sumas()
{
    Dinero mil(0, Moneda::Euros);
    double doble = 0;
    for (int i = 0; i < 1000; ++i) {
        mil += Dinero::deReal(0.01, Moneda::Euros);
        doble += 0.01;
    }
    QCOMPARE(mil, Dinero::centimos(1000));
    QVERIFY(doble != 10.0);   // what a double sum would have kept
    Dinero tres(0, Moneda::Euros);
    for (int i = 0; i < 3; ++i)
        tres += Dinero::centimos(10);
    QCOMPARE(tres, Dinero::centimos(30));
    QCOMPARE(tres.real(), 0.3);
    // Each amount rounded as shown, then summed: the total is the sum shown.
    Dinero pts(0, Moneda::Pesetas);
    for (double v : {303837.5, 0.5, 0.5, -0.5})
        pts += Dinero::deReal(v, Moneda::Pesetas);
    QCOMPARE(pts, Dinero::pesetas(303838 + 1 + 1 - 1));
    QCOMPARE(Dinero::pesetas(1000) - Dinero::pesetas(25) + Dinero::pesetas(140), Dinero::pesetas(1115));
    QCOMPARE(-Dinero::centimos(5), Dinero::centimos(-5));
}

void TstDinero::errores()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Dinero::pesetas(1) + Dinero::centimos(1));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Dinero::pesetas(1).en(Moneda::Euros, 0));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Dinero::pesetas(1).en(Moneda::Euros, -166.386));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Dinero::deReal(qQNaN(), Moneda::Euros));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Dinero::deReal(1e300, Moneda::Pesetas));
}

QTEST_GUILESS_MAIN(TstDinero)
#include "tst_dinero.moc"
