// The layout model and the expressions of report elements (no fonts needed).
#include "DatosMemoria.h"
#include "core/Errores.h"
#include "report/Elementos.h"
#include "report/Expresion.h"
#include "report/Informe.h"
#include "report/Preparacion.h"

#include <QtTest>
#include <optional>

using namespace informe;
using motor::FieldType;

// Test slots for the layout model, its name lookups, element expressions, unit conversion and the
// Trazo drawing helper, run under QtTest without a graphical application.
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
    void trazo_data();
    void trazo();
    void trazoSobreElInforme();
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

    // Element and band names match whatever their case: "ldbnombre" finds LDBNombre, and "datos"
    // finds the band Datos.
    inf.ponCampo(QStringLiteral("ldbnombre"), QStringLiteral("Concepto"));
    // Given no mask, ponExpresion changes only the expression; the element's existing "#,##0.00"
    // mask stays, as the check below shows.
    inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.TotalFactura)"));
    inf.ponAlto(QStringLiteral("datos"), 8);
    QCOMPARE(inf.elemento(QStringLiteral("LDBNombre")).campo, QStringLiteral("Concepto"));
    QCOMPARE(inf.elemento(QStringLiteral("LDBSuma")).expresion, QStringLiteral("SUM(TC.TotalFactura)"));
    QCOMPARE(inf.elemento(QStringLiteral("LDBSuma")).mascara, QStringLiteral("#,##0.00")); // kept
    QCOMPARE(inf.bandaDeTipo(TipoBanda::Detalle)->alto, 8.0);
    // bandaDeTipo gives something that tests false when the layout has no band of that type, so a
    // caller must check it before use.
    QVERIFY(!inf.bandaDeTipo(TipoBanda::Resumen));

    // A listing that names an element the layout lacks is a fault, said plainly.
    try {
        // Relabelling a name the layout lacks throws an Excepcion whose message names both the
        // layout and the element.
        inf.ponTexto(QStringLiteral("LNoExiste"), QStringLiteral("x"));
        QFAIL("sin excepción");
    } catch (const Excepcion& ex) {
        QCOMPARE(ex.mensaje(), QStringLiteral("El informe LImprimirGasto no tiene el elemento LNoExiste."));
    }
    // An empty element name and an unknown band name throw as well, rather than being ignored.
    QVERIFY_THROWS_EXCEPTION(Excepcion, inf.ponTexto(QString(), QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(Excepcion, inf.ponAlto(QStringLiteral("Otra"), 1));
}

void TstInforme::familias()
{
    // Family names are mapped whatever their case ("arial narrow"), and a family with no mapping
    // comes back unchanged.
    QCOMPARE(familiaReal(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    QCOMPARE(familiaReal(QStringLiteral("arial narrow")), QStringLiteral("Liberation Sans Narrow"));
    QCOMPARE(familiaReal(QStringLiteral("DejaVu Sans")), QStringLiteral("DejaVu Sans"));
    // With one argument, 96 pixels give 25.4 mm, so one inch at 96 dpi; the second argument is the
    // resolution: 698 px at 96 dpi give about 184.68 mm.
    QCOMPARE(mmDePixeles(96), 25.4);
    QCOMPARE(mmDePixeles(698, 96), 698 * 25.4 / 96);
}

// The caller owns the returned dataset. Row 2 has an empty client and a null date; row 3 has a
// null Cobrada and a null Importe. Cliente is field index 3.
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
    // Each row gives an expression, the record to stand on and the value expected there.
    QTest::newRow("si verdadero") << "IF(TC.Cobrada,'Sí','No')" << 0 << QVariant(QStringLiteral("Sí"));
    QTest::newRow("si falso") << "IF(TC.Cobrada,'Sí','No')" << 1 << QVariant(QStringLiteral("No"));
    // Function names and the TC prefix match in any case, and a null condition takes the false
    // branch.
    QTest::newRow("si nulo") << "if(tc.cobrada, 'Sí', 'No')" << 2 << QVariant(QStringLiteral("No"));
    // A bare field name finds the field without the TC prefix.
    QTest::newRow("campo sin prefijo") << "Importe" << 0 << QVariant(1500.5);
    QTest::newRow("campo nulo") << "TC.Importe" << 2 << QVariant();
    // A field the dataset lacks evaluates to null instead of failing.
    QTest::newRow("campo que falta") << "TC.Telefono2" << 0 << QVariant();
    // Text plus a number joins them as text: "Nº " + 2 gives "Nº 2".
    QTest::newRow("texto y numero") << "'Nº ' + TC.Codigo" << 1 << QVariant(QStringLiteral("Nº 2"));
    // Multiplication binds first: 3 + 0.5 * 2 is 3 + 1 = 4.0.
    QTest::newRow("suma de numeros") << "TC.Codigo + 0.5 * 2" << 2 << QVariant(4.0);
    // A doubled quote inside a literal stands for one quote, so 'O''Brien' equals the stored
    // O'Brien.
    QTest::newRow("comillas dobladas") << "'O''Brien' = TC.Cliente" << 2 << QVariant(true);
    QTest::newRow("comparacion y logica") << "TC.Importe > 0 AND NOT TC.Cobrada" << 0 << QVariant(false);
    QTest::newRow("negativo") << "-TC.Importe" << 1 << QVariant(200.25);
    // Division by zero gives null, as does a blank expression in the next row.
    QTest::newRow("division por cero") << "TC.Codigo / 0" << 0 << QVariant();
    QTest::newRow("vacia") << "  " << 0 << QVariant();
}

void TstInforme::expresiones()
{
    QFETCH(QString, expresion);
    QFETCH(int, fila);
    QFETCH(QVariant, esperado);
    std::unique_ptr<DatosMemoria> d(ventas());
    // The record is chosen before evaluating; evalua reads the dataset's current record.
    d->setRecNo(fila);
    Expresion e(expresion);
    // An expression must be bound to a dataset before it can read fields.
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
    // soloCampo gives the field itself when the expression is nothing but one field, and null
    // otherwise.
    QCOMPARE(solo.soloCampo(), d->field(3));
    QCOMPARE(total.soloCampo(), nullptr);
    // Before any acumula call, COUNT is 0.
    QCOMPARE(total.evalua(), QVariant(QStringLiteral("Nº Total: 0")));
    // Aggregates only change through acumula, which is called once per record: three calls give
    // COUNT 3, and SUM adds 1500.5 - 200.25 + nothing = 1300.25.
    for (d->first(); !d->eof(); d->next()) {
        total.acumula();
        suma.acumula(); // a null amount adds nothing
    }
    QCOMPARE(total.evalua(), QVariant(QStringLiteral("Nº Total: 3")));
    QCOMPARE(suma.evalua(), QVariant(1300.25));
    suma.reinicia();
    // After reinicia, SUM yields 0.0 rather than null.
    QCOMPARE(suma.evalua(), QVariant(0.0));
}

void TstInforme::expresionIncorrecta()
{
    // Each text is malformed: an IF with too few arguments, an unclosed bracket or quote, a
    // dangling operator, an unknown sign and two aggregates side by side.
    for (const char* t : {"IF(TC.Cobrada,'Sí')", "SUM(", "'sin cerrar", "TC.Importe +", "3 $ 4", "COUNT COUNT"}) {
        try {
            // Parsing happens in the constructor, so a bad text throws before any binding, with
            // the text quoted in the message.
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
        // The test runs under QTEST_GUILESS_MAIN, so there is no graphical application and
        // preparar throws even with no dataset.
        preparar(inf, nullptr);
        QFAIL("sin excepción");
    } catch (const Excepcion& ex) {
        QCOMPARE(ex.mensaje(), QStringLiteral("No se puede preparar el informe LImprimir: faltan las fuentes "
                                              "(el programa no tiene aplicación gráfica)."));
    }
}


void TstInforme::trazo_data()
{
    QTest::addColumn<QString>("clase");
    QTest::addColumn<bool>("pixeles");
    // Expected sizes are in millimetres; an expected height of 0 means none was set.
    QTest::addColumn<double>("ancho");   // 0: none given
    QTest::addColumn<int>("tipo");
    QTest::addColumn<bool>("autoTamano");
    QTest::addColumn<double>("anchoMm");
    QTest::addColumn<double>("altoMm");
    auto fila = [](const char* nombre, const char* clase, bool px, double ancho, TipoElemento tipo, bool autoTamano,
                   double anchoMm, double altoMm) {
        QTest::newRow(nombre) << QString::fromLatin1(clase) << px << ancho << int(tipo) << autoTamano << anchoMm << altoMm;
    };
    // Texts of every kind follow their text until given a width.
    fila("rótulo", "texto", false, 0, TipoElemento::Texto, true, 0, 0);
    fila("rótulo con ancho", "texto", false, 30, TipoElemento::Texto, false, 30, 0);
    // A field in pixels with a width of 96 stores 25.4 mm.
    fila("campo en píxeles", "campo", true, 96, TipoElemento::Campo, false, 25.4, 0);
    fila("expresión", "expresion", false, 0, TipoElemento::Expresion, true, 0, 0);
    fila("dato del sistema con ancho", "sistema", false, 40, TipoElemento::Sistema, false, 40, 0);
    // Boxes and pictures take their size when added, in the band's unit.
    fila("caja en píxeles", "caja", true, 0, TipoElemento::Rectangulo, false, 25.4, 12.7);
    fila("imagen", "imagen", false, 0, TipoElemento::Imagen, false, 96, 48);
    // A rule has a hair's height: none would take the band's.
    fila("raya", "linea", false, 0, TipoElemento::Linea, false, 96, 0.001);
}

void TstInforme::trazo()
{
    QFETCH(QString, clase);
    QFETCH(bool, pixeles);
    QFETCH(double, ancho);
    QFETCH(int, tipo);
    QFETCH(bool, autoTamano);
    QFETCH(double, anchoMm);
    QFETCH(double, altoMm);

    Banda b = nuevaBanda(TipoBanda::Detalle, 10);
    // Trazo appends each piece to b, converting from the given unit into millimetres.
    Trazo t(b, pixeles ? Unidad::Pixeles : Unidad::Milimetros);
    const QString n = QStringLiteral("E");
    // 96 by 48 in the band's unit: an inch by half an inch in pixels.
    std::optional<Pieza> p;
    if (clase == QLatin1String("texto"))
        p.emplace(t.texto(n, 96, 48, QStringLiteral("Hola")));
    else if (clase == QLatin1String("campo"))
        p.emplace(t.campo(n, 96, 48, QStringLiteral("Nombre")));
    else if (clase == QLatin1String("expresion"))
        p.emplace(t.expresion(n, 96, 48, QStringLiteral("COUNT")));
    else if (clase == QLatin1String("sistema"))
        p.emplace(t.sistema(n, 96, 48, DatoSistema::Pagina));
    else if (clase == QLatin1String("caja"))
        p.emplace(t.caja(n, 96, 48, 96, 48));
    else if (clase == QLatin1String("imagen"))
        p.emplace(t.imagen(n, 96, 48, 96, 48));
    else
        p.emplace(t.linea(n, 96, 48, 96));
    // Setting a width turns autoTamano off, per the rows above that give one.
    if (ancho > 0)
        p->ancho(ancho);

    QCOMPARE(b.elementos.size(), 1);
    const Elemento& e = b.elementos.first();
    QCOMPARE(int(e.tipo), tipo);
    QCOMPARE(e.autoTamano, autoTamano);
    // The position 96, 48 is converted like the sizes: 25.4, 12.7 mm in pixels, unchanged in
    // millimetres.
    QCOMPARE(e.izquierda, pixeles ? 25.4 : 96.0);
    QCOMPARE(e.arriba, pixeles ? 12.7 : 48.0);
    QCOMPARE(e.ancho, anchoMm);
    QCOMPARE(e.alto, altoMm);
}

void TstInforme::trazoSobreElInforme()
{
    // The band is held by its place: the layout taking many more bands
    // (and moving them in memory) does not lose what is drawn on it later.
    Informe inf;
    Trazo titulo(inf, nuevaBanda(TipoBanda::Titulo, 12, QStringLiteral("Titulo")));
    // Sixty-four more bands force the band list to grow after Trazo took its band.
    for (int i = 0; i < 64; ++i)
        inf.agrega(nuevaBanda(TipoBanda::Detalle, 5, QStringLiteral("B%1").arg(i)));
    // texto returns a Pieza whose derecha sets the element's alignment to the right.
    titulo.texto(QStringLiteral("LTitulo"), 0, 0, QStringLiteral("LISTADO")).derecha();
    QCOMPARE(inf.bandas.first().elementos.size(), 1);
    QCOMPARE(inf.elemento(QStringLiteral("LTitulo")).texto, QStringLiteral("LISTADO"));
    QCOMPARE(inf.elemento(QStringLiteral("LTitulo")).alineacion, Alineacion::Derecha);
    // Trazo's banda is the very band the layout holds under that name, not a copy.
    QCOMPARE(&titulo.banda(), &inf.banda(QStringLiteral("Titulo")));
}
// QTEST_GUILESS_MAIN builds no QGuiApplication, which the preparing test relies on.
QTEST_GUILESS_MAIN(TstInforme)
#include "tst_informe.moc"
