// The sales list and edit window driven as a user would.
#include "Registros.h"

#include "picking/UnidadCalendario.h"
#include "picking/UnidadSeleccion.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>

namespace {
// Title shared by every rejection message in aceptarRechazado_data; msg() combines it with the
// message kind and the text into the single line that the message summary is expected to hold.
const QString Faltan = QStringLiteral("Faltan datos...");
}

// Each private slot below is one test function. QtTest runs it between init and cleanup, so each
// test starts with only the sales it seeds itself.
class TstVentas : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function and cleanup after it. Each test therefore gets
    // a fresh FixturaRegistros, and its messages, picker records and seeded sales are gone by the
    // next test.
    void init() { m_f = std::make_unique<FixturaRegistros>(); }
    void cleanup() { m_f.reset(); }

    // A new sale proposes the working date and starts unpaid; the three names
    // show as the codes are typed; accepted, it takes the next code and its
    // euro amount.
    void ventaNueva()
    {
        // The highest existing code is 7, so the accepted sale must take 8, as the locate below
        // checks.
        m_f->venta(7, "K1");
        auto* w = edicion<TFormVentaG>("nuevo");
        QCOMPARE(w->windowTitle(), QString("Nueva Venta..."));
        // The proposed date is shown as dd/MM/yy; the same day is read back from the stored Fecha
        // as QDate(2026, 3, 15).
        QCOMPARE(w->TxtFecha->text(), QString("15/03/26"));
        QCOMPARE(QApplication::focusWidget(), w->TxtFecha);
        // The box starts unchecked; after posting, Cobrada is checked to be false and not null.
        QVERIFY(!w->findChild<QCheckBox*>("DBCheckBox1")->isChecked());
        const QList<QPair<QString, QString>> codigos = {{"Cliente", "k1"}, {"Comercial", "c1"}, {"Aparato", "a1"}};
        for (const auto& [quien, codigo] : codigos) {
            // Focus is given first so each box is entered the way a user tabbing through would
            // enter it. The codes are typed in lower case, and the box is expected to show them
            // upper-cased ("k1" reads back as "K1").
            w->caja("TxtCodigo" + quien)->setFocus();
            teclear(w->caja("TxtCodigo" + quien), codigo);
        }
        QCOMPARE(w->caja("TxtCodigoCliente")->text(), QString("K1"));
        QCOMPARE(w->nombreBuscado("LBCliente")->text(), QString("Muñoz Ibáñez, Encarnación"));
        QCOMPARE(w->nombreBuscado("LBComercial")->text(), QString("Ana Ruiz"));
        QCOMPARE(w->nombreBuscado("LBAparato")->text(), QString("Purificador de agua"));
        w->TxtImporte->setFocus();
        // The typed 1000 is stored as ImporteE 5.0. That is the same pairing the zoom test sees
        // when "+" switches the box to Euros (1000 shown as 5).
        teclear(w->TxtImporte, "1000");
        w->BAceptar->click();
        // The joined summary is the failure text, so an unexpected message shows up in the test
        // log.
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        motor::Table* t = Datos()->TVenta;
        // Browse after accepting means the insert was posted and not left pending.
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        QVERIFY(t->locate("Codigo", 8));
        QCOMPARE(t->fieldByName("Fecha")->asDate(), QDate(2026, 3, 15));
        QCOMPARE(t->fieldByName("CodigoAparato")->asString(), QString("A1"));
        QCOMPARE(t->fieldByName("ImporteE")->asFloat(), 5.0);
        QVERIFY(!t->fieldByName("Cobrada")->isNull() && !t->fieldByName("Cobrada")->asBoolean());
    }

    // Another seat posted the next code after this window opened: the new
    // sale takes the one after, without a message.
    void codigoTomadoPorOtroPuesto()
    {
        m_f->venta(1, "K1");
        auto* w = edicion<TFormVentaG>("nuevo");
        for (const auto& [quien, codigo] : QList<QPair<QString, QString>>{{"Cliente", "K2"}, {"Comercial", "C1"}, {"Aparato", "A1"}})
            teclear(w->caja("TxtCodigo" + quien), codigo);
        // A second Table on the same Database, opened apart from TVenta, stands in for the other
        // seat. It posts code 2 while the window still expects to use it.
        motor::Table otro;
        otro.setDatabase(Datos()->DB);
        otro.setTableName(QStringLiteral("Venta.db"));
        otro.open();
        otro.insert();
        otro.fieldByName("Codigo")->setValue(2);
        otro.fieldByName("CodigoCliente")->setValue("K1");
        otro.post();
        w->BAceptar->click();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        motor::Table* t = Datos()->TVenta;
        // TVenta is refreshed so that it sees the row posted through the other table before
        // locating code 3.
        t->refresh();
        QVERIFY(t->locate("Codigo", 3));
        QCOMPARE(t->fieldByName("CodigoCliente")->asString(), QString("K2"));
    }

    // Checked in order (date, client, representative, device), each naming
    // the typed code; the failing box gets the focus and nothing is posted.
    void aceptarRechazado_data()
    {
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<QString>("comercial");
        QTest::addColumn<QString>("aparato");
        // sinFecha has no typing path: the date is cleared straight in the dataset field before
        // accepting.
        QTest::addColumn<bool>("sinFecha");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QString>("caja");
        // All three codes are wrong, yet only the client is reported, so checking stops at the
        // first failure.
        QTest::newRow("tres erróneos: solo el cliente") << "X1" << "X2" << "X3" << false
            << msg("error", Faltan, "No existe ningún cliente con el código: X1.") << "TxtCodigoCliente";
        QTest::newRow("comercial") << "K1" << "X2" << "X3" << false
            << msg("error", Faltan, "No existe ningún comercial con el código: X2.") << "TxtCodigoComercial";
        QTest::newRow("aparato") << "K1" << "C1" << "X3" << false
            << msg("error", Faltan, "No existe ningún aparato con el código: X3.") << "TxtCodigoAparato";
        // An empty code is still named in the message, which then ends in ": .".
        QTest::newRow("aparato vacío") << "K1" << "C1" << "" << false
            << msg("error", Faltan, "No existe ningún aparato con el código: .") << "TxtCodigoAparato";
        // The date is checked before the codes: the wrong client X1 goes unreported when the date
        // is missing.
        QTest::newRow("sin fecha, antes que los códigos") << "X1" << "C1" << "A1" << true
            << msg("error", Faltan, "Debe introducir una fecha.") << "TxtFecha";
    }
    void aceptarRechazado()
    {
        QFETCH(QString, cliente);
        QFETCH(QString, comercial);
        QFETCH(QString, aparato);
        QFETCH(bool, sinFecha);
        QFETCH(QString, esperado);
        QFETCH(QString, caja);
        auto* w = edicion<TFormVentaG>("nuevo");
        teclear(w->caja("TxtCodigoCliente"), cliente);
        teclear(w->caja("TxtCodigoComercial"), comercial);
        teclear(w->caja("TxtCodigoAparato"), aparato);
        if (sinFecha)
            Datos()->TVenta->fieldByName("Fecha")->clear();
        w->BAceptar->click();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{esperado});
        QCOMPARE(QApplication::focusWidget(), w->caja(caja));
        QVERIFY(w->isVisible());
        // Insert state plus the visible window mean nothing was posted and the user can correct
        // the box that got the focus.
        QCOMPARE(Datos()->TVenta->state(), motor::Dataset::State::Insert);
    }

    // "+" opens a box's picker and is never typed; the chosen code moves the
    // focus on, the chosen date stays in its box.
    void selectores()
    {
        auto* w = edicion<TFormVentaG>("nuevo");
        // selectores.codigo is what the fake code picker returns. Setting it before the "+"
        // decides which client comes back.
        m_f->selectores.codigo = "K2";
        w->caja("TxtCodigoCliente")->setFocus();
        // The "+" opens the picker instead of being typed, so the box then holds "K2" alone.
        teclear(w->caja("TxtCodigoCliente"), "+");
        QCOMPARE(w->caja("TxtCodigoCliente")->text(), QString("K2"));
        QCOMPARE(w->nombreBuscado("LBCliente")->text(), QString("Hostal Peñíscola"));
        QCOMPARE(QApplication::focusWidget(), w->caja("TxtCodigoComercial"));
        m_f->selectores.codigo = "C2";
        w->boton("BSeleccionarComercial")->click();
        QCOMPARE(QApplication::focusWidget(), w->caja("TxtCodigoAparato"));
        // An empty code means the picker chose nothing. The device box must stay empty.
        m_f->selectores.codigo.clear();   // nothing chosen: nothing written
        w->boton("BSeleccionarAparato")->click();
        // One mode is recorded for each code picker opened, in the order client, representative,
        // device. The device picker counts too, although it chose nothing.
        QCOMPARE(m_f->selectores.modos, (QList<int>{50, 10, 30}));
        QCOMPARE(w->caja("TxtCodigoAparato")->text(), QString());
        m_f->selectores.fecha = "01/02/26";
        w->caja("TxtFechaInstalacion")->setFocus();
        teclear(w->caja("TxtFechaInstalacion"), "+");
        // selectores.fechas counts date picker openings. The chosen date lands in the dataset
        // field FechaInstalacion.
        QCOMPARE(m_f->selectores.fechas, 1);
        QCOMPARE(Datos()->TVenta->fieldByName("FechaInstalacion")->asDate(), QDate(2026, 2, 1));
        QCOMPARE(QApplication::focusWidget(), w->caja("TxtFechaInstalacion"));
    }

    // The real selection window behind the client box: the chosen client's
    // code comes back into the box.
    void seleccionReal()
    {
        // selectorCodigo() is given the fixture's antesCodigo, so that the client button opens the
        // real selection window rather than the fake.
        selectorCodigo() = m_f->selectores.antesCodigo;
        auto* w = edicion<TFormVentaG>("nuevo");
        QString titulo;
        // The callback is registered before the click, because the click returns only once the
        // modal window has closed.
        alAbrirModal([&](QWidget* d) {
            auto* s = qobject_cast<TFormSeleccion*>(d);
            // A failing QVERIFY inside the lambda only returns from the lambda. The titulo check
            // after the click is what proves the callback ran at all.
            QVERIFY(s);
            titulo = s->windowTitle();
            QVERIFY(s->TC()->locate("Codigo", "K2"));
            s->seleccionar();
        });
        w->boton("BSeleccionarCliente")->click();
        QVERIFY(!titulo.isEmpty());
        QCOMPARE(w->caja("TxtCodigoCliente")->text(), QString("K2"));
        QCOMPARE(w->nombreBuscado("LBCliente")->text(), QString("Hostal Peñíscola"));
        // And the real calendar behind the installation date.
        selectorFecha() = m_f->selectores.antesFecha;
        alAbrirModal([](QWidget* d) {
            auto* c = qobject_cast<TFormCalendario*>(d);
            QVERIFY(c);
            // The chosen 2 April 2026 must show in the box as "02/04/26".
            c->ponerFecha(QDate(2026, 4, 2));
            c->ActSeleccionarExecute();
        });
        w->boton("BSeleccionarFechaInstalacion")->click();
        QCOMPARE(w->caja("TxtFechaInstalacion")->text(), QString("02/04/26"));
    }

    // View only: "+" in a code box opens nothing, "+" in the amount box still
    // switches the currency; nothing can be changed.
    void zoom()
    {
        m_f->venta(1, "K1");
        // The sale is opened in "zoom" mode with its code "1", which hides Aceptar and every
        // picker button.
        auto* w = edicion<TFormVentaG>("zoom", "1");
        QCOMPARE(w->windowTitle(), QString("Visualizar Venta..."));
        QVERIFY(w->BAceptar->isHidden());
        for (const char* b : {"BSeleccionarFecha", "BSeleccionarFechaInstalacion", "BSeleccionarCliente",
                              "BSeleccionarComercial", "BSeleccionarAparato"})
            QVERIFY2(w->boton(b)->isHidden(), b);
        // With Aceptar hidden, the focus starts on Cancelar.
        QCOMPARE(QApplication::focusWidget(), w->BCancelar);
        teclear(w->caja("TxtCodigoCliente"), "+");
        teclear(w->TxtFecha, "+");
        // Neither "+" opened a picker: no modes were recorded and no date picker was counted.
        QCOMPARE(m_f->selectores.modos, QList<int>{});
        QCOMPARE(m_f->selectores.fechas, 0);
        QCOMPARE(w->caja("TxtCodigoCliente")->text(), QString("K1"));
        QCOMPARE(w->TxtImporte->text(), QString("1000"));
        teclear(w->TxtImporte, "+");
        QCOMPARE(w->Grupo->LMoneda()->text(), QString("Euros"));
        QCOMPARE(w->TxtImporte->text(), QString("5"));
        QCOMPARE(Datos()->TVenta->state(), motor::Dataset::State::Browse);
    }

    // After Modificar the list keeps its order (by client, then client name)
    // and the modified sale stays current.
    void modificarConservaOrdenYFila()
    {
        // Sales 1 (K2, Hostal) and 2 and 3 (K1, Muñoz) are seeded. Ordering by client name puts
        // sale 1 first, although it is not first by client code.
        m_f->venta(1, "K2");
        m_f->venta(2, "K1");
        m_f->venta(3, "K1");
        auto* w = mostrar(new TFormVenta);
        QVERIFY(irA(w, "3"));
        // Emitting sectionClicked on column 3 stands for a click on the Cliente header.
        emit w->Tabla()->horizontalHeader()->sectionClicked(3);   // Cliente
        QCOMPARE(w->windowTitle(), QString("Ventas (ordenado por Cliente)"));
        QCOMPARE(w->codigoActual(), QString("3"));
        alAbrirModal([](QWidget* d) {
            auto* g = qobject_cast<TFormVentaG*>(d);
            QVERIFY(g);
            QCOMPARE(g->windowTitle(), QString("Modificar Venta..."));
            g->TxtImporte->setFocus();
            // Selecting all first makes the typed 2000 replace the old 1000. Stored in euros this
            // becomes 10.0, at the same ratio as 1000 to 5.
            g->TxtImporte->selectAll();
            teclear(g->TxtImporte, "2000");
            g->BAceptar->click();
        });
        w->accion("ActModificar")->trigger();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        QCOMPARE(w->CampoOrden, QString("Cliente"));
        QCOMPARE(w->codigoActual(), QString("3"));
        // Row 0, column 0 holds code "1": after the modification the list is still ordered by
        // client name.
        QCOMPARE(w->modelo()->texto(0, 0), QString("1"));   // Hostal before Muñoz
        QCOMPARE(w->consulta()->fieldByName("ImporteE")->asFloat(), 10.0);
    }

    // Añadir from the list: the accepted sale becomes the current row.
    void anadirDesdeLista()
    {
        // With sale 1 already present, the accepted sale must take code 2 and become the second
        // row (row index 1).
        m_f->venta(1, "K2");
        auto* w = mostrar(new TFormVenta);
        alAbrirModal([](QWidget* d) {
            auto* g = qobject_cast<TFormVentaG*>(d);
            QVERIFY(g);
            for (const auto& [quien, codigo] : QList<QPair<QString, QString>>{{"Cliente", "K1"}, {"Comercial", "C1"}, {"Aparato", "A1"}})
                teclear(g->caja("TxtCodigo" + quien), codigo);
            g->BAceptar->click();
        });
        w->accion("ActNuevo")->trigger();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        QCOMPARE(w->consulta()->recordCount(), 2);
        QCOMPARE(w->codigoActual(), QString("2"));
        QCOMPARE(w->Tabla()->currentIndex().row(), 1);
    }

    // Cancel leaves no record behind, also when the next action is another Añadir.
    void cancelarNoDejaNada()
    {
        m_f->venta(1, "K1");
        auto* w = mostrar(new TFormVenta);
        for (int i = 0; i < 2; ++i) {
            // this is captured so that the lambda can reach m_f to answer the question.
            alAbrirModal([this](QWidget* d) {
                auto* g = qobject_cast<TFormVentaG*>(d);
                QVERIFY(g);
                // Typing a code marks the record as changed, which makes Cancelar ask before
                // discarding.
                teclear(g->caja("TxtCodigoCliente"), "K2");
                // The queued answer confirms the discard, so each cancel ends the insert.
                m_f->mensajes.responder(true);   // discard what was typed
                g->BCancelar->click();
            });
            w->accion("ActNuevo")->trigger();
        }
        // Browse and a count of 1 in both the table and the list show that the second Añadir did
        // not leave the first insert behind.
        QCOMPARE(Datos()->TVenta->state(), motor::Dataset::State::Browse);
        QCOMPARE(Datos()->TVenta->recordCount(), 1);
        QCOMPARE(w->consulta()->recordCount(), 1);
        const QString pregunta = msg("no", "Descartar cambios...",
                                     "Los cambios de este registro no se han guardado.\n\n¿Desea descartar los cambios?");
        // The discard question is asked exactly once per cancel.
        QCOMPARE(m_f->mensajes.resumen(), (QStringList{pregunta, pregunta}));
    }

    // A sale being edited on another seat is refused here with the data
    // module's message and no edit window; once free it opens.
    void dosPuestos()
    {
        m_f->venta(1, "K1");
        // The second session gets its own private folder and user name but shares the NET folder.
        // This lets its edit lock be seen by the fixture's session.
        motor::Session s2(QStringLiteral("S2"));
        prueba::mismoModo(s2, *Datos()->Session1, m_f->empresa.programa().ruta());
        s2.setNetDir(m_f->empresa.programa().ruta() + "NET");
        s2.setPrivateDir(m_f->empresa.programa().ruta() + "TEMP2");
        s2.setUserName("otro");
        s2.open();
        motor::Database db2(&s2, QStringLiteral("Otro"));
        db2.setPath(m_f->empresa.carpeta());
        db2.open();
        {
            motor::Table otro;
            otro.setDatabase(&db2);
            otro.setTableName(QStringLiteral("Venta.db"));
            otro.open();
            QVERIFY(otro.locate("Codigo", 1));
            // Putting record 1 into edit on the second seat holds it, so Modificar here must be
            // refused.
            otro.edit();
            auto* w = mostrar(new TFormVenta);
            bool abierta = false;
            // This callback closes any window that opens and records that it opened. The 350 ms
            // wait below outlasts the 300 passed in, so a wrongly opened window would have been
            // seen.
            alAbrirModal([&](QWidget* d) { abierta = true; d->close(); }, 300);
            w->accion("ActModificar")->trigger();
            QTest::qWait(350);
            QVERIFY(!abierta);
            QCOMPARE(m_f->mensajes.resumen(),
                     QStringList{msg("error", "Registro en uso...",
                                     "El registro actual está siendo modificado por otro usuario. "
                                     "Espere a que éste termine para modificarlo.")});
            QCOMPARE(Datos()->TVenta->state(), motor::Dataset::State::Browse);
            // Cancelling on the other seat releases record 1 for the second attempt.
            otro.cancel();
            // The recorded messages are cleared, so that the empty check afterwards looks at the
            // second attempt only.
            m_f->mensajes.limpiar();
            alAbrirModal([&](QWidget* d) { abierta = true; qobject_cast<TFormVentaG*>(d)->BCancelar->click(); });
            w->accion("ActModificar")->trigger();
            QVERIFY(abierta);
            QVERIFY(m_f->mensajes.resumen().isEmpty());
            // The list window is deleted while db2 and s2 are still open.
            delete w;
        }
        db2.close();
        s2.close();
    }

private:
    std::unique_ptr<FixturaRegistros> m_f;
};

// QTEST_MAIN creates the application and runs every private slot. The .moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TstVentas)
#include "tst_ventas.moc"
