/*
 * Binds Qt input widgets to one field of a motor::Dataset and defines the date-box helpers they
 * and plain line edits use. ControlDatos holds the binding, and its EnlaceCampo child is the
 * QObject context for the dataset connections. Dataset signals lead to refrescar() or
 * alCambiarCampo(), which call the subclass's mostrar() with m_cargando set, so the box's own
 * change signals do not write back. A user edit goes through escribir(); m_escribiendo suppresses
 * the signals that the write itself triggers. TDBEdit holds date and number text as pending until
 * focus leaves or confirmar() is called, and date boxes switch between a two-digit and a
 * four-digit year mask kept as widget properties.
 */
#include "ui/ControlesDatos.h"

#include "core/Dinero.h"
#include "core/Errores.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/Formatos.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cmath>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

// ---------------------------------------------------------------- base

EnlaceCampo::EnlaceCampo(ControlDatos* control, QWidget* widget)
    : QObject(widget), m_control(control)
{
}

// The QObject side only forwards; the binding state lives in ControlDatos.
void EnlaceCampo::enlazar(motor::Dataset* ds, const QString& campo)
{
    m_control->enlazar(ds, campo);
}

// The EnlaceCampo is a child of the widget, so it dies with it, and every connection that uses it
// as context dies too.
ControlDatos::ControlDatos(QWidget* widget)
    : m_widget(widget), m_enlace(new EnlaceCampo(this, widget))
{
}

void ControlDatos::enlazar(motor::Dataset* ds, const QString& campo)
{
    // Rebinding drops the old connections first, so a box never follows two datasets.
    for (const auto& c : m_conexiones)
        QObject::disconnect(c);
    m_conexiones.clear();
    m_ds = ds;
    m_campo = campo;
    if (ds) {
        // Reset, move and state change all refresh in full, which also recomputes read-only; field
        // changes go through the name filter in alCambiarCampo.
        auto mostrarDeNuevo = [this] { refrescar(); };
        m_conexiones << QObject::connect(ds, &motor::Dataset::dataReset, m_enlace, mostrarDeNuevo);
        m_conexiones << QObject::connect(ds, &motor::Dataset::currentChanged, m_enlace, mostrarDeNuevo);
        m_conexiones << QObject::connect(ds, &motor::Dataset::stateChanged, m_enlace, mostrarDeNuevo);
        m_conexiones << QObject::connect(ds, &motor::Dataset::fieldChanged, m_enlace,
                                         [this](const QString& n) { alCambiarCampo(n); });
    }
    // Runs with a null dataset too: campo() is then null and the box shows empty and read-only.
    refrescar();
}

motor::Table* ControlDatos::tabla() const
{
    // Null when the dataset is a query rather than a table, or has been destroyed (QPointer).
    return qobject_cast<motor::Table*>(m_ds.data());
}

motor::Field* ControlDatos::campo() const
{
    // Looked up on every call, so a closed or reopened dataset is always seen as it is now.
    if (!m_ds || !m_ds->isOpen() || m_campo.isEmpty())
        return nullptr;
    return m_ds->findField(m_campo);
}

void ControlDatos::ponerEtiqueta(QLabel* etiqueta)
{
    m_etiqueta = etiqueta;
    if (etiqueta)
        etiqueta->setBuddy(m_widget);
}

bool ControlDatos::editable() const
{
    if (!m_ds)
        return false;
    const auto st = m_ds->state();
    return st == motor::Dataset::State::Edit || st == motor::Dataset::State::Insert;
}

void ControlDatos::refrescar()
{
    // While escribir() is storing, the signals the store triggers are ignored, so the text being
    // typed is not replaced under the cursor.
    if (m_escribiendo)
        return;
    // A refresh clears the modified mark; m_cargando tells the subclasses' change handlers not to
    // write the shown value back.
    m_cargando = true;
    m_modificado = false;
    mostrar(campo());
    ponerSoloLectura(!editable());
    m_cargando = false;
}

void ControlDatos::alCambiarCampo(const QString& nombre)
{
    // Field names compare case-insensitively; other fields' changes are ignored.
    if (m_escribiendo || nombre.compare(m_campo, Qt::CaseInsensitive) != 0)
        return;
    // Set from code: shown, but the box is not marked modified by it.
    const bool eraModificado = m_modificado;
    m_cargando = true;
    mostrar(campo());
    m_cargando = false;
    m_modificado = eraModificado;
}

void ControlDatos::mostrarCampo()
{
    // Passing the box's own field name always gets past the name filter.
    alCambiarCampo(m_campo);
}

bool ControlDatos::escribir(const QVariant& valor)
{
    motor::Field* f = campo();
    // A refused write puts the field's value back into the box, so the box never shows what the
    // field does not hold.
    if (!f || !editable()) {
        refrescar();
        return false;
    }
    m_escribiendo = true;
    try {
        f->setValue(valor);
    } catch (const Excepcion& e) {
        // Called from the box's own signal handlers: nothing may escape into
        // the event loop, so the refusal is shown here.
        m_escribiendo = false;
        msError(e.mensaje(), QStringLiteral("Error..."));
        refrescar();
        return false;
    }
    m_escribiendo = false;
    // Marked modified and signalled only after the field accepted the value.
    m_modificado = true;
    emit m_enlace->editadoPorUsuario();
    return true;
}

bool localizarCodigo(motor::Dataset* ds, const QString& codigo)
{
    // An empty or closed dataset answers false without searching.
    if (!ds || !ds->isOpen() || ds->recordCount() == 0)
        return false;
    motor::Field* f = ds->findField(QStringLiteral("Codigo"));
    if (!f)
        return false;
    // Integer codes are searched as numbers: " 12 " finds 12, while "12a" fails the conversion and
    // answers false.
    if (f->type() == motor::FieldType::Integer || f->type() == motor::FieldType::AutoInc) {
        bool ok = false;
        const int n = codigo.trimmed().toInt(&ok);
        return ok && ds->locate(QStringLiteral("Codigo"), n);
    }
    return ds->locate(QStringLiteral("Codigo"), codigo);
}

// ---------------------------------------------------------------- masks

QString mascaraQt(const QString& mascaraEsquema)
{
    // Schema form: [!]mask[;keepLiterals[;blank]]. Its '0' is a required digit
    // and '9' an optional one; Qt has them the other way round.
    QStringList partes = mascaraEsquema.split(QLatin1Char(';'));
    // Only the mask part is converted; a keepLiterals part is read but not used.
    QString m = partes.value(0);
    if (m.startsWith(QLatin1Char('!')))
        m.remove(0, 1);
    QString q;
    // Worked example: "!99/99/00;1;_" loses its "!" and swaps the digit letters, giving
    // "00/00/99".
    for (QChar c : m) {
        if (c == QLatin1Char('0'))
            q += QLatin1Char('9');
        else if (c == QLatin1Char('9'))
            q += QLatin1Char('0');
        else
            q += c;   // separators and other mask characters alike
    }
    // A missing blank part gives "_", and an empty one gives a space; so "!99/99/00;1;_" ends up
    // as "00/00/99;_".
    const QString blanco = partes.value(2, QStringLiteral("_"));
    return q + QLatin1Char(';') + (blanco.isEmpty() ? QStringLiteral(" ") : blanco.left(1));
}

// ---------------------------------------------------------------- date boxes

namespace {
// Both masks are kept as properties of the box itself, so the free functions below work on any
// QLineEdit.
const char* const PropMascara2 = "provenda_mascara_anio2";
const char* const PropMascara4 = "provenda_mascara_anio4";
const char* const PropFiltro = "provenda_anio_cuatro";

QString mascara2(const QLineEdit* caja) { return caja->property(PropMascara2).toString(); }
QString mascara4(const QLineEdit* caja) { return caja->property(PropMascara4).toString(); }

// A date read from a pasted text, and whether its year came with four digits.
std::optional<QDate> fechaPegada(const QString& texto, bool& cuatro)
{
    // Day and month of one or two digits and a year of two or four, separated by "/", "." or "-"
    // with optional spaces; a three-digit year does not match.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{1,2})\\s*[/.-]\\s*(\\d{2}|\\d{4})\\s*$"));
    const auto m = re.match(texto);
    if (!m.hasMatch())
        return std::nullopt;
    // cuatro is set before the date is checked, so it changes even when nullopt is returned.
    cuatro = m.captured(3).size() == 4;
    const QDate d = regional::expandeAnio(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

void ponerMascaraAnio(QLineEdit* caja, bool cuatro)
{
    // A box without stored masks (never prepared) is left alone; the mask is set only when it
    // differs.
    const QString m = cuatro ? mascara4(caja) : mascara2(caja);
    if (!m.isEmpty() && caja->inputMask() != m)
        caja->setInputMask(m);
}

// Widens the year of a date box to four digits when the user goes on typing
// past the two of the mask, or pastes a date with four.
class AnioCuatroCifras : public QObject {
public:
    explicit AnioCuatroCifras(QLineEdit* caja) : QObject(caja), m_caja(caja) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Only key presses on its own box, and only while it is writable, are looked at; the
        // filter never blocks other events.
        if (o != m_caja || e->type() != QEvent::KeyPress || m_caja->isReadOnly())
            return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->matches(QKeySequence::Paste)) {
            bool cuatro = false;
            // A paste that reads as a date replaces the whole text, in the two- or four-digit form
            // it came with.
            const auto d = fechaPegada(QGuiApplication::clipboard()->text(), cuatro);
            if (!d)
                return false;   // the mask takes what it can, as Qt pastes
            const QString texto = d->toString(cuatro ? QStringLiteral("dd/MM/yyyy") : QStringLiteral("dd/MM/yy"));
            ponerTextoFecha(m_caja, texto);
            // setText does not emit textEdited, so it is emitted by hand; that is what marks a
            // TDBEdit's text pending.
            emit m_caja->textEdited(m_caja->text());
            return true;
        }
        const QString t = k->text();
        const bool digito = t.size() == 1 && t.at(0).unicode() >= '0' && t.at(0).unicode() <= '9';
        if (!digito || m_caja->inputMask() != mascara2(m_caja) || m_caja->hasSelectedText())
            return false;
        // With a mask the display text includes its blanks, so a cursor at fin sits past the last
        // year slot.
        const int fin = int(m_caja->displayText().size());
        if (m_caja->cursorPosition() < fin)
            return false;
        // Past the end of a full two-digit year: it becomes the first half
        // of a four-digit one, and the key goes on to type its third digit.
        const QString antes = m_caja->displayText();
        // The text is taken before the mask changes and put back after it, and the key is not
        // consumed. Example: "15/03/20" plus "2" becomes "15/03/202_" under the four-digit mask.
        ponerMascaraAnio(m_caja, true);
        m_caja->setText(antes);
        m_caja->setCursorPosition(fin);
        return false;
    }
private:
    QLineEdit* m_caja;
};
} // namespace

void prepararCajaFecha(QLineEdit* caja, const QString& mascaraEsquema)
{
    const QString q = mascaraQt(mascaraEsquema);
    const QString forma = q.section(QLatin1Char(';'), 0, 0);
    caja->setProperty(PropMascara2, q);
    // The four-digit mask adds two more year slots: "00/00/99;_" gives "00/00/9999;_". A form not
    // ending in "99" gets the same mask twice, so no widening happens.
    caja->setProperty(PropMascara4, forma.endsWith(QLatin1String("99"))
                                        ? forma + QStringLiteral("99;") + q.section(QLatin1Char(';'), 1)
                                        : q);
    caja->setInputMask(q);
    // The filter is installed once per box, even when the box is prepared again with another mask.
    if (!caja->property(PropFiltro).toBool()) {
        caja->setProperty(PropFiltro, true);
        caja->installEventFilter(new AnioCuatroCifras(caja));
    }
}

void ponerTextoFecha(QLineEdit* caja, const QString& texto)
{
    // The year is what follows the last separator, blanks aside.
    QString anio = texto.section(QLatin1Char('/'), -1);
    // Only "/" separates here. "01/01/2004" gives "2004" and the wide mask; "__/__/__" and the
    // empty text give "" and the narrow one.
    anio.remove(QLatin1Char('_')).remove(QLatin1Char(' '));
    ponerMascaraAnio(caja, anio.size() > 2);
    caja->setText(texto);
}

void ponerFechaCaja(QLineEdit* caja, const QDate& fecha)
{
    if (!fecha.isValid()) {
        ponerTextoFecha(caja, QString());
        return;
    }
    const QString corta = regional::fechaCorta(fecha);
    // The short form is used only when reading it back gives the same date; otherwise the year is
    // written with four digits.
    const auto releida = regional::leeFechaCaja(corta);
    ponerTextoFecha(caja, releida && *releida == fecha ? corta : fecha.toString(QStringLiteral("dd/MM/yyyy")));
}

std::optional<QDate> fechaCaja(const QLineEdit* caja)
{
    // The display text includes mask blanks, so a partly typed date is handed over as it shows.
    return regional::leeFechaCaja(caja->displayText());
}

bool fechaCajaVacia(const QLineEdit* caja)
{
    // Separators, spaces and mask blanks do not count; any letter or digit makes the box
    // non-empty.
    for (QChar c : caja->displayText())
        if (c.isLetterOrNumber())
            return false;
    return true;
}

QString mensajeFechaNoValida(const QLineEdit* caja)
{
    return QStringLiteral("'%1' no es una fecha válida.").arg(caja->displayText());
}

// ---------------------------------------------------------------- TDBEdit

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent), ControlDatos(this)
{
    // textEdited fires only for user edits, not for setText, so mostrar() never triggers a store.
    connect(this, &QLineEdit::textEdited, this, &TDBEdit::alEditar);
}

void TDBEdit::ponerMascara(const QString& mascaraEsquema)
{
    // A mask containing "/" is taken as a date mask with year widening; any other is a plain Qt
    // mask, and an empty one removes the mask.
    m_conMascara = !mascaraEsquema.isEmpty();
    if (m_conMascara && mascaraEsquema.contains(QLatin1Char('/')))
        prepararCajaFecha(this, mascaraEsquema);
    else
        setInputMask(m_conMascara ? mascaraQt(mascaraEsquema) : QString());
}

// Dates and numeric types store on leaving; text types store on every edit; no field means no
// deferral.
bool TDBEdit::guardaAlSalir() const
{
    motor::Field* f = campo();
    if (!f)
        return false;
    switch (f->type()) {
    case motor::FieldType::Date:
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency:
        return true;
    default:
        return false;
    }
}

void TDBEdit::mostrar(motor::Field* f)
{
    // Showing the field discards any pending text.
    m_pendiente = false;
    if (f && f->type() == motor::FieldType::Date && m_conMascara) {
        // A date the box already shows stays as typed (a four-digit year).
        const QDate d = f->isNull() ? QDate() : f->asDate();
        // A null date empties the box only when it is not already empty; a valid date is rewritten
        // only when the box reads another date.
        if (d.isValid() ? fechaCaja(this) != d : !fechaCajaVacia(this))
            ponerFechaCaja(this, d);
        return;
    }
    QString t = f ? f->asString() : QString();
    // The display format applies only to non-null values.
    if (f && !f->isNull() && !m_formato.isEmpty())
        t = formatos::numero(f->asFloat(), m_formato);
    // Text is set only when it differs, so the cursor is not reset needlessly.
    if (t != text())
        setText(t);
}

void TDBEdit::ponerSoloLectura(bool soloLectura)
{
    setReadOnly(soloLectura);
}

void TDBEdit::keyPressEvent(QKeyEvent* e)
{
    if (m_numerico && !isReadOnly() && e->text() == QLatin1String(".")) {
        // A synthesized comma key event replaces the ".", and its acceptance is copied back to the
        // original event.
        QKeyEvent coma(e->type(), Qt::Key_Comma, e->modifiers(), QStringLiteral(","));
        QLineEdit::keyPressEvent(&coma);
        e->setAccepted(coma.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TDBEdit::focusOutEvent(QFocusEvent* e)
{
    // The box is left: what it shows reaches the field before anyone reads
    // it. A text that cannot be stored stays pending without a word here:
    // the window reports it when the user leaves the box or accepts, and
    // going to Cancelar is no reason to. Focus taken by another window (a
    // message box, a picker, the window closing) leaves the box as it is.
    const bool otraVentana = e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
    // Stored silently here: no message, and a text that cannot be stored stays pending.
    if (m_pendiente && !otraVentana && editable())
        guardarTexto(false);
    normalizarNumero();
    QLineEdit::focusOutEvent(e);
}

bool TDBEdit::confirmar()
{
    // Nothing pending, or a dataset not accepting changes: there is nothing to store and the
    // answer is true.
    if (!m_pendiente || !editable())
        return true;
    const bool ok = guardarTexto(true);
    if (ok)
        normalizarNumero();
    return ok;
}

void TDBEdit::normalizarNumero()
{
    // "1.500,00" or "1,500,00" stored as 1500: once left, the box shows the
    // number as the field holds it, so that nobody reads the grouping as
    // decimals later.
    motor::Field* f = campo();
    // Only stored numbers in an editable dataset, with nothing pending, are rewritten.
    if (!f || f->type() == motor::FieldType::Date || !guardaAlSalir() || m_pendiente || !editable())
        return;
    const QString t = text();
    // Only texts with a "." or two or more commas can hold grouping; "1500" and "2,5" are left as
    // typed.
    if (!t.contains(QLatin1Char('.')) && t.count(QLatin1Char(',')) < 2)
        return;
    const auto v = regional::leeNumeroCaja(t);
    // The box is rewritten only when its text reads as exactly the value the field holds, keeping
    // the modified mark.
    if (f && !f->isNull() && v && f->asFloat() == *v)
        mostrarCampo();
}

void TDBEdit::alEditar(const QString& texto)
{
    // Edits caused while the field is being shown are ignored.
    if (cargando())
        return;
    if (m_mayusculas) {
        // The upper-case copy is set with the cursor put back; setText does not re-enter here
        // because it emits no textEdited.
        const QString u = texto.toUpper();
        if (u != texto) {
            const int pos = cursorPosition();
            setText(u);
            setCursorPosition(pos);
        }
    }
    m_pendiente = true;
    // Dates and numbers are stored when the box is left or the record is
    // accepted, from the whole text: typed key by key they pass through
    // other values ("3102" over 15/03/26 reads 31/03/26 first, "12abc" reads
    // 12) that must never reach the field.
    if (guardaAlSalir())
        return;
    // Text fields store on every keystroke, silently.
    guardarTexto(false);
}

static bool soloBlancos(const QString& t)
{
    for (QChar c : t)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

bool TDBEdit::guardarTexto(bool avisar)
{
    motor::Field* f = campo();
    // With no field there is nothing to store, and that counts as success.
    if (!f) {
        m_pendiente = false;
        return true;
    }
    const QString texto = text();
    switch (f->type()) {
    case motor::FieldType::Date: {
        // A box showing no digit stores null.
        if (fechaCajaVacia(this)) {
            m_pendiente = false;
            return escribir(QVariant());
        }
        const auto d = fechaCaja(this);
        // An impossible or incomplete date stays pending; the message is shown only when avisar is
        // set.
        if (!d) {
            if (avisar)
                msError(mensajeFechaNoValida(this), QStringLiteral("Error..."));
            return false;
        }
        m_pendiente = false;
        return escribir(*d);
    }
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency: {
        // Blank or whitespace-only text stores null.
        if (texto.trimmed().isEmpty()) {
            m_pendiente = false;
            return escribir(QVariant());
        }
        const bool entero = f->type() == motor::FieldType::Integer || f->type() == motor::FieldType::AutoInc;
        const auto v = regional::leeNumeroCaja(texto);
        // For integer fields, "2,5" reads as 2.5 and is refused with the integer message; a text
        // that does not read at all gets the numeric message.
        if (!v || (entero && *v != std::trunc(*v))) {
            // The field keeps what it had; the text stays for the user to mend.
            if (avisar)
                msError(entero && v ? QStringLiteral("'%1' no es un valor entero válido.").arg(texto)
                                    : QStringLiteral("'%1' no es un valor numérico válido.").arg(texto),
                        QStringLiteral("Error..."));
            return false;
        }
        // Pesetas are whole and euros have cents: an amount finer than its
        // unit would be stored rounded, another number than the one typed.
        std::optional<Moneda> m;
        // Currency fields are pesetas. Float fields ask formatos for the currency of the table's
        // column; a query (no table) gets no amount check.
        if (f->type() == motor::FieldType::Currency)
            m = Moneda::Pesetas;
        else if (motor::Table* t = tabla(); t && f->type() == motor::FieldType::Float)
            m = formatos::moneda(t->tableName(), f->name());
        // An amount that changes when passed through Dinero in its currency is refused, and the
        // text stays pending.
        if (m && Dinero::deReal(*v, *m).real() != *v) {
            if (avisar)
                msError(*m == Moneda::Pesetas
                            ? QStringLiteral("'%1' no es un importe válido: las pesetas no tienen decimales.").arg(texto)
                            : QStringLiteral("'%1' no es un importe válido: los euros no tienen más de dos decimales.")
                                  .arg(texto),
                        QStringLiteral("Error..."));
            return false;
        }
        m_pendiente = false;
        if (entero)
            return escribir(qint64(*v));
        return escribir(*v);
    }
    default:
        m_pendiente = false;
        // A masked text box showing only blanks and separators stores null rather than the mask's
        // characters.
        if (m_conMascara && soloBlancos(texto))
            return escribir(QVariant());
        return escribir(texto.isEmpty() ? QVariant() : QVariant(texto));
    }
}

// ---------------------------------------------------------------- TDBCheckBox

TDBCheckBox::TDBCheckBox(const QString& texto, QWidget* parent)
    : QCheckBox(texto, parent), ControlDatos(this)
{
    // setChecked from mostrar() also emits toggled; cargando() stops that from being written back.
    connect(this, &QCheckBox::toggled, this, [this](bool marcado) {
        if (!cargando())
            escribir(marcado);
    });
}

void TDBCheckBox::mostrar(motor::Field* f)
{
    // A null field shows unticked.
    setChecked(f && !f->isNull() && f->asBoolean());
}

void TDBCheckBox::ponerSoloLectura(bool soloLectura)
{
    // The box stays enabled and focusable; only user toggling is blocked, through
    // nextCheckState().
    m_soloLectura = soloLectura;
}

void TDBCheckBox::nextCheckState()
{
    // User clicks and Space come here; setChecked from code does not, so showing still works while
    // read-only.
    if (m_soloLectura)
        return;
    QCheckBox::nextCheckState();
}

// ---------------------------------------------------------------- TDBComboBox

TDBComboBox::TDBComboBox(QWidget* parent) : QComboBox(parent), ControlDatos(this)
{
    setEditable(false);
    setInsertPolicy(QComboBox::InsertAlphabetically);
    // activated fires only on user choice. When read-only, the field's value is shown again in
    // place of the choice.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (cargando())
            return;
        if (m_soloLectura) {
            refrescar();
            return;
        }
        escribir(itemText(i));
    });
}

void TDBComboBox::ponerElementos(const QStringList& elementos)
{
    QStringList l = elementos;
    // Sorted locale-aware and loaded with signals blocked; refrescar then selects the field's
    // current value.
    std::sort(l.begin(), l.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    blockSignals(true);
    clear();
    addItems(l);
    blockSignals(false);
    refrescar();
}

void TDBComboBox::mostrar(motor::Field* f)
{
    const QString t = f ? f->asString() : QString();
    // A value not in the list gives index -1, which leaves no item selected.
    setCurrentIndex(findText(t));
}

void TDBComboBox::ponerSoloLectura(bool soloLectura)
{
    m_soloLectura = soloLectura;
}

void TDBComboBox::keyPressEvent(QKeyEvent* e)
{
    if (m_soloLectura) {
        // Browsing: nothing typed changes the record; keys that move the
        // focus still go on.
        if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Escape
            || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // Ignored navigation keys reach the parent, so focus moves and dialogs accept or
            // cancel; every other key is swallowed.
            e->ignore();
            return;
        }
        e->accept();
        return;
    }
    // Down without modifiers opens the list instead of stepping to the next item.
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier) {
        showPopup();   // the down arrow opens the list
        return;
    }
    QComboBox::keyPressEvent(e);
}

void TDBComboBox::wheelEvent(QWheelEvent* e)
{
    if (m_soloLectura)
        return;
    QComboBox::wheelEvent(e);
}

void TDBComboBox::showPopup()
{
    if (m_soloLectura)
        return;
    QComboBox::showPopup();
}

// ---------------------------------------------------------------- TDBMemo

TDBMemo::TDBMemo(QWidget* parent) : QPlainTextEdit(parent), ControlDatos(this)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // textChanged also fires on setPlainText; cargando() filters that. Each user change is written
    // at once, and an empty text stores null.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (cargando() || isReadOnly())
            return;
        const QString t = toPlainText();
        escribir(t.isEmpty() ? QVariant() : QVariant(t));
    });
}

void TDBMemo::mostrar(motor::Field* f)
{
    const QString t = f ? f->asString() : QString();
    // Replaced only when different, so the cursor and scroll are kept on refreshes of the same
    // value.
    if (t != toPlainText())
        setPlainText(t);
}

void TDBMemo::ponerSoloLectura(bool soloLectura)
{
    setReadOnly(soloLectura);
}

void TDBMemo::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        focusNextChild();   // Enter never starts a new line here
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- TDBImage

TDBImage::TDBImage(QWidget* parent) : QLabel(parent), ControlDatos(this)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture box never takes focus; pictures are set through ponerImagen().
    setFocusPolicy(Qt::NoFocus);
}

void TDBImage::ponerAjustar(bool si)
{
    m_ajustar = si;
    pintar();
}

void TDBImage::mostrar(motor::Field* f)
{
    m_imagen = QImage();
    // Bytes that do not load leave a null image, which pintar() shows as an empty label.
    if (f && !f->isNull())
        m_imagen.loadFromData(f->asBlob());
    pintar();
}

bool TDBImage::ponerImagen(const QImage& imagen)
{
    // A null image writes null. Only on success is the shown image cleared and repainted; the
    // comma expression then yields true.
    if (imagen.isNull())
        return escribir(QVariant()) && (m_imagen = QImage(), pintar(), true);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // Encoded to PNG in memory; if encoding fails, nothing is written.
    if (!imagen.save(&buf, "PNG"))
        return false;
    if (!escribir(bytes))
        return false;
    m_imagen = imagen;
    pintar();
    return true;
}

void TDBImage::resizeEvent(QResizeEvent* e)
{
    QLabel::resizeEvent(e);
    // Only a stretched picture depends on the label's size.
    if (m_ajustar)
        pintar();
}

void TDBImage::pintar()
{
    if (m_imagen.isNull()) {
        clear();
        return;
    }
    QPixmap p = QPixmap::fromImage(m_imagen);
    if (m_ajustar)
        p = p.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    setPixmap(p);
}

// ---------------------------------------------------------------- factory

ControlDatos* crearControl(const esquema::Campo& campo, QWidget* parent)
{
    switch (campo.tipo) {
    case motor::FieldType::Boolean:
        return new TDBCheckBox(campo.titulo(), parent);
    case motor::FieldType::Memo:
        return new TDBMemo(parent);
    case motor::FieldType::Graphic:
        return new TDBImage(parent);
    case motor::FieldType::Date: {
        auto* e = new TDBEdit(parent);
        // A date field without its own mask gets the schema's default date mask.
        e->ponerMascara(campo.mascara.isEmpty() ? esquema::MascaraFecha : campo.mascara);
        return e;
    }
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency: {
        auto* e = new TDBEdit(parent);
        e->ponerNumerico(true);
        return e;
    }
    default: {
        auto* e = new TDBEdit(parent);
        // A declared size sets the length limit; a string field without one is held to 20
        // characters, and other types get no limit.
        if (campo.tamano > 0)
            e->setMaxLength(campo.tamano);
        else if (campo.tipo == motor::FieldType::String)
            e->setMaxLength(20);
        if (!campo.mascara.isEmpty())
            e->ponerMascara(campo.mascara);
        return e;
    }
    }
}
