// "Imprimir actual" of the invoice list: the current invoice on its own page
// in the modal preview, with the company's registration line; nothing at all
// on an empty list.
#include "../records/Registros.h"
#include "report/Pintor.h"
#include "report/VistaPrevia.h"
#include "reports/ConsultasListado.h"
#include "reports/Exportar.h"
#include "reports/ImpresionFactura.h"
#include "reports/Listados.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTableView>
#include <QDir>
#include <QTimer>

namespace {
// An amount as a box, a printed field or a CSV cell shows it ("338.778",
// "338.778 Pts", "338778,00", "2.036,10"), in whole pesetas or cents; -1
// when it does not read or holds a fraction of the unit.
qint64 unidades(QString texto, Moneda m)
{
    QString cifras;
    for (const QChar ch : texto)
        if (ch.isDigit() || ch == QLatin1Char('-'))
            cifras += ch;
        else if (ch == QLatin1Char(','))
            cifras += QLatin1Char('.');
    texto = cifras;
    bool ok = false;
    const double v = texto.toDouble(&ok);
    if (!ok)
        return -1;
    // A fraction of the unit ("303837,50" pesetas) is not an amount anyone sees.
    const Dinero d = Dinero::deReal(v, m);
    return d.real() == v ? d.unidades() : -1;
}

// The text of a printed element in a prepared report's dump.
QString impreso(const QString& volcado, const QString& elemento)
{
    const QRegularExpression re(QStringLiteral("Factura\\.%1 [^\n\"]*\"([^\"\n]*)\"").arg(elemento));
    return re.match(volcado).captured(1);
}
} // namespace

class TstImprimirFactura : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        motor::Table* e = Datos()->TEmpresa;
        e->open();
        e->insert();
        e->fieldByName("Codigo")->setValue(1);
        e->fieldByName("Nombre")->setValue("Ventas Norte, S.L.");
        e->fieldByName("Inscripcion")->setValue("Inscrita en el Registro Mercantil de Alicante, tomo 7.");
        e->fieldByName("AjustarTamano")->setValue(true);
        QImage logo(90, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        logo.save(&b, "PNG");
        e->fieldByName("Logotipo")->setValue(png);
        e->post();
        e->close();
        for (const char* n : {"F-001", "F-002"})
            m_f->empresa.fila("Factura", {{"Codigo", n}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C1"},
                                          {"Nombre", "Ventas Norte, S.L."}, {"Concepto", QString("Comisiones ") + n},
                                          {"ImporteBase", 1000.0}, {"PorcentajeIVA", 14.0}, {"ImporteIVA", 140.0},
                                          {"PorcentajeRetencion", 2.5}, {"ImporteRetencion", 25.0},
                                          {"TotalFactura", 1115.0}, {"TotalFacturaE", 6.70},
                                          // Longer than its box: shown whole, in a smaller
                                          // face, never over the date's box.
                                          {"Calle", "Avenida de la Constitución Española, 125, 3º izquierda, local 4"}});
    }
    void cleanup() { m_f.reset(); }

    // Key P on the second invoice: the preview of that invoice, one page.
    void previsualiza()
    {
        auto* w = mostrar(new tFormFactura);
        QAction* a = w->accion("ActImprimirActual");
        QVERIFY(a->isEnabled());
        QVERIFY(irA(w, "F-002"));
        QString titulo;
        QString paginas;
        alAbrirModal([&](QWidget* d) {
            titulo = d->windowTitle();
            for (QLabel* l : d->findChildren<QLabel*>())
                if (l->text().startsWith("de "))
                    paginas = l->text();
            QDir().mkpath(OBTENIDOS_DIR);
            d->grab().save(OBTENIDOS_DIR "/vista_factura.png");
            qobject_cast<QDialog*>(d)->reject();
        });
        QTest::keyClick(w->Tabla(), Qt::Key_P);
        QCOMPARE(titulo, QString("Vista previa - Factura nº: F-002"));
        QCOMPARE(paginas, QString("de 1"));
        QVERIFY(!w->muestraEuros());
        QVERIFY(m_f->mensajes.resumen().isEmpty());

        // What the preview shows, prepared the same way.
        const auto r = informes::prepararFactura("F-002");
        QVERIFY(r);
        QCOMPARE(r->numeroPaginas(), 1);
        const QString v = r->volcado();
        QVERIFY2(v.contains("\"Comisiones F-002\""), qPrintable(v));
        QVERIFY(v.contains("\"Ana Ruiz\""));   // the representative, looked up
        QVERIFY(v.contains("\"Inscrita en el Registro Mercantil de Alicante, tomo 7.\""));
        QVERIFY(v.contains("Factura.ILogo imagen"));
        QVERIFY(v.contains("\"6,70\""));
        QVERIFY(v.contains("\"Avenida de la Constitución Española, 125, 3º izquierda, local 4\""));
        // The tables it opened for the lookups and the company are closed again.
        QVERIFY(!Datos()->TEmpresa->isOpen());
        informe::escribePdf(*r, OBTENIDOS_DIR "/factura_demo.pdf");
        informe::imagenPagina(*r, 0, 100).save(OBTENIDOS_DIR "/factura_demo.png");
    }

    // Without its company record the invoice prints no logo and no
    // registration line, never a placeholder.
    void sinEmpresa()
    {
        Estado().CodigoEmpresa = 7;
        const auto r = informes::prepararFactura("F-001");
        QVERIFY(r);
        const QString v = r->volcado();
        QVERIFY(v.contains("\"Comisiones F-001\""));
        QVERIFY(!v.contains("LInscripcion"));
        QVERIFY(!v.contains("ILogo"));
    }

    // An empty list, or an invoice another seat deleted: no preview, no message.
    void nadaQueImprimir_data()
    {
        QTest::addColumn<bool>("borrada");
        QTest::newRow("lista vacía") << false;
        QTest::newRow("factura eliminada") << true;
    }
    void nadaQueImprimir()
    {
        QFETCH(bool, borrada);
        motor::Table* t = Datos()->TFactura;
        t->open();
        if (!borrada) {
            while (!t->isEmpty()) {
                t->first();
                t->remove();
            }
        }
        auto* w = mostrar(new tFormFactura);
        if (borrada) {
            QVERIFY(irA(w, "F-001"));
            t->refresh();
            QVERIFY(t->locate("Codigo", "F-001"));
            t->remove();
        }
        bool abierta = false;
        alAbrirModal([&](QWidget* d) { abierta = true; qobject_cast<QDialog*>(d)->reject(); }, 500);
        w->accion("ActImprimirActual")->trigger();
        QTest::qWait(600);
        QVERIFY(!abierta);
        QVERIFY(m_f->mensajes.resumen().isEmpty());
    }

    // One invoice, everywhere the same to the unit: the edit window, the
    // printed invoice and the CSV and XLSX export of the invoice listing;
    // each printed total is the sum of the amounts printed beside it.
    void importesIguales_data()
    {
        QTest::addColumn<bool>("tecleada");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("totalE");
        // 1826,10 € at 166,386: 303.837 Pts, withholding 7.596 (7.595,925),
        // VAT 42.537 (42.537,18); in euros 45,65, 255,65 and 2.036,10.
        QTest::newRow("tecleada en euros") << true << qint64(338778) << qint64(203610);
        // An older file's REAL amounts with half a peseta.
        QTest::newRow("fichero antiguo con media peseta") << false << qint64(303838) << qint64(182610);
    }
    void importesIguales()
    {
        QFETCH(bool, tecleada);
        QFETCH(qint64, total);
        QFETCH(qint64, totalE);
        Estado().CambioEmpresa = 166.386;
        motor::Table* t = Datos()->TFactura;
        if (tecleada) {
            auto* w = edicion<TFormFacturaG>("nuevo");
            teclear(w->TxtCodigo, "F-003");
            w->TxtCodigoComercial->setFocus();
            teclear(w->TxtCodigoComercial, "C1");
            QTest::keyClick(w->TxtCodigoComercial, Qt::Key_Tab);
            w->findChild<QPushButton*>("BCambio")->click();
            teclear(w->TxtBaseImponible, "1826,1");
            QTest::keyClick(w->TxtBaseImponible, Qt::Key_Tab);
            w->BAceptar->click();
            QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        } else {
            m_f->empresa.fila("Factura", {{"Codigo", "F-003"}, {"Fecha", QDate(2026, 3, 21)}, {"CodigoComercial", "C1"},
                                          {"Concepto", "Antigua"}, {"ImporteBase", 303837.5}, {"PorcentajeIVA", 0.0},
                                          {"ImporteIVA", 0.0}, {"PorcentajeRetencion", 0.0}, {"ImporteRetencion", 0.0},
                                          {"TotalFactura", 303837.5}, {"TotalFacturaE", 1826.1}});
        }
        if (tecleada) {
            // Stored in whole pesetas and cents.
            QVERIFY(t->locate("Codigo", "F-003"));
            QCOMPARE(t->fieldByName("TotalFactura")->asFloat(), double(total));
            QCOMPARE(t->fieldByName("TotalFacturaE")->asFloat(), totalE / 100.0);
            QCOMPARE(t->fieldByName("ImporteBase")->asFloat(), 303837.0);
        }

        // The window, in pesetas; accepting it keeps what it showed.
        t->open();
        QVERIFY(t->locate("Codigo", "F-003"));
        t->edit();
        auto* z = edicion<TFormFacturaG>("modificar");
        const qint64 enVentana = unidades(z->TxtImporte->text(), Moneda::Pesetas);
        z->BAceptar->click();
        QCOMPARE(enVentana, total);
        QVERIFY(t->locate("Codigo", "F-003"));
        QCOMPARE(t->fieldByName("TotalFactura")->asFloat(), double(total));

        // The printed invoice.
        const auto r = informes::prepararFactura("F-003");
        QVERIFY(r);
        const QString v = r->volcado();
        QCOMPARE(unidades(impreso(v, "DTTotal"), Moneda::Pesetas), total);
        QCOMPARE(unidades(impreso(v, "DTTotalE"), Moneda::Euros), totalE);
        QCOMPARE(unidades(impreso(v, "DTBase"), Moneda::Pesetas) - unidades(impreso(v, "DTRetencion"), Moneda::Pesetas)
                     + unidades(impreso(v, "DTIVA"), Moneda::Pesetas),
                 total);

        // The listing's export.
        QObject dueno;
        const informes::Rangos todo{"0", "ZZZZ", "0", "ZZZZ", "0", "ZZZZ", "01/01/26", "31/12/26", "0", "ZZZZ"};
        const informes::ConsultaListado c = informes::consultaListado(110, 0, todo, true, true);
        motor::Dataset* datos = informes::cargarListado(c, &dueno);
        informes::ParametrosListado p;
        p.etiquetaOrden = informes::ordenes(110).first().etiqueta;
        const exportar::Exportacion e = informes::exportacionListado(informes::listado(110, p), *datos);
        QTemporaryDir tmp;
        exportar::exportaCsv(*datos, e, tmp.filePath("facturas.csv"));
        exportar::exportaXlsx(*datos, e, tmp.filePath("facturas.xlsx"));
        QFile f(tmp.filePath("facturas.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lineas = QString::fromUtf8(f.readAll()).split("\r\n");
        const int columna = lineas.first().split(';').indexOf("Importe");
        QVERIFY2(columna >= 0, qPrintable(lineas.first()));
        int fila = -1;
        for (int i = 1; i < lineas.size(); ++i)
            if (lineas[i].startsWith("F-003;"))
                fila = i;
        QVERIFY(fila > 0);
        QCOMPARE(unidades(lineas[fila].split(';').value(columna), Moneda::Pesetas), total);
        // The totals row is the sum of the amounts above it.
        QCOMPARE(unidades(lineas[lineas.size() - 2].split(';').value(columna), Moneda::Pesetas), total + 2 * 1115);

        QProcess unzip;
        unzip.start("unzip", {"-p", tmp.filePath("facturas.xlsx"), "xl/worksheets/sheet1.xml"});
        QVERIFY(unzip.waitForFinished(30000));
        const QString hoja = QString::fromUtf8(unzip.readAllStandardOutput());
        const QString ref = QString(QChar(u'A' + columna)) + QString::number(fila + 1);
        const QRegularExpression celda(QStringLiteral("<c r=\"%1\"[^>]*>(?:<f>[^<]*</f>)?<v>([^<]*)</v>").arg(ref));
        const auto m = celda.match(hoja);
        QVERIFY2(m.hasMatch(), qPrintable(ref));
        QCOMPARE(unidades(m.captured(1), Moneda::Pesetas), total);
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstImprimirFactura)
#include "tst_imprimirfactura.moc"
