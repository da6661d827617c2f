// Money in whole pesetas and euro cents: rounding of doubles read from older
// files, the conversion at the company's rate, percentages and exact sums.
#include "core/Dinero.h"

#include <QTest>

#include <charconv>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

// Lets Moneda be a column type in the data-driven tests.
Q_DECLARE_METATYPE(Moneda)

class TstDinero : public QObject {
    Q_OBJECT
private slots:
    void deReal_data();
    void deReal();
    void redondeaComoSeEscribe();
    void conversion_data();
    void conversion();
    void porcentaje_data();
    void porcentaje();
    void sumas();
    void errores();
    void monedaDeLaEmpresa();
};

// Rounding is half away from zero on the amount as written: 303.837,5 Pts gives 303838 and
// -303.837,5 gives -303838; 2,675 € is held by a double just below 2,675, yet gives 268 cents
// because its shortest decimal is 2.675, and 0,1 + 0,2 (0.30000000000000004) gives 30.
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
    // 1000 / 166,386 is 6,01012..., which rounds to 601 cents.
    QTest::newRow("1000 / 166,386 €") << 1000 / 166.386 << E << qint64(601);
    QTest::newRow("cero negativo") << -0.0 << E << qint64(0);
    QTest::newRow("grande") << 123456789012.34 << E << qint64(12345678901234);
    QTest::newRow("0,285 €") << 0.285 << E << qint64(29);
    QTest::newRow("1,115 €") << 1.115 << E << qint64(112);
    QTest::newRow("2^53 - 1 Pts") << 9007199254740991.0 << P << qint64(9007199254740991);
    // 2^40 is 1099511627776, so 1099511627776,5 cents rounds up to 1099511627777.
    QTest::newRow("2^40 céntimos y medio") << 10995116277.765 << E << qint64(1099511627777);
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

// Every amount is rounded as the shortest decimal that gives its double back,
// read digit by digit: the quicker paths for whole and ordinary amounts must
// agree with that reading, next to halves and next to their limits too.
void TstDinero::redondeaComoSeEscribe()
{
    // Reference rounding: std::to_chars in fixed format with no precision writes the shortest
    // decimal that reads back as the same double; the fraction is padded with zeros to one digit
    // more than asked, the digits up to the decimals asked become the integer, and a next digit of
    // 5 or more adds one before the sign is put back. For 2.675 at 2 decimals: "2.675" gives 267,
    // and the next digit 5 makes it 268.
    auto decimal = [](double valor, int decimales) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
        const std::string t(buf, r.ptr);
        const size_t punto = t.find('.');
        std::string entera = t.substr(0, punto), fraccion = punto == std::string::npos ? "" : t.substr(punto + 1);
        fraccion.resize(size_t(decimales) + 1, '0');
        qint64 n = std::stoll(entera + fraccion.substr(0, size_t(decimales)));
        if (fraccion[size_t(decimales)] >= '5')
            ++n;
        return valor < 0 ? -n : n;
    };
    // A fixed seed gives the same values on every run.
    std::mt19937_64 azar(21);
    std::vector<double> valores;
    for (int i = 0; i < 20000; ++i) {
        // Cent amounts between -10^12 and 10^12, every fourth one with a half cent added, each
        // with the doubles just below and above it, plus whole numbers below 2^53 with alternating
        // sign.
        const double centimos = double(qint64(azar() % 2'000'000'000'000ULL) - 1'000'000'000'000LL);
        const double base = (centimos + (i % 4 == 0 ? 0.5 : 0.0)) / 100;
        valores.push_back(base);
        valores.push_back(std::nextafter(base, 0.0));
        valores.push_back(std::nextafter(base, 1e300));
        valores.push_back(double(qint64(azar() % 9007199254740992ULL)) * (i % 2 ? 1 : -1));
    }
    // Values around 2^53, 2^40 and 2^40 hundredths, in steps of 0,125 on each side.
    for (double limite : {9007199254740992.0, 1099511627776.0, 10995116277.76})
        for (int k = -16; k <= 16; ++k)
            valores.push_back(limite + k * 0.125);
    int fallos = 0;
    for (double v : valores)
        for (int d : {0, 2, 4})
            if (std::fabs(v) * std::pow(10.0, d) < 1e17 && Dinero::redondea(v, d) != decimal(v, d) && ++fallos < 5)
                qWarning("%.17g a %d decimales: %lld, no %lld", v, d, Dinero::redondea(v, d), decimal(v, d));
    QCOMPARE(fallos, 0);
}

// Pesetas become euros by dividing by the rate and euros become pesetas by multiplying, each
// rounded to the target unit: 1000 Pts at 166,386 are 6,0101 € (601 cents), and 1.826,10 € are
// 303.837,47 Pts (303837).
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
    // 750 € are 124.789,5 Pts, so this half also rounds up.
    QTest::newRow("750 € media peseta") << Dinero::centimos(75000) << 166.386 << Dinero::pesetas(124790);
    // 0,005 € are 0,83193 Pts; 1 Pts is 0,00601 €, 2 Pts 0,01202 €.
    QTest::newRow("0,01 €") << Dinero::centimos(1) << 166.386 << Dinero::pesetas(2);
    QTest::newRow("2 Pts") << Dinero::pesetas(2) << 166.386 << Dinero::centimos(1);
    // Just below and above half a cent: 83 Pts are 0,49884 €, 84 Pts 0,50485 €.
    QTest::newRow("83 Pts") << Dinero::pesetas(83) << 166.386 << Dinero::centimos(50);
    // -83 Pts are -0,49884 €, which gives -50 cents, just as 83 Pts give 50.
    QTest::newRow("-83 Pts") << Dinero::pesetas(-83) << 166.386 << Dinero::centimos(-50);
    // With the same currency the amount comes back unchanged, whatever the rate.
    QTest::newRow("misma moneda") << Dinero::centimos(12345) << 166.386 << Dinero::centimos(12345);
}

void TstDinero::conversion()
{
    QFETCH(Dinero, de);
    QFETCH(double, cambio);
    QFETCH(Dinero, a);
    QCOMPARE(de.en(a.moneda(), cambio), a);
}

// The result is rounded half away from zero in the base's unit: 2,5 % of 1020 Pts is 25,5 and
// gives 26, 16 % of 1826,10 € is 292,176 € and gives 29218 cents, and 7 % of -0,50 € is -3,5 cents
// and gives -4.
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

// Dinero sums whole units, so a thousand times 0,01 € is exactly 1000 cents while the double sum
// misses 10.0, and 30 cents read back as the double 0.3.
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
    // Each amount is rounded before it is added: 303838 + 1 + 1 - 1 = 303839, whereas rounding the
    // double sum 303838,0 would give 303838.
    for (double v : {303837.5, 0.5, 0.5, -0.5})
        pts += Dinero::deReal(v, Moneda::Pesetas);
    QCOMPARE(pts, Dinero::pesetas(303838 + 1 + 1 - 1));
    QCOMPARE(Dinero::pesetas(1000) - Dinero::pesetas(25) + Dinero::pesetas(140), Dinero::pesetas(1115));
    QCOMPARE(-Dinero::centimos(5), Dinero::centimos(-5));
}

// Adding pesetas to euros throws invalid_argument, a zero or negative rate throws domain_error,
// and a NaN or a double too large for whole units throws overflow_error.
void TstDinero::errores()
{
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, Dinero::pesetas(1) + Dinero::centimos(1));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Dinero::pesetas(1).en(Moneda::Euros, 0));
    QVERIFY_THROWS_EXCEPTION(std::domain_error, Dinero::pesetas(1).en(Moneda::Euros, -166.386));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Dinero::deReal(qQNaN(), Moneda::Euros));
    QVERIFY_THROWS_EXCEPTION(std::overflow_error, Dinero::deReal(1e300, Moneda::Pesetas));
}

// Every window and the settlement read the company's currency the same way:
// pesetas only when the text names them; an empty text is a new company's euros.
void TstDinero::monedaDeLaEmpresa()
{
    // Pesetas are recognised in any case, abbreviated and with surrounding blanks; euro words, the
    // euro sign, an empty text and a text of blanks only all give euros.
    for (const char* t : {"pta", "Pts.", "PTS", " Pesetas ", "pesetas"})
        QCOMPARE(monedaDeTexto(QString::fromUtf8(t)), Moneda::Pesetas);
    for (const char* t : {"Euro", "EUROS", "\u20ac", "", "  "})
        QCOMPARE(monedaDeTexto(QString::fromUtf8(t)), Moneda::Euros);
}

QTEST_GUILESS_MAIN(TstDinero)
#include "tst_dinero.moc"
