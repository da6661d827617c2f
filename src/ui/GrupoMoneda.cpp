/*
 * Keeps a set of amount boxes switching together between the pesetas and euro fields of their
 * records. anadirCaja() registers each box and binds it to the field of the currency shown; the
 * label caption is the only state, read by enEuros(). cambiar(), run by the button or by a "+"
 * typed in a box, first moves what is typed into the other field, then rebinds every box and swaps
 * the signs and caption. derivar() fills the hidden currency from the shown one, or hands the rate
 * to a window's own routine.
 */
#include "ui/GrupoMoneda.h"

#include "core/Dinero.h"
#include "core/EstadoAplicacion.h"
#include "ui/Contraste.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>

namespace {
const QString Pesetas = QStringLiteral("Pesetas");
const QString Euros = QStringLiteral("Euros");
}

GrupoMoneda::GrupoMoneda(QLabel* lMoneda, QLabel* iPeseta, QLabel* iEuro, QAbstractButton* bCambio, QObject* parent)
    : QObject(parent), m_l(lMoneda), m_ip(iPeseta), m_ie(iEuro)
{
    // A caption the layout already gave is kept, so only an empty label starts the group in
    // pesetas; the signs always start showing the peseta one.
    if (m_l && m_l->text().isEmpty())
        m_l->setText(Pesetas);
    if (m_ip)
        m_ip->setVisible(true);
    if (m_ie)
        m_ie->setVisible(false);
    if (bCambio) {
        if (bCambio->toolTip().isEmpty())
            bCambio->setToolTip(QStringLiteral("Cambio de moneda"));
        connect(bCambio, &QAbstractButton::clicked, this, &GrupoMoneda::cambiar);
    }
}

void GrupoMoneda::anadirCaja(TDBEdit* caja, const QString& campoPesetas, const QString& campoEuros, bool conMas)
{
    m_cajas.append({caja, campoPesetas, campoEuros, conMas});
    caja->ponerNumerico(true);
    // The box is rebound on its own dataset to the currency shown now, so a box added after a
    // toggle matches the others.
    caja->enlazar(caja->dataset(), enEuros() ? campoEuros : campoPesetas);
    caja->installEventFilter(this);
    // The first box added takes the focus after toggles unless ponerCajaFoco() was called, even
    // with null.
    if (!m_focoElegido && !m_foco)
        m_foco = caja;
}

// Any caption other than Pesetas, compared without case, reads as euros; with no label the group
// always reads as pesetas.
bool GrupoMoneda::enEuros() const
{
    // The label's caption is the state.
    return m_l && m_l->text().compare(Pesetas, Qt::CaseInsensitive) != 0;
}

void GrupoMoneda::cambiar()
{
    const bool aEuros = !enEuros();
    // What the box shows is what the user typed: the other currency is
    // derived from it before the box switches, so the box then shows the same
    // amount in the other currency and nothing typed is lost.
    const double cambio = Estado().CambioEmpresa;
    // A box whose text does not read as an amount keeps it and its message:
    // switching now would drop what was typed.
    for (const Caja& c : m_cajas)
        if (c.caja->editable() && !c.caja->confirmar())
            return;
    for (const Caja& c : m_cajas) {
        motor::Dataset* ds = c.caja->dataset();
        // The negated test also rejects a NaN rate.
        if (!ds || !(cambio > 0))
            continue;
        // Only a record being edited or inserted gets its other field written; boxes on browsed
        // records are still rebound below.
        if (ds->state() != motor::Dataset::State::Edit && ds->state() != motor::Dataset::State::Insert)
            continue;
        c.caja->confirmar();
        motor::Field* mostrado = ds->fieldByName(aEuros ? c.pesetas : c.euros);
        // An empty shown field leaves the other field as it was.
        if (mostrado->isNull())
            continue;
        motor::Field* otro = ds->fieldByName(aEuros ? c.euros : c.pesetas);
        const Dinero d = redondeaCampo(mostrado, aEuros ? Moneda::Pesetas : Moneda::Euros);
        // Example: at rate 200, 1000 typed in pesetas writes 5 into the euro field before the box
        // is bound to it.
        otro->setValue(d.en(aEuros ? Moneda::Euros : Moneda::Pesetas, cambio).real());
    }
    for (const Caja& c : m_cajas) {
        // The box is confirmed again before rebinding, so its pending text is stored in the field
        // it was showing.
        c.caja->confirmar();
        c.caja->enlazar(c.caja->dataset(), aEuros ? c.euros : c.pesetas);
    }
    if (m_ip)
        m_ip->setVisible(!aEuros);
    if (m_ie)
        m_ie->setVisible(aEuros);
    if (m_l)
        m_l->setText(aEuros ? Euros : Pesetas);
    if (m_foco) {
        m_foco->setFocus(Qt::OtherFocusReason);
        // Selecting all makes the next keystroke replace the amount now shown.
        m_foco->selectAll();
    }
}

bool GrupoMoneda::derivar(double cambio)
{
    if (!(cambio > 0))
        return false;
    // The boxes are confirmed first, so the window's own routine reads what was typed.
    if (m_derivacion) {
        for (const Caja& c : m_cajas)
            c.caja->confirmar();
        m_derivacion(cambio);
        return true;
    }
    // Unlike cambiar(), this path writes whatever the dataset's state and converts empty fields
    // too.
    const bool euros = enEuros();
    for (const Caja& c : m_cajas) {
        motor::Dataset* ds = c.caja->dataset();
        if (!ds)
            continue;
        c.caja->confirmar();
        motor::Field* pts = ds->fieldByName(c.pesetas);
        motor::Field* eur = ds->fieldByName(c.euros);
        // Whole pesetas and euro cents: the amount shown is rounded to its
        // unit, the other converted from it once.
        if (euros)
            pts->setValue(redondeaCampo(eur, Moneda::Euros).en(Moneda::Pesetas, cambio).real());
        else
            eur->setValue(redondeaCampo(pts, Moneda::Pesetas).en(Moneda::Euros, cambio).real());
    }
    return true;
}

Dinero GrupoMoneda::redondeaCampo(motor::Field* f, Moneda m)
{
    const Dinero d = Dinero::deReal(f->asFloat(), m);
    // The field is written only when it holds a value that differs from its rounded amount, so
    // empty fields stay empty and rounded ones are not modified.
    if (!f->isNull() && f->asFloat() != d.real())
        f->setValue(d.real());
    return d;
}

bool GrupoMoneda::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Matching the key's text catches a "+" from either keypad. The key is swallowed only for
        // boxes added with conMas, and every other key or box goes on to the base filter.
        if (k->text() == QLatin1String("+")) {
            for (const Caja& c : m_cajas)
                if (c.caja == o && c.conMas) {
                    cambiar();
                    return true;
                }
        }
    }
    return QObject::eventFilter(o, e);
}

void GrupoMoneda::crearIndicadores(QWidget* padre, int x, int y, QLabel*& lMoneda, QLabel*& iPeseta, QLabel*& iEuro)
{
    lMoneda = new QLabel(Pesetas, padre);
    lMoneda->setObjectName(QStringLiteral("LMoneda"));
    QFont f = lMoneda->font();
    f.setBold(true);
    lMoneda->setFont(f);
    contraste::ponerColorTexto(lMoneda, QColor(0x80, 0, 0));   // maroon
    // The caption starts 20 pixels right of the signs and 3 lower, the same offset labels use, so
    // its text lines up with the box's.
    lMoneda->setGeometry(x + 20, y + 3, 60, 16);
    iPeseta = new QLabel(QStringLiteral("₧"), padre);
    iPeseta->setObjectName(QStringLiteral("IPeseta"));
    iPeseta->setGeometry(x, y, 18, 21);
    iPeseta->setAlignment(Qt::AlignCenter);
    iEuro = new QLabel(QStringLiteral("€"), padre);
    iEuro->setObjectName(QStringLiteral("IEuro"));
    // Both signs share one 18 by 21 spot, a box's height, and only one is visible at a time.
    iEuro->setGeometry(x, y, 18, 21);
    iEuro->setAlignment(Qt::AlignCenter);
    iEuro->hide();
}
