/*
 * Builds the date and representative selection shared by the period windows, and the dialog base
 * that hosts it. BarraPeriodo creates the group box and its widgets inside the window.
 * TFormPeriodo::prepararVentana creates the bar, copies its widget pointers into the window's
 * named fields and returns the column where the rest of the window goes. A picker opens from a
 * "..." button or the "+" key and writes back through abrirSelector, which emits cambiado only
 * when the box really changed.
 */
#include "ui/BarraPeriodo.h"

#include "data/Modos.h"
#include "ui/ControlesDatos.h"
#include "ui/ManejoErrores.h"
#include "ui/Selectores.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

BarraPeriodo::BarraPeriodo(QWidget* ventana, const QString& textoOrden, const QString& nombreOrden,
                           const QString& pistaOrden)
    : QObject(ventana), m_ventana(ventana)
{
    grupo = new QGroupBox(QStringLiteral("Selección de datos "), ventana);
    grupo->setObjectName(QStringLiteral("G1"));
    auto* fila = new QHBoxLayout(grupo);
    fila->setContentsMargins(6, 4, 6, 6);
    fila->setSpacing(3);
    auto boton = [this](QToolButton*& b, const char* nombre, const QString& pista) {
        b = new QToolButton(grupo);
        b->setObjectName(QString::fromLatin1(nombre));
        b->setText(QStringLiteral("..."));
        b->setToolTip(pista);
        // No focus for the buttons, so Tab and Enter (focusNextChild) move from box to box without
        // stopping on a "...".
        b->setFocusPolicy(Qt::NoFocus);
    };
    // "+" in a box opens its picker instead of being typed.
    auto* teclas = new TeclaSelector(this);
    auto caja = [this, ventana, teclas](QLineEdit*& c, const char* nombre, int caracteres) {
        c = new QLineEdit(grupo);
        c->setObjectName(QString::fromLatin1(nombre));
        // Wide enough for that many 9s plus 12 pixels: ten for a date, five for the
        // representative's code.
        c->setFixedWidth(ventana->fontMetrics().horizontalAdvance(QString(caracteres, QLatin1Char('9'))) + 12);
        // The lambda keeps the box pointer itself, not the reference c, which is bound to the
        // member being filled.
        QLineEdit* esta = c;
        teclas->poner(c, [this, esta] { abrirSelector(esta); });
    };
    auto etiqueta = [this](const QString& t, QWidget* buddy) {
        auto* l = new QLabel(t, grupo);
        l->setBuddy(buddy);
        return l;
    };
    caja(desde, "TxtDesdeFecha", 10);
    caja(hasta, "TxtHastaFecha", 10);
    for (QLineEdit* f : {desde, hasta})
        prepararCajaFecha(f);
    caja(comercial, "TxtComercial", 5);
    // The box is sized for five digits but takes at most four characters.
    comercial->setMaxLength(4);
    boton(bDesde, "BDFecha", QStringLiteral("Muestra un calendario"));
    boton(bHasta, "BHFecha", QStringLiteral("Muestra un calendario"));
    boton(bComercial, "BComercial", QStringLiteral("Muestra la lista de comerciales para seleccionar"));
    nombreComercial = new QLabel(grupo);
    nombreComercial->setObjectName(QStringLiteral("LNombreComercial"));
    nombreComercial->setMinimumWidth(180);
    orden = new QPushButton(textoOrden, grupo);
    orden->setObjectName(nombreOrden);
    orden->setToolTip(pistaOrden);
    orden->setAutoDefault(false);
    fila->addWidget(etiqueta(QStringLiteral("&Desde fecha:"), desde));
    fila->addWidget(desde);
    fila->addWidget(bDesde);
    fila->addSpacing(10);
    fila->addWidget(etiqueta(QStringLiteral("&Hasta fecha:"), hasta));
    fila->addWidget(hasta);
    fila->addWidget(bHasta);
    fila->addSpacing(10);
    fila->addWidget(etiqueta(QStringLiteral("C&omercial:"), comercial));
    fila->addWidget(comercial);
    fila->addWidget(bComercial);
    fila->addWidget(nombreComercial, 1);
    fila->addWidget(orden);
    // Each button is tied to its own box, so a click opens that box's picker; errors go to
    // ejecutarProtegido.
    for (auto [b, c] : {std::pair{bDesde, desde}, std::pair{bHasta, hasta}, std::pair{bComercial, comercial}}) {
        QLineEdit* caja = c;
        connect(b, &QToolButton::clicked, this, [this, caja] { ejecutarProtegido([this, caja] { abrirSelector(caja); }); });
    }
}

void BarraPeriodo::abrirSelector(QLineEdit* caja)
{
    // The representative's box gets a code from the representatives list, and any other box gets a
    // date. An empty answer means nothing was chosen, so nothing is written and no signal is sent.
    const QString valor = caja == comercial ? elegirCodigo(modos::Comerciales, false, m_ventana) : elegirFecha(m_ventana);
    // An unchanged value sends no cambiado either, so listeners do not recompute for nothing.
    if (!valor.isEmpty() && valor != caja->text()) {
        if (caja == comercial)
            caja->setText(valor);
        else
            ponerTextoFecha(caja, valor);
        emit cambiado();
    }
    // Focus goes back to the box whether or not anything was chosen.
    caja->setFocus();
}

void TFormPeriodo::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Return and Enter are consumed here and never reach QDialog, so they never press a
        // default button.
        if (m_barra && focusWidget() == m_barra->comercial)
            ejecutarProtegido([this] { ejecutarOrden(); });
        else
            focusNextChild();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFormPeriodo::reject()
{
    // Hidden first: the frame's close closes this dialog, and a dialog's
    // close event rejects it again and refuses while it is still visible,
    // which would keep the frame open.
    QDialog::reject();
    auto* marco = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The frame's close comes back into reject(); m_cerrando makes that nested call skip closing
    // the frame a second time.
    if (marco && !m_cerrando) {
        m_cerrando = true;
        marco->close();
        m_cerrando = false;
    }
}

std::function<QString(QWidget*, const QString&, const QString&, const QString&)>& TFormPeriodo::elegirFichero()
{
    // One static function is shared by every window; assigning through the returned reference
    // replaces it for all of them. An "all files" filter is always added after the caller's
    // filter.
    static std::function<QString(QWidget*, const QString&, const QString&, const QString&)> f =
        [](QWidget* padre, const QString& titulo, const QString& propuesto, const QString& filtro) {
            return QFileDialog::getSaveFileName(padre, titulo, propuesto,
                                                filtro + QStringLiteral(";;Todos los ficheros (*)"));
        };
    return f;
}

QVBoxLayout* TFormPeriodo::prepararVentana(const QString& nombre, const QString& titulo, const QString& orden,
                                           const QString& nombreOrden, const QString& pistaOrden)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Made a top-level window in its own right, not a dialog window, before the frame takes it.
    setWindowFlags(Qt::Window);
    setObjectName(nombre);
    setWindowTitle(titulo);
    QFont letra(QStringLiteral("Liberation Sans"));
    letra.setPointSizeF(8);
    setFont(letra);

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(6, 6, 6, 6);
    capa->setSpacing(5);
    m_barra = new BarraPeriodo(this, orden, nombreOrden, pistaOrden);
    // These fields alias the bar's widgets and stay null until prepararVentana has run.
    TxtDesdeFecha = m_barra->desde;
    TxtHastaFecha = m_barra->hasta;
    TxtComercial = m_barra->comercial;
    BDFecha = m_barra->bDesde;
    BHFecha = m_barra->bHasta;
    BComercial = m_barra->bComercial;
    LNombreComercial = m_barra->nombreComercial;
    capa->addWidget(m_barra->grupo);
    return capa;
}

void TFormPeriodo::mostrarNombreComercial()
{
    const QString codigo = TxtComercial->text().trimmed();
    LNombreComercial->setText(codigo.isEmpty() ? QStringLiteral("(todos los comerciales)") : nombreDeComercial(codigo));
}
