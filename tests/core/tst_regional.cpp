/*
 * Table-driven tests of the regional text conversions: dates with two- or four-digit years, the
 * text a masked date box shows, numbers with a decimal comma and dot grouping, the looser text a
 * number box holds, and times. Each reader returns an optional. Rows give an invalid QDate or
 * valido=false for text that must be refused; where a value is read, it is compared exactly.
 * Writers are checked by reading their output back.
 */
#include "core/Regional.h"

#include <QTest>

class TstRegional : public QObject {
    Q_OBJECT
private slots:
    void leeFecha_data();
    void leeFecha();
    void fechaCorta();
    void leeFechaCaja_data();
    void leeFechaCaja();
    void leeReal_data();
    void leeReal();
    void leeNumeroCaja_data();
    void leeNumeroCaja();
    void real_data();
    void real();
    void horas();
};

void TstRegional::leeFecha_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QDate>("esperada"); // invalid: not a date

    QTest::newRow("dd/MM/yy") << "07/03/04" << QDate(2004, 3, 7);
    QTest::newRow("d/M/yy") << "7/3/04" << QDate(2004, 3, 7);
    QTest::newRow("yyyy") << "07/03/2004" << QDate(2004, 3, 7);
    // The rows put the two-digit window at 00–49 for 20xx and 50–99 for 19xx, so 49 reads as 2049
    // and 50 as 1950.
    QTest::newRow("49 is 2049") << "31/12/49" << QDate(2049, 12, 31);
    QTest::newRow("50 is 1950") << "01/01/50" << QDate(1950, 1, 1);
    QTest::newRow("24 is 2024, not 1924") << "29/02/24" << QDate(2024, 2, 29);
    QTest::newRow("00") << "01/01/00" << QDate(2000, 1, 1);
    QTest::newRow("blanks around") << " 1/2/2003 " << QDate(2003, 2, 1);
    QTest::newRow("dashes") << "1-2-03" << QDate(2003, 2, 1);
    // 2023 is not a leap year, so the date is refused rather than moved to 1 March.
    QTest::newRow("29 Feb of a common year") << "29/02/23" << QDate();
    QTest::newRow("month 13") << "01/13/04" << QDate();
    QTest::newRow("empty") << "" << QDate();
    QTest::newRow("empty mask") << "  /  /  " << QDate();
    // Only two- or four-digit years are read, and a time after the date makes the whole text fail.
    QTest::newRow("three-digit year") << "01/01/204" << QDate();
    QTest::newRow("with time") << "01/01/2004 10:00:00" << QDate();
    QTest::newRow("letters") << "hoy" << QDate();
}

void TstRegional::leeFecha()
{
    QFETCH(QString, texto);
    QFETCH(QDate, esperada);
    const auto f = regional::leeFecha(texto);
    // Whether a value comes back must match the row's validity; the value itself is compared only
    // when there is one.
    QCOMPARE(f.has_value(), esperada.isValid());
    if (f)
        QCOMPARE(*f, esperada);
}

// What a masked date box shows: two- or four-digit years, blanks in a short
// day or month; nothing read from an incomplete or impossible date.
void TstRegional::leeFechaCaja_data()
{
    QTest::addColumn<QString>("mostrado");
    QTest::addColumn<QDate>("esperada"); // invalid: refused

    QTest::newRow("dd/mm/aa") << "15/03/26" << QDate(2026, 3, 15);
    QTest::newRow("dd/mm/aaaa") << "01/01/2004" << QDate(2004, 1, 1);
    // A four-digit year is taken as given, even outside the two-digit window.
    QTest::newRow("four digits outside the window") << "01/01/1904" << QDate(1904, 1, 1);
    QTest::newRow("two digits of 1950") << "01/01/50" << QDate(1950, 1, 1);
    // An underscore or a blank completes a one-digit day or month.
    QTest::newRow("short day") << "1_/03/26" << QDate(2026, 3, 1);
    QTest::newRow("short month, blank") << "01/3 /26" << QDate(2026, 3, 1);
    // Two digits typed into a four-digit year field, with the rest left as underscores, still read
    // through the two-digit window.
    QTest::newRow("2004 left with blanks") << "01/01/04__" << QDate(2004, 1, 1);
    QTest::newRow("31 Feb") << "31/02/26" << QDate();
    QTest::newRow("31 Feb 2004") << "31/02/2004" << QDate();
    QTest::newRow("30 Feb") << "30/02/26" << QDate();
    QTest::newRow("29 Feb of a leap year") << "29/02/2024" << QDate(2024, 2, 29);
    // Any erased field, or a year of one or three digits, means nothing is read.
    QTest::newRow("day erased") << "__/03/26" << QDate();
    QTest::newRow("month erased") << "12/__/26" << QDate();
    QTest::newRow("one-digit year") << "01/01/2_" << QDate();
    QTest::newRow("three-digit year") << "01/01/200_" << QDate();
    QTest::newRow("empty") << "__/__/__" << QDate();
    QTest::newRow("letters") << "aa/03/26" << QDate();
    QTest::newRow("no separators") << "150326" << QDate();
}

void TstRegional::leeFechaCaja()
{
    QFETCH(QString, mostrado);
    QFETCH(QDate, esperada);
    const auto f = regional::leeFechaCaja(mostrado);
    QCOMPARE(f.has_value(), esperada.isValid());
    if (f)
        QCOMPARE(*f, esperada);
}

void TstRegional::fechaCorta()
{
    QCOMPARE(regional::fechaCorta(QDate(2004, 3, 7)), QStringLiteral("07/03/04"));
    QCOMPARE(regional::fechaCorta(QDate()), QString());
    QCOMPARE(regional::fechaHora(QDateTime(QDate(2004, 3, 7), QTime(10, 15, 2))),
             QStringLiteral("07/03/2004 10:15:02"));
    // What is written reads back.
    QCOMPARE(*regional::leeFecha(regional::fechaCorta(QDate(1999, 12, 31))), QDate(1999, 12, 31));
}

void TstRegional::leeReal_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<double>("valor");

    QTest::newRow("integer") << "7" << true << 7.0;
    QTest::newRow("comma") << "2,5" << true << 2.5;
    // Dots group thousands in threes before an optional decimal comma, so a group of two after a
    // dot, as in 1.23,5, is refused.
    QTest::newRow("grouped") << "1.234,50" << true << 1234.5;
    QTest::newRow("grouped twice") << "1.234.567,5" << true << 1234567.5;
    QTest::newRow("grouped no decimals") << "1.234.567" << true << 1234567.0;
    // A single dot is a decimal point even with three digits after it, so 166.386 is not read as
    // 166386.
    QTest::newRow("single dot is decimal") << "166.386" << true << 166.386;
    QTest::newRow("negative") << "-0,5" << true << -0.5;
    QTest::newRow("plus and blanks") << " +12,25 " << true << 12.25;
    QTest::newRow("leading comma") << ",5" << true << 0.5;
    // An exponent is accepted after the comma form.
    QTest::newRow("exponent") << "1,5E3" << true << 1500.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    QTest::newRow("bad grouping") << "1.23,5" << false << 0.0;
    QTest::newRow("lone comma") << "," << false << 0.0;
    QTest::newRow("lone dot") << "." << false << 0.0;
    QTest::newRow("trailing letters") << "12x" << false << 0.0;
}

void TstRegional::leeReal()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(double, valor);
    const auto r = regional::leeReal(texto);
    QCOMPARE(r.has_value(), valido);
    if (r)
        QCOMPARE(*r, valor);
}

// A number box's text: what the user meant, or nothing.
void TstRegional::leeNumeroCaja_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<bool>("valido");
    QTest::addColumn<double>("valor");

    QTest::newRow("integer") << "1500" << true << 1500.0;
    QTest::newRow("decimal comma") << "2,5" << true << 2.5;
    // A single comma is always the decimal point, even before exactly three digits.
    QTest::newRow("comma and three decimals") << "1,500" << true << 1.5;
    QTest::newRow("pasted 1.500,00") << "1.500,00" << true << 1500.0;
    QTest::newRow("pasted 1.234.567") << "1.234.567" << true << 1234567.0;
    // Unlike leeReal, the box takes a single dot before three digits as grouping, so 1.500 is
    // 1500.
    QTest::newRow("pasted 1.500") << "1.500" << true << 1500.0;
    QTest::newRow("pasted negative") << "-1.500,5" << true << -1500.5;
    // Several commas are read as thousands typed with the comma key, with the last one as the
    // decimal point: 1,500,00 is 1.500,00. A trailing comma with no decimals yet is accepted.
    QTest::newRow("typed 1.500,00 reads 1,500,00") << "1,500,00" << true << 1500.0;
    QTest::newRow("typed 1.234.567,5") << "1,234,567,5" << true << 1234567.5;
    QTest::newRow("typed 1.500, going on") << "1,500," << true << 1500.0;
    // With only three-digit groups after the commas, the last comma could be either a decimal
    // point or grouping, so the text is refused.
    QTest::newRow("typed 1.234.567: ambiguous") << "1,234,567" << false << 0.0;
    QTest::newRow("typed groups of two") << "1,50,00" << false << 0.0;
    // A dot followed by two digits is neither grouping nor a decimal point in a box.
    QTest::newRow("dot as decimal point") << "12.50" << false << 0.0;
    QTest::newRow("English grouping") << "1,500.00" << false << 0.0;
    QTest::newRow("dot and comma mixed up") << "1.5,00" << false << 0.0;
    QTest::newRow("trailing letters") << "12abc" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
}

void TstRegional::leeNumeroCaja()
{
    QFETCH(QString, texto);
    QFETCH(bool, valido);
    QFETCH(double, valor);
    const auto r = regional::leeNumeroCaja(texto);
    QCOMPARE(r.has_value(), valido);
    if (r)
        QCOMPARE(*r, valor);
}

void TstRegional::real_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    // real writes no grouping and uses a comma for the decimals; real() then checks that leeReal
    // reads the text back to the exact same double.
    QTest::newRow("integer") << 7.0 << "7";
    QTest::newRow("fraction") << 2.5 << "2,5";
    QTest::newRow("rate") << 166.386 << "166,386";
    QTest::newRow("negative") << -14.25 << "-14,25";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("no grouping") << 1234567.5 << "1234567,5";
}

void TstRegional::real()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(regional::real(valor), texto);
    QCOMPARE(*regional::leeReal(texto), valor);
}

void TstRegional::horas()
{
    QCOMPARE(regional::hora(QTime(9, 5, 3)), QStringLiteral("09:05:03"));
    // The hour may lack its leading zero and the seconds; 25 is out of range and refused.
    QCOMPARE(*regional::leeHora(QStringLiteral("9:05")), QTime(9, 5));
    QVERIFY(!regional::leeHora(QStringLiteral("25:00")));
    QCOMPARE(*regional::leeFechaHora(QStringLiteral("07/03/2004 10:15:02")),
             QDateTime(QDate(2004, 3, 7), QTime(10, 15, 2)));
    // A date alone (as "Ultimo acceso" is written) reads as midnight.
    QCOMPARE(*regional::leeFechaHora(QStringLiteral("07/03/04")), QDateTime(QDate(2004, 3, 7), QTime(0, 0)));
    // Anything after the date that is not a time makes the read fail.
    QVERIFY(!regional::leeFechaHora(QStringLiteral("07/03/04 xx")));
}

QTEST_GUILESS_MAIN(TstRegional)
#include "tst_regional.moc"
