/*
 * Connects four master tables (clients, devices, plus and users) to the shared list and edit
 * windows. Each list window is a TFormLista built from its family description, extended with a
 * factory lambda that creates the matching edit window for the widget it is given. Each edit
 * window is a TFormEdicion with its family's description, whose boxes are placed by
 * DisposicionEdicion and bound to its table. The users list points the user table at the base
 * folder before showing and sorting, and guards deletion. Its edit window stores a password only
 * as a hash, written in antesDeGuardar.
 */
#include "maintenance/UnidadMaestros.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/Claves.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadFamiliaMaestros.h"
#include "ui/DisposicionEdicion.h"
#include "ui/GrupoMoneda.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// ------------------------------------------------------------------ lists

TFormCliente::TFormCliente(QWidget* parent)
    : TFormLista(familia::conEdicion(familia::listaClientes(), [](QWidget* w) { return new TFormClienteG(w); }),
                 parent)
{
    // Only names the window; the edit window is created by the lambda passed to conEdicion above.
    setObjectName(QStringLiteral("FormCliente"));
}

TFormAparato::TFormAparato(QWidget* parent)
    : TFormLista(familia::conEdicion(familia::listaAparatos(), [](QWidget* w) { return new TFormAparatoG(w); }),
                 parent)
{
    setObjectName(QStringLiteral("FormAparato"));
}

TFormPlus::TFormPlus(QWidget* parent)
    : TFormLista(familia::conEdicion(familia::listaPlus(), [](QWidget* w) { return new TFormPlusG(w); }), parent)
{
    setObjectName(QStringLiteral("FormPlus"));
}

TFormUsuarios::TFormUsuarios(QWidget* parent)
    : TFormLista(familia::conEdicion(familia::listaUsuarios(), [](QWidget* w) { return new TFormUsuarioG(w); }),
                 parent)
{
    setObjectName(QStringLiteral("FormUsuarios"));
}

void TFormUsuarios::antesDeMostrar()
{
    // The users live in the base folder, whoever pointed the tables last.
    if (TDatos* d = Datos())
        d->apuntarUsuarios(carpetaBase());
}

void TFormUsuarios::antesDeOrdenar()
{
    TDatos* d = Datos();
    // The table is closed before its folder changes and is left closed here. A null data module
    // skips both steps.
    if (d && d->TCUsuario->isOpen())
        d->TCUsuario->close();
    if (d)
        d->TCUsuario->setFolder(carpetaBase());
}

void TFormUsuarios::ActEliminarExecute()
{
    const QString titulo = QStringLiteral("Eliminar...");
    // An empty list has no current row, so nothing below may run.
    if (listaVacia()) {
        msInfo(QStringLiteral("No hay usuarios para eliminar."), titulo);
        return;
    }
    const QString codigo = codigoActual();
    // The user who is logged in can't remove themselves; the codes are compared as text.
    if (codigo == Estado().CodigoUsuario) {
        msError(QStringLiteral("No se puede eliminar el usuario activo."), QStringLiteral("Error..."));
        return;
    }
    // Tipo is read from the list's query row. The text must match the Administrador entry in
    // TFormUsuarioG::tipos.
    if (consulta()->fieldByName(QStringLiteral("Tipo"))->asString() == QLatin1String("Administrador")) {
        msInfo(QStringLiteral("No se puede eliminar el usuario Administrador."), titulo);
        return;
    }
    ejecutar([&] {
        motor::Table* t = tablaEdicion();
        // When the edit table can't be placed on this code, the deletion stops without a message.
        if (!situarTablaEdicion(t, codigo))
            return;
        motor::Field* n = t->fieldByName(QStringLiteral("Nombre"));
        // A null name is shown as an empty string in the question.
        const QString nombre = n->isNull() ? QString() : n->asString();
        // The row is removed only when msNo returns true; any other answer leaves it.
        if (!msNo(QStringLiteral("¿Está seguro que desea eliminar el usuario: ") + nombre + QLatin1Char('?'), titulo))
            return;
        t->remove();
        // Refreshed after removal so the list no longer shows the deleted user.
        refrescar();
    });
}

// ------------------------------------------------------------ edit windows

TFormClienteG::TFormClienteG(QWidget* parent) : TFormEdicion(familia::edicionCliente(), parent)
{
    setObjectName(QStringLiteral("FormClienteG"));
    DisposicionEdicion d(this, QStringLiteral("Cliente"), 10, 92, 80);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    // The NIF shares the code's row, with its box at 256 and its label at 198.
    TxtNIF = d.caja(QStringLiteral("TxtNIF"), QStringLiteral("NIF"), QStringLiteral("&NIF/CIF:"), 12, 126, true, 256,
                    198, 56);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("No&mbre:"), 40, 290);
    DBEdit4 = d.caja(QStringLiteral("DBEdit4"), QStringLiteral("Direccion"), QStringLiteral("&Dirección:"), 68, 290);
    DBEdit5 = d.caja(QStringLiteral("DBEdit5"), QStringLiteral("Poblacion"), QStringLiteral("Po&blación:"), 96, 290);
    DBEdit6 = d.caja(QStringLiteral("DBEdit6"), QStringLiteral("Provincia"), QStringLiteral("Pro&vincia:"), 124, 150);
    // The postal code shares Provincia's row (124), with its box at 326 and its label at 250.
    TxtCP = d.caja(QStringLiteral("TxtCP"), QStringLiteral("CP"), QStringLiteral("Cod. &Postal:"), 124, 56, false, 326,
                   250, 72);
    TxtCP->ponerFormato(esquema::FormatoCodigoPostal);
    // The box named TxtTelefono is bound to the field Telefono1, not Telefono.
    TxtTelefono = d.caja(QStringLiteral("TxtTelefono"), QStringLiteral("Telefono1"), QStringLiteral("T&eléfono 1:"),
                         152, 110);
    // The second telephone shares the first one's row (152), with its box at 272.
    DBEdit2 = d.caja(QStringLiteral("DBEdit2"), QStringLiteral("Telefono2"), QStringLiteral("Te&léfono 2:"), 152, 110,
                     false, 272, 206, 64);
    DBEdit1 = d.caja(QStringLiteral("DBEdit1"), QStringLiteral("EMail"), QStringLiteral("E-M&ail:"), 180, 290);
    DBMemo1 = d.memo(QStringLiteral("Ob&servación:"), 208, 290, 70);
    d.botones(388, 292);
    d.seleccion(12, QStringLiteral("Muestra los clientes"));
    focoFallo = TxtNIF;
    terminarConstruccion();
}

TFormAparatoG::TFormAparatoG(QWidget* parent) : TFormEdicion(familia::edicionAparato(), parent)
{
    setObjectName(QStringLiteral("FormAparatoG"));
    // A wider label column (box column 122) than the client window, to fit the amount labels.
    DisposicionEdicion d(this, QStringLiteral("Aparato"), 10, 122, 110);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("Desc&ripción:"), 40, 260);
    TxtImporteComision = d.caja(QStringLiteral("TxtImporteComision"), QStringLiteral("ImporteComision"),
                                QStringLiteral("Import&e Comisión:"), 68, 110);
    // Each amount box is paired with a currency group over its two fields, the plain one and the
    // one ending in E. Only the first group's button text carries a mnemonic.
    Grupo = d.moneda(TxtImporteComision, QStringLiteral("ImporteComision"), QStringLiteral("ImporteComisionE"), {},
                     QStringLiteral("&P/E"));
    TxtImporteVenta = d.caja(QStringLiteral("TxtImporteVenta"), QStringLiteral("ImporteVenta"),
                             QStringLiteral("Importe &Venta:"), 96, 110);
    Grupo2 = d.moneda(TxtImporteVenta, QStringLiteral("ImporteVenta"), QStringLiteral("ImporteVentaE"),
                      QStringLiteral("2"), QStringLiteral("P/E"));
    TxtImporteCompra = d.caja(QStringLiteral("TxtImporteCompra"), QStringLiteral("ImporteCompra"),
                              QStringLiteral("&Importe Compra:"), 124, 110);
    Grupo3 = d.moneda(TxtImporteCompra, QStringLiteral("ImporteCompra"), QStringLiteral("ImporteCompraE"),
                      QStringLiteral("3"), QStringLiteral("P/E"));
    DBCheckBox1 = new TDBCheckBox(QStringLiteral("Pl&us"), this);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    // x 122 lines the Plus box up with the box column given to DisposicionEdicion.
    DBCheckBox1->setGeometry(122, 152, 80, DisposicionEdicion::Alto);
    DBCheckBox1->enlazar(tabla(), QStringLiteral("Plus"));
    DBMemo1 = d.memo(QStringLiteral("O&bservación:"), 180, 260, 56);
    d.botones(392, 248);
    d.seleccion(12, QStringLiteral("Muestra los comerciales"));
    // Called after every currency group above exists.
    d.colocarBotonesMoneda();
    focoFallo = TxtNombre;
    terminarConstruccion();
}

void TFormAparatoG::alMostrarNuevo()
{
    // A new device starts with Plus ticked.
    tabla()->fieldByName(QStringLiteral("Plus"))->setValue(true);
}

TFormPlusG::TFormPlusG(QWidget* parent) : TFormEdicion(familia::edicionPlus(), parent)
{
    setObjectName(QStringLiteral("FormPlusG"));
    DisposicionEdicion d(this, QStringLiteral("Plus"), 8, 116, 106);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("&Descripción:"), 40, 232);
    DBEdit1 = d.caja(QStringLiteral("DBEdit1"), QStringLiteral("NVentasD"), QStringLiteral("De&sde nº ventas:"), 68, 56);
    // The upper bound of the sales range shares the lower bound's row (68), with its box at 296.
    DBEdit3 = d.caja(QStringLiteral("DBEdit3"), QStringLiteral("NVentasH"), QStringLiteral("&Hasta nº ventas:"), 68, 52,
                     false, 296, 186, 108);
    TxtImporte = d.caja(QStringLiteral("TxtImporte"), QStringLiteral("Importe"), QStringLiteral("&Importe:"), 96, 110);
    Grupo = d.moneda(TxtImporte, QStringLiteral("Importe"), QStringLiteral("ImporteE"), {}, QStringLiteral("&P/E"));
    d.botones(358, 130);
    d.colocarBotonesMoneda();
    focoFallo = TxtNombre;
    terminarConstruccion();
}

QStringList TFormUsuarioG::tipos()
{
    // The delete check in TFormUsuarios compares against the Administrador text here, so the two
    // must stay identical.
    return {QStringLiteral("Administrador"), QStringLiteral("Consulta"), QStringLiteral("Consulta/Modific."),
            QStringLiteral("Listados"), QStringLiteral("Restringido"), QStringLiteral("Totales")};
}

TFormUsuarioG::TFormUsuarioG(QWidget* parent) : TFormEdicion(familia::edicionUsuario(), parent)
{
    setObjectName(QStringLiteral("FormUsuarioG"));
    DisposicionEdicion d(this, QStringLiteral("Usuario"), 10, 70, 58);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("Co&digo:"), 10, 56);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("N&ombre:"), 36, 214);
    QLabel* lTipo = d.etiqueta(QStringLiteral("&Tipo:"), 10, 62, 58);
    TxtTipo = new TDBComboBox(this);
    TxtTipo->setObjectName(QStringLiteral("TxtTipo"));
    TxtTipo->setGeometry(70, 62, 150, DisposicionEdicion::Alto + 1);
    TxtTipo->ponerElementos(tipos());
    TxtTipo->enlazar(tabla(), QStringLiteral("Tipo"));
    TxtTipo->ponerEtiqueta(lTipo);
    QLabel* lClave = d.etiqueta(QStringLiteral("Cla&ve:"), 10, 88, 58);
    // The password box is a plain line edit, not bound to the table, so the stored Clave is never
    // shown. Its text reaches the field only in antesDeGuardar, at most 60 characters.
    DBEdit5 = new QLineEdit(this);
    DBEdit5->setObjectName(QStringLiteral("DBEdit5"));
    DBEdit5->setEchoMode(QLineEdit::Password);
    DBEdit5->setMaxLength(60);
    DBEdit5->setGeometry(70, 88, 100, DisposicionEdicion::Alto);
    lClave->setBuddy(DBEdit5);
    OpSinClave = new QCheckBox(QStringLiteral("&Sin contraseña"), this);
    OpSinClave->setObjectName(QStringLiteral("OpSinClave"));
    OpSinClave->setToolTip(QStringLiteral("Quita la contraseña del usuario"));
    OpSinClave->setGeometry(176, 88, 116, DisposicionEdicion::Alto);
    // Ticking disables and empties the password box, so no typed password can be saved along with
    // a request to remove it.
    connect(OpSinClave, &QCheckBox::toggled, DBEdit5, [this](bool si) {
        DBEdit5->setEnabled(!si);
        if (si)
            DBEdit5->clear();
    });
    d.botones(294, 114);
    focoFallo = TxtNombre;
    terminarConstruccion();
}

void TFormUsuarioG::alMostrarNuevo()
{
    OpSinClave->hide();   // a new user has no password to clear
}

void TFormUsuarioG::alMostrarModificar()
{
    // tieneClave decides from the stored value. The placeholder tells the user that leaving the
    // box empty keeps the password, and removal is offered only when a password exists.
    const bool tiene = claves::tieneClave(tabla()->fieldByName(QStringLiteral("Clave"))->value());
    DBEdit5->setPlaceholderText(tiene ? QStringLiteral("(sin cambios)") : QString());
    OpSinClave->setEnabled(tiene);
}

bool TFormUsuarioG::antesDeGuardar()
{
    const QString titulo = QStringLiteral("Faltan datos...");
    // Shows the message, puts focus on the box that is missing data and returns false, so each
    // check is a single return.
    auto falta = [&](QWidget* caja, const QString& texto) {
        msInfo(texto, titulo);
        caja->setFocus();
        return false;
    };
    // trimmed makes a code or name of only spaces count as empty. The type is tested without
    // trimming.
    if (TxtCodigo->text().trimmed().isEmpty())
        return falta(TxtCodigo, QStringLiteral("Debe introducir el código del Usuario"));
    if (TxtNombre->text().trimmed().isEmpty())
        return falta(TxtNombre, QStringLiteral("Debe introducir el nombre del Usuario"));
    if (TxtTipo->currentText().isEmpty())
        return falta(TxtTipo, QStringLiteral("Debe introducir el tipo de Usuario"));
    motor::Field* clave = tabla()->fieldByName(QStringLiteral("Clave"));
    // Removal takes priority over typed text. The box is hidden for a new user, so a new user gets
    // a password only by typing one. An empty box leaves Clave unchanged, and typed text is stored
    // only as claves::hash of it.
    if (OpSinClave->isVisible() && OpSinClave->isChecked())
        clave->setValue(QVariant());
    else if (!DBEdit5->text().isEmpty())
        clave->setValue(claves::hash(DBEdit5->text()));
    return true;
}
