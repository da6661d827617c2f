#include "ui/UnidadEdicionBase.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "core/Nif.h"
#include "core/Utilidades.h"
#include "data/UnidadDatos.h"
#include "ui/GrupoMoneda.h"
#include "ui/ManejoErrores.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace {
const QString TituloError = QStringLiteral("Error...");
const QString TituloDescartar = QStringLiteral("Descartar cambios...");
}

TFormEdicion::TFormEdicion(DescripcionEdicion descripcion, QWidget* parent)
    : QDialog(parent), m_d(std::move(descripcion))
{
    // Fixed single border, neither minimised nor maximised. The close button
    // is a Cancelar (it asks before discarding); without it X11 window
    // managers are given no list of allowed functions and offer them all.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(m_d.titulo);
    setFixedSize(m_d.tamano);
    setModal(true);
}

TFormEdicion::~TFormEdicion()
{
    if (m_filtro)
        qApp->removeEventFilter(this);
}

motor::Table* TFormEdicion::tabla() const
{
    return m_d.tabla ? m_d.tabla() : nullptr;
}

bool TFormEdicion::editable() const
{
    motor::Table* t = tabla();
    if (!t)
        return false;
    const auto st = t->state();
    return st == motor::Dataset::State::Edit || st == motor::Dataset::State::Insert;
}

QList<ControlDatos*> TFormEdicion::controles() const
{
    QList<ControlDatos*> l;
    for (QWidget* w : findChildren<QWidget*>())
        if (auto* c = dynamic_cast<ControlDatos*>(w))
            l << c;
    return l;
}

void TFormEdicion::terminarConstruccion()
{
    if (TxtCodigo)
        ponerComprobacion(TxtCodigo, [this] { return TxtCodigoExit(); });
    if (TxtNombre)
        ponerComprobacion(TxtNombre, [this] { return TxtNombreExit(); });
    if (TxtNIF) {
        ponerComprobacion(TxtNIF, [this] { return TxtNIFExit(); });
        m_etiquetasIdentificador.insert(TxtNIF, QStringLiteral("NIF"));
    }
    if (BAceptar) {
        BAceptar->setAutoDefault(false);
        connect(BAceptar, &QAbstractButton::clicked, this, [this] {
            // A check that failed during this press took the focus back:
            // the press does not go on to accept.
            if (m_falloReciente) {
                m_falloReciente = false;
                return;
            }
            // Pressed without leaving the box (an accelerator on a button
            // that takes no focus, a click from code): the box's check runs first.
            if (!comprobarCajaConFoco())
                return;
            BAceptarClick();
        });
    }
    if (BCancelar) {
        BCancelar->setAutoDefault(false);
        connect(BCancelar, &QAbstractButton::clicked, this, &TFormEdicion::BCancelarClick);
    }
    if (BSeleccionar) {
        BSeleccionar->setFocusPolicy(Qt::NoFocus);
        connect(BSeleccionar, &QAbstractButton::clicked, this, &TFormEdicion::BSeleccionarClick);
    }
}

void TFormEdicion::ponerComprobacion(QWidget* caja, std::function<bool()> fn)
{
    m_comprobaciones.insert(caja, std::move(fn));
}

// ---------------------------------------------------------------- showing

void TFormEdicion::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!m_filtro) {
        // Key preview and box-exit checks at window level.
        qApp->installEventFilter(this);
        m_filtro = true;
    }
    if (m_mostrada)
        return;
    m_mostrada = true;
    ajustarALaLetra();
    // Centred on the screen, not on the window that opened it.
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    ejecutarProtegido([this] { FormShow(); });
}

namespace {

// Controls placed by coordinates: children of the window or of a plain
// container placed the same way, with no layout in charge of them.
bool colocadoAMano(const QWidget* w, const QWidget* ventana)
{
    const QWidget* p = w->parentWidget();
    if (!p || p->layout() || w->isWindow())
        return false;
    if (p == ventana)
        return true;
    const bool contenedor = qobject_cast<const QGroupBox*>(p) || p->metaObject() == &QFrame::staticMetaObject
        || p->metaObject() == &QWidget::staticMetaObject;
    return contenedor && colocadoAMano(p, ventana);
}

// The room a caption needs to be read whole: a label's fixed text (not a
// data panel with a frame), a check box, a button's text (a button's own
// minimum width is no caption); empty for anything else.
QSize leyenda(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return !l->text().isEmpty() && l->pixmap().isNull() && l->frameShape() == QFrame::NoFrame && !l->wordWrap()
            ? l->sizeHint()
            : QSize();
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return w->sizeHint();
    if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) {
        const QFontMetrics fm = b->fontMetrics();
        return {fm.horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))) + 8, fm.height() + 4};
    }
    return {};
}

} // namespace

void TFormEdicion::ajustarALaLetra()
{
    // The windows are laid out in pixels for the program's original face.
    // With a larger one (a 12-point desktop font) their captions would be
    // cut: the window and every control placed by coordinates grow in the
    // same proportion, just enough for the widest-needing caption. A window
    // with a layout only needs room for it.
    if (layout()) {
        const QSize necesario = layout()->totalMinimumSize();
        if (necesario.width() > width() || necesario.height() > height())
            setFixedSize(size().expandedTo(necesario));
        return;
    }
    QList<QWidget*> manuales;
    double fx = 1.0, fy = 1.0;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!colocadoAMano(w, this))
            continue;
        manuales << w;
        const QSize h = leyenda(w);
        if (h.isEmpty() || w->width() <= 0 || w->height() <= 0)
            continue;
        fx = std::max(fx, double(h.width()) / w->width());
        fy = std::max(fy, double(h.height()) / w->height());
    }
    if (fx <= 1.0 && fy <= 1.0)
        return;
    auto escalar = [fx, fy](const QRect& r) {
        const int x = qRound(r.x() * fx), y = qRound(r.y() * fy);
        return QRect(x, y, qRound((r.x() + r.width()) * fx) - x, qRound((r.y() + r.height()) * fy) - y);
    };
    for (QWidget* w : std::as_const(manuales)) {
        const QRect r = escalar(w->geometry());
        // Sizes fixed by the window's maker stay fixed, at the new size.
        if (w->minimumWidth() == w->maximumWidth())
            w->setFixedWidth(r.width());
        if (w->minimumHeight() == w->maximumHeight())
            w->setFixedHeight(r.height());
        w->setGeometry(r);
    }
    setFixedSize(escalar(QRect(QPoint(0, 0), size())).size());
}

void TFormEdicion::hideEvent(QHideEvent* e)
{
    if (m_filtro) {
        qApp->removeEventFilter(this);
        m_filtro = false;
    }
    QDialog::hideEvent(e);
}

void TFormEdicion::FormShow()
{
    m_modo = Estado().Modo;
    if (!m_grupos.isEmpty()
        && leBoolINI(ini::Aplicacion, ini::IntroducirImportesEuros, ini::DefIntroducirImportesEuros))
        for (GrupoMoneda* g : m_grupos)
            g->cambiar();
    motor::Table* t = tabla();
    if (!t)
        return;
    if (m_d.abrirSiempre && !t->isOpen())
        t->open();
    if (m_modo == modo::Nuevo) {
        setWindowTitle(m_d.tituloNuevo);
        if (!t->isOpen())
            t->open();
        t->insert();
        alMostrarNuevo();
        if (focoNuevo)
            focoNuevo->setFocus();
    } else if (m_modo == modo::Modificar) {
        setWindowTitle(m_d.tituloModificar);
        if (TxtCodigo)
            TxtCodigo->setEnabled(false);
        if (BSeleccionar)
            BSeleccionar->hide();
        alMostrarModificar();
        if (focoModificar)
            focoModificar->setFocus();
    } else if (m_modo == modo::Zoom) {
        setWindowTitle(m_d.tituloZoom);
        // Re-read first: a record another seat deleted must be reported, not
        // shown from this seat's old copy.
        if (!t->isOpen())
            t->open();
        else
            t->refresh();
        if (!localizarCodigo(t, Estado().CodigoActual)) {
            // Showing another record under "Visualizar" would mislead.
            msError(QStringLiteral("El registro actual ha sido ELIMINADO por otro usuario. "
                                   "Pulse refrescar para actualizar los cambios."),
                    QStringLiteral("Registro eliminado..."));
            QTimer::singleShot(0, this, [this] { BCancelarClick(); });
        }
        if (BSeleccionar)
            BSeleccionar->hide();
        if (BAceptar)
            BAceptar->hide();
        alMostrarZoom();
        if (BCancelar)
            BCancelar->setFocus();
    }
    for (ControlDatos* c : controles())
        c->refrescar();
    if (m_modo == modo::Modificar)
        for (auto it = m_etiquetasIdentificador.cbegin(); it != m_etiquetasIdentificador.cend(); ++it)
            if (motor::Field* f = it.key()->campo())
                m_identificadoresAceptados.insert(it.key(), nif::normalizar(f->asString()).texto);
}

// ---------------------------------------------------------------- closing

void TFormEdicion::closeEvent(QCloseEvent* e)
{
    if (!m_cerrada) {
        // The window manager's close (Alt+F4) is a Cancelar: it asks first.
        if (!preguntarDescartar()) {
            e->ignore();
            return;
        }
        m_cerrada = true;
        ejecutarProtegido([this] { FormClose(); });
    }
    QDialog::closeEvent(e);
}

void TFormEdicion::reject()
{
    // Esc and the window manager's close: Cancelar.
    if (!m_cerrada)
        BCancelarClick();
    else
        QDialog::reject();
}

void TFormEdicion::FormClose()
{
    if (m_filtro) {
        qApp->removeEventFilter(this);
        m_filtro = false;
    }
    // A window that is gone never leaves a half-made record behind.
    if (editable()) {
        try {
            tabla()->cancel();
        } catch (...) {
        }
    }
    if (m_d.cerrarTC && Datos() && Datos()->TC)
        Datos()->TC->close();
}

void TFormEdicion::BAceptarClick()
{
    // Every box must store what it shows: one that cannot has said why, and
    // nothing is posted.
    for (ControlDatos* c : controles()) {
        if (!c->confirmar()) {
            volverACaja(c->widget());
            return;
        }
    }
    if (!antesDeGuardar())
        return;
    motor::Table* t = tabla();
    if (t && editable()) {
        for (GrupoMoneda* g : m_grupos) {
            if (!g->derivar(Estado().CambioEmpresa)) {
                // A company record written by other means: no division by it.
                msError(QStringLiteral("El cambio de la empresa debe ser mayor que cero."), TituloError);
                return;
            }
        }
        try {
            grabar();
        } catch (const std::exception& e) {
            // The data module has shown an engine refusal (EAbort); anything
            // else (a required field left empty) goes to the application's
            // error handling. Either way the record stays in edit or insert
            // state and the window open.
            if (QWidget* w = focoAlFallar()) {
                m_comprobando = true;
                w->setFocus(Qt::OtherFocusReason);
                m_comprobando = false;
            }
            informarExcepcion(e);
            return;
        }
    }
    m_cerrada = true;
    ejecutarProtegido([this] { FormClose(); });
    accept();
    close();
}

bool TFormEdicion::hayCambios() const
{
    if (m_cerrada || !editable())
        return false;
    for (ControlDatos* c : controles())
        if (c->modificado())
            return true;
    return false;
}

bool TFormEdicion::preguntarDescartar()
{
    if (!hayCambios())
        return true;
    const bool si = msNo(QStringLiteral("Los cambios de este registro no se han guardado.\n\n"
                                        "¿Desea descartar los cambios?"),
                         TituloDescartar);
    if (!si && isVisible()) {
        // The user goes on editing where he was.
        activateWindow();
    }
    return si;
}

void TFormEdicion::BCancelarClick()
{
    // Escape, Cancelar, the close of the window: typed changes are not
    // thrown away without asking.
    if (!m_cerrada && !preguntarDescartar())
        return;
    descartar();
}

void TFormEdicion::descartar()
{
    if (motor::Table* t = tabla(); t && editable()) {
        try {
            t->cancel();
        } catch (...) {
            // Errors while cancelling are ignored.
        }
    }
    m_cerrada = true;
    ejecutarProtegido([this] { FormClose(); });
    QDialog::reject();
    close();
}

std::function<QString(int, QWidget*)>& TFormEdicion::elegirCodigo()
{
    static std::function<QString(int, QWidget*)> f;
    return f;
}

void TFormEdicion::BSeleccionarClick()
{
    if (!TxtCodigo || m_d.tagSeleccion == 0 || m_modo == modo::Zoom || !elegirCodigo())
        return;
    TxtCodigo->setFocus();
    const QString valor = elegirCodigo()(m_d.tagSeleccion, this);
    if (valor.isEmpty() || !editable())
        return;
    if (motor::Field* f = TxtCodigo->campo())
        f->setValue(valor);
    TxtCodigo->setFocus();
}

// ---------------------------------------------------------------- checks

void TFormEdicion::volverACaja(QWidget* caja)
{
    const bool antes = m_comprobando;
    m_comprobando = true;
    caja->setFocus(Qt::OtherFocusReason);
    if (auto* le = qobject_cast<QLineEdit*>(caja))
        le->selectAll();
    m_comprobando = antes;
}

void TFormEdicion::fallo(QWidget* caja, const QString& mensaje, const QString& titulo)
{
    msError(mensaje, titulo);
    volverACaja(caja);
}

bool TFormEdicion::TxtCodigoExit()
{
    if (m_modo != modo::Nuevo || !TxtCodigo)
        return true;
    bool ok = true;
    const QString texto = TxtCodigo->text();
    if (texto.isEmpty() && !m_d.codigoVacio.isEmpty()) {
        msError(m_d.codigoVacio, TituloError);
        ok = false;
    }
    // Run whether or not the box was empty.
    if (!m_d.codigoDuplicado.isEmpty() && Datos()
        && Datos()->existe(m_d.tablaEsquema, QStringLiteral("Codigo"), texto)) {
        msError(m_d.codigoDuplicado, TituloError);
        ok = false;
    }
    if (!ok)
        volverACaja(TxtCodigo);
    return ok;
}

bool TFormEdicion::TxtNombreExit()
{
    if (!TxtNombre)
        return true;
    const QString texto = TxtNombre->text();
    if (texto.isEmpty()) {
        if (m_d.nombreVacio.isEmpty())
            return true;
        fallo(TxtNombre, m_d.nombreVacio);
        return false;
    }
    // Names differing only in case are the same name (Unicode upper case).
    if (m_modo == modo::Nuevo && !m_d.nombreDuplicado.isEmpty() && Datos()
        && Datos()->existe(m_d.tablaEsquema, QStringLiteral("Nombre"), texto, true)) {
        fallo(TxtNombre, m_d.nombreDuplicado);
        return false;
    }
    return true;
}

bool TFormEdicion::TxtNIFExit()
{
    if (!TxtNIF || (m_modo != modo::Nuevo && m_modo != modo::Modificar))
        return true;
    if (TxtNIF->text().trimmed().isEmpty()) {
        if (m_d.nifVacio.isEmpty())
            return true;
        fallo(TxtNIF, m_d.nifVacio);
        return false;
    }
    // A whole number gets its zeros and control letter; separators and case
    // are made uniform.
    if (motor::Field* f = TxtNIF->campo()) {
        const QString valor = f->asString();
        const QString normal = nif::normalizar(valor).texto;
        if (normal != valor && editable())
            f->setValue(normal);
    }
    // "11111111H" and "11111111-H" are the same identifier.
    if (m_modo == modo::Nuevo && !m_d.nifDuplicado.isEmpty() && Datos()
        && Datos()->contarIdentificador(m_d.tablaEsquema, QStringLiteral("NIF"), nif::compacto(TxtNIF->text())) > 0) {
        fallo(TxtNIF, m_d.nifDuplicado);
        return false;
    }
    return comprobarIdentificador(TxtNIF);
}

void TFormEdicion::ponerCajaIdentificador(TDBEdit* caja, const QString& etiqueta)
{
    m_etiquetasIdentificador.insert(caja, etiqueta);
}

bool TFormEdicion::comprobarIdentificador(TDBEdit* caja)
{
    if (!caja || (m_modo != modo::Nuevo && m_modo != modo::Modificar))
        return true;
    motor::Field* f = caja->campo();
    if (!f || !editable())
        return true;
    const QString valor = f->asString();
    if (valor.trimmed().isEmpty())
        return true;
    const nif::Normalizado n = nif::normalizar(valor);
    if (n.texto != valor)
        f->setValue(n.texto);
    if (n.clase != nif::Clase::Invalido || m_identificadoresAceptados.value(caja) == n.texto)
        return true;
    // Foreign identifiers exist: the user decides, never the silence.
    const QString etiqueta = m_etiquetasIdentificador.value(caja, QStringLiteral("NIF"));
    if (!msNo(QStringLiteral("El %1 '%2' no es válido en España. ¿Desea guardarlo igualmente?").arg(etiqueta, n.texto),
              QStringLiteral("Atención..."))) {
        volverACaja(caja);
        return false;
    }
    m_identificadoresAceptados.insert(caja, n.texto);
    return true;
}

bool TFormEdicion::comprobarAlSalir(QWidget* caja, Qt::FocusReason razon)
{
    if (m_comprobando || m_cerrada || !isVisible())
        return true;
    // Only the user leaves a box (Tab, Enter, a click, an accelerator); focus
    // taken by another window (a message box, a popup) or moved by the
    // program is no leaving.
    if (razon != Qt::TabFocusReason && razon != Qt::BacktabFocusReason
        && razon != Qt::MouseFocusReason && razon != Qt::ShortcutFocusReason)
        return true;
    QWidget* destino = QApplication::focusWidget();
    if (destino && destino->window() != this)
        return true;
    // Going to Cancelar abandons the record: nothing to check.
    if (destino && destino == BCancelar)
        return true;
    const bool ok = correrComprobacion(caja);
    // A click that failed the check of the box it left must not go on to
    // press the button it landed on (the focus change runs before the
    // button sees the press).
    m_falloReciente = !ok && (razon == Qt::MouseFocusReason || razon == Qt::ShortcutFocusReason);
    return ok;
}

bool TFormEdicion::comprobarCajaConFoco()
{
    QWidget* caja = focusWidget();
    if (!caja || caja == BAceptar || m_comprobando || !editable())
        return true;
    return correrComprobacion(caja);
}

bool TFormEdicion::correrComprobacion(QWidget* caja)
{
    // A box whose text cannot be stored (a wrong date or number) fails as a
    // check does, before its own check reads the field.
    if (auto* c = dynamic_cast<ControlDatos*>(caja)) {
        m_comprobando = true;
        const bool guardado = c->confirmar();
        m_comprobando = false;
        if (!guardado) {
            volverACaja(caja);
            return false;
        }
    }
    auto it = m_comprobaciones.constFind(caja);
    if (it == m_comprobaciones.constEnd())
        return true;
    m_comprobando = true;
    bool ok = true;
    try {
        ok = it.value()();
    } catch (const std::exception& e) {
        ok = false;
        informarExcepcion(e);
    }
    m_comprobando = false;
    if (!ok && QApplication::focusWidget() != caja)
        volverACaja(caja);
    return ok;
}

// ---------------------------------------------------------------- keys

bool TFormEdicion::eventFilter(QObject* o, QEvent* e)
{
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || (w != this && !isAncestorOf(w)))
        return QDialog::eventFilter(o, e);

    switch (e->type()) {
    case QEvent::FocusOut:
        // A failed check has already put the focus back into the box: the
        // box must not go on to act as if it had lost it (deselecting).
        if (!comprobarAlSalir(w, static_cast<QFocusEvent*>(e)->reason()))
            return true;
        break;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        m_falloReciente = false;
        const auto mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
            if (BCancelar && BCancelar->isVisible() && BCancelar->isEnabled())
                BCancelar->click();
            else
                BCancelarClick();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            // Enter moves on as Tab does; on a focused button it presses it.
            if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); b && isAncestorOf(b))
                b->click();
            else
                focusNextPrevChild(true);
            return true;
        }
        if (w == TxtCodigo && k->text() == QLatin1String("+") && (m_d.tagSeleccion != 0 || m_d.tragarMas)) {
            // "+" in the code box chooses a code and is never typed.
            if (m_d.tagSeleccion != 0 && m_modo != modo::Zoom)
                BSeleccionarClick();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(o, e);
}
