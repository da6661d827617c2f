#include "maintenance/UnidadMaestros.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/Claves.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "maintenance/UnidadFamiliaMaestros.h"
#include "ui/GrupoMoneda.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// Places an edit window's labelled boxes. The boxes are created in tab order;
// each label gets its box as buddy (its accelerator focuses the box).
class Disposicion {
public:
    Disposicion(TFormEdicion* w, const QString& tablaEsquema, int xEtiqueta, int xCaja, int anchoEtiqueta)
        : m_w(w), m_t(w->tabla()), m_tabla(tablaEsquema), m_xl(xEtiqueta), m_xc(xCaja), m_al(anchoEtiqueta)
    {
    }
    static constexpr int Alto = 21;

    QLabel* etiqueta(const QString& texto, int x, int y, int ancho)
    {
        auto* l = new QLabel(texto, m_w);
        l->setGeometry(x, y + 3, ancho, 16);
        return l;
    }
    // A box for a schema field with its label at the left margin, or at
    // xEtiqueta when given (a second box on the same row).
    TDBEdit* caja(const QString& nombre, const QString& campo, const QString& texto, int y, int ancho,
                  bool mayusculas = false, int x = -1, int xEtiqueta = -1, int anchoEtiqueta = -1)
    {
        auto* e = static_cast<TDBEdit*>(crearControl(*esquema::campo(m_tabla, campo), m_w));
        e->setObjectName(nombre);
        e->ponerMayusculas(mayusculas);
        e->setGeometry(x < 0 ? m_xc : x, y, ancho, Alto);
        e->enlazar(m_t, campo);
        e->ponerEtiqueta(etiqueta(texto, xEtiqueta < 0 ? m_xl : xEtiqueta, y, anchoEtiqueta < 0 ? m_al : anchoEtiqueta));
        return e;
    }
    TDBMemo* memo(const QString& texto, int y, int ancho, int alto)
    {
        auto* m = new TDBMemo(m_w);
        m->setObjectName(QStringLiteral("DBMemo1"));
        m->setGeometry(m_xc, y, ancho, alto);
        m->enlazar(m_t, QStringLiteral("Observacion"));
        m->ponerEtiqueta(etiqueta(texto, m_xl, y, m_al));
        return m;
    }
    // Aceptar and Cancelar at the bottom right of a window ancho wide.
    void botones(int ancho, int y)
    {
        m_w->BAceptar = new QPushButton(QStringLiteral("&Aceptar"), m_w);
        m_w->BAceptar->setObjectName(QStringLiteral("BAceptar"));
        m_w->BAceptar->setToolTip(QStringLiteral("Valida las modificaciones"));
        m_w->BAceptar->setGeometry(ancho - 178, y, 80, 25);
        m_w->BCancelar = new QPushButton(QStringLiteral("&Cancelar"), m_w);
        m_w->BCancelar->setObjectName(QStringLiteral("BCancelar"));
        m_w->BCancelar->setToolTip(QStringLiteral("Cancela la modificación"));
        m_w->BCancelar->setGeometry(ancho - 90, y, 80, 25);
    }
    // The small button beside the code box that opens the selection window.
    void seleccion(int y, const QString& pista)
    {
        auto* b = new QToolButton(m_w);
        b->setObjectName(QStringLiteral("BSeleccionar"));
        b->setText(QStringLiteral("..."));
        b->setAutoRaise(true);
        b->setToolTip(pista);
        b->setGeometry(m_w->TxtCodigo->geometry().right() + 3, y, 22, Alto);
        m_w->BSeleccionar = b;
    }
    // A pesetas/euros group for one box: its signs and label right of the
    // box, its P/E button after them. sufijo names the widgets ("", "2", "3").
    GrupoMoneda* moneda(TDBEdit* caja, const QString& pesetas, const QString& euros, const QString& sufijo,
                        const QString& textoBoton)
    {
        QLabel *l = nullptr, *ip = nullptr, *ie = nullptr;
        const QRect r = caja->geometry();
        GrupoMoneda::crearIndicadores(m_w, r.right() + 8, r.y(), l, ip, ie);
        l->setObjectName(QStringLiteral("LMoneda") + sufijo);
        ip->setObjectName(QStringLiteral("IPeseta") + sufijo);
        ie->setObjectName(QStringLiteral("IEuro") + sufijo);
        auto* b = new QPushButton(textoBoton, m_w);
        b->setObjectName(QStringLiteral("BCambio") + sufijo);
        b->setToolTip(QStringLiteral("Cambio de moneda"));
        b->setFocusPolicy(Qt::TabFocus);
        m_botonesMoneda << QPair<QPushButton*, QRect>(b, QRect(r.right() + 92, r.y() - 1, 40, Alto + 2));
        auto* g = new GrupoMoneda(l, ip, ie, b, m_w);
        g->anadirCaja(caja, pesetas, euros);
        m_w->ponerGrupoMoneda(g);
        return g;
    }
    // The P/E buttons come after Aceptar and Cancelar in the tab order.
    void colocarBotonesMoneda()
    {
        for (const auto& [b, r] : std::as_const(m_botonesMoneda))
            b->setGeometry(r);
        QWidget* previo = m_w->BCancelar;
        for (const auto& par : std::as_const(m_botonesMoneda)) {
            QWidget::setTabOrder(previo, par.first);
            previo = par.first;
        }
    }

private:
    TFormEdicion* m_w;
    motor::Table* m_t;
    QString m_tabla;
    int m_xl, m_xc, m_al;
    QList<QPair<QPushButton*, QRect>> m_botonesMoneda;
};

} // namespace

// ------------------------------------------------------------------ lists

TFormCliente::TFormCliente(QWidget* parent)
    : TFormLista(familia::conEdicion(familia::listaClientes(), [](QWidget* w) { return new TFormClienteG(w); }),
                 parent)
{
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
    if (d && d->TCUsuario->isOpen())
        d->TCUsuario->close();
    if (d)
        d->TCUsuario->setFolder(carpetaBase());
}

void TFormUsuarios::ActEliminarExecute()
{
    const QString titulo = QStringLiteral("Eliminar...");
    if (listaVacia()) {
        msInfo(QStringLiteral("No hay usuarios para eliminar."), titulo);
        return;
    }
    const QString codigo = codigoActual();
    if (codigo == Estado().CodigoUsuario) {
        msError(QStringLiteral("No se puede eliminar el usuario activo."), QStringLiteral("Error..."));
        return;
    }
    if (consulta()->fieldByName(QStringLiteral("Tipo"))->asString() == QLatin1String("Administrador")) {
        msInfo(QStringLiteral("No se puede eliminar el usuario Administrador."), titulo);
        return;
    }
    ejecutar([&] {
        motor::Table* t = tablaEdicion();
        if (!situarTablaEdicion(t, codigo))
            return;
        motor::Field* n = t->fieldByName(QStringLiteral("Nombre"));
        const QString nombre = n->isNull() ? QString() : n->asString();
        if (!msNo(QStringLiteral("¿Está seguro que desea eliminar el usuario: ") + nombre + QLatin1Char('?'), titulo))
            return;
        t->remove();
        refrescar();
    });
}

// ------------------------------------------------------------ edit windows

TFormClienteG::TFormClienteG(QWidget* parent) : TFormEdicion(familia::edicionCliente(), parent)
{
    setObjectName(QStringLiteral("FormClienteG"));
    Disposicion d(this, QStringLiteral("Cliente"), 10, 92, 80);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    TxtNIF = d.caja(QStringLiteral("TxtNIF"), QStringLiteral("NIF"), QStringLiteral("&NIF/CIF:"), 12, 126, true, 256,
                    198, 56);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("No&mbre:"), 40, 290);
    DBEdit4 = d.caja(QStringLiteral("DBEdit4"), QStringLiteral("Direccion"), QStringLiteral("&Dirección:"), 68, 290);
    DBEdit5 = d.caja(QStringLiteral("DBEdit5"), QStringLiteral("Poblacion"), QStringLiteral("Po&blación:"), 96, 290);
    DBEdit6 = d.caja(QStringLiteral("DBEdit6"), QStringLiteral("Provincia"), QStringLiteral("Pro&vincia:"), 124, 150);
    TxtCP = d.caja(QStringLiteral("TxtCP"), QStringLiteral("CP"), QStringLiteral("Cod. &Postal:"), 124, 56, false, 326,
                   250, 72);
    TxtCP->ponerFormato(esquema::FormatoCodigoPostal);
    TxtTelefono = d.caja(QStringLiteral("TxtTelefono"), QStringLiteral("Telefono1"), QStringLiteral("T&eléfono 1:"),
                         152, 110);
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
    Disposicion d(this, QStringLiteral("Aparato"), 10, 122, 110);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("Desc&ripción:"), 40, 260);
    TxtImporteComision = d.caja(QStringLiteral("TxtImporteComision"), QStringLiteral("ImporteComision"),
                                QStringLiteral("Import&e Comisión:"), 68, 110);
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
    DBCheckBox1->setGeometry(122, 152, 80, Disposicion::Alto);
    DBCheckBox1->enlazar(tabla(), QStringLiteral("Plus"));
    DBMemo1 = d.memo(QStringLiteral("O&bservación:"), 180, 260, 56);
    d.botones(392, 248);
    d.seleccion(12, QStringLiteral("Muestra los comerciales"));
    d.colocarBotonesMoneda();
    focoFallo = TxtNombre;
    terminarConstruccion();
}

void TFormAparatoG::alMostrarNuevo()
{
    tabla()->fieldByName(QStringLiteral("Plus"))->setValue(true);
}

TFormPlusG::TFormPlusG(QWidget* parent) : TFormEdicion(familia::edicionPlus(), parent)
{
    setObjectName(QStringLiteral("FormPlusG"));
    Disposicion d(this, QStringLiteral("Plus"), 8, 116, 106);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("&Códig&o:"), 12, 56, true);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("&Descripción:"), 40, 232);
    DBEdit1 = d.caja(QStringLiteral("DBEdit1"), QStringLiteral("NVentasD"), QStringLiteral("De&sde nº ventas:"), 68, 56);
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
    return {QStringLiteral("Administrador"), QStringLiteral("Consulta"), QStringLiteral("Consulta/Modific."),
            QStringLiteral("Listados"), QStringLiteral("Restringido"), QStringLiteral("Totales")};
}

TFormUsuarioG::TFormUsuarioG(QWidget* parent) : TFormEdicion(familia::edicionUsuario(), parent)
{
    setObjectName(QStringLiteral("FormUsuarioG"));
    Disposicion d(this, QStringLiteral("Usuario"), 10, 70, 58);
    TxtCodigo = d.caja(QStringLiteral("TxtCodigo"), QStringLiteral("Codigo"), QStringLiteral("Co&digo:"), 10, 56);
    TxtNombre = d.caja(QStringLiteral("TxtNombre"), QStringLiteral("Nombre"), QStringLiteral("N&ombre:"), 36, 214);
    QLabel* lTipo = d.etiqueta(QStringLiteral("&Tipo:"), 10, 62, 58);
    TxtTipo = new TDBComboBox(this);
    TxtTipo->setObjectName(QStringLiteral("TxtTipo"));
    TxtTipo->setGeometry(70, 62, 150, Disposicion::Alto + 1);
    TxtTipo->ponerElementos(tipos());
    TxtTipo->enlazar(tabla(), QStringLiteral("Tipo"));
    TxtTipo->ponerEtiqueta(lTipo);
    QLabel* lClave = d.etiqueta(QStringLiteral("Cla&ve:"), 10, 88, 58);
    DBEdit5 = new QLineEdit(this);
    DBEdit5->setObjectName(QStringLiteral("DBEdit5"));
    DBEdit5->setEchoMode(QLineEdit::Password);
    DBEdit5->setMaxLength(60);
    DBEdit5->setGeometry(70, 88, 100, Disposicion::Alto);
    lClave->setBuddy(DBEdit5);
    OpSinClave = new QCheckBox(QStringLiteral("&Sin contraseña"), this);
    OpSinClave->setObjectName(QStringLiteral("OpSinClave"));
    OpSinClave->setToolTip(QStringLiteral("Quita la contraseña del usuario"));
    OpSinClave->setGeometry(176, 88, 116, Disposicion::Alto);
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
    const bool tiene = claves::tieneClave(tabla()->fieldByName(QStringLiteral("Clave"))->value());
    DBEdit5->setPlaceholderText(tiene ? QStringLiteral("(sin cambios)") : QString());
    OpSinClave->setEnabled(tiene);
}

bool TFormUsuarioG::antesDeGuardar()
{
    const QString titulo = QStringLiteral("Faltan datos...");
    auto falta = [&](QWidget* caja, const QString& texto) {
        msInfo(texto, titulo);
        caja->setFocus();
        return false;
    };
    if (TxtCodigo->text().trimmed().isEmpty())
        return falta(TxtCodigo, QStringLiteral("Debe introducir el código del Usuario"));
    if (TxtNombre->text().trimmed().isEmpty())
        return falta(TxtNombre, QStringLiteral("Debe introducir el nombre del Usuario"));
    if (TxtTipo->currentText().isEmpty())
        return falta(TxtTipo, QStringLiteral("Debe introducir el tipo de Usuario"));
    motor::Field* clave = tabla()->fieldByName(QStringLiteral("Clave"));
    if (OpSinClave->isVisible() && OpSinClave->isChecked())
        clave->setValue(QVariant());
    else if (!DBEdit5->text().isEmpty())
        clave->setValue(claves::hash(DBEdit5->text()));
    return true;
}
