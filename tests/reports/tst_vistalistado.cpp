// The report window over a demo company, driven offscreen: what it saves
// (CSV bytes, the XLSX sheet, the PDF's text page by page) and what its
// preview shows (the page count, and the text of every page of the PDF the
// preview saves) are the data tool's listing of the same rows; the rows are
// read forward, never held whole; closing the preview while it fills stops
// the pass.
#include "../ui/EmpresaPrueba.h"
#include "cli/HerramientaDatos.h"
#include "cli/Listado.h"
#include "report/VistaPrevia.h"
#include "reports/ConsultasListado.h"
#include "reports/UnidadImprimir.h"
#include "support/SesionPrueba.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace {

QByteArray salidaDe(const QString& programa, const QStringList& args)
{
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QStringList paginasPdf(const QString& pdf)
{
    QStringList paginas = QString::fromUtf8(salidaDe(QStringLiteral("pdftotext"),
                                                     {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}))
                              .split(u'\f');
    paginas.removeLast();   // after the last form feed
    return paginas;
}

QByteArray hojaXlsx(const QString& xlsx)
{
    return salidaDe(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
}

QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Answers the next file dialog with a path.
void responderFichero(const QString& ruta)
{
    alAbrirModal([ruta](QWidget* d) {
        auto* f = qobject_cast<QFileDialog*>(d);
        QVERIFY2(f, qPrintable(d->metaObject()->className()));
        f->findChild<QLineEdit*>("fileNameEdit")->setText(ruta);
        static_cast<QDialog*>(f)->accept();
    });
}

// The report window on a listing, its boxes as the command line's defaults
// for the demo's fiscal year.
TFormImprimir* ventana(int modo, int orden, bool soloPendientes, const QDateTime& momento)
{
    auto* w = new TFormImprimir;
    w->Tag = modo;
    w->Momento = momento;
    mostrar(w);
    w->opcion(orden - 1)->setChecked(true);
    w->OpSi->setChecked(!soloPendientes);
    w->TxtDesdeFecha->setText(QStringLiteral("01/01/04"));
    w->TxtHastaFecha->setText(QStringLiteral("31/12/04"));
    return w;
}

} // namespace

class TstVistaListado : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("Faltan pdftotext o unzip (deps.sh los instala).");
        regional::inicializar();
        reiniciarEstado();
        // The program folder is the demo's master folder (users and companies are listed from it).
        m_maestra = m_programa.ruta();
        herramienta::OpcionesCrear o;
        o.carpeta = m_maestra;
        herramienta::crear(o);
        m_demo = herramienta::demo(m_maestra, 10);
        // The server-mode run: the demo copied to a database of its own,
        // which the window and the data tool both read.
        Estado().ConexionServidor = prueba::migraAlServidor(m_maestra);
        m_origen = Estado().ConexionServidor.isEmpty() ? m_maestra : Estado().ConexionServidor;
        Estado().Servidor = 1;
        crearDatos();
        Datos()->apuntarEmpresa(m_demo.carpeta);
        Estado().CodigoEmpresa = m_demo.codigo;
        Estado().NombreEmpresa = m_demo.nombre;
        Estado().FechaInicioEjercicio = QDate(2004, 1, 1);
        Estado().FechaFinEjercicio = QDate(2004, 12, 31);
        Estado().FechaTrabajo = QDate(2004, 6, 1);
        Estado().TipoUsuario = QStringLiteral("Administrador");
    }
    void cleanupTestCase()
    {
        cerrarDialogos();
        destruirDatos();
    }

    void igualQueLaHerramienta_data()
    {
        QTest::addColumn<int>("modo");
        QTest::addColumn<int>("orden");   // from 1, as the command line takes it
        QTest::addColumn<bool>("soloPendientes");
        QTest::newRow("ventas") << 80 << 1 << false;
        QTest::newRow("ventas-comercial-pendientes") << 80 << 2 << true;
        QTest::newRow("cobros-cliente") << 60 << 3 << false;
        QTest::newRow("facturas-fecha") << 110 << 4 << false;
        QTest::newRow("clientes") << 50 << 1 << false;
        QTest::newRow("empresas") << 40 << 1 << false;
    }
    void igualQueLaHerramienta()
    {
        QFETCH(int, modo);
        QFETCH(int, orden);
        QFETCH(bool, soloPendientes);
        QTemporaryDir dir;
        const QDateTime momento(QDate(2026, 12, 13), QTime(9, 30));

        herramienta::OpcionesListado o;
        o.carpeta = m_origen;
        o.empresa = m_demo.codigo;
        o.modo = modo;
        o.orden = orden;
        o.cobradas = !soloPendientes;
        o.momento = momento;
        o.pdf = dir.filePath(QStringLiteral("herramienta.pdf"));
        o.csv = dir.filePath(QStringLiteral("herramienta.csv"));
        o.xlsx = dir.filePath(QStringLiteral("herramienta.xlsx"));
        const herramienta::ResultadoListado esperado = herramienta::listado(o);
        const QStringList paginasEsperadas = paginasPdf(o.pdf);
        QCOMPARE(paginasEsperadas.size(), esperado.paginas);

        GrabadorMensajes mensajes;
        QPointer<TFormImprimir> w = ventana(modo, orden, soloPendientes, momento);

        // The files, each from its own pass; the window stays.
        for (QPushButton* b : {w->BCsv, w->BXlsx, w->BPdf}) {
            responderFichero(dir.filePath(b->objectName()));
            QTest::mouseClick(b, Qt::LeftButton);
        }
        QCOMPARE(mensajes.resumen(), QStringList());
        QVERIFY(w->isVisible());
        QCOMPARE(contenido(dir.filePath("BCsv")), contenido(o.csv));
        QCOMPARE(hojaXlsx(dir.filePath("BXlsx")), hojaXlsx(o.xlsx));
        QCOMPARE(paginasPdf(dir.filePath("BPdf")), paginasEsperadas);

        const QString guardado = dir.filePath(QStringLiteral("vista.pdf"));
        int paginas = -1;
        QString rotulo;
        qint64 bytesFilas = -1;
        alAbrirModal([&](QWidget* d) {
            auto* v = qobject_cast<informe::TFormVistaPrevia*>(d);
            QVERIFY2(v, qPrintable(d->metaObject()->className()));
            auto revisa = [&, v] {
                paginas = v->numeroPaginas();
                for (const QLabel* l : v->findChildren<QLabel*>())
                    if (l->text().startsWith(QLatin1String("de ")))
                        rotulo = l->text();
                bytesFilas = w->bytesFilasMaximos();
                responderFichero(guardado);
                v->guardarPdf();
                v->close();
            };
            // It shows its first page while the others are still being laid out.
            if (v->preparando())
                connect(v, &informe::TFormVistaPrevia::preparada, v, revisa);
            else
                revisa();
        });
        QTest::mouseClick(w->BP, Qt::LeftButton);
        QVERIFY(mensajes.resumen().isEmpty());
        QTRY_VERIFY(w.isNull());

        QCOMPARE(paginas, esperado.paginas);
        QCOMPARE(rotulo, QStringLiteral("de %1").arg(esperado.paginas));
        const QStringList obtenidas = paginasPdf(guardado);
        QCOMPARE(obtenidas.size(), esperado.paginas);
        QCOMPARE(obtenidas.first(), paginasEsperadas.first());
        QCOMPARE(obtenidas.last(), paginasEsperadas.last());
        QCOMPARE(obtenidas, paginasEsperadas);

        // The same rows loaded whole, against the most the preview's read
        // held at once: a long listing (the engine stores rows in blocks of a
        // thousand, so a short one is one block either way) is held a batch
        // at a time, a small part of the whole.
        informes::Rangos r;
        r.desde = QStringLiteral("0");
        r.hasta = modo == 110 || modo == 50 ? QStringLiteral("ZZZZ") : QStringLiteral("99999");
        r.desdeComercial = r.desdeCliente = r.desdeAparato = QStringLiteral("0");
        r.hastaComercial = r.hastaCliente = r.hastaAparato = QStringLiteral("ZZZZ");
        r.desdeFecha = QStringLiteral("01/01/04");
        r.hastaFecha = QStringLiteral("31/12/04");
        std::unique_ptr<motor::Query> entero(
            informes::abrirConsulta(modo, orden - 1, r, !soloPendientes, true, nullptr));
        QVERIFY(bytesFilas > 0);
        if (entero->recordCount() >= 4000)
            QVERIFY2(bytesFilas * 2 <= entero->memoryBytes(),
                     qPrintable(QStringLiteral("%1 filas: %2 bytes a la vez; enteras %3")
                                    .arg(entero->recordCount()).arg(bytesFilas).arg(entero->memoryBytes())));
    }

    // Closing the preview while its pages are still coming stops the pass:
    // the listing is never completed, the window closes, nothing is said.
    void cerrarMientrasSePrepara()
    {
        GrabadorMensajes mensajes;
        QPointer<TFormImprimir> w = ventana(80, 1, false, QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
        bool preparando = false, completada = false;
        int paginas = 0;
        alAbrirModal([&](QWidget* d) {
            auto* v = qobject_cast<informe::TFormVistaPrevia*>(d);
            QVERIFY2(v, qPrintable(d->metaObject()->className()));
            preparando = v->preparando();
            paginas = v->numeroPaginas();
            connect(v, &informe::TFormVistaPrevia::preparada, [&] { completada = true; });
            v->close();
        });
        QTest::mouseClick(w->BP, Qt::LeftButton);
        if (!preparando)
            QSKIP("the listing was laid out before the preview could be closed");
        QVERIFY(paginas >= 1);
        QVERIFY(!completada);
        QCOMPARE(mensajes.resumen(), QStringList());
        QTRY_VERIFY(w.isNull());
    }

private:
    CarpetaPrograma m_programa;
    QString m_maestra;
    QString m_origen;   // what the data tool is given: the folder, or the server
    herramienta::ResultadoDemo m_demo;
};

QTEST_MAIN(TstVistaListado)
#include "tst_vistalistado.moc"
