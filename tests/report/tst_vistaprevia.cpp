// The preview window driven offscreen: navigation, zoom, save as PDF, print
// with no printer installed, Esc; pages kept in the scratch file as they were
// laid out, and the window taking them while they come.
#include "Disenos.h"
#include "Soporte.h"
#include "report/VistaPrevia.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace informe;

namespace {

InformePreparado preparaVentas(int filas, double altoPagina)
{
    Informe inf = fixtura::ventas();
    inf.pagina.alto = altoPagina;
    std::unique_ptr<DatosMemoria> d(fixtura::ventasSimples(filas));
    return preparar(inf, d.get());
}

QToolButton* boton(QWidget* w, const QString& texto)
{
    for (QToolButton* b : w->findChildren<QToolButton*>())
        if (b->text() == texto)
            return b;
    qFatal("sin botón");
}

// Joins the text of each label that starts with "Página " using '|', so a second such label would
// show up as "A|B" and fail the comparisons; with no such label the result is empty.
QString estado(QWidget* w)
{
    QStringList l;
    for (QLabel* e : w->findChildren<QLabel*>())
        if (e->text().startsWith(QStringLiteral("Página ")))
            l << e->text();
    return l.join(QLatin1Char('|'));
}

// Counts page objects in the PDF: "(?!s)" leaves out the "/Type /Pages" tree node, and "\b" leaves
// out longer names that begin with "Page". Reading as Latin-1 keeps one character per byte, so
// binary streams cannot break the text. An unreadable file gives -1, which fails any comparison
// with a page count.
int paginasPdf(const QString& fichero)
{
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type /Page\\b(?!s)")));
}

// Answers the next file dialog with a name, checking its caption.
void respondeFichero(const QString& titulo, const QString& fichero, bool* visto)
{
    // The handler ignores every modal that is not a file dialog. It writes through the pointer, so
    // the bool must outlive the dialog; the tests pass a local that lives until the click returns.
    alAbrirModal([=](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d)
            return;
        *visto = d->windowTitle() == titulo;
        // As a user types it: the dialog's own selection may still be loading.
        auto* nombre = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nombre);
        nombre->setText(fichero);
        // Accepting the dialog as the OK button would lets the dialog return the typed name.
        QMetaObject::invokeMethod(d, "accept");
    });
}

// Every item of a page, exactly (the floats to the last bit), with its text
// or its picture.
QStringList itemsDe(const InformePreparado& r, int indice)
{
    QStringList l;
    for (const Item& it : r.itemsDePagina(indice)) {
        // Nine significant digits are enough to round-trip any float, so two items print the same
        // only when their coordinates match bit for bit.
        QString s = QStringLiteral("%1.%2 %3 %4 %5 %6 %7 %8")
                        .arg(it.banda).arg(it.elemento).arg(int(it.tipo)).arg(it.estilo)
                        .arg(double(it.x), 0, 'g', 9).arg(double(it.y), 0, 'g', 9)
                        .arg(double(it.ancho), 0, 'g', 9).arg(double(it.alto), 0, 'g', 9);
        if (it.tipo == TipoItem::Texto)
            s += QLatin1Char(' ') + r.texto(it);
        // A picture is identified by its size and a hash of its raw bytes, looked up in the
        // report's image list through the item's start index.
        if (it.tipo == TipoItem::Imagen)
            s += QStringLiteral(" imagen %1x%2 %3")
                     .arg(r.imagenes.at(it.inicio).width())
                     .arg(r.imagenes.at(it.inicio).height())
                     .arg(qHashBits(r.imagenes.at(it.inicio).constBits(), size_t(r.imagenes.at(it.inicio).sizeInBytes())));
        l << s;
    }
    return l;
}

} // namespace

class TstVistaPrevia : public QObject {
    Q_OBJECT
private slots:
    void navegacion();
    void zoom();
    void guardarPdf();
    void imprimirSinImpresora();
    void escapeCierra();
    void paginasGuardadas_data();
    void paginasGuardadas();
    void paginasQueLlegan();
};

void TstVistaPrevia::navegacion()
{
    // With 19 rows on 100 mm pages the listing fills 3 pages, which the status label and the PDF
    // page count both expect.
    const InformePreparado r = preparaVentas(19, 100);
    TFormVistaPrevia v(r);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QCOMPARE(v.windowTitle(), QStringLiteral("Vista previa - LISTADO DE VENTAS (Ordenado por Código)"));
    QCOMPARE(estado(&v), QStringLiteral("Página 1 de 3"));
    QVERIFY(!boton(&v, QStringLiteral("&Anterior"))->isEnabled());
    QVERIFY(!boton(&v, QStringLiteral("&Primera"))->isEnabled());
    boton(&v, QStringLiteral("&Siguiente"))->click();
    QCOMPARE(estado(&v), QStringLiteral("Página 2 de 3"));
    boton(&v, QStringLiteral("Ú&ltima"))->click();
    QCOMPARE(estado(&v), QStringLiteral("Página 3 de 3"));
    QVERIFY(!boton(&v, QStringLiteral("&Siguiente"))->isEnabled());
    QCOMPARE(v.findChild<QSpinBox*>()->value(), 3);
    // The status label and the spin box count pages from 1, but pagina() counts from 0. PageUp
    // from the third page gives 1, and Ctrl+Home gives 0.
    QTest::keyClick(&v, Qt::Key_PageUp);
    QCOMPARE(v.pagina(), 1);
    QTest::keyClick(&v, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(v.pagina(), 0);
    v.findChild<QSpinBox*>()->setValue(3);
    QCOMPARE(estado(&v), QStringLiteral("Página 3 de 3"));

    // The screenshot is kept in the build folder for a person to review; the test does not compare
    // it.
    QDir().mkpath(QStringLiteral(OBTENIDOS_DIR));
    v.grab().save(QStringLiteral(OBTENIDOS_DIR "/vista-previa.png"));
}

void TstVistaPrevia::zoom()
{
    // Uses 60 rows on 297 mm pages so that the zoom sizes refer to a full A4 sheet.
    const InformePreparado r = preparaVentas(60, 297);
    TFormVistaPrevia v(r);
    v.resize(900, 700);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QComboBox* z = v.findChild<QComboBox*>();
    QStringList opciones;
    for (int i = 0; i < z->count(); ++i)
        opciones << z->itemText(i);
    QCOMPARE(opciones, (QStringList{"Página completa", "Ancho de página", "50 %", "75 %", "100 %", "150 %", "200 %"}));
    QCOMPARE(z->currentText(), QStringLiteral("Ancho de página"));
    // Measures the pixmap in device-independent pixels, so a high-DPI screen scale does not change
    // the expected sizes.
    auto hoja = [&] {
        return qobject_cast<QLabel*>(v.findChild<QScrollArea*>()->widget())->pixmap().deviceIndependentSize().toSize();
    };
    const int dpi = v.logicalDpiX();
    v.ponZoom(100);
    // Expected pixels are millimetres / 25.4 * logical DPI. At 96 DPI, 210 mm gives 793.7, rounded
    // to 794, and 297 mm gives 1122.5, rounded to 1123.
    QCOMPARE(hoja(), QSize(qRound(210 / 25.4 * dpi), qRound(297 / 25.4 * dpi)));
    QCOMPARE(z->currentText(), QStringLiteral("100 %"));
    v.ponZoom(200);
    QCOMPARE(hoja().width(), qRound(210 / 25.4 * dpi * 2));
    v.ponZoom(0); // the whole page fits the viewport
    const QSize hueco = v.findChild<QScrollArea*>()->viewport()->size();
    QVERIFY(hoja().height() <= hueco.height() && hoja().width() <= hueco.width());
    // -1 fits the page width: the sheet must be no wider than the viewport and less than 40 px
    // narrower.
    v.ponZoom(-1);
    QVERIFY(hoja().width() <= hueco.width() && hoja().width() > hueco.width() - 40);
    v.grab().save(QStringLiteral(OBTENIDOS_DIR "/vista-previa-ancho.png"));
}

void TstVistaPrevia::guardarPdf()
{
    const InformePreparado r = preparaVentas(19, 100);
    TFormVistaPrevia v(r);
    v.show();
    QTemporaryDir dir;
    const QString fichero = dir.filePath(QStringLiteral("ventas.pdf"));
    bool visto = false;
    respondeFichero(QStringLiteral("Guardar como PDF..."), fichero, &visto);
    GrabadorMensajes g;
    boton(&v, QStringLiteral("&Guardar PDF..."))->click();
    QVERIFY(visto);
    QVERIFY(g.resumen().isEmpty());
    QCOMPARE(paginasPdf(fichero), 3);
    QVERIFY(v.isVisible()); // saving keeps the preview open
}

// With no printer installed, printing writes a PDF file the user names.
void TstVistaPrevia::imprimirSinImpresora()
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        QSKIP("hay impresoras instaladas en esta máquina");
    const InformePreparado r = preparaVentas(5, 100);
    TFormVistaPrevia v(r);
    v.show();
    QTemporaryDir dir;
    const QString fichero = dir.filePath(QStringLiteral("impreso.pdf"));
    bool visto = false;
    respondeFichero(QStringLiteral("No hay ninguna impresora instalada: imprimir en un fichero PDF..."), fichero, &visto);
    boton(&v, QStringLiteral("&Imprimir..."))->click();
    QVERIFY(visto);
    // Five rows fit on one 100 mm page.
    QCOMPARE(paginasPdf(fichero), 1);
}

void TstVistaPrevia::escapeCierra()
{
    const InformePreparado r = preparaVentas(5, 100);
    TFormVistaPrevia v(r);
    // A zero-delay timer fires only once exec() has started its event loop, so the Escape key
    // reaches the dialog while it is modal.
    QTimer::singleShot(0, &v, [&] { QTest::keyClick(&v, Qt::Key_Escape); });
    QCOMPARE(v.exec(), int(QDialog::Rejected));
}

// What the scratch file gives back is the page as it was laid out: the items
// to the bit, their texts (one byte a character or not), their pictures.
void TstVistaPrevia::paginasGuardadas_data()
{
    QTest::addColumn<QString>("caso");
    QTest::newRow("ventas, acentos") << "Peñíscola, Ibáñez";
    QTest::newRow("ventas, euro") << "Cobro de 5 € — Łódź";
    // An empty case selects the invoice branch, which holds a picture instead of sales texts.
    QTest::newRow("factura con logotipo") << "";
}

void TstVistaPrevia::paginasGuardadas()
{
    QFETCH(QString, caso);
    InformePreparado r;
    if (caso.isEmpty()) {
        std::unique_ptr<DatosMemoria> d(new DatosMemoria(
            {{QStringLiteral("Nombre"), motor::FieldType::String}}, {QVariantList{QStringLiteral("Ana Ruiz")}}));
        r = preparar(fixtura::factura(), d.get());
    } else {
        QList<QVariantList> filas;
        for (int i = 0; i < 40; ++i)
            filas << QVariantList{i + 1, QStringLiteral("%1 %2").arg(caso).arg(i), i % 2 == 0, 1000 + 1.5 * i};
        Informe inf = fixtura::ventas();
        inf.pagina.alto = 100;
        std::unique_ptr<DatosMemoria> d(new DatosMemoria(fixtura::columnasVentas(), filas));
        r = preparar(inf, d.get());
    }
    QVERIFY(r.numeroPaginas() >= 1);
    // Makes sure the invoice page really has a picture, so the round trip also checks image bytes.
    if (caso.isEmpty())
        QVERIFY(itemsDe(r, 0).join(u'\n').contains(QLatin1String(" imagen ")));
    PaginasGuardadas g;
    for (int i = 0; i < r.numeroPaginas(); ++i)
        g.agrega(r, i);
    QCOMPARE(g.numeroPaginas(), r.numeroPaginas());
    QCOMPARE(g.comun().titulo, r.titulo);
    // Out of order, as a user pages back and forth.
    for (int i : {r.numeroPaginas() - 1, 0, r.numeroPaginas() / 2}) {
        const InformePreparado& p = g.pagina(i);
        // Each stored page comes back as a one-page report whose page 0 must equal page i of the
        // original.
        QCOMPARE(p.numeroPaginas(), 1);
        QCOMPARE(itemsDe(p, 0), itemsDe(r, i));
        // Guards against both sides being empty, which would make the equality check meaningless.
        QVERIFY(!itemsDe(p, 0).isEmpty());
    }
}

// Pages that come while the window is up: the count follows them, printing
// and saving wait for the last, and closing it meanwhile marks the pass as
// abandoned for its producer to stop.
void TstVistaPrevia::paginasQueLlegan()
{
    const InformePreparado r = preparaVentas(19, 100);
    PaginasGuardadas g;
    TFormVistaPrevia v(g, r.titulo);
    QCOMPARE(v.windowTitle(), QStringLiteral("Vista previa - LISTADO DE VENTAS (Ordenado por Código)"));
    // Preparation starts before the first page exists, and each paginasNuevas() call makes the
    // window read the store's new count.
    v.ponPreparando(true);
    g.agrega(r, 0);
    v.paginasNuevas();
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    QCOMPARE(estado(&v), QStringLiteral("Página 1 de 1 (preparando el listado...)"));
    QVERIFY(!boton(&v, QStringLiteral("&Imprimir..."))->isEnabled());
    QVERIFY(!boton(&v, QStringLiteral("&Guardar PDF..."))->isEnabled());
    g.agrega(r, 1);
    v.paginasNuevas();
    QCOMPARE(estado(&v), QStringLiteral("Página 1 de 2 (preparando el listado...)"));
    QVERIFY(boton(&v, QStringLiteral("Ú&ltima"))->isEnabled());
    // The spy is attached before the last page, so exactly one emission from ponPreparando(false)
    // is counted.
    QSignalSpy preparada(&v, &TFormVistaPrevia::preparada);
    g.agrega(r, 2);
    // No paginasNuevas() call follows the third page, yet the status reads "de 3", so ending
    // preparation also picks up the pages still unread.
    v.ponPreparando(false);
    QCOMPARE(preparada.size(), 1);
    QCOMPARE(estado(&v), QStringLiteral("Página 1 de 3"));
    QVERIFY(boton(&v, QStringLiteral("&Imprimir..."))->isEnabled());
    QVERIFY(!v.abandonada());

    // A second window over the same store is closed with Escape while still preparing, and only
    // this one reports abandoned, unlike v above.
    TFormVistaPrevia w(g, r.titulo);
    w.ponPreparando(true);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    QVERIFY(w.abandonada());
}

QTEST_MAIN(TstVistaPrevia)
#include "tst_vistaprevia.moc"
