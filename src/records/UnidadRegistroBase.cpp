/*
 * Implements the record list and record edit windows. The list replaces the header's click sort
 * with one that closes the query, sorts and then stands again on the current code. After Añadir it
 * runs the family's edit window modally and stands on the new key. The edit window lays out its
 * rows from the descriptor, top to bottom, and records as it goes the picker buttons, the
 * looked-up labels and the code checks. Showing opens the lookup tables and, in view-only mode,
 * re-reads the record once; table signals then keep the looked-up texts current, and Aceptar runs
 * the date check and then the code checks in the order the rows were added.
 */
#include "records/UnidadRegistroBase.h"

#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/Esquema.h"
#include "data/Formatos.h"
#include "data/UnidadDatos.h"
#include "ui/DisposicionEdicion.h"
#include "ui/GrupoMoneda.h"
#include "ui/ManejoErrores.h"
#include "ui/Permisos.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
// The caption of every message shown when an accept check fails.
const QString TituloFaltan = QStringLiteral("Faltan datos...");
// Alto is the height of each box, label and picker button. Paso is the step between rows; a memo
// row adds its extra height on top of it.
constexpr int Alto = 21;
constexpr int Paso = 25;   // rows of the standard layout
} // namespace

// ------------------------------------------------------------------ lists

TFormListaRegistro::TFormListaRegistro(DescripcionLista descripcion, QString campoEliminar, QWidget* parent)
    : TFormLista(std::move(descripcion), parent), m_campoEliminar(std::move(campoEliminar))
{
    QHeaderView* h = Tabla()->horizontalHeader();
    // Removes the click's connections whose receiver is this window, so a header click runs only
    // the handler connected below.
    disconnect(h, &QHeaderView::sectionClicked, this, nullptr);
    connect(h, &QHeaderView::sectionClicked, this, [this](int col) {
        // The current code is read before sorting, so the list can return to the same record
        // afterwards.
        ejecutar([this, col] { ordenarSinRelectura([this, col] { TablaTitleClick(col); }, codigoActual()); });
    });
}

void TFormListaRegistro::ordenarSinRelectura(const std::function<void()>& fn, const QString& codigo)
{
    if (motor::Query* q = consulta())
        q->close();
    fn();
    // The list returns to the saved code; failing that, it goes to the first record. If "A12" is
    // not found after the sort, the list goes to the first record; if the list is empty, or no
    // code was given, it stays where fn left it.
    if (motor::Query* q = consulta(); q && !codigo.isEmpty() && !irACodigo(q, codigo) && q->recordCount() > 0)
        q->first();
}

void TFormListaRegistro::ActNuevoExecute()
{
    // A refused permission returns before the mode changes.
    if (!ComprobarUsuario(QStringLiteral("altas/bajas"), descripcion().permisoSinEmpresa))
        return;
    // The mode is set before the window is created, so its construction and showEvent see Nuevo.
    Estado().Modo = modo::Nuevo;
    // Stays Rejected when the family has no factory or the factory returns null; the list then
    // only refreshes.
    int resultado = QDialog::Rejected;
    if (descripcion().ventanaEdicion) {
        if (QDialog* w = descripcion().ventanaEdicion(this)) {
            w->setAttribute(Qt::WA_DeleteOnClose);
            resultado = w->exec();
        }
    }
    // The posted record is the edit table's current one.
    motor::Table* t = tablaEdicion();
    // The new key is read only on accept and only from an open table that has records; otherwise
    // it stays empty.
    const QString nuevo = resultado == QDialog::Accepted && t && t->isOpen() && t->recordCount() > 0
                              ? t->fieldByName(t->keyField())->asString() : QString();
    // With no new key the list only refreshes; otherwise the refresh goes through
    // ordenarSinRelectura so the list lands on the new record.
    if (nuevo.isEmpty())
        refrescar();
    else
        ordenarSinRelectura([this] { refrescar(); }, nuevo);
}

QString TFormListaRegistro::nombreAEliminar(motor::Table* t) const
{
    motor::Field* f = t->fieldByName(m_campoEliminar);
    // A null field leaves the delete question with an empty name.
    if (f->isNull())
        return QString();
    return f->type() == motor::FieldType::Date ? regional::fechaCorta(f->asDate()) : f->asString();
}

GrupoMoneda* crearGrupoMoneda(TFormEdicion* w, const QRect& caja, QPushButton*& bCambio)
{
    QLabel *l = nullptr, *ip = nullptr, *ie = nullptr;
    // The indicators start 8 px right of the box. The button starts 92 px right of it and is one
    // pixel higher and two taller than a box: for a box whose right edge is 300, the button spans
    // 392 to 431.
    GrupoMoneda::crearIndicadores(w, caja.right() + 8, caja.y(), l, ip, ie);
    bCambio = new QPushButton(QStringLiteral("&P/E"), w);
    bCambio->setObjectName(QStringLiteral("BCambio"));
    bCambio->setToolTip(QStringLiteral("Cambio de moneda"));
    bCambio->setFocusPolicy(Qt::TabFocus);
    bCambio->setGeometry(caja.right() + 92, caja.y() - 1, 40, Alto + 2);
    auto* g = new GrupoMoneda(l, ip, ie, bCambio, w);
    w->ponerGrupoMoneda(g);
    return g;
}

// ------------------------------------------------------------ edit window

TFormRegistroG::TFormRegistroG(DescripcionRegistro descripcion, QWidget* parent)
    : TFormEdicion(descripcion.edicion, parent), m_r(std::move(descripcion))
{
    if (motor::Table* t = tabla()) {
        // A field change refreshes the looked-up texts only when that field is one of them
        // (compared case-insensitively). Every record move and every state change refreshes them
        // too.
        connect(t, &motor::Dataset::fieldChanged, this, [this](const QString& nombre) {
            for (const auto& [texto, campo] : std::as_const(m_textos))
                if (campo.compare(nombre, Qt::CaseInsensitive) == 0) {
                    mostrarNombres();
                    return;
                }
        });
        connect(t, &motor::Dataset::currentChanged, this, &TFormRegistroG::mostrarNombres);
        connect(t, &motor::Dataset::stateChanged, this, &TFormRegistroG::mostrarNombres);
    }
    // With no rows nothing is laid out here; the caller places its own boxes with the helpers.
    if (!m_r.filas.isEmpty())
        construir();
}

QLabel* TFormRegistroG::ponerEtiqueta(const QString& texto, int x, int y, int ancho)
{
    return DisposicionEdicion::etiqueta(this, texto, x, y, ancho);
}

TDBEdit* TFormRegistroG::crearCaja(const QString& nombre, const QString& campo, const QRect& r, bool mayusculas)
{
    TDBEdit* e = DisposicionEdicion::cajaDeCampo(this, m_r.edicion.tablaEsquema, campo, nombre);
    e->ponerMayusculas(mayusculas);
    e->setGeometry(r);
    e->enlazar(tabla(), campo);
    return e;
}

TDBEdit* TFormRegistroG::crearFecha(const QString& nombre, const QString& campo, const QString& boton, const QRect& r)
{
    TDBEdit* e = crearCaja(nombre, campo, r);
    auto* b = new QToolButton(this);
    b->setObjectName(boton);
    b->setText(QStringLiteral("..."));
    b->setAutoRaise(true);
    b->setToolTip(QStringLiteral("Muestra un calendario"));
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(r.right() + 3, r.y(), 22, Alto);
    auto abrir = [this, e] { seleccionarFecha(e); };
    connect(b, &QToolButton::clicked, this, abrir);
    // The same calendar action is also registered with teclaSelector for the box.
    teclaSelector()->poner(e, abrir);
    // Kept so that view-only mode can hide every picker.
    m_botonesPicker << b;
    // Only the box named TxtFecha becomes TxtFecha, which drives the date check, the first focus
    // and the focus after a failed check.
    if (nombre == QLatin1String("TxtFecha"))
        TxtFecha = e;
    return e;
}

TDBEdit* TFormRegistroG::crearCodigo(const FilaRegistro& f, const QRect& r, int xFinNombre)
{
    TDBEdit* e = crearCaja(f.control, f.campo, r, true);
    QLabel* nombre = nullptr;
    int x = r.right() + 3;
    if (!f.boton.isEmpty()) {
        auto* b = new QToolButton(this);
        b->setObjectName(f.boton);
        b->setText(QStringLiteral("..."));
        b->setAutoRaise(true);
        b->setToolTip(QStringLiteral("Muestra la lista para seleccionar"));
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(x, r.y(), 22, Alto);
        // The name label starts after the 22 px button and a 4 px gap. For a box whose right edge
        // is 200, the button is at 203 and the name at 229.
        x += 26;
        const int modo = f.modo;
        auto abrir = [this, e, modo] { seleccionarCodigo(e, modo); };
        connect(b, &QToolButton::clicked, this, abrir);
        teclaSelector()->poner(e, abrir);
        m_botonesPicker << b;
    }
    // The name label is made only when there is room for it before xFinNombre.
    if (!f.nombreEtiqueta.isEmpty() && xFinNombre > x) {
        nombre = new QLabel(this);
        nombre->setObjectName(f.nombreEtiqueta);
        nombre->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        nombre->setGeometry(x, r.y(), xFinNombre - x, Alto);
        nombre->setTextInteractionFlags(Qt::NoTextInteraction);
        ponerTextoBuscado(nombre, f.campoNombre);
    }
    // A code with a lookup field is checked on accept even when it has no name label. The order of
    // appending is the order of the checks.
    if (!f.campoNombre.isEmpty())
        m_codigos.append({e, f.campoNombre, f.noExiste});
    return e;
}

void TFormRegistroG::construir()
{
    const int ancho = m_r.edicion.tamano.width();
    const int xFin = ancho - 8;
    int y = 8;
    for (const FilaRegistro& f : std::as_const(m_r.filas)) {
        QWidget* caja = nullptr;
        // A row without a width runs to 8 px from the window's edge: a 500 px window with xCaja
        // 124 gives a box 368 px wide.
        const int w = f.ancho > 0 ? f.ancho : xFin - m_r.xCaja;
        const QRect r(m_r.xCaja, y, w, Alto);
        switch (f.tipo) {
        case FilaRegistro::Tipo::Fecha:
            caja = crearFecha(f.control, f.campo, f.boton, r);
            break;
        case FilaRegistro::Tipo::Texto:
            caja = crearCaja(f.control, f.campo, r);
            break;
        case FilaRegistro::Tipo::Codigo:
            caja = crearCodigo(f, r, xFin);
            break;
        case FilaRegistro::Tipo::Importe: {
            TxtImporte = crearCaja(f.control, f.campo, r);
            caja = TxtImporte;
            QPushButton* b = nullptr;
            Grupo = crearGrupoMoneda(this, r, b);
            Grupo->anadirCaja(TxtImporte, f.campo, f.campoEuros);
            if (!m_r.cambioEnfoca) {
                // The toggle leaves the focus where it is: on the button when clicked.
                Grupo->ponerCajaFoco(nullptr);
                b->setFocusPolicy(Qt::StrongFocus);
            }
            // The button is kept so it can be placed after Aceptar and Cancelar in the tab order.
            m_botonesMoneda.append({b, b->geometry()});
            break;
        }
        case FilaRegistro::Tipo::Casilla: {
            auto* c = new TDBCheckBox(f.etiqueta, this);
            c->setObjectName(f.control);
            c->setGeometry(m_r.xCaja, y, w, Alto);
            c->enlazar(tabla(), f.campo);
            break;
        }
        case FilaRegistro::Tipo::Memo: {
            auto* m = new TDBMemo(this);
            m->setObjectName(f.control);
            m->setGeometry(m_r.xCaja, y, w, f.alto);
            m->enlazar(tabla(), f.campo);
            m->ponerEtiqueta(ponerEtiqueta(f.etiqueta, m_r.xEtiqueta, y, m_r.anchoEtiqueta));
            // Together with the step below, the next row starts alto + 4 below the memo's top. A
            // memo 60 px high moves the next row down 64 px. The memo's label was placed at the
            // memo's top.
            y += f.alto - Paso + 4;
            break;
        }
        }
        // Only the date, text, code and amount boxes get a side label here. The check box carries
        // its own text, and the memo was labelled above, so both leave caja null.
        if (auto* c = dynamic_cast<ControlDatos*>(caja); c && !f.etiqueta.isEmpty())
            c->ponerEtiqueta(ponerEtiqueta(f.etiqueta, m_r.xEtiqueta, y, m_r.anchoEtiqueta));
        y += Paso;
    }

    // Aceptar and Cancelar at the bottom right.
    const int yb = m_r.edicion.tamano.height() - 33;
    BAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BAceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    BAceptar->setGeometry(ancho - 178, yb, 80, 25);
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    BCancelar->setGeometry(ancho - 90, yb, 80, 25);
    // The P/E button comes after Aceptar and Cancelar in the tab order.
    QWidget* previo = BCancelar;
    for (const auto& par : std::as_const(m_botonesMoneda)) {
        QWidget::setTabOrder(previo, par.first);
        previo = par.first;
    }
    // When there is no date row, both focus targets are null.
    focoNuevo = focoModificar = TxtFecha;
    terminarConstruccion();
}

TDBEdit* TFormRegistroG::caja(const QString& nombre) const
{
    // findChild searches all descendants by object name and returns null when none matches.
    return findChild<TDBEdit*>(nombre);
}

QLabel* TFormRegistroG::nombreBuscado(const QString& nombreEtiqueta) const
{
    return findChild<QLabel*>(nombreEtiqueta);
}

QAbstractButton* TFormRegistroG::boton(const QString& nombre) const
{
    return findChild<QAbstractButton*>(nombre);
}

void TFormRegistroG::abrirTablasBusqueda()
{
    // The lookups read these; a closed source table reads as "no such code".
    if (!Datos())
        return;
    // Names the data module does not know give null and are skipped. Tables that are already open
    // are left as they are.
    for (const QString& n : std::as_const(m_r.tablasBusqueda))
        if (motor::Table* t = Datos()->tabla(n); t && !t->isOpen())
            t->open();
}

void TFormRegistroG::showEvent(QShowEvent* e)
{
    ejecutarProtegido([this] {
        abrirTablasBusqueda();
        // View-only mode looks the record up in the table: read it again
        // first, or a record another seat deleted would still be shown.
        motor::Table* t = tabla();
        // m_releida limits the re-read to the first show. Only a browsing table is refreshed,
        // never one being edited.
        if (!m_releida && Estado().Modo == modo::Zoom && t && t->isOpen()
            && t->state() == motor::Dataset::State::Browse)
            t->refresh();
        m_releida = true;
    });
    TFormEdicion::showEvent(e);
    // The texts are refreshed after the base class's show has run.
    mostrarNombres();
}

void TFormRegistroG::alMostrarNuevo()
{
    // The working date is written only when the table has a Fecha field and the working date is
    // valid.
    if (motor::Field* f = tabla()->findField(QStringLiteral("Fecha")); f && Estado().FechaTrabajo.isValid())
        f->setValue(Estado().FechaTrabajo);
}

void TFormRegistroG::alMostrarZoom()
{
    for (QAbstractButton* b : std::as_const(m_botonesPicker))
        b->hide();
}

void TFormRegistroG::mostrarNombres()
{
    motor::Table* t = tabla();
    for (const auto& [etiqueta, campo] : std::as_const(m_textos)) {
        QString texto;
        if (t && t->isOpen()) {
            try {
                motor::Field* f = t->fieldByName(campo);
                texto = f->asString();
                // Fields whose names start with "CP" show as five zero-padded digits: a stored
                // 8001 shows as "08001".
                if (!f->isNull() && campo.startsWith(QLatin1String("CP"), Qt::CaseInsensitive))
                    texto = QStringLiteral("%1").arg(qRound(f->asFloat()), 5, 10, QLatin1Char('0'));
            } catch (const std::exception&) {
                // A lookup that cannot be read shows nothing (and fails the check).
            }
        }
        // A closed table leaves every looked-up text empty.
        etiqueta->setText(texto);
    }
}

// The first failing check shows its message and stops the accept.
bool TFormRegistroG::comprobarAlAceptar()
{
    motor::Table* t = tabla();
    if (TxtFecha) {
        motor::Field* f = t->fieldByName(TxtFecha->nombreCampo());
        if (f->isNull()) {
            fallo(TxtFecha, QStringLiteral("Debe introducir una fecha."), TituloFaltan);
            return false;
        }
    }
    for (const Codigo& c : std::as_const(m_codigos)) {
        QString nombre;
        try {
            // A lookup field that cannot be read counts as empty, so its code fails.
            nombre = t->fieldByName(c.campoNombre)->asString();
        } catch (const std::exception&) {
        }
        if (nombre.isEmpty()) {
            // With noExiste "No existe ningún cliente con el código: " and "X9" typed in the box,
            // the message ends "código: X9.".
            fallo(c.caja, c.noExiste + c.caja->text() + QLatin1Char('.'), TituloFaltan);
            return false;
        }
    }
    return true;
}

void TFormRegistroG::alMostrarModificar()
{
    motor::Table* t = tabla();
    if (!t || !editable())
        return;
    for (int i = 0; i < t->fieldCount(); ++i) {
        motor::Field* f = t->field(i);
        // Lookup and null fields are skipped. Only fields that formatos::moneda gives a currency
        // for are rounded.
        if (f->isLookup() || f->isNull())
            continue;
        if (const auto m = formatos::moneda(t->tableName(), f->name())) {
            const QVariant r = formatos::redondeaDinero(f->value(), *m);
            // Only a value that rounding changes is written back.
            if (r != f->value())
                f->setValue(r);
        }
    }
}

bool TFormRegistroG::antesDeGuardar()
{
    return comprobarAlAceptar();
}

void TFormRegistroG::seleccionarCodigo(TDBEdit* caja, int modo, bool conNuevo)
{
    // The box takes the focus first, so it is the box the focus moves on from.
    caja->setFocus(Qt::OtherFocusReason);
    const QString v = elegirCodigo(modo, conNuevo, this);
    // An empty choice, or a window that cannot be edited, leaves the field as it was.
    if (v.isEmpty() || !editable())
        return;
    tabla()->fieldByName(caja->nombreCampo())->setValue(v);
    caja->setFocus(Qt::OtherFocusReason);
    // After the code is written, the focus goes back to the box and then on to the next control.
    focusNextPrevChild(true);
}

void TFormRegistroG::seleccionarFecha(TDBEdit* caja)
{
    const QString v = elegirFecha(this);
    if (v.isEmpty() || !editable())
        return;
    // A text that regional::leeFecha cannot read leaves the field unchanged. The focus is not
    // moved.
    if (const auto d = regional::leeFecha(v))
        tabla()->fieldByName(caja->nombreCampo())->setValue(*d);
}
