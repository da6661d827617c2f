// The layout model and the expressions of report elements (no fonts needed).
#include "DatosMemoria.h"
#include "core/Errores.h"
#include "report/Expresion.h"
#include "report/Informe.h"
#include "report/Preparacion.h"

#include <QtTest>

using namespace informe;
using motor::FieldType;

class TstInforme : public QObject {
    Q_OBJECT
private slots:
    void elementosConNombre();
    void familias();
    void expresiones_data();
    void expresiones();
    void agregados();
    void expresionIncorrecta();
    void prepararSinAplicacionGrafica();
};

void TstInforme::elementosConNombre()
{
    Informe inf;
    inf.nombre = QStringLiteral("LImprimirGasto");
    Banda& det = inf.agrega(nuevaBanda(TipoBanda::Detalle, 6.3, QStringLiteral("Datos")));
    Elemento e;
    e.nombre = QStringLiteral("LDBNombre");
    e.tipo = TipoElemento::Campo;
    e.campo = QStringLiteral("Nombre");
    det.agrega(e);
    e.nombre = QStringLiteral("LDBSuma");
    e.tipo = TipoElemento::Expresion;
    e.expresion = QStringLiteral("SUM(TC.Importe)");
    e.mascara = QStringLiteral("#,##0.00");
    det.agrega(e);

    inf.ponCampo(QStringLiteral("ldbnombre"), QStringLiteral("Concepto"));
    inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.TotalFactura)"));
    inf.ponAlto(QStringLiteral("datos"), 8);
    QCOMPARE(inf.elemento(QStringLiteral("LDBNombre")).campo, QStringLiteral("Concepto"));
    QCOMPARE(inf.elemento(QStringLiteral("LDBSuma")).expresion, QStringLiteral("SUM(TC.TotalFactura)"));
    QCOMPARE(inf.elemento(QStringLiteral("LDBSuma")).mascara, QStringLiteral("#,##0.00")); // kept
    QCOMPARE(inf.bandaDeTipo(TipoBanda::Detalle)->alto, 8.0);
    QVERIFY(!inf.bandaDeTipo(TipoBanda::Resumen));

    // A listing that names an element the layout lacks is a fault, said plainly.
    try {
        inf.ponTexto(QStringLiteral("LNoExiste"), QStringLiteral("x"));
        QFAIL("sin excepción");
    } catch (const Excepcion& ex) {
        QCOMPARE(ex.mensaje(), QStringLiteral("El informe LImprimirGasto no tiene el elemento LNoExiste."));
    }
    QVERIFY_THROWS_EXCEPTION(Excepcion, inf.ponTexto(QString(), QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(Excepcion, inf.ponAlto(QStringLiteral("Otra"), 1));
}

void TstInforme::familias()
{
    QCOMPARE(familiaReal(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    QCOMPARE(familiaReal(QStringLiteral("arial narrow")), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(familiaReal(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    QCOMPARE(mmDePixeles(96), 25.4);
    QCOMPARE(mmDePixeles(698, 96), 698 * 25.4 / 96);
}

static DatosMemoria* ventas()
{
    return new DatosMemoria({{QStringLiteral("Codigo"), FieldType::Integer},
                             {QStringLiteral("Cobrada"), FieldType::Boolean},
                             {QStringLiteral("Importe"), FieldType::Currency},
                             {QStringLiteral("Cliente"), FieldType::String},
                             {QStringLiteral("Fecha"), FieldType::Date}},
                            {{1, true, 1500.5, QStringLiteral("Ana"), QDate(2024, 3, 5)},
                             {2, false, -200.25, QString(), QVariant()},
                             {3, QVariant(), QVariant(), QStringLiteral("O'Brien"), QDate(2024, 1, 2)}});
}

void TstInforme::expresiones_data()
{
    QTest::addColumn<QString>("expresion");
    QTest::addColumn<int>("fila");
    QTest::addColumn<QVariant>("esperado");
    QTest::newRow("si verdadero") << "IF(TC.Cobrada,'Sí','No')" << 0 << QVariant(QStringLiteral("Sí"));
    QTest::newRow("si falso") << "IF(TC.Cobrada,'Sí','No')" << 1 << QVariant(QStringLiteral("No"));
    QTest::newRow("si nulo") << "if(tc.cobrada, 'Sí', 'No')" << 2 << QVariant(QStringLiteral("No"));
    QTest::newRow("campo sin prefijo") << "Importe" << 0 << QVariant(1500.5);
    QTest::newRow("campo nulo") << "TC.Importe" << 2 << QVariant();
    QTest::newRow("campo que falta") << "TC.Telefono2" << 0 << QVariant();
    QTest::newRow("texto y numero") << "'Nº ' + TC.Codigo" << 1 << QVariant(QStringLiteral("Nº 2"));
    QTest::newRow("suma de numeros") << "TC.Codigo + 0.5 * 2" << 2 << QVariant(4.0);
    QTest::newRow("comillas dobladas") << "'O''Brien' = TC.Cliente" << 2 << QVariant(true);
    QTest::newRow("comparacion y logica") << "TC.Importe > 0 AND NOT TC.Cobrada" << 0 << QVariant(false);
    QTest::newRow("negativo") << "-TC.Importe" << 1 << QVariant(200.25);
    QTest::newRow("division por cero") << "TC.Codigo / 0" << 0 << QVariant();
    QTest::newRow("vacia") << "  " << 0 << QVariant();
}

void TstInforme::expresiones()
{
    QFETCH(QString, expresion);
    QFETCH(int, fila);
    QFETCH(QVariant, esperado);
    std::unique_ptr<DatosMemoria> d(ventas());
    d->setRecNo(fila);
    Expresion e(expresion);
    e.enlaza(d.get());
    QCOMPARE(e.evalua(), esperado);
}

void TstInforme::agregados()
{
    std::unique_ptr<DatosMemoria> d(ventas());
    Expresion total(QStringLiteral("'Nº Total: ' + COUNT"));
    Expresion suma(QStringLiteral("SUM(TC.Importe)"));
    Expresion solo(QStringLiteral("TC.Cliente"));
    for (Expresion* e : {&total, &suma, &solo})
        e->enlaza(d.get());
    QVERIFY(total.usaAgregados() && suma.usaAgregados() && !solo.usaAgregados());
    QCOMPARE(solo.soloCampo(), d->field(3));
    QCOMPARE(total.soloCampo(), nullptr);
    QCOMPARE(total.evalua(), QVariant(QStringLiteral("Nº Total: 0")));
    for (d->first(); !d->eof(); d->next()) {
        total.acumula();
        suma.acumula(); // a null amount adds nothing
    }
    QCOMPARE(total.evalua(), QVariant(QStringLiteral("Nº Total: 3")));
    QCOMPARE(suma.evalua(), QVariant(1300.25));
    suma.reinicia();
    QCOMPARE(suma.evalua(), QVariant(0.0));
}

void TstInforme::expresionIncorrecta()
{
    for (const char* t : {"IF(TC.Cobrada,'Sí')", "SUM(", "'sin cerrar", "TC.Importe +", "3 $ 4", "COUNT COUNT"}) {
        try {
            Expresion e{QString::fromUtf8(t)};
            QFAIL(t);
        } catch (const Excepcion& ex) {
            QCOMPARE(ex.mensaje(), QStringLiteral("Expresión incorrecta: ") + QString::fromUtf8(t));
        }
    }
}

// A command-line tool that forgot its QGuiApplication gets a message, not an abort.
void TstInforme::prepararSinAplicacionGrafica()
{
    Informe inf;
    inf.nombre = QStringLiteral("LImprimir");
    inf.agrega(nuevaBanda(TipoBanda::Titulo, 10));
    try {
        preparar(inf, nullptr);
        QFAIL("sin excepción");
    } catch (const Excepcion& ex) {
        QCOMPARE(ex.mensaje(), QStringLiteral("No se puede preparar el informe LImprimir: faltan las fuentes "
                                              "(el programa no tiene aplicación gráfica)."));
    }
}

QTEST_GUILESS_MAIN(TstInforme)
#include "tst_informe.moc"
