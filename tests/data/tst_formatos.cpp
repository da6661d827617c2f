/*
 * Checks the text formatting in formatos: numbers under format strings, pesetas, yes/no texts,
 * which currency a field holds and rounding to it, and textoCampo, which picks the format from the
 * schema field of a table or query. Data-driven slots add rows in a _data method and compare one
 * call per row. The expected texts use a dot for thousands and a comma for decimals.
 */
#include "data/Formatos.h"

#include <QTest>

using formatos::textoCampo;

class TestFormatos : public QObject {
    Q_OBJECT
private slots:
    void numero_data();
    void numero();
    void pesetas_data();
    void pesetas();
    void moneda();
    void booleano();
    void campo_data();
    void campo();
};

void TestFormatos::numero_data()
{
    QTest::addColumn<QString>("formato");
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    const QString eu = esquema::FormatoEuros;
    const QString un = esquema::FormatoUnidades;
    // Zero prints as 0, not 0,00, unlike the one-section format in the sin seccion cero row.
    QTest::newRow("euros cero") << eu << 0.0 << "0";
    QTest::newRow("euros millones") << eu << 1234567.5 << "1.234.567,50";
    QTest::newRow("euros negativo") << eu << -3.2 << "-3,20";
    QTest::newRow("euros menos de mil") << eu << 999.0 << "999,00";
    QTest::newRow("euros mil") << eu << 1000.0 << "1.000,00";
    QTest::newRow("euros fraccion") << eu << 0.5 << "0,50";
    QTest::newRow("euros redondea") << eu << 2.346 << "2,35";
    // 2.675 has no exact double and lies just below it, yet it must round up to 2,68.
    QTest::newRow("euros como se escribieron") << eu << 2.675 << "2,68";
    QTest::newRow("euros medio céntimo") << eu << 0.005 << "0,01";
    // Anything that rounds to zero cents prints 0, and the minus of -0.004 is dropped.
    QTest::newRow("euros casi cero") << eu << 0.004 << "0";
    QTest::newRow("euros casi cero negativo") << eu << -0.004 << "0";
    QTest::newRow("euros grande") << eu << 123456789012.34 << "123.456.789.012,34";
    QTest::newRow("euros negativo grande") << eu << -1234567.891 << "-1.234.567,89";
    // Unidades rounds to whole numbers: 1234567.5 becomes 1.234.568.
    QTest::newRow("unidades") << un << 1234567.5 << "1.234.568";
    QTest::newRow("unidades negativo") << un << -1500.0 << "-1.500";
    QTest::newRow("unidades cero") << un << 0.4 << "0";
    QTest::newRow("unidades exactas de miles") << un << 166386.0 << "166.386";
    // With one section a negative takes a leading minus.
    QTest::newRow("sin negativo propio") << "#,##0.00" << -1234.5 << "-1.234,50";
    QTest::newRow("sin seccion cero") << "#,##0.00" << 0.0 << "0,00";
    // # digits print nothing for a zero integer part, so 0.5 under #.## is ,5.
    QTest::newRow("almohadillas") << "#.##" << 0.5 << ",5";
    QTest::newRow("ceros a la izquierda") << "000" << 7.0 << "007";
    // Quoted text is copied unchanged around the number.
    QTest::newRow("literales") << "'Total: '#,##0.00' €'" << 1234.5 << "Total: 1.234,50 €";
    // An empty format prints the plain value with a decimal comma.
    QTest::newRow("sin formato") << "" << 2.5 << "2,5";
}

void TestFormatos::numero()
{
    QFETCH(QString, formato);
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(formatos::numero(valor, formato), texto);
}

void TestFormatos::pesetas_data()
{
    QTest::addColumn<double>("valor");
    QTest::addColumn<QString>("texto");
    QTest::newRow("miles") << 1234.0 << "1.234 Pts";
    QTest::newRow("negativo") << -50000.0 << "-50.000 Pts";
    QTest::newRow("cero") << 0.0 << "0 Pts";
    // Pesetas are whole: 249999.6 rounds to 250.000 before grouping, then a space and Pts.
    QTest::newRow("redondea") << 249999.6 << "250.000 Pts";
    // A fractional peseta from an older file shows as it rounds when stored.
    QTest::newRow("media peseta") << 303837.5 << "303.838 Pts";
    // Halves round away from zero on both signs.
    QTest::newRow("media peseta negativa") << -303837.5 << "-303.838 Pts";
}

void TestFormatos::pesetas()
{
    QFETCH(double, valor);
    QFETCH(QString, texto);
    QCOMPARE(formatos::pesetas(valor), texto);
}

void TestFormatos::booleano()
{
    QCOMPARE(formatos::booleano(true), QStringLiteral("Sí"));
    QCOMPARE(formatos::booleano(false), QStringLiteral("No"));
    // A second argument gives the true and false texts split at the semicolon; without one they
    // are Sí and No.
    QCOMPARE(formatos::booleano(false, QStringLiteral("Activo;Inactivo")), QStringLiteral("Inactivo"));
}

void TestFormatos::campo_data()
{
    QTest::addColumn<QString>("tabla");
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QVariant>("valor");
    QTest::addColumn<QString>("texto");
    // The table or query name picks the schema field, whose type decides the format: a Date, or
    // ISO date text, prints as dd/MM/yy.
    QTest::newRow("fecha") << "Venta" << "Fecha" << QVariant(QDate(2004, 3, 7)) << "07/03/04";
    QTest::newRow("fecha iso") << "Venta" << "FechaInstalacion" << QVariant(QStringLiteral("2004-12-31")) << "31/12/04";
    QTest::newRow("logico si") << "Venta" << "Cobrada" << QVariant(true) << "Sí";
    // A boolean field also takes 0 or 1.
    QTest::newRow("logico no") << "Aparato" << "Plus" << QVariant(0) << "No";
    QTest::newRow("euros") << "Venta" << "ImporteE" << QVariant(1234567.5) << "1.234.567,50";
    QTest::newRow("euros cero") << "Factura" << "TotalFacturaE" << QVariant(0.0) << "0";
    QTest::newRow("pesetas") << "Venta" << "Importe" << QVariant(205425.0) << "205.425 Pts";
    // A null value prints empty whatever the field.
    QTest::newRow("nulo") << "Venta" << "ImporteE" << QVariant() << "";
    QTest::newRow("entero") << "Venta" << "Codigo" << QVariant(12) << "12";
    // 46001.0 prints without grouping or decimals.
    QTest::newRow("numero general") << "Comercial" << "CP" << QVariant(46001.0) << "46001";
    QTest::newRow("texto") << "Comercial" << "Nombre" << QVariant(QStringLiteral("José \"Pepe\" O'Neill")) << "José \"Pepe\" O'Neill";
    // Query names such as TCVenta reach the query's joined columns; LIVA below is a Boolean column
    // of TCFactura.
    QTest::newRow("columna unida") << "TCVenta" << "Comercial" << QVariant(QStringLiteral("Ana")) << "Ana";
    QTest::newRow("busqueda logica") << "TCFactura" << "LIVA" << QVariant(1) << "Sí";
    // An unknown field prints the value's plain text.
    QTest::newRow("campo desconocido") << "Venta" << "Otro" << QVariant(5) << "5";
    QTest::newRow("pesetas con fracción") << "Factura" << "TotalFactura" << QVariant(303837.5) << "303.838 Pts";
}

// Which fields hold money, and in which currency: the rest (percentages,
// rates, counts) are never rounded as money.
void TestFormatos::moneda()
{
    using formatos::moneda;
    // moneda() tells pesetas from euros by field, the euro twins ending in E, and a query name
    // resolves like its table.
    QCOMPARE(moneda("Factura", "ImporteIVA"), std::optional(Moneda::Pesetas));
    QCOMPARE(moneda("Factura", "ImporteIVAE"), std::optional(Moneda::Euros));
    QCOMPARE(moneda("TCFactura", "TotalFacturaE"), std::optional(Moneda::Euros));
    QCOMPARE(moneda("Factura", "PorcentajeIVA"), std::nullopt);
    QCOMPARE(moneda("Liquidacion", "Cambio"), std::nullopt);
    QCOMPARE(moneda("Venta", "Codigo"), std::nullopt);
    // redondeaDinero rounds to whole pesetas or to cents, half cases up as written (2.675 to
    // 2.68), and passes a null value through.
    QCOMPARE(formatos::redondeaDinero(303837.5, Moneda::Pesetas), QVariant(303838.0));
    QCOMPARE(formatos::redondeaDinero(2.675, Moneda::Euros), QVariant(2.68));
    QVERIFY(formatos::redondeaDinero(QVariant(), Moneda::Euros).isNull());
    // dinero() prints an amount held in whole units: -123456 cents as -1.234,56, pesetas with
    // their Pts suffix.
    QCOMPARE(formatos::dinero(Dinero::centimos(-123456)), QStringLiteral("-1.234,56"));
    QCOMPARE(formatos::dinero(Dinero::pesetas(303838)), QStringLiteral("303.838 Pts"));
}

void TestFormatos::campo()
{
    QFETCH(QString, tabla);
    QFETCH(QString, campo);
    QFETCH(QVariant, valor);
    QFETCH(QString, texto);
    QCOMPARE(textoCampo(tabla, campo, valor), texto);
}

QTEST_GUILESS_MAIN(TestFormatos)
#include "tst_formatos.moc"
