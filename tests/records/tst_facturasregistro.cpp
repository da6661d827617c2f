// Invoices in the register through the invoices window: a new one is written
// with its billing record; a registered one is never changed or deleted in
// place (Modificar offers a corrective invoice, Eliminar a cancellation), and
// each refusal says why.
#include "Registros.h"

#include "registro/Registro.h"

namespace {
const QString Si = QStringLiteral("si"), No = QStringLiteral("no");

void salir(QWidget* caja)
{
    QTest::keyClick(caja, Qt::Key_Tab);
}

QList<registro::RegistroGuardado> registros()
{
    return registro::registros(*Datos()->DB);
}

QString preguntaModificar(const QString& n)
{
    return msg("no", "Modificar Factura...",
               QStringLiteral("La factura %1 está en el registro de facturación y no se puede modificar. "
                              "¿Desea hacer una factura rectificativa por diferencias?")
                   .arg(n));
}

QString preguntaEliminar(const QString& n)
{
    return msg("no", "Eliminar Factura...",
               QStringLiteral("La factura %1 está en el registro de facturación y no se puede eliminar. ¿Desea "
                              "anularla? Se añadirá un registro de anulación y la factura quedará en la lista, "
                              "marcada como anulada.")
                   .arg(n));
}
// The "Situación" cell of the list's row of the invoice `codigo`.
QString situacion(tFormFactura* l, const QString& codigo)
{
    ModeloRejilla* m = l->modelo();
    int cCodigo = -1, cSituacion = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == QStringLiteral("Situación"))
            cSituacion = c;
        else if (m->columna(c).campo == QStringLiteral("Codigo"))
            cCodigo = c;
    }
    if (cCodigo < 0 || cSituacion < 0)
        return QStringLiteral("(sin columna)");
    for (int f = 0; f < m->rowCount(); ++f)
        if (m->data(m->index(f, cCodigo)).toString().trimmed() == codigo)
            return m->data(m->index(f, cSituacion)).toString();
    return QStringLiteral("(sin fila)");
}

} // namespace

class TstFacturasRegistro : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_f = std::make_unique<FixturaRegistros>();
        Estado().FechaTrabajo = QDate(2027, 2, 1);
        Estado().MonedaEmpresa = QStringLiteral("Euros");
        motor::Table* e = Datos()->TEmpresa;
        e->open();
        e->insert();
        e->fieldByName("Codigo")->setValue(1);
        e->fieldByName("Nombre")->setValue("Ventas Norte, S.L.");
        e->fieldByName("CIF")->setValue("B03123456");
        e->post();
        m_f->empresa.fila("Comercial", {{"Codigo", "C3"}, {"Nombre", "Carla Gil"}, {"NIF", " "}, {"Tipo", "Comercial"},
                                         {"IVA", true}});
        // Before the register's start: no record, and the window's usual ways.
        m_f->empresa.fila("Factura", {{"Codigo", "F-001"}, {"Fecha", QDate(2026, 12, 31)}, {"CodigoComercial", "C1"},
                                      {"ImporteBase", 1000.0}, {"TotalFactura", 1000.0}});
    }
    void cleanup() { m_f.reset(); }

    // Aceptar on a new invoice dated in the register writes the invoice and
    // its alta together: the representative issues it to the company, with
    // exact cents; a representative without NIF writes nothing and says why.
    void alta()
    {
        nueva("F-100", "C1");
        QVERIFY2(m_f->mensajes.resumen().isEmpty(), qPrintable(m_f->mensajes.resumen().join('\n')));
        const QList<registro::RegistroGuardado> r = registros();
        QCOMPARE(r.size(), 1);
        const registro::RegistroAlta& a = r[0].alta;
        // The representative's NIF as the schema takes it (the fixture's "NIF-C1" without its hyphen).
        QCOMPARE(a.Factura, (registro::IDFactura{"NIFC1", "F-100", QDate(2027, 2, 1)}));
        QCOMPARE(a.NombreRazonEmisor, QString("Ana Ruiz"));
        QCOMPARE(a.DestinatarioNIF, QString("B03123456"));
        QCOMPARE(a.DestinatarioNombreRazon, QString("Ventas Norte, S.L."));
        QCOMPARE(a.EmitidaPorTerceroODestinatario, QString("D"));
        QCOMPARE(a.TipoFactura, QString("F1"));
        // 1000 pesetas typed at 200 per euro: 5,00 € base, 0,70 € VAT, 0,13 € withheld.
        QCOMPARE(a.Desglose.value(0).BaseImponibleOimporteNoSujeto, 500);
        QCOMPARE(a.CuotaTotal, 70);
        QCOMPARE(a.ImporteTotal, 570);
        QCOMPARE(a.Retencion, 13);
        QVERIFY(a.Encadenamiento.PrimerRegistro);
        QVERIFY(registro::comprobar(r).isEmpty());

        nueva("F-101", "C3");
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("error", "Error...",
                                 "La factura F-101 no puede registrarse: el comercial no tiene NIF. Escriba el NIF "
                                 "en la ficha del comercial y vuelva a intentarlo.")});
        QCOMPARE(registros().size(), 1);
        QVERIFY(!Datos()->existe("Factura", "Codigo", "F-101"));
    }

    // Modificar and Eliminar on a registered invoice: the question, and with
    // No nothing changes; Eliminar with Sí cancels it through a record and
    // the invoice stays; a cancelled invoice is then refused both.
    void rechazos_data()
    {
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("respuesta");
        QTest::addColumn<QStringList>("esperado");
        QTest::addColumn<int>("registros");
        QTest::newRow("modificar, no") << "modificar" << No << QStringList{preguntaModificar("F-100")} << 1;
        QTest::newRow("eliminar, no") << "eliminar" << No << QStringList{preguntaEliminar("F-100")} << 1;
        QTest::newRow("eliminar, sí, y otra vez")
            << "eliminar" << Si
            << QStringList{preguntaEliminar("F-100"), msg("info", "Información...", "La factura F-100 ya está anulada."),
                           msg("info", "Información...",
                               "La factura F-100 está anulada en el registro de facturación: no se puede modificar "
                               "ni rectificar.")}
            << 2;
    }
    void rechazos()
    {
        QFETCH(QString, accion);
        QFETCH(QString, respuesta);
        QFETCH(QStringList, esperado);
        QFETCH(int, registros);
        nueva("F-100", "C1");
        QCOMPARE(::registros().size(), 1);
        auto* l = mostrar(new tFormFactura);
        QVERIFY(irA(l, "F-100"));
        QCOMPARE(situacion(l, "F-100"), QString());
        m_f->mensajes.responder(respuesta == Si);
        if (accion == "modificar")
            l->ActModificarExecute();
        else
            l->ActEliminarExecute();
        if (respuesta == Si) {
            QVERIFY(irA(l, "F-100"));
            l->ActEliminarExecute();
            l->ActModificarExecute();
        }
        QCOMPARE(m_f->mensajes.resumen(), esperado);
        const QList<registro::RegistroGuardado> r = ::registros();
        QCOMPARE(r.size(), registros);
        QVERIFY(Datos()->existe("Factura", "Codigo", "F-100"));
        QCOMPARE(registro::anulada(*Datos()->DB, "F-100"), respuesta == Si);
        // The list marks it from the stored cancellation, the invoice outside the register never.
        QCOMPARE(situacion(l, "F-100"), respuesta == Si ? QStringLiteral("Anulada") : QString());
        QCOMPARE(situacion(l, "F-001"), QString());
        QVERIFY(registro::comprobar(r).isEmpty());
        // The invoice before the register's start is deleted as always.
        QVERIFY(irA(l, "F-001"));
        m_f->mensajes.limpiar();
        m_f->mensajes.responder(true);
        l->ActEliminarExecute();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("no", "Eliminar Factura...", "¿Está seguro que desea eliminar la Factura nº: F-001?")});
        QVERIFY(!Datos()->existe("Factura", "Codigo", "F-001"));
        delete l;
    }

    // Modificar answered Sí opens a new invoice correcting the registered
    // one by difference: its record is an R1 of type I naming the original,
    // chained after it.
    void rectificativa()
    {
        nueva("F-100", "C1");
        auto* l = mostrar(new tFormFactura);
        QVERIFY(irA(l, "F-100"));
        m_f->mensajes.responder(true);
        QString numero, concepto, comercial;
        alAbrirModal([&](QWidget* d) {
            auto* w = qobject_cast<TFormFacturaG*>(d);
            QVERIFY(w);
            numero = w->TxtCodigo->text();
            concepto = w->DBMemo1->toPlainText();
            comercial = w->TxtCodigoComercial->text();
            w->TxtBaseImponible->setFocus();
            teclear(w->TxtBaseImponible, "200");
            salir(w->TxtBaseImponible);
            w->BAceptar->click();
        });
        l->ActModificarExecute();
        QCOMPARE(m_f->mensajes.resumen(), QStringList{preguntaModificar("F-100")});
        QCOMPARE(numero, QString("RF-100"));
        QCOMPARE(comercial, QString("C1"));
        QCOMPARE(concepto, QString("Rectificación por diferencias de la factura F-100 de 01/02/2027"));
        const QList<registro::RegistroGuardado> r = registros();
        QCOMPARE(r.size(), 2);
        const registro::RegistroAlta& a = r[1].alta;
        QCOMPARE(a.Factura.NumSerieFactura, QString("RF-100"));
        QCOMPARE(a.TipoFactura, QString("R1"));
        QCOMPARE(a.TipoRectificativa, QString("I"));
        QCOMPARE(a.FacturasRectificadas, (QList<registro::IDFactura>{{"NIFC1", "F-100", QDate(2027, 2, 1)}}));
        QCOMPARE(a.ImporteTotal, 114);   // 200 pesetas: 1,00 € + 0,14 €
        QCOMPARE(a.Encadenamiento.Huella, r[0].alta.Huella);
        QVERIFY(registro::comprobar(r).isEmpty());
        delete l;
    }

    // An invoice before the register cannot be moved into it by Modificar.
    void fechaAlRegistro()
    {
        motor::Table* t = Datos()->TFactura;
        t->open();
        QVERIFY(t->locate("Codigo", "F-001"));
        t->edit();
        auto* w = edicion<TFormFacturaG>("modificar");
        t->fieldByName("Fecha")->setValue(QDate(2027, 1, 2));
        w->BAceptar->click();
        QCOMPARE(m_f->mensajes.resumen(),
                 QStringList{msg("error", "Error...",
                                 "La factura no puede pasar a una fecha igual o posterior al 01/01/2027, el inicio "
                                 "del registro de facturación. Deje la fecha anterior o haga una factura nueva.")});
        QVERIFY(w->isVisible());
        w->descartar();
        t->refresh();
        QVERIFY(t->locate("Codigo", "F-001"));
        QCOMPARE(t->fieldByName("Fecha")->asDate(), QDate(2026, 12, 31));
        QVERIFY(registros().isEmpty());
    }

private:
    void nueva(const QString& numero, const QString& comercial)
    {
        auto* w = edicion<TFormFacturaG>("nuevo");
        teclear(w->TxtCodigo, numero);
        w->TxtCodigoComercial->setFocus();
        teclear(w->TxtCodigoComercial, comercial);
        salir(w->TxtCodigoComercial);
        w->TxtBaseImponible->setFocus();
        teclear(w->TxtBaseImponible, "1000");
        salir(w->TxtBaseImponible);
        w->BAceptar->click();
        if (w->isVisible())
            w->descartar();
    }

    std::unique_ptr<FixturaRegistros> m_f;
};

QTEST_MAIN(TstFacturasRegistro)
#include "tst_facturasregistro.moc"
