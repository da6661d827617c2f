// Painting prepared pages: texts really drawn (ñ and € included) at the size
// and place they were prepared for, PDF files with every page.
#include "Disenos.h"
#include "report/Pintor.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace informe;

namespace {

InformePreparado preparaVentas(int filas, double altoPagina = 297)
{
    Informe inf = fixtura::ventas();
    inf.pagina.alto = altoPagina;
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(filas));
    OpcionesPreparacion op;
    op.momento = QDateTime(QDate(2026, 12, 12), QTime(9, 30, 5));
    return preparar(inf, d.get(), op);
}

// Ink (non-white pixels) inside a rectangle of an image.
QRect tinta(const QImage& img, const QRect& zona)
{
    QRect r;
    const QRect z = zona.intersected(img.rect());
    for (int y = z.top(); y <= z.bottom(); ++y)
        for (int x = z.left(); x <= z.right(); ++x)
            if (qGray(img.pixel(x, y)) < 160)
                r |= QRect(x, y, 1, 1);
    return r;
}

const Item& item(const InformePreparado& r, int pagina, const QString& elemento)
{
    for (const Item& it : r.itemsDePagina(pagina))
        if (it.elemento != SinElemento && r.elementos[it.banda][it.elemento] == elemento)
            return it;
    qFatal("sin elemento");
}

} // namespace

class TstPintor : public QObject {
    Q_OBJECT
private slots:
    void glifos();
    void tamanoYLugar_data();
    void tamanoYLugar();
    void ajusteEnSuCaja_data();
    void ajusteEnSuCaja();
    void lineaComoEnSuCaja_data();
    void lineaComoEnSuCaja();
    void pdf();
    void pdfQueNoSePuedeEscribir();
};

// Without fonts every glyph is the same box: € and ñ must differ from each
// other and from a character no installed face has.
void TstPintor::glifos()
{
    Informe inf;
    Banda& b = inf.agrega(nuevaBanda(TipoBanda::Titulo, 20));
    const QStringList textos{QStringLiteral("€"), QStringLiteral("ñ"), QStringLiteral("Ñ"), QString(QChar(0xE000))};
    for (int i = 0; i < textos.size(); ++i)
        b.agrega(fixtura::texto(QStringLiteral("T%1").arg(i), 10 + 20 * i, 2, textos[i], 24));
    const InformePreparado r = preparar(inf, nullptr);
    const QImage img = imagenPagina(r, 0, 200);
    const double k = 200 / 25.4;
    QList<QImage> glifos;
    for (int i = 0; i < textos.size(); ++i) {
        const QRect zona(qRound((20 + 20 * i) * k), qRound(12 * k), qRound(15 * k), qRound(12 * k));
        const QRect t = tinta(img, zona);
        if (i < 3)
            QVERIFY2(!t.isEmpty(), qPrintable(textos[i]));
        glifos << img.copy(zona);
    }
    QVERIFY(glifos[0] != glifos[1]);
    QVERIFY(glifos[1] != glifos[2]);
    QVERIFY(glifos[0] != glifos[3]);
    QVERIFY(glifos[1] != glifos[3]);
}

// The painted text covers the box it was prepared for, at any resolution: a
// centred title and a right-aligned caption that ends at its edge.
void TstPintor::tamanoYLugar_data()
{
    QTest::addColumn<double>("dpi");
    QTest::newRow("96") << 96.0;
    QTest::newRow("110") << 110.0;
    QTest::newRow("300") << 300.0;
}

void TstPintor::tamanoYLugar()
{
    QFETCH(double, dpi);
    const InformePreparado r = preparaVentas(3);
    const QImage img = imagenPagina(r, 0, dpi);
    const double k = dpi / 25.4;
    QCOMPARE(img.size(), QSize(qRound(210 * k), qRound(297 * k)));
    for (const char* nombre : {"LTitulo", "LImporte", "LCD", "LPagina", "LFecha", "LVentaEmpresa"}) {
        const Item& it = item(r, 0, QString::fromLatin1(nombre));
        const QRect zona(qRound((it.x - 1) * k), qRound(it.y * k), qRound((it.ancho + 2) * k), qRound(it.alto * k));
        const QRect t = tinta(img, zona);
        const double tolerancia = 0.25 * k + 1; // side bearings of the first and last glyphs
        QVERIFY2(std::abs(t.left() - it.x * k) <= tolerancia, qPrintable(QStringLiteral("%1 %2 %3").arg(nombre).arg(t.left()).arg(it.x * k)));
        QVERIFY2(std::abs(t.right() + 1 - (it.x + it.ancho) * k) <= tolerancia, qPrintable(QStringLiteral("%1 %2 %3 %4").arg(nombre).arg(t.left()).arg(t.right()).arg((it.x + it.ancho) * k)));
    }
}

// A wrapped text breaks on the device where it was measured: its ink stays
// within the height the band grew to, at any resolution.
void TstPintor::ajusteEnSuCaja_data()
{
    QTest::addColumn<double>("dpi");
    for (double dpi : {72.0, 96.0, 110.0, 150.0, 300.0})
        QTest::newRow(qPrintable(QString::number(dpi))) << dpi;
}

void TstPintor::ajusteEnSuCaja()
{
    QFETCH(double, dpi);
    QList<QVariantList> filas;
    const QStringList nombres{
        QStringLiteral("Hermanos Pérez Ibáñez y Compañía de Riegos, S.L."),
        QStringLiteral("Distribuciones y Representaciones Electrónicas del Mediterráneo Sociedad Limitada"),
        QStringLiteral("Comercial Agrícola de la Vega Baja del Segura y Campo de Cartagena, S.A."),
        QStringLiteral("Asociación de Vecinos Nuestra Señora de los Ángeles de Villanueva")};
    for (int i = 0; i < nombres.size(); ++i)
        filas << QVariantList{i + 1, nombres[i], true, 1};
    DatosMemoria d(fixtura::columnasVentas(), filas);
    const InformePreparado r = preparar(fixtura::ventas(), &d);
    const QImage img = imagenPagina(r, 0, dpi);
    const double k = dpi / 25.4;
    int vistos = 0;
    for (const Item& it : r.itemsDePagina(0)) {
        if (it.elemento == SinElemento || r.elementos[it.banda][it.elemento] != QLatin1String("LDBCliente"))
            continue;
        QVERIFY(it.alto > 6); // two lines or more
        // What is drawn in the column from the text's top to just above the next
        // detail's text, 1.3 mm below the band.
        const QRect zona(qRound(it.x * k), qRound(it.y * k) - 1, qRound(it.ancho * k * 1.02) + 1, qRound((it.alto + 1.2) * k));
        const QRect t = tinta(img, zona);
        // Devices round the face's height too (up to 3 %); a line more would be 30 %.
        QVERIFY2(t.bottom() <= (it.y + it.alto * 1.03) * k + 1,
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(r.texto(it)).arg(t.bottom()).arg((it.y + it.alto * 1.03) * k)));
        ++vistos;
    }
    QCOMPARE(vistos, nombres.size());
}

// A one-line text is drawn at its baseline rather than laid out in its box:
// the very same pixels as the box would give, in every alignment and face.
void TstPintor::lineaComoEnSuCaja_data()
{
    QTest::addColumn<int>("alineacion");
    QTest::addColumn<QString>("familia");
    QTest::addColumn<double>("puntos");
    QTest::addColumn<bool>("negrita");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<bool>("ajuste");
    QTest::newRow("izquierda") << int(Alineacion::Izquierda) << "Arial" << 8.0 << false << 150.0 << false;
    QTest::newRow("derecha") << int(Alineacion::Derecha) << "Arial" << 8.0 << false << 150.0 << false;
    QTest::newRow("centro, negrita") << int(Alineacion::Centro) << "Arial" << 10.0 << true << 150.0 << false;
    QTest::newRow("estrecha, derecha, 96 ppp") << int(Alineacion::Derecha) << "Arial Narrow" << 7.0 << false << 96.0 << false;
    QTest::newRow("izquierda, 600 ppp") << int(Alineacion::Izquierda) << "Arial" << 9.0 << false << 600.0 << false;
    QTest::newRow("ajustado, izquierda") << int(Alineacion::Izquierda) << "Arial" << 8.0 << false << 150.0 << true;
    QTest::newRow("ajustado, derecha") << int(Alineacion::Derecha) << "Arial" << 8.0 << false << 150.0 << true;
    QTest::newRow("ajustado, centro, 600 ppp") << int(Alineacion::Centro) << "Arial" << 8.0 << true << 600.0 << true;
}

void TstPintor::lineaComoEnSuCaja()
{
    QFETCH(int, alineacion);
    QFETCH(QString, familia);
    QFETCH(double, puntos);
    QFETCH(bool, negrita);
    QFETCH(double, dpi);
    QFETCH(bool, ajuste);
    InformePreparado r;
    r.pagina.ancho = 120;
    r.pagina.alto = 60;
    Estilo e;
    e.fuente.familia = familia;
    e.fuente.puntos = puntos;
    e.fuente.negrita = negrita;
    e.alineacion = Alineacion(alineacion);
    e.ajuste = ajuste;
    r.estilos << e;
    // Spaces at an end, a tab, a mnemonic and a text that wraps keep the
    // full layout; the others are drawn at their baseline.
    const QStringList textos{"1.234.567 Pts", "Mª Ángeles Núñez", "Fácil: 31/12/04 €", "W", "Total ", " a\tb & c",
                             "Lavadora de carga frontal con secado y programa rápido de quince minutos"};
    for (int i = 0; i < textos.size(); ++i) {
        Item it;
        it.x = 7.3f;
        it.y = 3.1f + 6.7f * float(i);
        it.ancho = 61.9f;
        it.alto = 5;
        it.inicio = int(r.textos.size());
        it.largo = int(textos[i].size());
        r.textos += textos[i];
        r.items.push_back(it);
    }
    r.paginas.push_back({0, int(r.items.size())});
    const QImage obtenida = imagenPagina(r, 0, dpi);

    QImage esperada(obtenida.size(), obtenida.format());
    esperada.setDotsPerMeterX(obtenida.dotsPerMeterX());
    esperada.setDotsPerMeterY(obtenida.dotsPerMeterY());
    esperada.fill(Qt::white);
    QPainter p(&esperada);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const double k = dpi / 25.4;
    p.setFont(fuenteEnDispositivo(e.fuente, k, &esperada));
    p.setPen(Qt::black);
    const int alinea = alineacion == int(Alineacion::Derecha) ? Qt::AlignRight
                     : alineacion == int(Alineacion::Centro)  ? Qt::AlignHCenter
                                                              : Qt::AlignLeft;
    for (const Item& it : r.items) {
        QRectF c(it.x * k, it.y * k, it.ancho * k, it.alto * k);
        if (ajuste) {
            const double holgura = c.width() * 0.01;
            if (alinea == Qt::AlignRight)
                c.setLeft(c.left() - holgura);
            else if (alinea == Qt::AlignHCenter)
                c.adjust(-holgura / 2, 0, holgura / 2, 0);
            else
                c.setRight(c.right() + holgura);
        }
        p.drawText(c, Qt::AlignTop | Qt::TextDontClip | (ajuste ? Qt::TextWordWrap : Qt::TextSingleLine) | alinea,
                   r.texto(it));
    }
    p.end();
    QVERIFY(tinta(obtenida, obtenida.rect()).isValid());
    QCOMPARE(obtenida, esperada);
}

void TstPintor::pdf()
{
    const InformePreparado r = preparaVentas(19, 100);
    QCOMPARE(r.numeroPaginas(), 3);
    QTemporaryDir dir;
    const QString fichero = dir.filePath(QStringLiteral("listado.pdf"));
    QString error;
    QVERIFY(escribePdf(r, fichero, &error));
    QVERIFY(error.isEmpty());
    QFile f(fichero);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray datos = f.readAll();
    QVERIFY(datos.startsWith("%PDF-"));
    QCOMPARE(QString::fromLatin1(datos).count(QRegularExpression(QStringLiteral("/Type /Page\\b(?!s)"))), 3);
    const QRegularExpressionMatch caja =
        QRegularExpression(QStringLiteral("/MediaBox \\[\\s*0 0 ([0-9.]+) ([0-9.]+)")).match(QString::fromLatin1(datos));
    QVERIFY2(caja.hasMatch(), datos.left(2000).constData());
    QCOMPARE(qRound(caja.captured(1).toDouble() * 25.4 / 72), 210);
    QCOMPARE(qRound(caja.captured(2).toDouble() * 25.4 / 72), 100);

    // For looking at: the listing as PDF and its first page as PNG.
    QDir().mkpath(QStringLiteral(OBTENIDOS_DIR));
    QFile::remove(QStringLiteral(OBTENIDOS_DIR "/ventas.pdf"));
    QFile::copy(fichero, QStringLiteral(OBTENIDOS_DIR "/ventas.pdf"));
    imagenPagina(preparaVentas(60), 0, 110).save(QStringLiteral(OBTENIDOS_DIR "/ventas-1.png"));
    std::unique_ptr<DatosMemoria> d(fixtura::datosFactura());
    const InformePreparado factura = preparar(fixtura::factura(), d.get());
    QVERIFY(escribePdf(factura, QStringLiteral(OBTENIDOS_DIR "/factura.pdf")));
    imagenPagina(factura, 0, 110).save(QStringLiteral(OBTENIDOS_DIR "/factura.png"));
}

void TstPintor::pdfQueNoSePuedeEscribir()
{
    const InformePreparado r = preparaVentas(1);
    QTemporaryDir dir;
    const QString fichero = dir.filePath(QStringLiteral("no/existe/listado.pdf"));
    QString error;
    QVERIFY(!escribePdf(r, fichero, &error));
    QCOMPARE(error, QStringLiteral("No se puede escribir el fichero '%1'.").arg(fichero));
}

QTEST_MAIN(TstPintor)
#include "tst_pintor.moc"
