// Clients, devices, bonus types and users: their list and edit windows driven
// as a user would, over a small company folder.
#include "../ui/EmpresaPrueba.h"
#include "core/Mensajes.h"
#include "data/Claves.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadMaestros.h"
#include "ui/GrupoMoneda.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {
// Moves a list to the row with that code.
void irA(TFormLista* w, const QString& codigo)
{
    // Moving the list's query moves its current row, the one ActEliminarExecute acts on.
    motor::Query* q = w->consulta();
    QVERIFY(q->locate(QStringLiteral("Codigo"), codigo));
}
} // namespace

class TstMaestros : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_empresa = std::make_unique<EmpresaPrueba>();
        m_msg = std::make_unique<GrabadorMensajes>();
        // Rate 200 is what the amount tests convert with; plusConCambioCero sets it to zero for
        // its own case.
        Estado().CambioEmpresa = 200;
        m_empresa->comercial("C1", "Ana");
        // K1 has a sale, K2 a collection and K3 nothing; A1 is sold and A2 is not; P1 is named by
        // no record, matching the rows of eliminar.
        m_empresa->fila("Cliente", {{"Codigo", "K1"}, {"Nombre", "Cliente con venta"}, {"NIF", "1-R"}});
        m_empresa->fila("Cliente", {{"Codigo", "K2"}, {"Nombre", "Cliente con cobro"}, {"NIF", "2-W"}});
        m_empresa->fila("Cliente", {{"Codigo", "K3"}, {"Nombre", "Cliente libre"}, {"NIF", "3-A"}});
        m_empresa->fila("Aparato", {{"Codigo", "A1"}, {"Nombre", "Vendido"}});
        m_empresa->fila("Aparato", {{"Codigo", "A2"}, {"Nombre", "Sin ventas"}});
        m_empresa->fila("Plus", {{"Codigo", "P1"}, {"Nombre", "Tramo 10"}, {"NVentasD", 10}, {"NVentasH", 19}});
        m_empresa->fila("Venta", {{"Codigo", 1}, {"CodigoCliente", "K1"}, {"CodigoComercial", "C1"},
                                  {"CodigoAparato", "A1"}});
        m_empresa->fila("Cobro", {{"Codigo", 1}, {"CodigoCliente", "K2"}, {"CodigoComercial", "C1"}});
    }
    void cleanup()
    {
        cerrarDialogos();
        m_msg.reset();
        m_empresa.reset();
    }

    // Each master refuses the delete of a row that a record names, in the
    // order of its checks; a free row gets the question.
    void eliminar_data()
    {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<QString>("codigo");
        // The texts are compared whole, so spacing such as "Cliente :" against "Aparato:" must
        // match exactly.
        QTest::addColumn<QString>("esperado");
        QTest::newRow("cliente con venta") << "cliente" << "K1"
            << msg("info", "Información...", "No se puede eliminar el Cliente ya que existen Ventas a su nombre.");
        QTest::newRow("cliente con cobro") << "cliente" << "K2"
            << msg("info", "Información...", "No se puede eliminar el Cliente ya que existen Cobros a su nombre.");
        QTest::newRow("cliente libre") << "cliente" << "K3"
            << msg("no", "Eliminar Cliente...", "¿Está seguro que desea eliminar el Cliente : Cliente libre?");
        QTest::newRow("aparato vendido") << "aparato" << "A1"
            << msg("info", "Información...", "No se puede eliminar el Aparato ya que existen Ventas a su nombre.");
        QTest::newRow("aparato libre") << "aparato" << "A2"
            << msg("no", "Eliminar Aparato...", "¿Está seguro que desea eliminar el Aparato: Sin ventas?");
        QTest::newRow("plus, sin comprobaciones") << "plus" << "P1"
            << msg("no", "Eliminar Plus...", "¿Está seguro que desea eliminar el Plus : Tramo 10?");
    }
    void eliminar()
    {
        QFETCH(QString, lista);
        QFETCH(QString, codigo);
        QFETCH(QString, esperado);
        // "cliente" and "aparato" choose their lists; any other value opens the plus list.
        TFormLista* w = lista == "cliente" ? static_cast<TFormLista*>(new TFormCliente)
                      : lista == "aparato" ? static_cast<TFormLista*>(new TFormAparato)
                                           : static_cast<TFormLista*>(new TFormPlus);
        mostrar(w);
        irA(w, codigo);
        // In the refusal rows no question is shown, so the queued No goes unused.
        m_msg->responder(false);   // "No" to the question: nothing deleted
        w->ActEliminarExecute();
        QCOMPARE(m_msg->resumen(), QStringList{esperado});
        // The row is still there whether the delete was refused or answered No.
        QVERIFY(w->consulta()->locate("Codigo", codigo));
    }

    void clienteNifYNombre()
    {
        auto* w = edicion<TFormClienteG>("nuevo");
        teclear(w->TxtCodigo, "K9");
        QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
        teclear(w->TxtNIF, "b58818501");  // a company's identifier stays as typed
        QTest::keyClick(w->TxtNIF, Qt::Key_Tab);
        // The company identifier comes back in capitals.
        QCOMPARE(w->TxtNIF->text(), QString("B58818501"));
        // The text is selected first so the digits replace the previous identifier instead of
        // being appended to it.
        w->TxtNIF->selectAll();
        w->TxtNIF->setFocus();
        teclear(w->TxtNIF, "12345678");   // a whole number gets its letter
        QTest::keyClick(w->TxtNIF, Qt::Key_Tab);
        QCOMPARE(w->TxtNIF->text(), QString("12345678-Z"));
        teclear(w->TxtNombre, "CLIENTE LIBRE");   // differs only in case
        QTest::keyClick(w->TxtNombre, Qt::Key_Tab);
        // The name clashes with K3 "Cliente libre" although only the case differs; the error
        // returns the focus to the name box.
        QCOMPARE(m_msg->resumen(), QStringList{msg("error", "Error...", "Ya existe un Cliente con este nombre.")});
        QCOMPARE(QApplication::focusWidget(), w->TxtNombre);
    }

    // A new device has Plus ticked; typed in euros at rate 200 the pesetas
    // are derived on accept, each group by its own label.
    void aparatoEnEuros()
    {
        auto* w = edicion<TFormAparatoG>("nuevo");
        QVERIFY(w->DBCheckBox1->isChecked());
        QCOMPARE(w->windowTitle(), QString("Nuevo Aparato..."));
        teclear(w->TxtCodigo, "A9");
        QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
        teclear(w->TxtNombre, "Nuevo aparato");
        QTest::keyClick(w->TxtNombre, Qt::Key_Tab);
        // BCambio is reached by object name, and clicking it switches only the commission group to
        // euros, as its labels show.
        w->findChild<QPushButton*>("BCambio")->click();   // commission in euros
        QCOMPARE(w->findChild<QLabel*>("LMoneda")->text(), QString("Euros"));
        QCOMPARE(w->findChild<QLabel*>("LMoneda2")->text(), QString("Pesetas"));
        w->TxtImporteComision->setFocus();
        teclear(w->TxtImporteComision, "2.5");
        // The decimal point typed is shown as a comma.
        QCOMPARE(w->TxtImporteComision->text(), QString("2,5"));
        w->TxtImporteVenta->setFocus();
        teclear(w->TxtImporteVenta, "1000");
        w->TxtImporteCompra->setFocus();
        teclear(w->TxtImporteCompra, "300");
        w->BAceptar->click();
        // On failure the recorded messages are printed, so an unexpected box is visible in the
        // output.
        QVERIFY2(m_msg->resumen().isEmpty(), qPrintable(m_msg->resumen().join('\n')));
        motor::Table* t = Datos()->TAparato;
        QVERIFY(t->locate("Codigo", "A9"));
        // Worked numbers at rate 200: commission 2.5 euros gives 500 pesetas; sale 1000 and
        // purchase 300, typed in pesetas, give 5 and 1.5 euros.
        QCOMPARE(t->fieldByName("ImporteComision")->asFloat(), 500.0);
        QCOMPARE(t->fieldByName("ImporteComisionE")->asFloat(), 2.5);
        QCOMPARE(t->fieldByName("ImporteVentaE")->asFloat(), 5.0);
        QCOMPARE(t->fieldByName("ImporteCompraE")->asFloat(), 1.5);
        QVERIFY(t->fieldByName("Plus")->asBoolean());
    }

    // Mended: toggling after typing keeps the amount (the other currency is
    // derived from what was typed); "+" in the code box is swallowed.
    void plusCambioConservaLoTecleado()
    {
        auto* w = edicion<TFormPlusG>("nuevo");
        teclear(w->TxtCodigo, "P+9");
        // The "+" is dropped from the code box, leaving "P9".
        QCOMPARE(w->TxtCodigo->text(), QString("P9"));
        QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
        teclear(w->TxtNombre, "Tramo 20");
        w->TxtImporte->setFocus();
        teclear(w->TxtImporte, "1000");
        // In the amount box "+" switches the currency: 1000 pesetas at rate 200 shows as 5 euros,
        // and both stored fields come from the typed 1000.
        teclear(w->TxtImporte, "+");   // to euros: the box shows 5
        QCOMPARE(w->Grupo->LMoneda()->text(), QString("Euros"));
        QCOMPARE(w->TxtImporte->text(), QString("5"));
        w->BAceptar->click();
        motor::Table* t = Datos()->TPlus;
        QVERIFY(t->locate("Codigo", "P9"));
        QCOMPARE(t->fieldByName("Importe")->asFloat(), 1000.0);
        QCOMPARE(t->fieldByName("ImporteE")->asFloat(), 5.0);
    }

    void plusConCambioCero()
    {
        // With a zero rate the amount cannot be converted; Aceptar reports it, the window stays
        // open and the table is still inserting, so nothing was posted.
        Estado().CambioEmpresa = 0;
        auto* w = edicion<TFormPlusG>("nuevo");
        teclear(w->TxtCodigo, "P8");
        QTest::keyClick(w->TxtCodigo, Qt::Key_Tab);
        teclear(w->TxtNombre, "Tramo 30");
        w->TxtImporte->setFocus();
        teclear(w->TxtImporte, "1000");
        w->BAceptar->click();
        QCOMPARE(m_msg->resumen(), QStringList{msg("error", "Error...", "El cambio de la empresa debe ser mayor que cero.")});
        QVERIFY(w->isVisible());
        QCOMPARE(Datos()->TPlus->state(), motor::Dataset::State::Insert);
    }

    // View-only mode re-reads the table: a client another seat deleted is
    // reported, not shown from the old copy.
    void zoomDeUnRegistroBorrado()
    {
        // TCliente is opened first so it holds K3; the delete then goes through a separate query
        // on the same database, and execSql reports one affected row.
        Datos()->TCliente->open();
        motor::Query otro;
        otro.setDatabase(Datos()->DB);
        otro.setSql({"delete from Cliente where Codigo = 'K3'"});
        QCOMPARE(otro.execSql(), 1);
        // Opening K3 for viewing must report the deletion rather than show the copy TCliente still
        // held.
        edicion<TFormClienteG>("zoom", "K3");
        QCOMPARE(m_msg->resumen(), QStringList{msg("error", "Registro eliminado...",
            "El registro actual ha sido ELIMINADO por otro usuario. Pulse refrescar para actualizar los cambios.")});
    }

    // The users' three refusals, then the question.
    void usuariosEliminar()
    {
        // Users live in the base folder, so the data module is pointed there first.
        TDatos* d = Datos();
        d->apuntarUsuarios(carpetaBase());
        auto alta = [&](const QString& c, const QString& n, const QString& tipo) {
            d->TUsuario->open();
            d->TUsuario->insert();
            d->TUsuario->fieldByName("Codigo")->setValue(c);
            d->TUsuario->fieldByName("Nombre")->setValue(n);
            d->TUsuario->fieldByName("Tipo")->setValue(tipo);
            d->TUsuario->post();
        };
        auto* w = mostrar(new TFormUsuarios);
        // The first delete runs on an empty list, giving the "no users" message.
        w->ActEliminarExecute();
        alta("ADM", "Yo", "Consulta");
        alta("JEFE", "Otro administrador", "Administrador");
        alta("CON", "Consulta", "Consulta");
        // Rows posted through TUsuario only appear in the list after refrescar.
        w->refrescar();
        irA(w, "ADM");
        // ADM is refused as the active user although its type is Consulta, JEFE as an
        // Administrador, and only CON reaches the question, answered Yes.
        w->ActEliminarExecute();
        irA(w, "JEFE");
        w->ActEliminarExecute();
        irA(w, "CON");
        m_msg->responder(true);
        w->ActEliminarExecute();
        QCOMPARE(m_msg->resumen(), (QStringList{msg("info", "Eliminar...", "No hay usuarios para eliminar."),
                                                msg("error", "Error...", "No se puede eliminar el usuario activo."),
                                                msg("info", "Eliminar...", "No se puede eliminar el usuario Administrador."),
                                                msg("no", "Eliminar...", "¿Está seguro que desea eliminar el usuario: Consulta?")}));
        // CON is gone and the refused JEFE remains.
        QVERIFY(!w->consulta()->locate("Codigo", "CON"));
        QVERIFY(w->consulta()->locate("Codigo", "JEFE"));
    }

    // The password is never shown; typed, it is stored hashed; left empty it
    // stays; "Sin contraseña" clears it. Aceptar's checks come first.
    void usuarioContrasena()
    {
        Datos()->apuntarUsuarios(carpetaBase());
        auto* w = edicion<TFormUsuarioG>("nuevo");
        // The "Sin contraseña" box is hidden while inserting.
        QVERIFY(!w->OpSinClave->isVisible());
        // Each Aceptar stops at the next missing field, in order code, name, type, and the last
        // leaves the focus on the type box.
        w->BAceptar->click();
        teclear(w->TxtCodigo, "PEPE");
        w->BAceptar->click();
        teclear(w->TxtNombre, "Pepe");
        w->BAceptar->click();
        QCOMPARE(m_msg->resumen(), (QStringList{msg("info", "Faltan datos...", "Debe introducir el código del Usuario"),
                                                msg("info", "Faltan datos...", "Debe introducir el nombre del Usuario"),
                                                msg("info", "Faltan datos...", "Debe introducir el tipo de Usuario")}));
        QCOMPARE(QApplication::focusWidget(), w->TxtTipo);
        const int i = w->TxtTipo->findText("Listados");
        w->TxtTipo->setCurrentIndex(i);
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run
        // the window's handling of a user's choice.
        emit w->TxtTipo->activated(i);   // as a choice made in its list
        teclear(w->DBEdit5, "secreto");
        w->BAceptar->click();
        motor::Table* t = Datos()->TUsuario;
        auto guardada = [&] {
            t->refresh();
            QVERIFY(t->locate("Codigo", "PEPE"));
        };
        guardada();
        QCOMPARE(t->fieldByName("Tipo")->asString(), QString("Listados"));
        const QVariant hash = t->fieldByName("Clave")->value();
        // The stored value is an Argon2 hash that verifies against the typed password.
        QVERIFY(hash.toString().startsWith("$argon2"));
        QVERIFY(claves::verifica(hash, "secreto"));

        // The table is put into edit before the window opens, since "modificar" works on the row
        // left in edit.
        t->edit();   // as the list's Modificar leaves it
        auto* m = edicion<TFormUsuarioG>("modificar", "PEPE");
        QVERIFY(m->DBEdit5->text().isEmpty());           // the hash is never shown
        QCOMPARE(m->DBEdit5->echoMode(), QLineEdit::Password);
        QVERIFY(m->OpSinClave->isVisible() && m->OpSinClave->isEnabled());
        m->TxtNombre->setFocus();
        // The text is added after the existing name, giving "Pepe Pérez".
        teclear(m->TxtNombre, " Pérez");
        QCOMPARE(m->TxtNombre->text(), QString("Pepe Pérez"));
        m->BAceptar->click();                             // password left empty: kept
        // Still only the three earlier messages: this save raised none.
        QVERIFY2(m_msg->resumen().size() == 3, qPrintable(m_msg->resumen().join('\n')));
        guardada();
        QCOMPARE(t->fieldByName("Nombre")->asString(), QString("Pepe Pérez"));
        // An empty password box keeps the stored hash unchanged.
        QCOMPARE(t->fieldByName("Clave")->value(), hash);

        t->edit();
        auto* q = edicion<TFormUsuarioG>("modificar", "PEPE");
        // Ticking "Sin contraseña" disables the password box, and saving leaves the user with no
        // password stored.
        q->OpSinClave->setChecked(true);
        QVERIFY(!q->DBEdit5->isEnabled());
        q->BAceptar->click();
        guardada();
        QVERIFY(!claves::tieneClave(t->fieldByName("Clave")->value()));
    }

private:
    // Owns the test company; reset in cleanup after the recorder.
    std::unique_ptr<EmpresaPrueba> m_empresa;
    // Records the message boxes and supplies queued answers to questions.
    std::unique_ptr<GrabadorMensajes> m_msg;
};

QTEST_MAIN(TstMaestros)
#include "tst_maestros.moc"
