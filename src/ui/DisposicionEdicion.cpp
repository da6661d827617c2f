/*
 * Builds an edit window's widgets at fixed pixel positions, each as a child of the window, and
 * binds data boxes to the window's table. The layout keeps the label column, the box column and
 * the label width given to the constructor. Callers override these per call, with -1 meaning the
 * default. Currency buttons are only recorded by moneda(); colocarBotonesMoneda() later gives them
 * their geometry and tab position, starting the tab chain at BCancelar, so it has to follow
 * botones().
 */
#include "ui/DisposicionEdicion.h"

#include "data/Esquema.h"
#include "ui/GrupoMoneda.h"
#include "ui/UnidadEdicionBase.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The window must be non-null and already hold its table; the table is read once here and used for
// every later binding.
DisposicionEdicion::DisposicionEdicion(TFormEdicion* w, const QString& tablaEsquema, int xEtiqueta, int xCaja,
                                       int anchoEtiqueta)
    : m_w(w), m_t(w->tabla()), m_tabla(tablaEsquema), m_xl(xEtiqueta), m_xc(xCaja), m_al(anchoEtiqueta)
{
}

QWidget* DisposicionEdicion::padre() const { return m_w; }

QLabel* DisposicionEdicion::etiqueta(QWidget* padre, const QString& texto, int x, int y, int ancho)
{
    auto* l = new QLabel(texto, padre);
    // Example: a box whose top is at y = 40 gets a label from 43 to 59, which is 16 pixels tall.
    l->setGeometry(x, y + 3, ancho, 16);
    return l;
}

TDBEdit* DisposicionEdicion::cajaDeCampo(QWidget* padre, const QString& tablaEsquema, const QString& campo,
                                         const QString& nombre)
{
    const esquema::Campo* c = esquema::campo(tablaEsquema, campo);
    // With no schema entry for the field, no control is built and a plain box is made below.
    ControlDatos* control = c ? crearControl(*c, padre) : nullptr;
    auto* e = dynamic_cast<TDBEdit*>(control);
    if (!e) {
        // Only edit boxes come here; anything else would be a stray widget.
        if (control)
            delete control->widget();
        e = new TDBEdit(padre);
    }
    // The name is set after any replacement, so the plain box gets it too.
    e->setObjectName(nombre);
    return e;
}

TDBEdit* DisposicionEdicion::caja(const QString& nombre, const QString& campo, const QString& texto, int y, int ancho,
                                  bool mayusculas, int x, int xEtiqueta, int anchoEtiqueta)
{
    TDBEdit* e = cajaDeCampo(m_w, m_tabla, campo, nombre);
    e->ponerMayusculas(mayusculas);
    // Example: with x left at -1 the box goes to the layout's box column m_xc; a second box on the
    // same row passes its own x.
    e->setGeometry(x < 0 ? m_xc : x, y, ancho, Alto);
    e->enlazar(m_t, campo);
    // The label takes the default column and width unless xEtiqueta or anchoEtiqueta are given,
    // which lets two labelled boxes share one row.
    e->ponerEtiqueta(etiqueta(texto, xEtiqueta < 0 ? m_xl : xEtiqueta, y, anchoEtiqueta < 0 ? m_al : anchoEtiqueta));
    return e;
}

TDBMemo* DisposicionEdicion::memo(const QString& texto, int y, int ancho, int alto)
{
    auto* m = new TDBMemo(m_w);
    m->setObjectName(QStringLiteral("DBMemo1"));
    m->setGeometry(m_xc, y, ancho, alto);
    // The memo is always bound to the Observacion field, whatever the schema table passed to the
    // constructor.
    m->enlazar(m_t, QStringLiteral("Observacion"));
    m->ponerEtiqueta(etiqueta(texto, m_xl, y, m_al));
    return m;
}

void DisposicionEdicion::botones(int ancho, int y, const QString& pistaAceptar)
{
    m_w->BAceptar = new QPushButton(QStringLiteral("&Aceptar"), m_w);
    m_w->BAceptar->setObjectName(QStringLiteral("BAceptar"));
    m_w->BAceptar->setToolTip(pistaAceptar);
    // Example: for ancho 400, Aceptar spans 222 to 302 and Cancelar spans 310 to 390. That leaves
    // an 8-pixel gap between them and 10 pixels at the right.
    m_w->BAceptar->setGeometry(ancho - 178, y, 80, 25);
    m_w->BCancelar = new QPushButton(QStringLiteral("&Cancelar"), m_w);
    m_w->BCancelar->setObjectName(QStringLiteral("BCancelar"));
    m_w->BCancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    m_w->BCancelar->setGeometry(ancho - 90, y, 80, 25);
}

void DisposicionEdicion::seleccion(int y, const QString& pista)
{
    auto* b = new QToolButton(m_w);
    b->setObjectName(QStringLiteral("BSeleccionar"));
    b->setText(QStringLiteral("..."));
    b->setAutoRaise(true);
    b->setToolTip(pista);
    // The code box TxtCodigo must already be placed, because this button starts 3 pixels past its
    // right edge.
    b->setGeometry(m_w->TxtCodigo->geometry().right() + 3, y, 22, Alto);
    m_w->BSeleccionar = b;
}

GrupoMoneda* DisposicionEdicion::moneda(TDBEdit* caja, const QString& pesetas, const QString& euros,
                                        const QString& sufijo, const QString& textoBoton)
{
    QLabel *l = nullptr, *ip = nullptr, *ie = nullptr;
    const QRect r = caja->geometry();
    // Example: a box whose right edge is 200 gets its signs at 208 and its caption from 228 to
    // 288; the button below starts at 292.
    GrupoMoneda::crearIndicadores(m_w, r.right() + 8, r.y(), l, ip, ie);
    // The suffix is appended here, replacing the names crearIndicadores() gave, so several groups
    // in one window get distinct widget names.
    l->setObjectName(QStringLiteral("LMoneda") + sufijo);
    ip->setObjectName(QStringLiteral("IPeseta") + sufijo);
    ie->setObjectName(QStringLiteral("IEuro") + sufijo);
    auto* b = new QPushButton(textoBoton, m_w);
    b->setObjectName(QStringLiteral("BCambio") + sufijo);
    b->setToolTip(QStringLiteral("Cambio de moneda"));
    b->setFocusPolicy(Qt::TabFocus);
    // Only the geometry is recorded; it is applied later by colocarBotonesMoneda(). The button
    // sits one pixel higher and two taller than the box.
    m_botonesMoneda << QPair<QPushButton*, QRect>(b, QRect(r.right() + 92, r.y() - 1, 40, Alto + 2));
    auto* g = new GrupoMoneda(l, ip, ie, b, m_w);
    g->anadirCaja(caja, pesetas, euros);
    m_w->ponerGrupoMoneda(g);
    return g;
}

void DisposicionEdicion::colocarBotonesMoneda()
{
    // Each recorded geometry is applied in the order moneda() was called.
    for (const auto& [b, r] : std::as_const(m_botonesMoneda))
        b->setGeometry(r);
    QWidget* previo = m_w->BCancelar;
    // Chains BCancelar to the first currency button and each button to the next, so tabbing
    // reaches them in creation order.
    for (const auto& par : std::as_const(m_botonesMoneda)) {
        QWidget::setTabOrder(previo, par.first);
        previo = par.first;
    }
}
