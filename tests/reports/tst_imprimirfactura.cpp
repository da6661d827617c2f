// "Imprimir actual" of the invoice list: the current invoice on its own page
// in the modal preview, with the company's registration line; nothing at all
// on an empty list.
#include "../records/Registros.h"
#include "report/Pintor.h"
#include "report/VistaPrevia.h"
#include "reports/ImpresionFactura.h"

#include <QBuffer>
#include <QTableView>
#include <QDir>
#include <QTimer>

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
                                          {"TotalFactura", 1115.0}, {"TotalFacturaE", 6.70}});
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

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstImprimirFactura)
#include "tst_imprimirfactura.moc"
