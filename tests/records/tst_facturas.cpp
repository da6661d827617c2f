// The invoice edit window: company data, percentages, the VAT rule, the
// computation in either currency, the number check and view-only mode.
#include "Registros.h"

#include "core/Dinero.h"

namespace {
// Title of the missing-data error box that the representative check uses; the expected messages
// are built from it.
const QString Faltan = QStringLiteral("Faltan datos...");

// Presses Tab in the box. The window's exit handling for that box (lookup, check, recomputation)
// runs as it would for a user leaving it, and focus moves to the next box in tab order.
void salir(QWidget* caja)
{
    QTest::keyClick(caja, Qt::Key_Tab);
}
} // namespace

class TstFacturas : public QObject {
    Q_OBJECT
private slots:
    // Each slot starts from a new fixture with one company and one invoice, F-001. The invoice's
    // stored figures agree with each other: 1000 × 14 % = 140 VAT, 1000 × 2,5 % = 25 withheld,
    // total 1000 + 140 − 25 = 1115.
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        motor::Table* e = Datos()->TEmpresa;
        e->open();
        e->insert();
        e->fieldByName("Codigo")->setValue(1);
        e->fieldByName("Nombre")->setValue("Ventas Norte, S.L.");
        e->fieldByName("Domicilio")->setValue("C/ Mayor, 3");
        // The postal code is stored as a number, and the window shows it padded to five digits as
        // "03570".
        e->fieldByName("CP")->setValue(3570.0);
        e->fieldByName("CIF")->setValue("B03123456");
        e->post();
        m_f->empresa.fila("Factura", {{"Codigo", "F-001"}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C1"},
                                      {"ImporteBase", 1000.0}, {"PorcentajeIVA", 14.0}, {"ImporteIVA", 140.0},
                                      {"PorcentajeRetencion", 2.5}, {"ImporteRetencion", 25.0},
                                      {"TotalFactura", 1115.0}});
    }
    // Dropping the fixture means the next slot never sees rows written by this one.
    void cleanup() { m_f.reset(); }

    // Base 1000 at 2.5 % and 14 %: 25, 140, 1115 in the currency shown, the
    // other derived on accept; a VAT amount typed by hand is put back.
    void calculo_data()
    {
        // euros says whether the currency is switched before the base is typed. base is that base
        // in the shown currency: 5 € stands for the same 1000 pesetas.
        QTest::addColumn<bool>("euros");
        QTest::addColumn<QString>("base");
        QTest::newRow("pesetas") << false << "1000";
        QTest::newRow("euros") << true << "5";
    }
    void calculo()
    {
        QFETCH(bool, euros);
        QFETCH(QString, base);
        // A new invoice opens with its caption, with the focus in the number box and with the
        // company's data already filled in.
        auto* w = edicion<TFormFacturaG>("nuevo");
        QCOMPARE(w->windowTitle(), QString("Nueva Factura..."));
        QCOMPARE(QApplication::focusWidget(), w->TxtCodigo);
        // The settings have no percentages: the invoice's own defaults.
        QCOMPARE(w->DBEdit9->text(), QString("14"));
        // Percentages are shown with a decimal comma.
        QCOMPARE(w->DBEdit12->text(), QString("2,5"));
        QCOMPARE(w->caja("DBEdit1")->text(), QString("Ventas Norte, S.L."));
        QCOMPARE(w->caja("DBEdit5")->text(), QString("03570"));
        teclear(w->TxtCodigo, "F-002");
        salir(w->TxtCodigo);
        QCOMPARE(QApplication::focusWidget(), w->TxtFecha);
        salir(w->TxtFecha);
        teclear(w->TxtCodigoComercial, "C1");
        // The representative's name is filled in while the code is typed, before the box is left.
        QCOMPARE(w->nombreBuscado("LNombreComercial")->text(), QString("Ana Ruiz"));
        salir(w->TxtCodigoComercial);
        // The currency switch decides where the focus lands after the representative: the concept
        // in pesetas, the base in euros.
        if (euros)
            w->findChild<QPushButton*>("BCambio")->click();
        QCOMPARE(QApplication::focusWidget(), euros ? static_cast<QWidget*>(w->TxtBaseImponible) : w->DBMemo1);
        // The focus is set explicitly because in pesetas it is on the concept, not the base.
        w->TxtBaseImponible->setFocus();
        teclear(w->TxtBaseImponible, base);
        salir(w->TxtBaseImponible);
        // Each amount in whole pesetas or cents: 0,125 € of withholding is 0,13 €.
        const double ret = euros ? 0.13 : 25, iva = euros ? 0.70 : 140, total = euros ? 5.57 : 1115;
        motor::Table* t = Datos()->TFactura;
        // Euro amounts live in the same column names with an E suffix, so one set of checks reads
        // whichever currency is shown.
        const QString sufijo = euros ? "E" : "";
        QCOMPARE(t->fieldByName("ImporteRetencion" + sufijo)->asFloat(), ret);
        QCOMPARE(t->fieldByName("ImporteIVA" + sufijo)->asFloat(), iva);
        QCOMPARE(t->fieldByName("TotalFactura" + sufijo)->asFloat(), total);
        // A hand-typed VAT amount is replaced by base × percentage as soon as the box loses focus.
        clic(w->TxtImporteIVA);
        w->TxtImporteIVA->selectAll();
        teclear(w->TxtImporteIVA, "999");
        clic(w->TxtBaseImponible);
        QCOMPARE(t->fieldByName("ImporteIVA" + sufijo)->asFloat(), iva);
        w->DBMemo1->setFocus();
        teclear(w->DBMemo1, QString(260, QLatin1Char('x')));   // the concept stops at 255
        w->BAceptar->click();
        // On failure, the messages collected by the fixture are printed.
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        QVERIFY(t->locate("Codigo", "F-002"));
        QCOMPARE(t->fieldByName("Concepto")->asString().size(), 255);
        // Even when the base was typed in euros, the peseta base is stored: 5 € gives 1000.
        QCOMPARE(t->fieldByName("ImporteBase")->asFloat(), 1000.0);
        // The base converted once; each currency's amounts from its own base.
        QCOMPARE(t->fieldByName("ImporteBaseE")->asFloat(), 5.0);
        QCOMPARE(t->fieldByName("ImporteRetencionE")->asFloat(), 0.13);
        QCOMPARE(t->fieldByName("ImporteIVAE")->asFloat(), 0.7);
        // The euro total comes from the 5 € base, 5 + 0,70 − 0,13, not from converting the 1115
        // pesetas.
        QCOMPARE(t->fieldByName("TotalFacturaE")->asFloat(), 5.57);
        // The peseta amounts come from the 1000 peseta base in both rows.
        QCOMPARE(t->fieldByName("ImporteRetencion")->asFloat(), 25.0);
        QCOMPARE(t->fieldByName("ImporteIVA")->asFloat(), 140.0);
        QCOMPARE(t->fieldByName("TotalFactura")->asFloat(), 1115.0);
        // The street is copied into the invoice from the company's Domicilio.
        QCOMPARE(t->fieldByName("Calle")->asString(), QString("C/ Mayor, 3"));
    }

    // A representative without VAT: leaving the code sets % IVA to 0 and the
    // total is base - withholding; an unknown code does the same and Aceptar
    // refuses it. The settings' percentage is what a VAT representative gets.
    void reglaIva_data()
    {
        // comercial is the code typed, iva the percentage shown after leaving the box, total the
        // peseta total for a base of 1000, and esperado the message Aceptar produces (empty when
        // none is produced).
        QTest::addColumn<QString>("comercial");
        QTest::addColumn<QString>("iva");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("esperado");
        // C1 charges VAT, so it takes the 7 % from the settings: 1000 + 70 − 25 = 1045.
        QTest::newRow("con IVA, porcentaje de la configuración") << "C1" << "7" << 1045.0 << QString();
        // C2 charges no VAT: the percentage becomes 0 and the total is 1000 − 25 = 975.
        QTest::newRow("sin IVA") << "C2" << "0" << 975.0 << QString();
        // An unknown code is treated like a representative without VAT (975), and Aceptar then
        // refuses it with the missing-data box.
        QTest::newRow("desconocido") << "X9" << "0" << 975.0
                                     << msg("error", Faltan, "No existe ningún comercial con el código: X9.");
    }
    void reglaIva()
    {
        QFETCH(QString, comercial);
        QFETCH(QString, iva);
        QFETCH(double, total);
        QFETCH(QString, esperado);
        // The settings' VAT percentage is changed before the window opens, so the new invoice
        // proposes 7 instead of its own 14.
        esFloatINI(ini::Aplicacion, ini::PIva, 7);
        auto* w = edicion<TFormFacturaG>("nuevo");
        QCOMPARE(w->DBEdit9->text(), QString("7"));
        teclear(w->TxtCodigo, "F-003");
        w->TxtCodigoComercial->setFocus();
        teclear(w->TxtCodigoComercial, comercial);
        salir(w->TxtCodigoComercial);
        QCOMPARE(w->DBEdit9->text(), iva);
        w->TxtBaseImponible->setFocus();
        teclear(w->TxtBaseImponible, "1000");
        salir(w->TxtBaseImponible);
        QCOMPARE(Datos()->TFactura->fieldByName("TotalFactura")->asFloat(), total);
        w->BAceptar->click();
        // An empty esperado means Aceptar must produce no message at all.
        QCOMPARE(m_f->mensajes.resumen(), esperado.isEmpty() ? QStringList() : QStringList{esperado});
    }

    // Amounts never contradict the percentages stored with them: a change of
    // representative or of the VAT setting recomputes them at once, and
    // Aceptar recomputes whatever was typed into the computed boxes.
    void importesSiguenPorcentajes_data()
    {
        // caso picks the path: change of representative, change of VAT setting, or VAT typed. The
        // other columns are the stored percentage, the peseta VAT and total, and the euro total.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<double>("pIva");
        QTest::addColumn<double>("iva");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("totalE");
        // C1 then C2: 0 %, 1000 − 25 = 975 pesetas, and 5 − 0,13 = 4,87 €.
        QTest::newRow("nueva, comercial con IVA cambiado por uno sin IVA") << "cambioComercial" << 0.0 << 0.0 << 975.0
                                                                          << 4.87;
        // The 16 % applies to the existing F-001: 1000 × 16 % = 160, giving 1000 + 160 − 25 = 1135
        // pesetas and 5 + 0,80 − 0,13 = 5,67 €.
        QTest::newRow("antigua, IVA de la configuración al 16 %") << "configuracion" << 16.0 << 160.0 << 1135.0
                                                                  << 5.67;
        // The 999 is typed and Aceptar is clicked with the focus still in the VAT box, so only
        // Aceptar can put back 140 and 1115.
        QTest::newRow("IVA tecleado y Aceptar sin salir de la caja") << "tecleado" << 14.0 << 140.0 << 1115.0
                                                                     << 5.57;
    }
    void importesSiguenPorcentajes()
    {
        QFETCH(QString, caso);
        QFETCH(double, pIva);
        QFETCH(double, iva);
        QFETCH(double, total);
        QFETCH(double, totalE);
        motor::Table* t = Datos()->TFactura;
        // New invoices use F-003. The configuracion case edits F-001 instead and overwrites this
        // number.
        QString numero = "F-003";
        TFormFacturaG* w = nullptr;
        // The record is put in edit state on F-001 before the "modificar" window opens on it, and
        // the VAT setting is changed first.
        if (caso == "configuracion") {
            esFloatINI(ini::Aplicacion, ini::PIva, 16);
            t->open();
            QVERIFY(t->locate("Codigo", "F-001"));
            t->edit();
            numero = "F-001";
            w = edicion<TFormFacturaG>("modificar");
            // Tabbing through: date, representative, concept.
            salir(w->TxtFecha);
            QCOMPARE(QApplication::focusWidget(), w->TxtCodigoComercial);
            salir(w->TxtCodigoComercial);
        } else {
            w = edicion<TFormFacturaG>("nuevo");
            teclear(w->TxtCodigo, numero);
            w->TxtCodigoComercial->setFocus();
            teclear(w->TxtCodigoComercial, "C1");
            salir(w->TxtCodigoComercial);
            w->TxtBaseImponible->setFocus();
            teclear(w->TxtBaseImponible, "1000");
            salir(w->TxtBaseImponible);
            // This confirms the 14 % amount before the change that is meant to replace it.
            QCOMPARE(t->fieldByName("ImporteIVA")->asFloat(), 140.0);
            if (caso == "cambioComercial") {
                clic(w->TxtCodigoComercial);
                // Selecting first makes the typed C2 replace C1 rather than append to it.
                w->TxtCodigoComercial->selectAll();
                teclear(w->TxtCodigoComercial, "C2");
                salir(w->TxtCodigoComercial);
                QCOMPARE(w->DBEdit9->text(), QString("0"));
                // The VAT amount box already shows 0 after leaving the representative, before
                // Aceptar.
                QCOMPARE(w->TxtImporteIVA->text(), QString("0"));
            } else {
                clic(w->TxtImporteIVA);
                w->TxtImporteIVA->selectAll();
                teclear(w->TxtImporteIVA, "999");
            }
        }
        w->BAceptar->click();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        // Browse state after Aceptar means the record was posted, not left pending.
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        QVERIFY(t->locate("Codigo", numero));
        QCOMPARE(t->fieldByName("PorcentajeIVA")->asFloat(), pIva);
        QCOMPARE(t->fieldByName("ImporteBase")->asFloat(), 1000.0);
        QCOMPARE(t->fieldByName("ImporteRetencion")->asFloat(), 25.0);
        QCOMPARE(t->fieldByName("ImporteIVA")->asFloat(), iva);
        QCOMPARE(t->fieldByName("TotalFactura")->asFloat(), total);
        // The expected euro VAT is worked out the same way from 500 cents (the 5 € base) at each
        // case's percentage, for example 0,70 € at 14 % and 0,80 € at 16 %.
        QCOMPARE(t->fieldByName("ImporteIVAE")->asFloat(), Dinero::centimos(500).porcentaje(pIva).real());
        QCOMPARE(t->fieldByName("TotalFacturaE")->asFloat(), totalE);
    }

    // The number is checked on leaving its box (a bound value: quotes are
    // just characters); the empty number is refused and still looked up.
    void numero_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QStringList>("esperado");
        // F-001 already exists from init, so leaving the box with it is refused.
        QTest::newRow("duplicado") << "F-001"
            << QStringList{msg("error", "Error...", "Ya existe una Factura con este número.")};
        QTest::newRow("vacío") << "" << QStringList{msg("error", "Error...", "El número debe contener un valor.")};
        // Quotes in the number are just characters: the lookup finds no match and raises no
        // message.
        QTest::newRow("comillas") << "F\"1' OR '1'='1" << QStringList{};
    }
    void numero()
    {
        QFETCH(QString, numero);
        QFETCH(QStringList, esperado);
        auto* w = edicion<TFormFacturaG>("nuevo");
        teclear(w->TxtCodigo, numero);
        salir(w->TxtCodigo);
        QCOMPARE(m_f->mensajes.resumen(), esperado);
        // After a refusal the focus stays in the number box; otherwise it moves on to the date.
        QCOMPARE(QApplication::focusWidget(), esperado.isEmpty() ? static_cast<QWidget*>(w->TxtFecha) : w->TxtCodigo);
    }

    // Modifying never checks the number, which cannot change; view-only mode
    // changes nothing when its boxes are left.
    void modificarYZoom()
    {
        // Opens the view-only window on F-001.
        auto* w = edicion<TFormFacturaG>("zoom", "F-001");
        QCOMPARE(w->windowTitle(), QString("Visualizar Factura..."));
        // The selection buttons and Aceptar are all hidden in view-only mode.
        for (const char* b : {"BSeleccionar", "BSeleccionarFecha", "BSeleccionarComercial", "BAceptar"})
            QVERIFY2(w->boton(b)->isHidden(), b);
        QCOMPARE(w->nombreBuscado("LNombreComercial")->text(), QString("Ana Ruiz"));
        // The VAT setting changes after opening, and each box is entered and left. Neither step
        // may recompute anything, so the percentage stays 14 and the total 1115.
        esFloatINI(ini::Aplicacion, ini::PIva, 7);
        for (QWidget* c : QList<QWidget*>{w->TxtCodigoComercial, w->TxtBaseImponible, w->DBEdit9, w->TxtImporteIVA}) {
            clic(c);
            clic(w->DBMemo1);
        }
        motor::Table* t = Datos()->TFactura;
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        QCOMPARE(t->fieldByName("PorcentajeIVA")->asFloat(), 14.0);
        QCOMPARE(t->fieldByName("TotalFactura")->asFloat(), 1115.0);
        w->BCancelar->click();

        QVERIFY(t->locate("Codigo", "F-001"));
        // The record must be in edit state before a "modificar" window opens on it.
        t->edit();
        auto* m = edicion<TFormFacturaG>("modificar");
        QCOMPARE(m->windowTitle(), QString("Modificar Factura..."));
        // The number cannot change: its box is disabled, and the focus starts on the date.
        QVERIFY(!m->TxtCodigo->isEnabled());
        QCOMPARE(QApplication::focusWidget(), m->TxtFecha);
        // Aceptar with F-001 unchanged gives no duplicate-number message, because modifying never
        // checks the number.
        m->BAceptar->click();
        QVERIFY(m_f->mensajes.resumen().isEmpty());
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
    }

private:
    // The fixture for the current slot, created in init and destroyed in cleanup.
    std::unique_ptr<FixturaRegistros> m_f;
};

// Generates the main function that runs every slot of this class.
QTEST_MAIN(TstFacturas)
#include "tst_facturas.moc"
