// The window "Gráficos" driven offscreen over a small company: its first
// range, the filters and their refusals, the currency switch, the click on a
// representative's bar through to the sales of that month, the export, and the
// menu entry with the permission refusal. It also renders itself in a light
// and a dark palette (PNG files left in the build folder to be looked at).
#include "../ui/EmpresaPrueba.h"
#include "app/UnidadMenuPrincipal.h"
#include "graficos/CargaGraficos.h"
#include "graficos/Graficos.h"
#include "graficos/UnidadGraficos.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {

// The refusal text expected for "Restringido" users in menuYPermisos.
const QString SinPermiso = QStringLiteral("No tiene permiso para ejecutar esta opción.");

// Built in init and destroyed in cleanup, so each test starts from the same company, working date
// and sales.
class Fixtura {
public:
    Fixtura()
    {
        // With the working date in April 2026, April is incomplete, so the first range ends on
        // 31/03/26 as primerDibujo expects.
        Estado().FechaTrabajo = QDate(2026, 4, 15);
        Estado().MonedaEmpresa = QStringLiteral("Euros");
        Estado().CambioEmpresa = PesetasPorEuro;
        motor::Table* e = Datos()->TEmpresa;
        e->open();
        e->insert();
        e->fieldByName("Codigo")->setValue(1);
        e->fieldByName("Nombre")->setValue("Prueba");
        e->fieldByName("Moneda")->setValue("Euros");
        e->fieldByName("Cambio")->setValue(PesetasPorEuro);
        e->post();
        empresa.comercial("C1", "Ana Ruiz");
        empresa.comercial("C2", "Bruno Sanz");
        empresa.fila("Cliente", {{"Codigo", "K1"}, {"Nombre", "Hostal Peñíscola"}});
        empresa.fila("Aparato", {{"Codigo", "A1"}, {"Nombre", "Purificador"}, {"Plus", true}});
        // C1 sells 1000,10 in January and 250,25 + 49,65 = 299,90 in March; C2 sells 99,99 in
        // March; the April sale falls outside the first range.
        venta(1, "C1", QDate(2026, 1, 10), 1000.10);
        venta(2, "C1", QDate(2026, 3, 1), 250.25);
        venta(3, "C1", QDate(2026, 3, 31), 49.65);
        venta(4, "C2", QDate(2026, 3, 15), 99.99);
        venta(5, "C1", QDate(2026, 4, 2), 10.0);   // this month: not complete
    }
    ~Fixtura() { cerrarDialogos(); }

    void venta(int codigo, const QString& comercial, const QDate& fecha, double euros)
    {
        // The euro amount is rounded to cents first and the peseta column is derived from that
        // rounded amount, so both columns agree as stored.
        const Dinero e = Dinero::deReal(euros, Moneda::Euros);
        empresa.fila("Venta", {{"Codigo", codigo}, {"Fecha", fecha}, {"CodigoCliente", "K1"},
                               {"CodigoComercial", comercial}, {"CodigoAparato", "A1"},
                               {"Importe", e.en(Moneda::Pesetas, PesetasPorEuro).real()}, {"ImporteE", e.real()},
                               {"Cobrada", false}});
    }

    TFormGraficos* ventana() { return mostrar(new TFormGraficos); }

    EmpresaPrueba empresa;
    GrabadorMensajes mensajes;
};

// Relies on Vistas being ordered by the int value of graficos::Tipo.
QChart* grafico(TFormGraficos* w, graficos::Tipo t) { return w->Vistas[int(t)]->chart(); }

// Only the sets of the first bar series are returned; a chart with no bar series gives an empty
// list.
QList<QBarSet*> conjuntos(QChart* c)
{
    for (QAbstractSeries* s : c->series())
        if (auto* b = qobject_cast<QAbstractBarSeries*>(s))
            return b->barSets();
    return {};
}

// Returns nullptr when no set carries that label, which clicEnUnaBarra uses to check that "Otros"
// is absent.
QBarSet* conjunto(QChart* c, const QString& nombre)
{
    for (QBarSet* b : conjuntos(c))
        if (b->label() == nombre)
            return b;
    return nullptr;
}

// The categories of the first bar category axis, or an empty list when the chart has none.
QStringList categorias(QChart* c)
{
    for (QAbstractAxis* a : c->axes())
        if (auto* x = qobject_cast<QBarCategoryAxis*>(a))
            return x->categories();
    return {};
}

} // namespace

class TstVentanaGraficos : public QObject {
    Q_OBJECT
private slots:
    // The program loads the window from its module; this test links it.
    void initTestCase() { graficos::ventanaEnlazada() = []() -> QWidget* { return new TFormGraficos; }; }
    void init() { m_f = std::make_unique<Fixtura>(); }
    // Resetting here destroys the fixture before the next init builds a new one.
    void cleanup() { m_f.reset(); }

    // Opened, it shows the last 12 complete months up to the last one with
    // sales (March: April is the working date's month) and draws the four charts.
    void primerDibujo()
    {
        TFormGraficos* w = m_f->ventana();
        // Twelve complete months, April 2025 to March 2026, shown with two-digit years.
        QCOMPARE(w->TxtDesdeFecha->text(), QString("01/04/25"));
        QCOMPARE(w->TxtHastaFecha->text(), QString("31/03/26"));
        QCOMPARE(w->LNombreComercial->text(), QString("(todos los comerciales)"));
        QCOMPARE(w->LMoneda->text(), QString("Euros"));
        for (QChartView* v : w->Vistas)
            QVERIFY(v->chart() && !v->chart()->series().isEmpty());
        QChart* ventas = grafico(w, graficos::Tipo::Ventas);
        QCOMPARE(categorias(ventas).size(), 12);
        QCOMPARE(categorias(ventas).last(), QString("mar 26"));
        QBarSet* c1 = conjunto(ventas, "Ana Ruiz");
        QVERIFY(c1);
        // Index 11 is the twelfth category, March 2026 (250,25 + 49,65); index 9 is January 2026.
        QCOMPARE(c1->at(11), 299.9);
        QCOMPARE(c1->at(9), 1000.1);
        // The "textos" property holds one text per bar, with a decimal comma, the currency and the
        // number of sales in the singular or plural.
        QCOMPARE(c1->property("textos").toStringList().at(11), QString("Ana Ruiz, mar 26: 299,90 € (2 ventas)"));
        QCOMPARE(conjunto(ventas, "Bruno Sanz")->property("textos").toStringList().at(11),
                 QString("Bruno Sanz, mar 26: 99,99 € (1 venta)"));
        QVERIFY(m_f->mensajes.mensajes.isEmpty());
    }

    // A representative and a range typed: only that representative's sales,
    // month by month; the charts redrawn with them.
    void filtros()
    {
        TFormGraficos* w = m_f->ventana();
        w->TxtDesdeFecha->setText("01/03/26");
        w->TxtHastaFecha->setText("31/03/26");
        // Typed in lower case, the code is still recognised; the label shows the name and the
        // filter keeps "C2".
        w->TxtComercial->setText("c2");
        QCOMPARE(w->LNombreComercial->text(), QString("Bruno Sanz"));
        w->BDibujar->click();
        QCOMPARE(w->filtro().comercial, QString("C2"));
        QChart* ventas = grafico(w, graficos::Tipo::Ventas);
        QCOMPARE(categorias(ventas), QStringList{"mar 26"});
        // With one representative chosen, only one bar set is drawn.
        QCOMPARE(conjuntos(ventas).size(), 1);
        QCOMPARE(conjuntos(ventas).first()->at(0), 99.99);
        QChart* cobros = grafico(w, graficos::Tipo::Cobros);
        QCOMPARE(conjunto(cobros, "Ventas")->at(0), 99.99);
        QVERIFY(m_f->mensajes.mensajes.isEmpty());
    }

    void filtrosNoValidos_data()
    {
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<QString>("comercial");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("fecha imposible") << "31/02/26" << "31/03/26" << "" << "La fecha inicial \"31/02/26\" no es correcta.";
        QTest::newRow("al revés") << "01/04/26" << "31/03/26" << "" << "La fecha inicial es posterior a la final.";
        // From January 2000 to March 2026 is more than 120 months.
        QTest::newRow("muy largo") << "01/01/00" << "31/03/26" << ""
                                   << "El periodo abarca más de 120 meses: elija un periodo más corto.";
        QTest::newRow("comercial") << "01/01/26" << "31/03/26" << "ZZ" << "No existe ningún comercial con el código ZZ.";
    }
    void filtrosNoValidos()
    {
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(QString, comercial);
        QFETCH(QString, mensaje);
        TFormGraficos* w = m_f->ventana();
        // Taken before the refused click, to show the window keeps its previous filter and charts.
        const graficos::Filtro antes = w->filtro();
        w->TxtDesdeFecha->setText(desde);
        w->TxtHastaFecha->setText(hasta);
        w->TxtComercial->setText(comercial);
        w->BDibujar->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("error", "Gráficos", mensaje)});
        QCOMPARE(w->filtro().desde, antes.desde);   // the charts drawn before stay
    }

    // P/E redraws every chart in the other currency: pesetas as stored.
    void cambioDeMoneda()
    {
        TFormGraficos* w = m_f->ventana();
        w->BCambio->click();
        QCOMPARE(w->LMoneda->text(), QString("Pesetas"));
        QVERIFY(!w->enEuros());
        QBarSet* c1 = conjunto(grafico(w, graficos::Tipo::Ventas), "Ana Ruiz");
        // March in pesetas is each sale converted from its own cents and then added, not 299,90 €
        // converted once, since that is how the pesetas are stored.
        const qint64 marzo = Dinero::centimos(25025).en(Moneda::Pesetas, PesetasPorEuro).unidades()
                             + Dinero::centimos(4965).en(Moneda::Pesetas, PesetasPorEuro).unidades();
        QCOMPARE(c1->at(11), double(marzo));
        QCOMPARE(c1->property("textos").toStringList().at(11),
                 QString("Ana Ruiz, mar 26: %1 (2 ventas)").arg(graficos::textoImporte(marzo, Moneda::Pesetas)));
        QVERIFY(graficos::textoImporte(marzo, Moneda::Pesetas).endsWith(" Pts"));
        w->BCambio->click();
        // The second click switches back to euros and the March bar is 299,90 again.
        QCOMPARE(conjunto(grafico(w, graficos::Tipo::Ventas), "Ana Ruiz")->at(11), 299.9);
    }

    // A click on a representative's bar lists that representative's sales of
    // the month through the report window's sales query.
    void clicEnUnaBarra()
    {
        TFormGraficos* w = m_f->ventana();
        QBarSet* c1 = conjunto(grafico(w, graficos::Tipo::Ventas), "Ana Ruiz");
        // Emitting clicked(11) stands for a click on Ana Ruiz's March bar.
        emit c1->clicked(11);
        auto* lista = w->findChild<QDialog*>("formventasgrafico");
        QVERIFY(lista);
        QCOMPARE(lista->windowTitle(), QString("Ventas de C1 - Ana Ruiz, mar 26"));
        auto* rejilla = lista->findChild<QTableView*>("RejillaVentas");
        // Only sales 2 and 3 are listed: sale 1 is in January and sale 4 belongs to C2.
        QCOMPARE(rejilla->model()->rowCount(), 2);
        QCOMPARE(rejilla->model()->index(0, 0).data().toString(), QString("2"));
        QCOMPARE(rejilla->model()->index(1, 0).data().toString(), QString("3"));
        QCOMPARE(lista->findChild<QLabel*>("LVentas")->text(), QString("2 ventas del 01/03/2026 al 31/03/2026"));
        // "Otros" and lines have no representative to list.
        QVERIFY(conjunto(grafico(w, graficos::Tipo::Ventas), "Otros") == nullptr);
    }

    void exportar_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::newRow("png") << false;
        QTest::newRow("pdf") << true;
    }
    void exportar()
    {
        QFETCH(bool, pdf);
        QTemporaryDir dir;
        const QString ruta = dir.filePath(pdf ? "g.pdf" : "g.png");
        QString titulo;
        // Replaces the file dialog so nothing waits for a user offscreen; the title asked for is
        // kept to check it.
        TFormGraficos::elegirFichero() = [&](QWidget*, const QString& t, const QString&, const QString&) {
            titulo = t;
            return ruta;
        };
        TFormGraficos* w = m_f->ventana();
        // The Aparatos chart is chosen first, so the export follows the selected chart.
        w->CGrafico->setCurrentIndex(int(graficos::Tipo::Aparatos));
        (pdf ? w->BPdf : w->BPng)->click();
        QCOMPARE(titulo, pdf ? QString("Guardar como PDF...") : QString("Guardar como PNG..."));
        QFile f(ruta);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (pdf) {
            QVERIFY(f.read(5) == "%PDF-");
        } else {
            const QImage imagen(ruta);
            QCOMPARE(imagen.size(), graficos::TamanoExportado);
        }
        // A folder that cannot be written: said, not taken for done.
        TFormGraficos::elegirFichero() = [&](QWidget*, const QString&, const QString&, const QString&) {
            // A path under folders that do not exist, so the export must report the failure.
            return dir.filePath("no/existe/g." + QString(pdf ? "pdf" : "png"));
        };
        (pdf ? w->BPdf : w->BPng)->click();
        QCOMPARE(m_f->mensajes.mensajes.size(), 1);
        QVERIFY(m_f->mensajes.mensajes.first().texto.startsWith("No se ha podido escribir "));
        // Cleared so that later tests do not call a lambda holding references to this test's
        // locals, dir and ruta, after they are gone.
        TFormGraficos::elegirFichero() = nullptr;
    }

    // From the Informes menu; "Restringido" users are refused as with listings.
    void menuYPermisos_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("abre");
        QTest::newRow("Administrador") << "Administrador" << true;
        QTest::newRow("Listados") << "Listados" << true;
        QTest::newRow("Restringido") << "Restringido" << false;
    }
    void menuYPermisos()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, abre);
        // Set before the main window is built and its menu triggered.
        Estado().TipoUsuario = tipo;
        TFormMenuPrincipal principal;
        mostrar(&principal);
        auto* accion = principal.findChild<QAction*>("MnuGraficos");
        QVERIFY(accion);
        QCOMPARE(accion->text(), QString("&Gráficos"));
        accion->trigger();
        QCOMPARE(principal.buscarVentanaHija("formgraficos") != nullptr, abre);
        QCOMPARE(m_f->mensajes.resumen(),
                 abre ? QStringList() : QStringList{msg("error", "Permiso restringido...", SinPermiso)});
        // Subwindows are closed before principal, a local, goes out of scope.
        principal.Mdi->closeAllSubWindows();
    }

    // A missing or unloadable module: the menu says what is wrong and what to
    // do, and opens nothing.
    void sinModulo_data()
    {
        // An empty value writes no file, so the folder holds nothing to load.
        QTest::addColumn<QByteArray>("contenido");   // empty: no file at all
        QTest::newRow("falta") << QByteArray();
        QTest::newRow("dañado") << QByteArray("no es una biblioteca");
    }
    void sinModulo()
    {
        QFETCH(QByteArray, contenido);
        QTemporaryDir carpeta;
        const QString ruta = carpeta.filePath(graficos::nombreModulo());
        if (!contenido.isEmpty()) {
            QFile f(ruta);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(contenido);
        }
        // The linked window factory and the folders are saved and cleared, so the menu must look
        // for the module in carpeta.
        const graficos::CrearVentana enlazada = graficos::ventanaEnlazada();
        const QStringList carpetas = graficos::carpetasModulo();
        graficos::ventanaEnlazada() = nullptr;
        graficos::carpetasModulo() = {carpeta.path()};
        TFormMenuPrincipal principal;
        mostrar(&principal);
        principal.findChild<QAction*>("MnuGraficos")->trigger();
        // Restored right after the trigger and before any check, since a failing QVERIFY returns
        // early and would leave the factory and folders changed for the following tests.
        graficos::ventanaEnlazada() = enlazada;
        graficos::carpetasModulo() = carpetas;
        QVERIFY(!principal.buscarVentanaHija("formgraficos"));
        const QStringList vistos = m_f->mensajes.resumen();
        QCOMPARE(vistos.size(), 1);
        const QString inicio = msg("error", "Error...",
                                   "No se pueden mostrar los gráficos: falta el módulo de gráficos de Provenda o una "
                                   "biblioteca que necesita (Qt Charts).\n\n");
        QVERIFY2(vistos[0].startsWith(inicio), qPrintable(vistos[0]));
        QVERIFY(vistos[0].contains("Reinstale Provenda y vuelva a intentarlo."));
        // The detail names the file looked for, or why the one found did not load.
        QVERIFY2(vistos[0].contains(contenido.isEmpty() ? "no se encuentra provenda-graficos.so en " + carpeta.path()
                                                        : ruta),
                 qPrintable(vistos[0]));
    }

    // The window drawn in a light and a dark palette, for the eye.
    void aspecto_data()
    {
        QTest::addColumn<bool>("oscura");
        QTest::newRow("clara") << false;
        QTest::newRow("oscura") << true;
    }
    void aspecto()
    {
        QFETCH(bool, oscura);
        // The application palette is changed for the dark row and put back at the end.
        const QPalette antes = QApplication::palette();
        if (oscura) {
            QPalette p;
            p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
            p.setColor(QPalette::WindowText, Qt::white);
            p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
            p.setColor(QPalette::Text, Qt::white);
            p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
            p.setColor(QPalette::ButtonText, Qt::white);
            QApplication::setPalette(p);
        }
        TFormGraficos* w = m_f->ventana();
        w->resize(1280, 800);
        w->TxtDesdeFecha->setText("01/01/26");
        w->BDibujar->click();
        QChart* ventas = grafico(w, graficos::Tipo::Ventas);
        // The chart background follows the palette: darker than lightness 128 only in the dark
        // row.
        QCOMPARE(ventas->backgroundBrush().color().lightness() < 128, oscura);
        // Ana Ruiz's bars keep the same colour in both palettes.
        QCOMPARE(conjunto(ventas, "Ana Ruiz")->color(), QColor(0x4e, 0x79, 0xa7));   // the same colours in both
        const QImage imagen = w->grab().toImage();
        // The folder is created when it does not exist; the image name tells the palette apart.
        QDir().mkpath(OBTENIDOS_DIR);
        QVERIFY(imagen.save(QStringLiteral(OBTENIDOS_DIR "/graficos-%1.png").arg(oscura ? "oscura" : "clara")));
        QApplication::setPalette(antes);
    }

private:
    std::unique_ptr<Fixtura> m_f;
};

QTEST_MAIN(TstVentanaGraficos)
#include "tst_ventanagraficos.moc"
