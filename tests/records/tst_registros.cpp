// Collections, expenses and extras, and what the five record lists share:
// delete questions, actions and keys.
#include "Registros.h"
#include "records/UnidadFamiliaRegistros.h"

#include <QMenu>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <array>

namespace {
// Title of the missing-data error box, used to build the expected messages.
const QString Faltan = QStringLiteral("Faltan datos...");

// Maps a short name to a new list window of that kind. Any name not matched, including "factura",
// gives the invoice list.
TFormLista* lista(const QString& cual)
{
    if (cual == "venta")
        return new TFormVenta;
    if (cual == "cobro")
        return new TFormCobro;
    if (cual == "gasto")
        return new tformcomercialgasto;
    if (cual == "extra")
        return new tFormExtra;
    return new tFormFactura;
}
} // namespace

class TstRegistros : public QObject {
    Q_OBJECT
private slots:
    // Writes one record of each kind that the lists show: a sale for K1, a collection, two
    // expenses, an extra and the invoice F-001. Several slots below reach these records by code 1,
    // the second expense by code 2.
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        m_f->venta(1, "K1");
        EmpresaPrueba& e = m_f->empresa;
        e.fila("Cobro", {{"Fecha", QDate(2026, 3, 16)}, {"CodigoCliente", "K1"}, {"CodigoComercial", "C1"},
                         {"TipoCobro", "Talón"}, {"Importe", 500.0}});
        e.fila("Gasto", {{"Fecha", QDate(2026, 3, 17)}, {"Nombre", "Dietas"}, {"CodigoComercial", "C1"}});
        // This expense has no Nombre, so its delete question names an empty description.
        e.fila("Gasto", {{"Fecha", QDate(2026, 3, 18)}, {"CodigoComercial", "C1"}});
        e.fila("Extra", {{"Fecha", QDate(2026, 3, 19)}, {"Nombre", "Premio"}, {"CodigoComercial", "C1"}});
        e.fila("Factura", {{"Codigo", "F-001"}, {"Fecha", QDate(2026, 3, 20)}, {"CodigoComercial", "C1"}});
    }
    void cleanup() { m_f.reset(); }

    // The question names the record by its date, description or number,
    // with each list's own spacing; "No" deletes nothing.
    void eliminarPregunta_data()
    {
        QTest::addColumn<QString>("cual");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("esperado");
        // The sale is named by its date with a two-digit year; the collection, expense and extra
        // use "Cobro :" spacing; the invoice uses "nº:".
        QTest::newRow("venta") << "venta" << "1"
            << msg("no", "Eliminar Venta...", "¿Está seguro que desea eliminar la Venta de fecha: 15/03/26?");
        QTest::newRow("cobro") << "cobro" << "1"
            << msg("no", "Eliminar Cobro...", "¿Está seguro que desea eliminar el Cobro : 16/03/26?");
        QTest::newRow("gasto") << "gasto" << "1"
            << msg("no", "Eliminar Gasto...", "¿Está seguro que desea eliminar el Gasto : Dietas?");
        QTest::newRow("gasto sin descripción") << "gasto" << "2"
            << msg("no", "Eliminar Gasto...", "¿Está seguro que desea eliminar el Gasto : ?");
        QTest::newRow("extra") << "extra" << "1"
            << msg("no", "Eliminar Extra...", "¿Está seguro que desea eliminar el Extra : Premio?");
        QTest::newRow("factura") << "factura" << "F-001"
            << msg("no", "Eliminar Factura...", "¿Está seguro que desea eliminar la Factura nº: F-001?");
    }
    // Opens the list, moves to the record and answers No to the question. The record must still be
    // found afterwards.
    void eliminarPregunta()
    {
        QFETCH(QString, cual);
        QFETCH(QString, codigo);
        QFETCH(QString, esperado);
        TFormLista* w = mostrar(lista(cual));
        QVERIFY(irA(w, codigo));
        // Sets in advance the answer that the fixture gives to the next question.
        m_f->mensajes.responder(false);
        w->accion("ActEliminar")->trigger();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{esperado});
        // The code is still found, so No deleted nothing.
        QVERIFY(w->consulta()->locate("Codigo", codigo));
    }

    // Escape, Cancelar and the window's close ask before typed changes are
    // lost (No, the default, keeps the window and the record in insert state);
    // with nothing typed they close at once.
    void descartarCambios_data()
    {
        // Nine rows: three ways of closing, each with changes answered No, with changes answered
        // Sí, and with no changes (where no question is asked, so the answer is unused).
        QTest::addColumn<QString>("via");
        QTest::addColumn<bool>("teclea");
        QTest::addColumn<bool>("respuesta");
        for (const char* via : {"escape", "cancelar", "cerrar"}) {
            QTest::addRow("%s, cambios, No", via) << via << true << false;
            QTest::addRow("%s, cambios, Sí", via) << via << true << true;
            QTest::addRow("%s, sin cambios", via) << via << false << false;
        }
    }
    void descartarCambios()
    {
        QFETCH(QString, via);
        QFETCH(bool, teclea);
        QFETCH(bool, respuesta);
        // A QPointer, because closing may destroy the window; the pointer then becomes null, and
        // the final check accepts that.
        QPointer<TFormExtraG> w = edicion<TFormExtraG>("nuevo");
        motor::Table* t = Datos()->TExtra;
        // The count before opening shows afterwards that the discarded insert was never written.
        const int antes = t->recordCount();
        TDBEdit* nombre = w->caja("TxtNombre");
        if (teclea) {
            nombre->setFocus();
            teclear(nombre, "Premio de marzo");
        }
        m_f->mensajes.responder(respuesta);
        // Escape goes to whatever box has the focus, as a user's key press would.
        if (via == "escape")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else if (via == "cancelar")
            QTest::mouseClick(w->BCancelar, Qt::LeftButton);
        else
            w->close();   // the window manager's close (Alt+F4)
        const QStringList pregunta{msg("no", "Descartar cambios...",
                                       "Los cambios de este registro no se han guardado.\n\n¿Desea descartar los cambios?")};
        QCOMPARE(m_f->mensajes.resumen(), teclea ? pregunta : QStringList());
        // After No, the window, the insert state and the typed text must all survive. Then Sí and
        // Cancelar close it so the shared checks below apply.
        if (teclea && !respuesta) {
            QVERIFY(w->isVisible());
            QCOMPARE(t->state(), motor::Dataset::State::Insert);
            QCOMPARE(nombre->text(), QString("Premio de marzo"));
            m_f->mensajes.responder(true);
            w->BCancelar->click();
        }
        // QTRY_VERIFY keeps retrying for a while, since the window may close only after events are
        // processed.
        QTRY_VERIFY(!w || !w->isVisible());
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
        t->refresh();
        // The refreshed count equals the one before, so the discarded insert left no row.
        QCOMPARE(t->recordCount(), antes);
    }

    // Another seat deleted the collection shown: Modificar, Zoom and Eliminar
    // say so and act on no other record; another seat editing it: the delete
    // is refused with an error box and the collection stays whole.
    void otroPuesto_data()
    {
        // Three actions meet a collection deleted by the other seat; the delete also meets one
        // that the other seat is editing.
        QTest::addColumn<QString>("accion");
        QTest::addColumn<bool>("borrado");
        QTest::newRow("Modificar, borrado") << "ActModificar" << true;
        QTest::newRow("Zoom, borrado") << "ActZoom" << true;
        QTest::newRow("Eliminar, borrado") << "ActEliminar" << true;
        QTest::newRow("Eliminar, en uso") << "ActEliminar" << false;
    }
    void otroPuesto()
    {
        QFETCH(QString, accion);
        QFETCH(bool, borrado);
        EmpresaPrueba& e = m_f->empresa;
        // A second collection, code 2, must survive every case; it shows that the actions never
        // fall through to another record.
        e.fila("Cobro", {{"Fecha", QDate(2026, 3, 21)}, {"CodigoCliente", "K2"}, {"CodigoComercial", "C1"}});
        // A second session with the same mode and network directory, but its own private
        // directory, acts as another seat on the same company folder.
        motor::Session s2(QStringLiteral("S2"));
        prueba::mismoModo(s2, *Datos()->Session1, e.programa().ruta());
        s2.setNetDir(e.programa().ruta() + "NET");
        s2.setPrivateDir(e.programa().ruta() + "TEMP2");
        s2.open();
        motor::Database db2(&s2, QStringLiteral("Otro"));
        db2.setPath(e.carpeta());
        db2.open();
        auto* w = mostrar(new TFormCobro);
        QVERIFY(irA(w, "1"));
        {
            // The other seat's table lives in this block, so it closes before its database and
            // session close.
            motor::Table otro;
            otro.setDatabase(&db2);
            otro.setTableName(QStringLiteral("Cobro.DB"));
            otro.open();
            QVERIFY(otro.locate("Codigo", 1));
            // Removing the collection or holding it in edit state is done through the other seat,
            // after the window has already moved to collection 1.
            if (borrado)
                otro.remove();
            else
                otro.edit();
            QPointer<QWidget> ventana;
            // Any modal window that opens is remembered and then rejected after 200 ms, so an edit
            // window opened by mistake cannot block the slot.
            alAbrirModal([&](QWidget* d) {
                ventana = d;
                QTimer::singleShot(200, d, [d] { qobject_cast<QDialog*>(d)->reject(); });
            }, 300);
            // Only Eliminar asks a question first.
            if (accion == QLatin1String("ActEliminar"))
                m_f->mensajes.responder(true);   // "Sí" to the question
            w->accion(accion)->trigger();
            // The wait outlasts the 200 ms rejection, so any window that opened has been dealt
            // with before the checks.
            QTest::qWait(350);
            const QStringList r = m_f->mensajes.resumen();
            if (borrado) {
                QCOMPARE(r.value(0), msg("error", "Registro eliminado...",
                                         "El registro actual ha sido ELIMINADO por otro usuario. "
                                         "Pulse refrescar para actualizar los cambios."));
                // No edit window may remain open on some other record.
                QVERIFY(!ventana || !ventana->isVisible());
            } else {
                QCOMPARE(r.size(), 2);   // the question, then the refusal
                // The refusal is the error box that reports the engine's error text.
                QVERIFY2(r.value(1).startsWith("error|Error...|Se ha producido el siguiente error:"), qPrintable(r.value(1)));
                // Releases the other seat's edit so the table can be refreshed below.
                otro.cancel();
            }
        }
        db2.close();
        s2.close();
        motor::Table* t = Datos()->TCobro;
        t->refresh();
        // Collection 1 is gone only when the other seat deleted it, and the table is back in
        // Browse either way.
        QCOMPARE(t->locate("Codigo", 1), !borrado);
        QVERIFY(t->locate("Codigo", 2));
        QCOMPARE(t->state(), motor::Dataset::State::Browse);
    }

    // A delete refused before the collection was read (another seat holds
    // the table for itself) leaves nothing pending on the window's table: the
    // next window to open it sees every collection, not only the one the
    // refused delete aimed at.
    void eliminarRechazadoNoDejaCargaPendiente()
    {
        EmpresaPrueba& e = m_f->empresa;
        e.fila("Cobro", {{"Fecha", QDate(2026, 3, 21)}, {"CodigoCliente", "K2"}, {"CodigoComercial", "C1"}});
        motor::Session s2(QStringLiteral("S2"));
        prueba::mismoModo(s2, *Datos()->Session1, e.programa().ruta());
        s2.setNetDir(e.programa().ruta() + "NET");
        s2.setPrivateDir(e.programa().ruta() + "TEMP2");
        s2.open();
        motor::Database db2(&s2, QStringLiteral("Otro"));
        db2.setPath(e.carpeta());
        db2.open();
        auto* w = mostrar(new TFormCobro);
        QVERIFY(irA(w, "1"));
        motor::Table* t = Datos()->TCobro;
        // With the window's table closed, the delete has to reopen it. The other seat's exclusive
        // hold makes that reopen fail before the collection is read or any question is asked.
        t->close();
        {
            motor::Table exclusiva;
            exclusiva.setDatabase(&db2);
            exclusiva.setTableName(QStringLiteral("Cobro.DB"));
            exclusiva.setExclusive(true);
            exclusiva.open();
            m_f->mensajes.responder(true);
            w->accion("ActEliminar")->trigger();
            const QStringList r = m_f->mensajes.resumen();
            QCOMPARE(r.size(), 1);   // the refusal; no question was asked
            QVERIFY2(r.value(0).startsWith("error|Error...|"), qPrintable(r.value(0)));
        }
        db2.close();
        s2.close();
        // Once the other seat has gone, reopening must read both collections, not a load narrowed
        // to collection 1.
        t->open();
        QCOMPARE(t->recordCount(), 2);
        QVERIFY(t->locate("Codigo", 1));
    }

    // An extra and an expense share code 1 in their own tables: deleting the
    // extra leaves the expense.
    void extraYGastoIndependientes()
    {
        // Deletes extra 1 with Sí. It is the only extra, so the list ends empty, while expense 1,
        // "Dietas", is untouched.
        auto* w = mostrar(new tFormExtra);
        QVERIFY(irA(w, "1"));
        m_f->mensajes.responder(true);
        w->accion("ActEliminar")->trigger();
        QCOMPARE(w->consulta()->recordCount(), 0);
        motor::Table* g = Datos()->TComercialGasto;
        g->refresh();
        QVERIFY(g->locate("Codigo", 1));
        QCOMPARE(g->fieldByName("Nombre")->asString(), QString("Dietas"));
    }

    // Each kind of record takes its own gender in the composed captions.
    void titulosPorClase_data()
    {
        // cual indexes the array below in the order sale, collection, expense, extra, invoice.
        QTest::addColumn<int>("cual");
        QTest::addColumn<QStringList>("titulos");
        QTest::newRow("venta") << 0 << QStringList{"Nueva Venta...", "Modificar Venta...", "Visualizar Venta..."};
        QTest::newRow("cobro") << 1 << QStringList{"Nuevo Cobro...", "Modificar Cobro...", "Visualizar Cobro..."};
        QTest::newRow("gasto") << 2 << QStringList{"Nuevo Gasto...", "Modificar Gasto...", "Visualizar Gasto..."};
        QTest::newRow("extra") << 3 << QStringList{"Nuevo Extra...", "Modificar Extra...", "Visualizar Extra..."};
        QTest::newRow("factura") << 4
                                 << QStringList{"Nueva Factura...", "Modificar Factura...", "Visualizar Factura..."};
    }
    void titulosPorClase()
    {
        QFETCH(int, cual);
        QFETCH(QStringList, titulos);
        using namespace registros;
        // Builds the record description of the chosen kind and reads its three composed captions.
        const DescripcionRegistro r =
            std::array{edicionVenta, edicionCobro, edicionGasto, edicionExtra, edicionFactura}[cual]();
        QCOMPARE((QStringList{r.edicion.tituloNuevo, r.edicion.tituloModificar, r.edicion.tituloZoom}), titulos);
    }

    // The lists' actions: mode codes for locate, the currency hints, and the
    // invoice list's "Imprimir actual" ahead of Pesetas, disabled, with the key P.
    void acciones_data()
    {
        // modo is the number each list passes to the locate hook, pistas the two currency tooltips
        // joined by "/", and titulo the list's caption.
        QTest::addColumn<QString>("cual");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("pistas");
        QTest::addColumn<QString>("titulo");
        QTest::newRow("venta") << "venta" << 80 << "Muestra los importes en pesetas/Muestra los importes en euros"
                               << "Ventas (ordenado por Código)";
        QTest::newRow("cobro") << "cobro" << 60 << "Importes en pesetas/Importes en euros" << "Cobros (ordenado por Código)";
        QTest::newRow("gasto") << "gasto" << 90 << "Mostrar importes en pesetas/Mostrar importes en euros"
                               << "Gastos (ordenado por Código)";
        QTest::newRow("extra") << "extra" << 100 << "Mostrar importes en pesetas/Mostrar importes en euros"
                               << "Extras (ordenado por Código)";
        QTest::newRow("factura") << "factura" << 110 << "Muestra los importes en pesetas/Muestra los importes en euros"
                                 << "Facturas (ordenado por Código)";
    }
    void acciones()
    {
        QFETCH(QString, cual);
        QFETCH(int, modo);
        QFETCH(QString, pistas);
        QFETCH(QString, titulo);
        int pedido = 0;
        // Saves the static locate hook and replaces it with one that only records the mode, so no
        // locate window opens.
        const auto antes = TFormLista::abrirLocalizar();
        TFormLista::abrirLocalizar() = [&](TFormLista*, int m) { pedido = m; };
        TFormLista* w = mostrar(lista(cual));
        QCOMPARE(w->windowTitle(), titulo);
        // Every item of the context menu has a letter of its own.
        QSet<QChar> letras;
        // Each context-menu item must have an & followed by a letter, and no two items may share
        // that letter, ignoring case.
        for (QAction* a : w->PopupMenu1()->actions()) {
            if (a->isSeparator())
                continue;
            const qsizetype i = a->text().indexOf('&');
            QVERIFY2(i >= 0 && i + 1 < a->text().size() && a->text().at(i + 1).isLetter(), qPrintable(a->text()));
            QVERIFY2(!letras.contains(a->text().at(i + 1).toLower()), qPrintable(a->text()));
            letras.insert(a->text().at(i + 1).toLower());
        }
        QCOMPARE(w->accion("ActPts")->toolTip() + "/" + w->accion("ActEuros")->toolTip(), pistas);
        w->accion("ActBuscar")->trigger();
        // The hook is restored before the comparison, because a failed QCOMPARE returns at once
        // and would otherwise leave the replacement in place.
        TFormLista::abrirLocalizar() = antes;
        QCOMPARE(pedido, modo);
        // Every list starts with amounts in pesetas.
        QVERIFY(!w->muestraEuros());
        // In the invoice list P belongs to "Imprimir actual": the invoice's preview.
        QString vista;
        // In the invoice list P opens the preview as a modal window, so its caption is recorded
        // and the window is rejected.
        if (cual == "factura")
            alAbrirModal([&](QWidget* d) { vista = d->windowTitle(); qobject_cast<QDialog*>(d)->reject(); });
        // In the other lists P switches to euros; in the invoice list it prints and leaves the
        // currency alone.
        QTest::keyClick(w->Tabla(), Qt::Key_P);
        QCOMPARE(w->muestraEuros(), cual != "factura");
        QCOMPARE(vista, cual == "factura" ? QString("Vista previa - Factura nº: F-001") : QString());
        if (cual == "factura") {
            QAction* a = w->accion("ActImprimirActual");
            QCOMPARE(w->acciones().first(), a);
            // "Imprimir actual" is the first action and is enabled, with a current invoice on the
            // list.
            QVERIFY(a->isEnabled());
            QCOMPARE(a->text().remove('&') + "/" + a->toolTip() + "/" + a->shortcut().toString(),
                     QString("Imprimir actual/Imprime la factura actual para el comercial/P"));
            QStringList barra;
            // The toolbar's actions in order, with each separator written as "-".
            for (QAction* b : w->BB()->actions())
                barra << (b->isSeparator() ? QStringLiteral("-") : b->text().remove('&'));
            QCOMPARE(barra.join(','), QString("Añadir,Modificar,Eliminar,Zoom,Localizar,-,Refrescar,Imprimir,"
                                              "Imprimir actual,-,Pesetas,Euros,-,Cerrar"));
        }
    }

    // The first collection after start-up, with the clients table still
    // closed, accepts an existing client; the working date is proposed; with
    // both codes wrong only the client is named; the toggle leaves the focus.
    void cobroNuevo()
    {
        // Closing every table and pointing at the company again reproduces start-up, when the
        // clients table is still closed.
        Datos()->cerrarTodo();
        Datos()->apuntarEmpresa(m_f->empresa.carpeta());
        auto* w = edicion<TFormCobroG>("nuevo");
        QCOMPARE(w->windowTitle(), QString("Nuevo Cobro..."));
        // The proposed date is the working date, shown with a two-digit year.
        QCOMPARE(w->TxtFecha->text(), QString("15/03/26"));
        teclear(w->caja("TxtCodigoCliente"), "X1");
        teclear(w->caja("TxtCodigoComercial"), "X2");
        // Both codes are wrong, yet the refusal names only the client.
        w->BAceptar->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("error", Faltan, "No existe ningún cliente con el código: X1.")});
        m_f->mensajes.limpiar();
        // Selecting first makes each new code replace the wrong one.
        w->caja("TxtCodigoCliente")->selectAll();
        teclear(w->caja("TxtCodigoCliente"), "K2");
        w->caja("TxtCodigoComercial")->selectAll();
        teclear(w->caja("TxtCodigoComercial"), "C2");
        QCOMPARE(w->nombreBuscado("LBCliente")->text(), QString("Hostal Peñíscola"));
        w->TxtImporte->setFocus();
        teclear(w->TxtImporte, "1000");
        // The switch to euros happens after 1000 was typed: the record keeps 1000 pesetas and
        // derives 5 €, and the focus stays on the button.
        QTest::mouseClick(w->boton("BCambio"), Qt::LeftButton);
        QCOMPARE(w->Grupo->LMoneda()->text(), QString("Euros"));
        QCOMPARE(QApplication::focusWidget(), w->boton("BCambio"));
        w->BAceptar->click();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        motor::Table* t = Datos()->TCobro;
        // The new collection takes code 2, after the one written in init.
        QVERIFY(t->locate("Codigo", 2));
        QCOMPARE(t->fieldByName("CodigoCliente")->asString(), QString("K2"));
        QCOMPARE(t->fieldByName("Importe")->asFloat(), 1000.0);
        QCOMPARE(t->fieldByName("ImporteE")->asFloat(), 5.0);
    }

    // With "Introducir Importes Euros" on, an expense and an extra open in
    // euros; the amount is stored in euros and derived to pesetas; an empty
    // description is allowed.
    void gastoYExtraEnEuros_data()
    {
        // One row per kind, using the same steps for the expense and for the extra.
        QTest::addColumn<bool>("extra");
        QTest::newRow("gasto") << false;
        QTest::newRow("extra") << true;
    }
    void gastoYExtraEnEuros()
    {
        QFETCH(bool, extra);
        // The setting is turned on before the window opens, so the window starts in euros.
        esBoolINI(ini::Aplicacion, ini::IntroducirImportesEuros, true);
        // Both edit windows are handled through their shared base type, so one set of checks
        // serves both.
        TFormRegistroG* w = extra ? static_cast<TFormRegistroG*>(edicion<TFormExtraG>("nuevo"))
                                  : static_cast<TFormRegistroG*>(edicion<TFormComercialGastoG>("nuevo"));
        QCOMPARE(w->windowTitle(), extra ? QString("Nuevo Extra...") : QString("Nuevo Gasto..."));
        QCOMPARE(w->Grupo->LMoneda()->text(), QString("Euros"));
        QCOMPARE(w->caja("TxtNombre")->text(), QString());
        teclear(w->caja("TxtCodigoComercial"), "C1");
        QCOMPARE(w->nombreBuscado("LBComercial")->text(), QString("Ana Ruiz"));
        w->TxtImporte->setFocus();
        // 2,5 € typed in euros is stored as is and derived to 2,5 × 200 = 500 pesetas.
        teclear(w->TxtImporte, "2.5");
        w->BAceptar->click();
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        motor::Table* t = extra ? Datos()->TExtra : Datos()->TComercialGasto;
        // New codes follow the ones already written: extra 2 after one extra, expense 3 after two
        // expenses.
        QVERIFY(t->locate("Codigo", extra ? 2 : 3));
        QCOMPARE(t->fieldByName("ImporteE")->asFloat(), 2.5);
        QCOMPARE(t->fieldByName("Importe")->asFloat(), 500.0);
        // An empty description may be stored as null or as an empty string; both are accepted.
        QVERIFY(t->fieldByName("Nombre")->isNull() || t->fieldByName("Nombre")->asString().isEmpty());
    }

private:
    // The fixture for the current slot, created in init and dropped in cleanup.
    std::unique_ptr<FixturaRegistros> m_f;
};

// Generates the main function that runs every slot of this class.
QTEST_MAIN(TstRegistros)
#include "tst_registros.moc"
