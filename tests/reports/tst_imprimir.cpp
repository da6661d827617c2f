// The report window driven offscreen over a small company: what each mode
// shows, the checks before any query, the empty result, the page count before
// printing, the preview closing the window, the pickers and the export.
#include "../records/Registros.h"
#include "app/Ventanas.h"
#include "report/VistaPrevia.h"
#include "reports/UnidadImprimir.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {
// Sets the mode in Tag before the window is passed to mostrar, so the window is shown already in
// that mode; the tests use modes 10, 40, 60, 70, 80, 90 and 110, and the result of mostrar is what
// they drive.
TFormImprimir* abrir(int modo)
{
    auto* w = new TFormImprimir;
    w->Tag = modo;
    return mostrar(w);
}

// Types a path in a file dialog's name box and accepts it at once (the
// dialog may still be applying its initial name while its folder loads).
void elegir(QFileDialog* f, const QString& ruta)
{
    // The name box is looked up by its object name; if it is not there, QVERIFY fails the test and
    // returns before the dialog is touched, so the dialog is left open rather than accepted with
    // no path.
    auto* nombre = f->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(nombre);
    nombre->setText(ruta);
    static_cast<QDialog*>(f)->accept();
}

// Answers the next file dialog with a path.
void responderFichero(const QString& ruta)
{
    // The lambda runs later, when the next modal dialog opens, after this function has returned,
    // so the path is captured by value and not by reference.
    alAbrirModal([ruta](QWidget* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        // The failure message carries the class name of whatever modal window did open, so a
        // confirmation or preview that appears instead of the file dialog is named in the report.
        QVERIFY2(f, qPrintable(d->metaObject()->className()));
        elegir(f, ruta);
    });
}

// The exact wording of the print confirmation with its page count; imprimir compares the message
// log against it with one page for the mode 80 listing.
QString textoConfirmacion(int paginas)
{
    return QString("Se va a imprimir el listado en la impresora.\n\n  Número de páginas: %1\n\n"
                   " · Pulse \"Aceptar\" para imprimir.\n · Pulse \"Cancelar\" para anular el proceso.")
        .arg(paginas);
}
} // namespace

// Each private slot is a QtTest case; init and cleanup run around every one, including once per
// data row of the data-driven cases.
class TstImprimir : public QObject {
    Q_OBJECT
private slots:
    // A fresh fixture per test, so messages, records and replies never leak between cases; the
    // financial year is set to 2026 before the records are added.
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        Estado().FechaInicioEjercicio = QDate(2026, 1, 1);
        Estado().FechaFinEjercicio = QDate(2026, 12, 31);
        m_f->venta(1, "K1");
        m_f->venta(2, "K2");
        // A third sale, code 3, dated 15/03/2026, for client K1 and commercial C2, marked paid,
        // for 2500; the export expects it as the only data row once unpaid sales are filtered out.
        m_f->empresa.fila("Venta", {{"Codigo", 3}, {"Fecha", QDate(2026, 3, 15)}, {"CodigoCliente", "K1"},
                                    {"CodigoComercial", "C2"}, {"CodigoAparato", "A1"}, {"Importe", 2500.0},
                                    {"Cobrada", true}});
        m_elegirCodigo = TFormImprimir::elegirCodigo();
        m_elegirFecha = TFormImprimir::elegirFecha();
        TFormImprimir::elegirCodigo() = [this](int modo, QWidget*) { m_modos << modo; return QString("C2"); };
        TFormImprimir::elegirFecha() = [this](QWidget*) { ++m_fechas; return QString("20/03/26"); };
    }
    void cleanup()
    {
        // The pickers are restored before the counters are cleared, because the replacements
        // capture this and write to m_modos and m_fechas; the test object lives across all cases,
        // so the counters must be reset by hand.
        TFormImprimir::elegirCodigo() = m_elegirCodigo;
        TFormImprimir::elegirFecha() = m_elegirFecha;
        m_modos.clear();
        m_fechas = 0;
        m_f.reset();
    }

    void apertura_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QSize>("tamano");
        QTest::addColumn<QStringList>("filtros");   // shown besides the code range
        QTest::addColumn<QStringList>("opciones");
        // The default upper bound of the code range: "ZZZZ" in the modes whose codes are text,
        // "99999" in the numeric ones.
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("l1");
        // Commercials and plus show none of the extra filters; their row still checks the captions
        // of the order options, and empresas shows none at all.
        QTest::newRow("comerciales") << 10 << "Impresión de comerciales..." << QSize(382, 257) << QStringList{}
                                     << QStringList{"N&ombre", "Códig&o", "&N.I.F.", "Pro&vincia", "&Tipo"}
                                     << "ZZZZ" << "__/__/__" << "D. código:";
        QTest::newRow("empresas") << 40 << "Imprimir..." << QSize(382, 257) << QStringList{} << QStringList{}
                                  << "99999" << "__/__/__" << "D. código:";
        QTest::newRow("cobros") << 60 << "Impresión de cobros..." << QSize(490, 257)
                                << QStringList{"TxtDesdeComercial", "TxtDesdeCliente", "TxtDesdeFecha"}
                                << QStringList{"Códig&o", "Come&rcial", "C&liente", "&Fecha", "T&ipo cobro"}
                                << "99999" << "15/03/26" << "D. código:";
        QTest::newRow("plus") << 70 << "Impresión de plus..." << QSize(382, 257) << QStringList{}
                              << QStringList{"&Descripción", "Códig&o", "&Nº de ventas"} << "ZZZZ" << "__/__/__"
                              << "D. código:";
        QTest::newRow("ventas") << 80 << "Impresión de ventas..." << QSize(490, 309)
                                << QStringList{"TxtDesdeComercial", "TxtDesdeCliente", "TxtDesdeFecha",
                                               "TxtDesdeAparato", "OpSi"}
                                << QStringList{"Códig&o", "Come&rcial", "C&liente", "&Fecha", "&Aparato"}
                                << "99999" << "15/03/26" << "D. código:";
        QTest::newRow("gastos") << 90 << "Impresión de gastos..." << QSize(490, 257)
                                << QStringList{"TxtDesdeComercial", "TxtDesdeFecha"}
                                << QStringList{"Códig&o", "Come&rcial", "&Descripción", "&Fecha"} << "99999"
                                << "15/03/26" << "D. código:";
        // Invoices are the only mode whose first label reads "D. nº:"; their code bound is text,
        // as with commercials and plus.
        QTest::newRow("facturas") << 110 << "Impresión de facturas..." << QSize(490, 257)
                                  << QStringList{"TxtDesdeComercial", "TxtDesdeFecha"}
                                  << QStringList{"Númer&o", "Come&rcial", "Conc&epto", "&Fecha"} << "ZZZZ"
                                  << "15/03/26" << "D. nº:";
    }
    void apertura()
    {
        QFETCH(int, modo);
        QFETCH(QString, titulo);
        QFETCH(QSize, tamano);
        QFETCH(QStringList, filtros);
        QFETCH(QStringList, opciones);
        QFETCH(QString, hasta);
        QFETCH(QString, fecha);
        QFETCH(QString, l1);
        TFormImprimir* w = abrir(modo);
        QCOMPARE(w->windowTitle(), titulo);
        QCOMPARE(w->size(), tamano);
        QStringList vistos;
        // The visible filters are gathered in this fixed order, so the expected list in each data
        // row must follow the same order, not the order on screen.
        for (QWidget* c : std::initializer_list<QWidget*>{w->TxtDesdeComercial, w->TxtDesdeCliente, w->TxtDesdeFecha,
                                                          w->TxtDesdeAparato, w->OpSi})
            if (c->isVisible())
                vistos << c->objectName();
        QCOMPARE(vistos, filtros);
        QStringList ops;
        // Only visible options are compared, so modes with fewer than five, such as plus with
        // three, list just those captions, in index order.
        for (int i = 0; i < 5; ++i)
            if (w->opcion(i)->isVisible())
                ops << w->opcion(i)->text();
        QCOMPARE(ops, opciones);
        QVERIFY(w->Op1->isChecked());
        QCOMPARE(w->TxtDesde->text(), QString("0"));
        QCOMPARE(w->TxtHasta->text(), hasta);
        QCOMPARE(w->TxtDesdeFecha->displayText(), fecha);
        QCOMPARE(w->TxtHastaFecha->displayText(), fecha);
        QCOMPARE(w->L1->text(), l1);
        QCOMPARE(w->TxtNCopias->text(), QString("1"));
        QCOMPARE(w->BI->text(), QString("&Impresora"));
        QCOMPARE(w->BConfigurar->text(), QString("C&onfigurar"));
        QVERIFY(!w->LImpresora->text().isEmpty());
        // Every control inside the window (nothing cut by the fixed size).
        for (QWidget* c : w->findChildren<QWidget*>())
            if (c->isVisible() && c->parentWidget())
                QVERIFY2(c->parentWidget()->rect().contains(c->geometry()), qPrintable(c->objectName()));
    }

    // Wrong boxes stop the run before any listing, with the focus where to mend them.
    void datosIncorrectos_data()
    {
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco");
        // For a bad number of copies the focus goes to TxtDesde, the first box, not to the copies
        // box; the other two errors put the focus on the offending box itself.
        QTest::newRow("cero copias") << "TxtNCopias" << "0" << "Hay datos incorrectos." << "TxtDesde";
        QTest::newRow("copias en letra") << "TxtNCopias" << "dos" << "Hay datos incorrectos." << "TxtDesde";
        // In mode 80 the code range is numeric, so the "ZZZZ" that is the default in the text
        // modes is rejected here.
        QTest::newRow("código no entero") << "TxtHasta" << "ZZZZ"
                                          << "El código final \"ZZZZ\" no es un número entero." << "TxtHasta";
        QTest::newRow("fecha imposible") << "TxtDesdeFecha" << "31/02/26"
                                         << "La fecha inicial \"31/02/26\" no es una fecha válida." << "TxtDesdeFecha";
    }
    // Each row runs in mode 80. The log is cleared after the box is edited, so only what the
    // preview button produces is compared: one error, the window still open, and the focus set for
    // mending.
    void datosIncorrectos()
    {
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);
        TFormImprimir* w = abrir(80);
        w->findChild<QLineEdit*>(caja)->setText(texto);
        m_f->mensajes.limpiar();
        QTest::mouseClick(w->BP, Qt::LeftButton);
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("error", "Impresión...", mensaje)});
        QVERIFY(w->isVisible());
        QCOMPARE(QApplication::focusWidget()->objectName(), foco);
    }

    // A 2025 range matches nothing, since the sale added in init is dated in 2026; the empty
    // result is reported as info, the window stays open, and the typed dates are kept.
    void sinDatos()
    {
        TFormImprimir* w = abrir(80);
        w->TxtDesdeFecha->setText("01/01/25");
        w->TxtHastaFecha->setText("31/12/25");
        QTest::mouseClick(w->BI, Qt::LeftButton);
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", "Impresión...", "El listado actual no tiene datos.")});
        QVERIFY(w->isVisible());
        QCOMPARE(w->TxtDesdeFecha->text(), QString("01/01/25"));
    }

    // The page count first; Cancel prints nothing and keeps the window; OK
    // prints (to the PDF file asked for, with no printer installed) and closes it.
    void imprimir()
    {
        // Skipped when a real printer exists, since the run would then print on it instead of
        // falling back to the PDF dialog.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed: printing would reach it");
        QTemporaryDir dir;
        const QString pdf = dir.filePath("ventas.pdf");
        QPointer<TFormImprimir> w = abrir(80);
        // The first confirmation is answered Cancel: the page count is still shown, nothing is
        // written, and the window stays.
        m_f->mensajes.responder(false);
        QTest::mouseClick(w->BI, Qt::LeftButton);
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("ok", "Impresión...", textoConfirmacion(1))});
        QVERIFY(w->isVisible());
        QVERIFY(!QFile::exists(pdf));

        m_f->mensajes.limpiar();
        m_f->mensajes.responder(true);
        QString titulo;
        // With no printer, the file dialog that asks for the PDF name must carry the preview's
        // no-printer title; it is answered with the temporary path.
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            auto* f = qobject_cast<QFileDialog*>(d);
            QVERIFY(f);
            elegir(f, pdf);
        });
        QTest::mouseClick(w->BI, Qt::LeftButton);
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("ok", "Impresión...", textoConfirmacion(1))});
        QCOMPARE(titulo, informe::TFormVistaPrevia::TituloSinImpresora);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Five bytes are enough to check the PDF header signature.
        QVERIFY(f.read(5) == "%PDF-");
        // QPointer becomes null once the window is destroyed; QTRY_VERIFY waits because the window
        // may go after the click has returned.
        QTRY_VERIFY(w.isNull());
    }

    // "Pantalla": the listing's title in the preview; closing it closes the window.
    void vistaPrevia_data()
    {
        QTest::addColumn<bool>("si");
        QTest::addColumn<bool>("no");
        QTest::addColumn<QString>("titulo");
        const QString t = "Vista previa - LISTADO DE VENTAS (Ordenado por Código)";
        // Both states checked, or neither, give the plain title; only OpSi adds " cobradas", and
        // only OpNo adds " pendientes de cobro".
        QTest::newRow("ambas") << true << true << t;
        QTest::newRow("ninguna") << false << false << t;
        QTest::newRow("cobradas") << true << false << t + " cobradas";
        QTest::newRow("pendientes") << false << true << t + " pendientes de cobro";
    }
    void vistaPrevia()
    {
        QFETCH(bool, si);
        QFETCH(bool, no);
        QFETCH(QString, titulo);
        QPointer<TFormImprimir> w = abrir(80);
        w->OpSi->setChecked(si);
        w->OpNo->setChecked(no);
        QString visto;
        // Runs while the preview is open: the report window must still exist behind it, and only
        // after the preview closes is the window destroyed.
        alAbrirModal([&](QWidget* d) {
            visto = d->windowTitle();
            QVERIFY(w->isVisible());
            d->close();
        });
        QTest::mouseClick(w->BP, Qt::LeftButton);
        QCOMPARE(visto, titulo);
        QVERIFY(m_f->mensajes.resumen().isEmpty());
        QTRY_VERIFY(w.isNull());
    }

    // Leaving a box checks its number and keeps the focus there.
    void alSalir_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("caja");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("copias") << 10 << "TxtNCopias" << "1000" << "Debe introducir un número entre 1 y 999.";
        QTest::newRow("código de cobro") << 60 << "TxtDesde" << "A1" << "Debe introducir un número entre 0 y 99999.";
        // Commercial codes in mode 10 are text, so "A1" passes with no message, while the numeric
        // cobro code in mode 60 is rejected with its range 0 to 99999.
        QTest::newRow("código de comercial") << 10 << "TxtDesde" << "A1" << "";
    }
    void alSalir()
    {
        QFETCH(int, modo);
        QFETCH(QString, caja);
        QFETCH(QString, texto);
        QFETCH(QString, mensaje);
        TFormImprimir* w = abrir(modo);
        auto* c = w->findChild<QLineEdit*>(caja);
        c->setFocus();
        c->setText(texto);
        // Moving the focus with a Tab reason is what makes the box check its value on leaving.
        w->Op1->setFocus(Qt::TabFocusReason);
        if (mensaje.isEmpty()) {
            QVERIFY(m_f->mensajes.resumen().isEmpty());
            return;
        }
        QCOMPARE(m_f->mensajes.resumen(), QStringList{msg("info", "Número incorrecto...", mensaje)});
        // QTRY_ retries because the focus and the selection of the whole text may be restored only
        // after the focus change has been handled.
        QTRY_COMPARE(QApplication::focusWidget(), c);
        QTRY_COMPARE(c->selectedText(), texto);
    }

    // "+" in a range box and the picker buttons fill the box from the right list.
    void selectores()
    {
        TFormImprimir* w = abrir(80);
        w->TxtHastaComercial->setFocus();
        QTest::keyClick(w->TxtHastaComercial, Qt::Key_Plus);
        QCOMPARE(w->TxtHastaComercial->text(), QString("C2"));
        QTest::mouseClick(w->BDCliente, Qt::LeftButton);
        QTest::mouseClick(w->BSeleccionar, Qt::LeftButton);
        QCOMPARE(m_modos, (QList<int>{10, 50, 80}));
        QCOMPARE(w->TxtDesdeCliente->text(), QString("C2"));
        // The date button fills only the upper date with the picker's fixed "20/03/26"; the lower
        // date keeps its default.
        QTest::mouseClick(w->BHFecha, Qt::LeftButton);
        QCOMPARE(m_fechas, 1);
        QCOMPARE(w->TxtHastaFecha->text(), QString("20/03/26"));
        QCOMPARE(w->TxtDesdeFecha->text(), QString("15/03/26"));
    }

    // Enter moves on as Tab does, without running anything.
    void teclaIntro()
    {
        // Mode 10, so nothing in the window depends on the date filters.
        TFormImprimir* w = abrir(10);
        w->TxtDesde->setFocus();
        QTest::keyClick(w->TxtDesde, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), w->TxtHasta);
        QVERIFY(w->isVisible());
        QVERIFY(m_f->mensajes.resumen().isEmpty());
    }

    // The rows of the listing as a spreadsheet: header, the filtered rows in
    // the listing's order, numbers and dates as such, the totals row.
    void exportarCsv()
    {
        QTemporaryDir dir;
        const QString csv = dir.filePath("ventas.csv");
        TFormImprimir* w = abrir(80);
        // Unchecking OpNo leaves only the paid sales, and Op2 picks the second order; the file
        // dialog is answered before the click that opens it.
        w->OpNo->setChecked(false);
        w->Op2->setChecked(true);
        responderFichero(csv);
        QTest::mouseClick(w->BCsv, Qt::LeftButton);
        QVERIFY(m_f->mensajes.resumen().isEmpty());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The byte order mark is dropped and rows split on CRLF; SkipEmptyParts discards the empty
        // string after the last line break.
        const QStringList filas = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
        // Semicolons separate the cells, amounts use a decimal comma, dates have four-digit years,
        // and the last row totals the Importe column.
        QCOMPARE(filas, (QStringList{"Código;Fecha;Comercial;Cliente;Aparato;Cobr.;Importe",
                                     "3;15/03/2026;Bruno Sanz;Muñoz Ibáñez, Encarnación;Purificador de agua;Sí;2500,00",
                                     "Total;;;;;;2500,00"}));
        QVERIFY(w->isVisible());

        const QString xlsx = dir.filePath("ventas.xlsx");
        responderFichero(xlsx);
        QTest::mouseClick(w->BXlsx, Qt::LeftButton);
        QFile x(xlsx);
        QVERIFY(x.open(QIODevice::ReadOnly));
        // An XLSX file is a ZIP archive, so its first two bytes must be "PK".
        QCOMPARE(x.read(2), QByteArray("PK"));
    }

    // A list's "Imprimir" opens the window on the list's mode.
    void desdeLista()
    {
        // Registers the program's windows, so the list's print action can open the report window.
        registrarVentanasPrograma();
        auto* lista = mostrar(new TFormVenta);
        QAction* a = lista->accion("ActImprimir");
        QVERIFY(a->isEnabled());
        QString titulo;
        int tag = 0;
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            // The cast is checked because any modal window reaches this callback; Tag is read only
            // from a report window, and tag otherwise stays 0.
            if (auto* w = qobject_cast<TFormImprimir*>(d))
                tag = w->Tag;
            d->close();
        });
        a->trigger();
        QCOMPARE(titulo, QString("Impresión de ventas..."));
        QCOMPARE(tag, 80);
        delete lista;
    }

    void configurarSinImpresora()
    {
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("a printer is installed");
        TFormImprimir* w = abrir(10);
        // With no printer installed, the label states the PDF fallback, and Configurar only
        // reports it as info instead of opening a printer setup.
        QCOMPARE(w->LImpresora->text(), QString("Ninguna impresora instalada: se imprime en PDF"));
        QTest::mouseClick(w->BConfigurar, Qt::LeftButton);
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("info", "Configurar impresora...",
                                 "No hay ninguna impresora instalada: el listado se imprimirá en un fichero PDF.")});
    }

private:
    // Rebuilt in init and released in cleanup, so each test starts with no records or messages
    // from the last.
    std::unique_ptr<FixturaRegistros> m_f;
    std::function<QString(int, QWidget*)> m_elegirCodigo;
    std::function<QString(QWidget*)> m_elegirFecha;
    QList<int> m_modos;
    int m_fechas = 0;
};

// QTEST_MAIN builds the application and runs every slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstImprimir)
#include "tst_imprimir.moc"
