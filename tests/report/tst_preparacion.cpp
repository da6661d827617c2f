// Preparing layouts over small datasets: pages, bands that never split,
// stretched texts, footers, totals and relabelled elements.
#include "Disenos.h"
#include "report/Preparacion.h"

#include <QBuffer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QtTest>

using namespace informe;

namespace {

const QDateTime Momento(QDate(2026, 12, 12), QTime(9, 30, 5));

InformePreparado prepara(const Informe& inf, motor::Dataset* d)
{
    OpcionesPreparacion op;
    op.momento = Momento;
    return preparar(inf, d, op);
}

QList<const Item*> deElemento(const InformePreparado& r, int pagina, const QString& elemento)
{
    QList<const Item*> l;
    for (const Item& it : r.itemsDePagina(pagina))
        if (it.elemento != SinElemento && r.elementos[it.banda][it.elemento] == elemento)
            l << &it;
    return l;
}

QStringList textos(const InformePreparado& r, int pagina, const QString& elemento)
{
    QStringList l;
    for (const Item* it : deElemento(r, pagina, elemento))
        l << r.texto(*it);
    return l;
}

} // namespace

class TstPreparacion : public QObject {
    Q_OBJECT
private slots:
    void fuentes();
    void paginas_data();
    void paginas();
    void estirar();
    void detalleQueNoCabe();
    void totales_data();
    void totales();
    void reetiquetado();
    void cursor();
    void alineaciones();
    void imagenes();
    void consultaDelMotor();
    void enFlujo();
    void expresionIncorrecta();
    void rotulosEnSuCaja_data();
    void rotulosEnSuCaja();
    void valoresEnSuCaja_data();
    void valoresEnSuCaja();
};

void TstPreparacion::fuentes()
{
    for (const auto& [familia, real] : {std::pair{"Arial", "Liberation Sans"}, {"Arial Narrow", "Liberation Sans Narrow"}}) {
        Fuente f;
        f.familia = QString::fromLatin1(familia);
        const QFontInfo info(qfont(f));
        QCOMPARE(info.family(), QString::fromLatin1(real));
    }
}

// Page 1 holds 39 details above the footer, later pages 41; a summary that no
// longer fits goes alone to a new page, with the page and column headers.
void TstPreparacion::paginas_data()
{
    QTest::addColumn<int>("filas");
    QTest::addColumn<QList<int>>("porPagina");
    QTest::newRow("sin datos") << 0 << QList<int>{0};
    QTest::newRow("una") << 1 << QList<int>{1};
    QTest::newRow("38 y el resumen") << 38 << QList<int>{38};
    QTest::newRow("39: resumen en otra") << 39 << QList<int>{39, 0};
    QTest::newRow("80") << 80 << QList<int>{39, 41, 0};
    QTest::newRow("81") << 81 << QList<int>{39, 41, 1};
}

void TstPreparacion::paginas()
{
    QFETCH(int, filas);
    QFETCH(QList<int>, porPagina);
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(filas));
    const InformePreparado r = prepara(fixtura::ventas(), d.get());
    QCOMPARE(r.numeroPaginas(), porPagina.size());
    int codigo = 0;
    for (int p = 0; p < r.numeroPaginas(); ++p) {
        const QStringList codigos = textos(r, p, QStringLiteral("LDBCodigo"));
        QCOMPARE(codigos.size(), porPagina[p]);
        for (const QString& c : codigos)
            QCOMPARE(c, QString::number(++codigo));
        // Every page, the last included: title on top, footer at the bottom.
        QCOMPARE(textos(r, p, QStringLiteral("LTitulo")), QStringList{r.titulo});
        QCOMPARE(textos(r, p, QStringLiteral("LCodigo")), QStringList{QStringLiteral("Código")});
        QCOMPARE(textos(r, p, QStringLiteral("LPagina")), QStringList{QStringLiteral("Página: %1").arg(p + 1)});
        QCOMPARE(textos(r, p, QStringLiteral("LFecha")), QStringList{QStringLiteral("12/12/2026 09:30:05")});
        QCOMPARE(textos(r, p, QStringLiteral("LVentaEmpresa")).size(), 1);
        QCOMPARE(textos(r, p, QStringLiteral("LCD")).size(), p == 0 ? 1 : 0); // title band once
        const float pie = deElemento(r, p, QStringLiteral("LPagina"))[0]->y;
        QVERIFY(pie > 282 && pie < 283);
        for (const Item& it : r.itemsDePagina(p))
            if (r.bandas[it.banda] != QLatin1String("Pie"))
                QVERIFY2(it.y + it.alto <= 282.2 + 1e-3, qPrintable(r.texto(it)));
    }
    QCOMPARE(codigo, filas);
    QCOMPARE(textos(r, r.numeroPaginas() - 1, QStringLiteral("LCuenta")), QStringList{QStringLiteral("Nº Total: %1").arg(filas)});
}

// A long client name wraps inside its column and the detail band grows with it.
void TstPreparacion::estirar()
{
    std::unique_ptr<DatosMemoria> d(new DatosMemoria(fixtura::columnasVentas(),
        {{1, QStringLiteral("Ana"), true, 10},
         {2, QStringLiteral("Distribuciones y Representaciones Electrónicas del Mediterráneo Sociedad Limitada"), false, 20},
         {3, QStringLiteral("Luis"), true, 30}}));
    const InformePreparado r = prepara(fixtura::ventas(), d.get());
    const auto clientes = deElemento(r, 0, QStringLiteral("LDBCliente"));
    const auto codigos = deElemento(r, 0, QStringLiteral("LDBCodigo"));
    QCOMPARE(clientes.size(), 3);
    const double linea = clientes[0]->alto;
    QVERIFY(linea > 3.0 && linea < 3.5);   // one line of Arial 8
    QCOMPARE(clientes[1]->ancho, 42.1f);   // wraps inside its own width
    QVERIFY2(clientes[1]->alto > 2.5 * linea, qPrintable(QString::number(clientes[1]->alto)));
    QCOMPARE(codigos[1]->y - codigos[0]->y, 6.3f);
    QCOMPARE(codigos[2]->y - codigos[1]->y, float(1.3 + clientes[1]->alto)); // the band grew
}

// The 39th detail fits on page 1 when short; stretched to three lines it no
// longer does and goes whole to page 2.
void TstPreparacion::detalleQueNoCabe()
{
    QList<QVariantList> filas;
    for (int i = 1; i <= 45; ++i)
        filas << QVariantList{i, i == 39 ? QStringLiteral("Nombre muy largo de un cliente que ocupa tres líneas de la columna")
                                         : QStringLiteral("C"), true, 1};
    std::unique_ptr<DatosMemoria> d(new DatosMemoria(fixtura::columnasVentas(), filas));
    const InformePreparado r = prepara(fixtura::ventas(), d.get());
    QCOMPARE(textos(r, 0, QStringLiteral("LDBCodigo")).size(), 38);
    QCOMPARE(textos(r, 1, QStringLiteral("LDBCodigo")).first(), QStringLiteral("39"));
    QCOMPARE(textos(r, 1, QStringLiteral("LDBCliente")).first(), filas[38][1].toString());
    QCOMPARE(deElemento(r, 1, QStringLiteral("LDBCodigo")).first()->y, float(10 + 4.8 + 6.1 + 1.3));
}

void TstPreparacion::totales_data()
{
    QTest::addColumn<QVariantList>("importes");
    QTest::addColumn<QString>("suma");
    QTest::addColumn<QStringList>("detalle");
    QTest::newRow("decimales y miles") << QVariantList{1000, 1001.5, 1234567.125} << "1.236.568,63"
                                       << QStringList{"1.000 Pts", "1.002 Pts", "1.234.567 Pts"};
    QTest::newRow("negativa") << QVariantList{-1500, 265.5} << "-1.234,50" << QStringList{"-1.500 Pts", "266 Pts"};
    QTest::newRow("cero") << QVariantList{0.001, -0.001} << "0" << QStringList{"0 Pts", "0 Pts"};
    QTest::newRow("nulos") << QVariantList{QVariant(), 2.5} << "2,50" << QStringList{"3 Pts"};
}

void TstPreparacion::totales()
{
    QFETCH(QVariantList, importes);
    QFETCH(QString, suma);
    QFETCH(QStringList, detalle);
    QList<QVariantList> filas;
    for (int i = 0; i < importes.size(); ++i)
        filas << QVariantList{i + 1, QStringLiteral("X"), i == 0, importes[i]};
    std::unique_ptr<DatosMemoria> d(new DatosMemoria(fixtura::columnasVentas(), filas));
    const InformePreparado r = prepara(fixtura::ventas(), d.get());
    QCOMPARE(textos(r, 0, QStringLiteral("LDBSuma")), QStringList{suma});
    QCOMPARE(textos(r, 0, QStringLiteral("LCuenta")), QStringList{QStringLiteral("Nº Total: %1").arg(importes.size())});
    QCOMPARE(textos(r, 0, QStringLiteral("LDBImporte")), detalle);
    QCOMPARE(textos(r, 0, QStringLiteral("LDBCobrada")).first(), QStringLiteral("Sí"));
}

// What a listing does before preparing: new captions, fields and expressions;
// an empty caption, an empty field name or a field the data lacks print nothing.
void TstPreparacion::reetiquetado()
{
    Informe inf = fixtura::ventas();
    inf.ponTexto(QStringLiteral("LCodigo"), QStringLiteral("Número"));
    inf.ponTexto(QStringLiteral("LCobrada"), QString());
    inf.ponCampo(QStringLiteral("LDBCliente"), QStringLiteral("CLIENTE")); // any case
    inf.ponCampo(QStringLiteral("LDBCodigo"), QStringLiteral("Concepto"));
    inf.ponCampo(QStringLiteral("LDBImporte"), QString());
    inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.Codigo) * 2"),
                     QStringLiteral("###,###,###,##0;-###,###,###,##0;0"));
    inf.ponAlto(QStringLiteral("Datos"), 10);
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(3));
    const InformePreparado r = prepara(inf, d.get());
    QCOMPARE(textos(r, 0, QStringLiteral("LCodigo")), QStringList{QStringLiteral("Número")});
    QVERIFY(textos(r, 0, QStringLiteral("LCobrada")).isEmpty());
    QVERIFY(textos(r, 0, QStringLiteral("LDBCodigo")).isEmpty());
    QVERIFY(textos(r, 0, QStringLiteral("LDBImporte")).isEmpty());
    QCOMPARE(textos(r, 0, QStringLiteral("LDBCliente")),
             (QStringList{QStringLiteral("Cliente 1"), QStringLiteral("Cliente 2"), QStringLiteral("Cliente 3")}));
    QCOMPARE(textos(r, 0, QStringLiteral("LDBSuma")), QStringList{QStringLiteral("12")});
    const auto cli = deElemento(r, 0, QStringLiteral("LDBCliente"));
    QCOMPARE(cli[1]->y - cli[0]->y, 10.0f);
}

// With details, the cursor comes back where it was; without, the bands read
// the current record (a single invoice) and the cursor stays.
void TstPreparacion::cursor()
{
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(5));
    d->setRecNo(3);
    prepara(fixtura::ventas(), d.get());
    QCOMPARE(d->recNo(), 3);

    Informe factura;
    Banda& b = factura.agrega(nuevaBanda(TipoBanda::Titulo, 50));
    b.marco = true;
    b.agrega(fixtura::campo(QStringLiteral("Cliente"), 5, 5, 80, QStringLiteral("Cliente")));
    const InformePreparado r = prepara(factura, d.get());
    QCOMPARE(d->recNo(), 3);
    QCOMPARE(r.numeroPaginas(), 1);
    QCOMPARE(textos(r, 0, QStringLiteral("Cliente")), QStringList{QStringLiteral("Cliente 4")});
    QCOMPARE(r.itemsDePagina(0).size(), size_t(2)); // the text and the band's frame
    QCOMPARE(r.itemsDePagina(0)[1].tipo, TipoItem::Rectangulo);
}

// Auto-size: a right-aligned text keeps its right edge, a centred one is
// centred on the band, a left one keeps its left edge.
void TstPreparacion::alineaciones()
{
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(2));
    const InformePreparado r = prepara(fixtura::ventas(), d.get());
    const Item* imp = deElemento(r, 0, QStringLiteral("LImporte"))[0];
    QCOMPARE(imp->x + imp->ancho, 10 + 188.9f);
    const Item* pag = deElemento(r, 0, QStringLiteral("LPagina"))[0];
    QCOMPARE(pag->x + pag->ancho, 10 + 188.6f);
    const Item* tit = deElemento(r, 0, QStringLiteral("LTitulo"))[0];
    QCOMPARE(tit->x + tit->ancho / 2, 105.0f);
    QVERIFY(tit->ancho > 40 && tit->ancho < 90);
    const Item* cd = deElemento(r, 0, QStringLiteral("LVentasDesde"))[0];
    QCOMPARE(cd->x, 10 + 18.0f);
}

// A picture field: decoded per record; bytes that are no picture print
// nothing (and a fixed picture, when the element has one).
void TstPreparacion::imagenes()
{
    QImage png(8, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    png.save(&b, "PNG");
    DatosMemoria d({{QStringLiteral("Logotipo"), motor::FieldType::Graphic}},
                   {{bytes}, {QByteArray("no es una imagen")}, {QVariant()}});
    Informe inf;
    Banda& det = inf.agrega(nuevaBanda(TipoBanda::Detalle, 20));
    Elemento e;
    e.nombre = QStringLiteral("ILogo");
    e.tipo = TipoElemento::Imagen;
    e.campo = QStringLiteral("Logotipo");
    e.izquierda = 5;
    e.ancho = 30;
    det.agrega(e);
    InformePreparado r = prepara(inf, &d);
    auto logos = deElemento(r, 0, QStringLiteral("ILogo"));
    QCOMPARE(logos.size(), 1);
    QCOMPARE(logos[0]->tipo, TipoItem::Imagen);
    QCOMPARE(r.imagenes.at(logos[0]->inicio).size(), QSize(8, 4));
    QCOMPARE(logos[0]->alto, 20.0f); // the band's height below its top

    inf.elemento(QStringLiteral("ILogo")).imagen = QImage(3, 3, QImage::Format_RGB32);
    r = prepara(inf, &d);
    logos = deElemento(r, 0, QStringLiteral("ILogo"));
    QCOMPARE(logos.size(), 3);
    QCOMPARE(r.imagenes.at(logos[1]->inicio).size(), QSize(3, 3));
}

// Over a real query of the engine: its field types give the display forms.
void TstPreparacion::consultaDelMotor()
{
    using motor::FieldType;
    QTemporaryDir dir;
    motor::TableDef t;
    t.name = QStringLiteral("Venta");
    t.fileName = QStringLiteral("Venta.db");
    t.fields = {{QStringLiteral("Codigo"), FieldType::Integer, 0, false},
                {QStringLiteral("Cliente"), FieldType::String, 40, false},
                {QStringLiteral("Cobrada"), FieldType::Boolean, 0, false},
                {QStringLiteral("Importe"), FieldType::Currency, 0, false},
                {QStringLiteral("Fecha"), FieldType::Date, 0, false}};
    t.keyField = QStringLiteral("Codigo");
    motor::Database::createTable(dir.path(), t);
    motor::Query alta;
    alta.setFolder(dir.path());
    alta.setSql({QStringLiteral("INSERT INTO Venta (Codigo, Cliente, Cobrada, Importe, Fecha)"),
                 QStringLiteral("VALUES (:c, :n, :p, :i, :f)")});
    const QList<QVariantList> filas{{2, QStringLiteral("Óscar Muñoz"), true, 150000.0, QDate(2024, 3, 5)},
                                    {1, QStringLiteral("O'Neill \"el Grande\""), false, 1234.5, QDate(1999, 12, 31)}};
    for (const QVariantList& f : filas) {
        alta.setParam(QStringLiteral("c"), f[0]);
        alta.setParam(QStringLiteral("n"), f[1]);
        alta.setParam(QStringLiteral("p"), f[2]);
        alta.setParam(QStringLiteral("i"), f[3]);
        alta.setParam(QStringLiteral("f"), f[4]);
        QCOMPARE(alta.execSql(), 1);
    }
    motor::Query q;
    q.setFolder(dir.path());
    q.setSql({QStringLiteral("SELECT * FROM Venta"), QStringLiteral("ORDER BY Codigo")});
    q.open();
    Informe inf = fixtura::ventas();
    inf.banda(QStringLiteral("Datos")).agrega(fixtura::campo(QStringLiteral("LDBFecha"), 12.7, 1.3, 14.8, QStringLiteral("Fecha")));
    const InformePreparado r = prepara(inf, &q);
    QCOMPARE(textos(r, 0, QStringLiteral("LDBCliente")),
             (QStringList{QStringLiteral("O'Neill \"el Grande\""), QStringLiteral("Óscar Muñoz")}));
    QCOMPARE(textos(r, 0, QStringLiteral("LDBFecha")), (QStringList{QStringLiteral("31/12/99"), QStringLiteral("05/03/24")}));
    QCOMPARE(textos(r, 0, QStringLiteral("LDBImporte")), (QStringList{QStringLiteral("1.235 Pts"), QStringLiteral("150.000 Pts")}));
    QCOMPARE(textos(r, 0, QStringLiteral("LDBCobrada")), (QStringList{QStringLiteral("No"), QStringLiteral("Sí")}));
    QCOMPARE(textos(r, 0, QStringLiteral("LDBSuma")), QStringList{QStringLiteral("151.234,50")});
}

// One page's items as text, to compare pages prepared whole and streamed.
QString volcadoPagina(const InformePreparado& r, int pagina)
{
    QString s;
    for (const Item& it : r.itemsDePagina(pagina))
        s += QStringLiteral("%1.%2 %3 %4 %5 %6 %7 %8 \"%9\"\n")
                 .arg(it.banda).arg(it.elemento).arg(int(it.tipo)).arg(it.estilo)
                 .arg(double(it.x)).arg(double(it.y)).arg(double(it.ancho)).arg(double(it.alto))
                 .arg(it.tipo == TipoItem::Texto ? r.texto(it) : QString());
    return s;
}

// Streamed, each page is handed over as it is laid out and then dropped:
// the same pages with the same items as prepared whole, totals included;
// counting pages only (texts that cannot change a band's height are skipped)
// gives the same count. Stretched names, empty ones and a page footer.
void TstPreparacion::enFlujo()
{
    QList<QVariantList> filas;
    for (int i = 1; i <= 130; ++i)
        filas << QVariantList{i,
                              i % 17 == 0   ? QStringLiteral("Distribuciones y Representaciones Electrónicas del Mediterráneo")
                              : i % 11 == 0 ? QVariant()
                                            : QVariant(QStringLiteral("Cliente %1").arg(i)),
                              i % 2 == 0, 1000 + 1.5 * i};
    std::unique_ptr<DatosMemoria> d(new DatosMemoria(fixtura::columnasVentas(), filas));
    const Informe inf = fixtura::ventas();
    const InformePreparado entero = prepara(inf, d.get());
    QVERIFY(entero.numeroPaginas() >= 3);

    QStringList paginas;
    int registros = 0;
    OpcionesPreparacion op;
    op.momento = Momento;
    op.porPagina = [&](const InformePreparado& r, int indice) {
        QCOMPARE(indice, paginas.size());
        paginas << volcadoPagina(r, indice);
    };
    op.porRegistro = [&] { ++registros; };
    const InformePreparado flujo = preparar(inf, d.get(), op);
    QCOMPARE(flujo.numeroPaginas(), entero.numeroPaginas());
    QCOMPARE(paginas.size(), entero.numeroPaginas());
    for (int i = 0; i < entero.numeroPaginas(); ++i)
        QCOMPARE(paginas[i], volcadoPagina(entero, i));
    QVERIFY(paginas.last().contains(QStringLiteral("\"%1\"").arg(textos(entero, entero.numeroPaginas() - 1, QStringLiteral("LDBSuma")).value(0))));
    QCOMPARE(registros, filas.size());
    QVERIFY(flujo.items.empty());
    QVERIFY(flujo.textos.isEmpty());

    OpcionesPreparacion cuenta;
    cuenta.momento = Momento;
    cuenta.soloPaginas = true;
    QCOMPARE(preparar(inf, d.get(), cuenta).numeroPaginas(), entero.numeroPaginas());
}

void TstPreparacion::expresionIncorrecta()
{
    Informe inf = fixtura::ventas();
    inf.ponExpresion(QStringLiteral("LDBSuma"), QStringLiteral("SUM(TC.Importe"));
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(2));
    QVERIFY_THROWS_EXCEPTION(Excepcion, prepara(inf, d.get()));
}

QTEST_MAIN(TstPreparacion)
// A heading in a box of its own never runs into the next one: it keeps its
// words in a face a little smaller, or is cut with "…" when even that is too
// wide, always leaving room before its neighbour. One that fits is untouched.
void TstPreparacion::rotulosEnSuCaja_data()
{
    QTest::addColumn<QString>("rotulo");
    QTest::addColumn<double>("ancho");
    QTest::addColumn<bool>("derecha");
    QTest::addColumn<QString>("esperado");   // empty: cut with "…"
    QTest::addColumn<bool>("igual");         // the face as designed
    QTest::newRow("cabe") << "Código" << 21.2 << false << "Código" << true;
    QTest::newRow("cabe, sin holgura") << "Cobr." << 8.5 << false << "Cobr." << true;
    QTest::newRow("justo: más pequeño") << "Código" << 10.6 << false << "Código" << false;
    QTest::newRow("a la derecha") << "Importe" << 11.5 << true << "Importe" << false;
    QTest::newRow("demasiado largo: cortado") << "Fecha de instalación prevista" << 10.6 << false << QString() << false;
}

void TstPreparacion::rotulosEnSuCaja()
{
    QFETCH(QString, rotulo);
    QFETCH(double, ancho);
    QFETCH(bool, derecha);
    QFETCH(QString, esperado);
    QFETCH(bool, igual);
    Informe inf;
    Banda& cab = inf.agrega(nuevaBanda(TipoBanda::CabeceraColumnas, 6.1, QStringLiteral("Columnas")));
    Elemento a = fixtura::texto(QStringLiteral("LC1"), 1.3, 0.8, rotulo, 9, true);
    a.autoTamano = false;
    a.ancho = ancho;
    if (derecha)
        a.alineacion = Alineacion::Derecha;
    Elemento b = fixtura::texto(QStringLiteral("LC2"), 1.3 + ancho + 0.5, 0.8, QStringLiteral("Fecha"), 9, true);
    b.autoTamano = false;
    b.ancho = 15.1;
    cab.agrega(a);
    cab.agrega(b);
    const InformePreparado r = prepara(inf, nullptr);
    const QList<const Item*> items = deElemento(r, 0, QStringLiteral("LC1"));
    QCOMPARE(items.size(), 1);
    const Item& it = *items.first();
    const QString texto = r.texto(it);
    if (esperado.isEmpty()) {
        QVERIFY2(texto.endsWith(QChar(0x2026)) && rotulo.startsWith(texto.chopped(1)), qPrintable(texto));
    } else {
        QCOMPARE(texto, esperado);
    }
    const Fuente& f = r.estilos[it.estilo].fuente;
    QCOMPARE(f == a.fuente, igual);
    QVERIFY(f.puntos >= a.fuente.puntos * 0.75);
    // Measured as preparing measures, at 720 dpi: inside its box, with room.
    QImage dispositivo(1, 1, QImage::Format_RGB32);
    dispositivo.setDotsPerMeterX(qRound(720 / 0.0254));
    dispositivo.setDotsPerMeterY(qRound(720 / 0.0254));
    const double mm = QFontMetricsF(qfont(f), &dispositivo).horizontalAdvance(texto) * 25.4 / 720;
    QVERIFY2(mm <= (igual ? ancho : ancho - 0.5), qPrintable(QStringLiteral("%1 mm en %2").arg(mm).arg(ancho)));
    QCOMPARE(it.x, float(a.izquierda + inf.pagina.margenIzquierdo));
    QCOMPARE(it.ancho, float(ancho));
    // The neighbour as designed.
    QCOMPARE(textos(r, 0, QStringLiteral("LC2")), QStringList{QStringLiteral("Fecha")});
}

// A value of one line in a box of its own (the address on an invoice) stays
// inside its box in a smaller face, down to half its size, and is never cut:
// the value shown is the value stored.
void TstPreparacion::valoresEnSuCaja_data()
{
    QTest::addColumn<QString>("valor");
    QTest::addColumn<double>("ancho");
    QTest::addColumn<bool>("igual");    // the face as designed
    QTest::addColumn<bool>("dentro");   // inside its box
    QTest::newRow("cabe") << "Calle Mayor, 3" << 40.0 << true << true;
    QTest::newRow("largo: más pequeño") << "Avenida de la Constitución Española, 125, 3º izquierda" << 60.0 << false
                                        << true;
    QTest::newRow("demasiado largo: entero") << QString(40, QLatin1Char('M')) << 20.0 << false << false;
}

void TstPreparacion::valoresEnSuCaja()
{
    QFETCH(QString, valor);
    QFETCH(double, ancho);
    QFETCH(bool, igual);
    QFETCH(bool, dentro);
    DatosMemoria d({{QStringLiteral("Calle"), motor::FieldType::String}}, {{valor}});
    Informe inf;
    Banda& det = inf.agrega(nuevaBanda(TipoBanda::Detalle, 6));
    const Elemento e = fixtura::campo(QStringLiteral("DCalle"), 5, 1, ancho, QStringLiteral("Calle"), false);
    det.agrega(e);
    const InformePreparado r = prepara(inf, &d);
    const QList<const Item*> items = deElemento(r, 0, QStringLiteral("DCalle"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(r.texto(*items.first()), valor);
    const Fuente& f = r.estilos[items.first()->estilo].fuente;
    QCOMPARE(f == e.fuente, igual);
    QVERIFY(f.puntos >= e.fuente.puntos * 0.5);
    QImage dispositivo(1, 1, QImage::Format_RGB32);
    dispositivo.setDotsPerMeterX(qRound(720 / 0.0254));
    dispositivo.setDotsPerMeterY(qRound(720 / 0.0254));
    const double mm = QFontMetricsF(qfont(f), &dispositivo).horizontalAdvance(valor) * 25.4 / 720;
    QCOMPARE(mm <= ancho, dentro);
}

#include "tst_preparacion.moc"
