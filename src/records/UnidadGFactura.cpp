/*
 * Builds the invoice edit window on top of the shared record form: a header with number and date,
 * the representative's looked-up details, a company block copied from the company table, the
 * concept and the amounts in pesetas and euros. Retention, VAT and total are always derived from
 * the base and two percentages, on leaving any amount box, on leaving the representative code, on
 * a currency switch and before saving. A new invoice starts from the settings' percentages and the
 * company's details; ponerRectificada, called before the window shows a new record, turns it into
 * a corrective invoice. grabar sends new invoices dated inside the billing register through
 * registro::grabaFactura and posts every other case directly to the table.
 */
#include "records/UnidadGFactura.h"
#include "data/Modos.h"

#include "core/Dinero.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "records/UnidadFamiliaRegistros.h"
#include "ui/GrupoMoneda.h"
#include "ui/Contraste.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {
// Height shared by every single-line box and label in this window.
constexpr int Alto = 21;

// A read-only display: a sunken panel with dark red text, used for the representative's looked-up
// values.
QLabel* textoGranate(QWidget* padre, const QString& nombre, const QRect& r)
{
    auto* l = new QLabel(padre);
    l->setObjectName(nombre);
    l->setGeometry(r);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    contraste::ponerColorTexto(l, QColor(0x80, 0, 0));
    return l;
}
} // namespace

// Read from the settings on every call, falling back to the default when unset, so a change in the
// settings applies to the next new invoice.
double TFormFacturaG::porcentajeIVA()
{
    return leFloatINI(ini::Aplicacion, ini::PIva, ini::DefPIva);
}

double TFormFacturaG::porcentajeRetencion()
{
    return leFloatINI(ini::Aplicacion, ini::PRetencion, ini::DefPRetencion);
}

TFormFacturaG::TFormFacturaG(QWidget* parent) : TFormRegistroG(registros::edicionFactura(), parent)
{
    setObjectName(QStringLiteral("FormFacturaG"));
    // The layout derives from the description's width (508 for invoices); right-anchored boxes use
    // ancho minus their x and a margin.
    const int ancho = descripcion().tamano.width();

    // Tab order: Aceptar, Cancelar, top bar, representative, concept, amounts.
    BAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    BAceptar->setObjectName(QStringLiteral("BAceptar"));
    BAceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    // With width 508 the two buttons sit at x 344 and 424, 80 apart, 8 from the right edge.
    BAceptar->setGeometry(ancho - 164, 7, 76, 25);
    BCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BCancelar->setObjectName(QStringLiteral("BCancelar"));
    BCancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    BCancelar->setGeometry(ancho - 84, 7, 76, 25);

    // Top bar.
    TxtCodigo = crearCaja(QStringLiteral("txtCodigo"), QStringLiteral("Codigo"), QRect(60, 9, 110, Alto));
    TxtCodigo->ponerEtiqueta(ponerEtiqueta(QStringLiteral("Número:"), 8, 9, 50));
    auto* bSel = new QToolButton(this);
    bSel->setObjectName(QStringLiteral("BSeleccionar"));
    bSel->setText(QStringLiteral("..."));
    bSel->setAutoRaise(true);
    bSel->setToolTip(QStringLiteral("Muestra la lista para seleccionar"));
    bSel->setGeometry(173, 9, 22, Alto);
    BSeleccionar = bSel;
    TxtFecha = crearFecha(QStringLiteral("TxtFecha"), QStringLiteral("Fecha"), QStringLiteral("BSeleccionarFecha"),
                          QRect(250, 9, 72, Alto));
    TxtFecha->ponerEtiqueta(ponerEtiqueta(QStringLiteral("&Fecha:"), 206, 9, 42));

    // Representative.
    GComercial = new QGroupBox(QStringLiteral("Comercial "), this);
    GComercial->setObjectName(QStringLiteral("GComercial"));
    GComercial->setGeometry(8, 38, ancho - 16, 118);
    // The representative row is built here rather than taken from the description, whose rows are
    // empty for invoices.
    FilaRegistro fc;
    fc.tipo = FilaRegistro::Tipo::Codigo;
    fc.control = QStringLiteral("TxtCodigoComercial");
    fc.campo = QStringLiteral("CodigoComercial");
    fc.boton = QStringLiteral("BSeleccionarComercial");
    fc.modo = modos::Comerciales;
    fc.campoNombre = QStringLiteral("NombreComercial");
    fc.noExiste = QStringLiteral("No existe ningún comercial con el código: ");
    TxtCodigoComercial = crearCodigo(fc, QRect(80, 56, 48, Alto), 0);
    TxtCodigoComercial->ponerEtiqueta(ponerEtiqueta(QStringLiteral("Códig&o:"), 16, 56, 62));
    ponerEtiqueta(QStringLiteral("NIF:"), 166, 56, 28);
    // Each dark red label is tied to a representative field of the same meaning, so it shows the
    // values found by the code lookup.
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LDNIComercial"), QRect(196, 56, 120, Alto)),
                      QStringLiteral("DNIComercial"));
    ponerEtiqueta(QStringLiteral("Tfno.:"), 322, 56, 36);
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LTelefonoComercial"), QRect(360, 56, ancho - 376, Alto)),
                      QStringLiteral("TelefonoComercial"));
    ponerEtiqueta(QStringLiteral("Nombre:"), 16, 80, 62);
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LNombreComercial"), QRect(80, 80, ancho - 96, Alto)),
                      QStringLiteral("NombreComercial"));
    ponerEtiqueta(QStringLiteral("Calle:"), 16, 104, 62);
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LCalleComercial"), QRect(80, 104, ancho - 96, Alto)),
                      QStringLiteral("CalleComercial"));
    ponerEtiqueta(QStringLiteral("Población:"), 16, 128, 62);
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LPoblacionComercial"), QRect(80, 128, 160, Alto)),
                      QStringLiteral("PoblacionComercial"));
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LCPComercial"), QRect(244, 128, 50, Alto)),
                      QStringLiteral("CPComercial"));
    ponerEtiqueta(QStringLiteral("Provincia:"), 300, 128, 60);
    ponerTextoBuscado(textoGranate(this, QStringLiteral("LProvinciaComercial"), QRect(362, 128, ancho - 378, Alto)),
                      QStringLiteral("ProvinciaComercial"));

    // Concept (before the amounts in the tab order; placed below the company).
    DBMemo1 = new TDBMemo(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setGeometry(80, 256, ancho - 88, 40);
    // The memo edits the Concepto field directly.
    DBMemo1->enlazar(tabla(), QStringLiteral("Concepto"));
    DBMemo1->ponerEtiqueta(ponerEtiqueta(QStringLiteral("Concepto:"), 8, 256, 64));
    // The concept holds at most 255 characters.
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString texto = DBMemo1->toPlainText();
        // Only while editable: typing past 255 characters writes the first 255 back into the
        // field.
        if (texto.size() > 255 && editable())
            tabla()->fieldByName(QStringLiteral("Concepto"))->setValue(texto.left(255));
    });

    // Amounts: Tab visits the base and the two percentages; the computed
    // boxes take the focus only from the mouse.
    const QStringList titulos = {QStringLiteral("Base Imponible"), QStringLiteral("% Ret."),
                                 QStringLiteral("Importe Retención"), QStringLiteral("% IVA"),
                                 QStringLiteral("Importe IVA")};
    // Each amount's label sits at y 298 with its box's x and width plus 4, and its box at y 316;
    // e.g. the base label spans 104 from x 8 above a 100-wide box.
    const int xs[] = {8, 112, 160, 276, 324};
    const int ws[] = {100, 44, 112, 44, 112};
    for (int i = 0; i < 5; ++i)
        ponerEtiqueta(titulos[i], xs[i], 298, ws[i] + 4);
    TxtBaseImponible = crearCaja(QStringLiteral("TxtBaseImponible"), QStringLiteral("ImporteBase"), QRect(xs[0], 316, ws[0], Alto));
    DBEdit12 = crearCaja(QStringLiteral("DBEdit12"), QStringLiteral("PorcentajeRetencion"), QRect(xs[1], 316, ws[1], Alto));
    TxtImporteRetencion = crearCaja(QStringLiteral("TxtImporteRetencion"), QStringLiteral("ImporteRetencion"),
                                    QRect(xs[2], 316, ws[2], Alto));
    DBEdit9 = crearCaja(QStringLiteral("DBEdit9"), QStringLiteral("PorcentajeIVA"), QRect(xs[3], 316, ws[3], Alto));
    TxtImporteIVA = crearCaja(QStringLiteral("TxtImporteIVA"), QStringLiteral("ImporteIVA"), QRect(xs[4], 316, ws[4], Alto));
    ponerEtiqueta(QStringLiteral("Total factura:"), 8, 352, 84);
    // The total box is 28 high against the 21 of the rest, with a bold font 1.4 times larger.
    TxtImporte = crearCaja(QStringLiteral("TxtImporte"), QStringLiteral("TotalFactura"), QRect(94, 348, 160, 28));
    QFont grande = TxtImporte->font();
    grande.setPointSizeF(grande.pointSizeF() * 1.4);
    grande.setBold(true);
    TxtImporte->setFont(grande);
    contraste::ponerColorTexto(TxtImporte, QColor(0, 0, 0x80), QPalette::Text, QPalette::Base);
    TxtImporte->setAlignment(Qt::AlignRight);
    // The three computed boxes take focus only from the mouse, so Tab passes from the percentages
    // to the currency button.
    for (TDBEdit* e : {TxtImporteRetencion, TxtImporteIVA, TxtImporte})
        e->setFocusPolicy(Qt::ClickFocus);
    QPushButton* bCambio = nullptr;
    // The currency group is placed over the total box, 3 lower; bCambio receives its toggle
    // button, which closes the tab order below.
    Grupo = crearGrupoMoneda(this, QRect(TxtImporte->x(), TxtImporte->y() + 3, TxtImporte->width(), Alto), bCambio);
    // One label for the four amounts; "+" is typed nowhere here.
    Grupo->anadirCaja(TxtBaseImponible, QStringLiteral("ImporteBase"), QStringLiteral("ImporteBaseE"), false);
    Grupo->anadirCaja(TxtImporteRetencion, QStringLiteral("ImporteRetencion"), QStringLiteral("ImporteRetencionE"), false);
    Grupo->anadirCaja(TxtImporteIVA, QStringLiteral("ImporteIVA"), QStringLiteral("ImporteIVAE"), false);
    Grupo->anadirCaja(TxtImporte, QStringLiteral("TotalFactura"), QStringLiteral("TotalFacturaE"), false);
    Grupo->ponerCajaFoco(TxtBaseImponible);
    // The group calls this on a currency switch with the exchange rate, and derivarMoneda
    // recomputes both currencies.
    Grupo->ponerDerivacion([this](double cambio) { derivarMoneda(cambio); });

    // Company: editable with the mouse, skipped by Tab.
    GEmpresa = new QGroupBox(QStringLiteral("Empresa "), this);
    GEmpresa->setObjectName(QStringLiteral("GEmpresa"));
    GEmpresa->setGeometry(8, 160, ancho - 16, 92);
    // One entry per company box: object name, field, label text, box geometry and the label's x
    // and width.
    struct Caja { const char* nombre; const char* campo; const char* etiqueta; QRect r; int xl, wl; };
    const Caja empresa[] = {
        {"DBEdit1", "Nombre", "Nombre:", QRect(80, 178, 190, Alto), 16, 62},
        {"DBEdit2", "Calle", "Calle:", QRect(324, 178, ancho - 340, Alto), 278, 44},
        {"DBEdit3", "Poblacion", "Población:", QRect(80, 202, 120, Alto), 16, 62},
        {"DBEdit5", "CP", "C.P.:", QRect(238, 202, 46, Alto), 206, 30},
        {"DBEdit4", "Provincia", "Provincia:", QRect(352, 202, ancho - 368, Alto), 290, 60},
        {"DBEdit6", "CIF", "CIF:", QRect(80, 226, 120, Alto), 16, 62},
        {"DBEdit7", "Telefono", "Teléfono:", QRect(340, 226, ancho - 356, Alto), 278, 60},
    };
    for (const Caja& c : empresa) {
        TDBEdit* e = crearCaja(QString::fromLatin1(c.nombre), QString::fromLatin1(c.campo), c.r);
        e->setFocusPolicy(Qt::ClickFocus);
        // Each label sits at its box's y.
        e->ponerEtiqueta(ponerEtiqueta(QString::fromUtf8(c.etiqueta), c.xl, c.r.y(), c.wl));
    }
    if (auto* cp = findChild<TDBEdit*>(QStringLiteral("DBEdit5")))
        cp->ponerFormato(QStringLiteral("00000"));
    // Both group boxes are siblings created over the boxes they frame; lowering them keeps those
    // boxes above them in the stacking order.
    GComercial->lower();
    GEmpresa->lower();

    // Tab order as the window's areas, the P/E button last.
    QWidget::setTabOrder(BAceptar, BCancelar);
    QWidget::setTabOrder(BCancelar, TxtCodigo);
    QWidget::setTabOrder(TxtCodigo, TxtFecha);
    QWidget::setTabOrder(TxtFecha, TxtCodigoComercial);
    QWidget::setTabOrder(TxtCodigoComercial, DBMemo1);
    QWidget::setTabOrder(DBMemo1, TxtBaseImponible);
    QWidget::setTabOrder(TxtBaseImponible, DBEdit12);
    QWidget::setTabOrder(DBEdit12, DBEdit9);
    QWidget::setTabOrder(DBEdit9, bCambio);

    // Leaving the representative code resets the VAT percentage and recomputes the amounts; the
    // check always accepts the value.
    ponerComprobacion(TxtCodigoComercial, [this] {
        TxtCodigoComercialExit();
        return true;
    });
    // Leaving any amount box recomputes retention, VAT and total, and never rejects the value.
    for (TDBEdit* e : {TxtBaseImponible, DBEdit12, DBEdit9, TxtImporteRetencion, TxtImporteIVA, TxtImporte})
        ponerComprobacion(e, [this] {
            calcularTotal();
            return true;
        });
    // A new invoice starts on its number; a modified one starts on the date, since the number is
    // its key.
    focoNuevo = TxtCodigo;
    focoModificar = TxtFecha;
    terminarConstruccion();
}

void TFormFacturaG::BSeleccionarClick()
{
    // Existing invoices only: no "Nuevo" here.
    const QString v = selectorCodigo() ? selectorCodigo()(110, false, this) : QString();
    // Ignored when the selector is cancelled (empty result) or the record is not editable.
    if (!v.isEmpty() && editable())
        tabla()->fieldByName(QStringLiteral("Codigo"))->setValue(v);
}

void TFormFacturaG::alMostrarNuevo()
{
    // The base class runs first so the fields set below are not overwritten by its defaults.
    TFormRegistroG::alMostrarNuevo();
    copiarEmpresa();
    tabla()->fieldByName(QStringLiteral("PorcentajeIVA"))->setValue(porcentajeIVA());
    tabla()->fieldByName(QStringLiteral("PorcentajeRetencion"))->setValue(porcentajeRetencion());
    if (m_rectificada) {
        motor::Table* t = tabla();
        // The corrective number is "R" plus the original's number, capped at 20 characters: "F12"
        // becomes "RF12".
        t->fieldByName(QStringLiteral("Codigo"))->setValue((QStringLiteral("R") + m_rectificada->NumSerieFactura).left(20));
        t->fieldByName(QStringLiteral("CodigoComercial"))->setValue(m_comercialRectificada);
        t->fieldByName(QStringLiteral("Concepto"))
            ->setValue(QStringLiteral("Rectificación por diferencias de la factura %1 de %2")
                           .arg(m_rectificada->NumSerieFactura,
                                m_rectificada->FechaExpedicionFactura.toString(QStringLiteral("dd/MM/yyyy"))));
        // Runs the representative exit so the VAT percentage follows the copied representative and
        // the amounts are recomputed.
        TxtCodigoComercialExit();
    }
}

void TFormFacturaG::ponerRectificada(const registro::IDFactura& original, const QString& codigoComercial)
{
    // alMostrarNuevo reads both members, so this must be called before a new record is shown.
    m_rectificada = original;
    m_comercialRectificada = codigoComercial;
    setWindowTitle(QStringLiteral("Factura rectificativa de la %1").arg(original.NumSerieFactura));
}

void TFormFacturaG::grabar()
{
    motor::Table* t = tabla();
    TDatos* d = Datos();
    // With no data module or database, or in any mode but new or modify, the record is posted as
    // it stands.
    if (!d || !d->DB || (modo() != modo::Nuevo && modo() != modo::Modificar)) {
        t->post();
        return;
    }
    const registro::Ajustes a = registro::leeAjustes(carpetaEmpresa(Estado().CodigoEmpresa));
    const Moneda moneda = registro::moneda(Estado().MonedaEmpresa);
    auto texto = [&](const char* campo) { return t->fieldByName(QString::fromLatin1(campo))->asString(); };
    const QDate fecha = t->fieldByName(QStringLiteral("Fecha"))->asDate();
    // A modified invoice is only posted when its date still falls before the register; otherwise
    // the save is aborted with an error.
    if (modo() == modo::Modificar) {
        // An invoice outside the register stays outside: moved into its
        // period it would be a registered invoice without a record.
        if (registro::enRegistro(a, fecha, moneda)) {
            msError(QStringLiteral("La factura no puede pasar a una fecha igual o posterior al %1, el inicio del "
                                   "registro de facturación. Deje la fecha anterior o haga una factura nueva.")
                        .arg(a.inicio.toString(QStringLiteral("dd/MM/yyyy"))),
                    QStringLiteral("Error..."));
            throw EAbort();
        }
        t->post();
        return;
    }
    // A new invoice outside the register is posted directly, unless it is corrective: a corrective
    // invoice has to be dated inside the register.
    if (!registro::enRegistro(a, fecha, moneda)) {
        if (m_rectificada) {
            msError(QStringLiteral("La factura rectificativa debe tener una fecha igual o posterior al %1, "
                                   "el inicio del registro de facturación. Corrija la fecha.")
                        .arg(a.inicio.toString(QStringLiteral("dd/MM/yyyy"))),
                    QStringLiteral("Error..."));
            throw EAbort();
        }
        t->post();
        return;
    }
    QVariantMap fila;
    // Starts the row from every stored field of the Factura schema, taken from the table as it
    // stands.
    for (const esquema::Campo& c : esquema::tabla(QStringLiteral("Factura")).almacenados())
        fila.insert(c.nombre, t->fieldByName(c.nombre)->value());
    // Amounts for the register always come from the euro twin fields, converted through Dinero
    // into whole units, whatever currency is shown.
    auto centimos = [&](const char* campo) {
        return Dinero::deReal(t->fieldByName(QString::fromLatin1(campo))->asFloat(), Moneda::Euros).unidades();
    };
    registro::DatosFactura f;
    f.numero = texto("Codigo").trimmed();
    f.fecha = fecha;
    f.codigoComercial = texto("CodigoComercial");
    f.nifComercial = texto("DNIComercial");
    f.nombreComercial = texto("NombreComercial");
    f.nifEmpresa = texto("CIF");
    f.nombreEmpresa = texto("Nombre");
    f.concepto = texto("Concepto");
    f.porcentajeIVA = t->fieldByName(QStringLiteral("PorcentajeIVA"))->asFloat();
    f.base = centimos("ImporteBaseE");
    f.iva = centimos("ImporteIVAE");
    f.retencion = centimos("ImporteRetencionE");
    f.rectificada = m_rectificada;
    // The row's number is replaced by the trimmed one, so the stored row and the register record
    // share the same key.
    fila.insert(QStringLiteral("Codigo"), f.numero);
    try {
        registro::grabaFactura(*d->DB, fila, f, a, moneda, Estado().CodigoUsuario);
    } catch (const registro::ERegistro& e) {
        msError(e.mensaje(), QStringLiteral("Error..."));
        throw EAbort();
    }
    // Written: the table leaves insert and stands on the new invoice.
    t->cancel();
    t->loadOnlyKey(f.numero);
    t->refresh();
}

void TFormFacturaG::copiarEmpresa()
{
    TDatos* d = Datos();
    if (!d)
        return;
    motor::Query q;
    q.setSession(d->Session1);
    q.setFolder(d->carpetaEmpresas());
    q.setSql({QStringLiteral("SELECT * FROM Empresa"), QStringLiteral("WHERE Codigo = :codigo")});
    q.setParam(QStringLiteral("codigo"), Estado().CodigoEmpresa);
    q.open();
    // With no matching company nothing is copied, and a null company field leaves the invoice's
    // field as it was.
    if (q.recordCount() > 0) {
        motor::Table* t = tabla();
        const std::pair<const char*, const char*> copias[] = {
            {"Domicilio", "Calle"}, {"Nombre", "Nombre"},     {"Poblacion", "Poblacion"}, {"Provincia", "Provincia"},
            {"Telefono", "Telefono"}, {"CP", "CP"}, {"CIF", "CIF"}};
        for (const auto& [de, a] : copias) {
            motor::Field* f = q.findField(QString::fromLatin1(de));
            if (f && !f->isNull())
                t->fieldByName(QString::fromLatin1(a))->setValue(f->value());
        }
    }
    q.close();
}

void TFormFacturaG::TxtCodigoComercialExit()
{
    // Does nothing while viewing or when the record cannot be edited.
    if ((modo() != modo::Nuevo && modo() != modo::Modificar) || !editable())
        return;
    motor::Table* t = tabla();
    bool conIva = false;
    try {
        conIva = t->fieldByName(QStringLiteral("LIVA"))->asBoolean();
    } catch (const std::exception&) {
        // Unknown representative: the empty lookup reads as false.
    }
    // A representative with LIVA off, or an unknown one, gets 0% VAT; otherwise the percentage
    // from the settings.
    t->fieldByName(QStringLiteral("PorcentajeIVA"))->setValue(conIva ? porcentajeIVA() : 0.0);
    // The amounts follow the percentage at once: an invoice never keeps a
    // VAT amount that its own percentage contradicts.
    calcularTotal();
}

namespace {
// Withholding, VAT and total of a base in one currency, in its fields.
void ponerImportes(motor::Table* t, const Dinero& base, bool euros)
{
    auto campo = [&](const char* nombre) {
        return t->fieldByName(QString::fromLatin1(nombre) + (euros ? QStringLiteral("E") : QString()));
    };
    const Dinero retencion = base.porcentaje(t->fieldByName(QStringLiteral("PorcentajeRetencion"))->asFloat());
    const Dinero iva = base.porcentaje(t->fieldByName(QStringLiteral("PorcentajeIVA"))->asFloat());
    campo("ImporteRetencion")->setValue(retencion.real());
    campo("ImporteIVA")->setValue(iva.real());
    campo("TotalFactura")->setValue((base - retencion + iva).real());
}
} // namespace

bool TFormFacturaG::antesDeGuardar()
{
    // The base class's checks run first; their refusal stops the save before anything is
    // recomputed.
    if (!TFormRegistroG::antesDeGuardar())
        return false;
    // Whatever was typed into the computed boxes, what is stored agrees
    // with the base and the percentages.
    calcularTotal();
    return true;
}

void TFormFacturaG::derivarMoneda(double cambio)
{
    // The base is converted once; each currency then gets its own
    // withholding, VAT and total, so both agree with the percentages and
    // each total is the sum of its own amounts.
    motor::Table* t = tabla();
    // The shown currency is the one whose base the user typed, so it is the source for the
    // conversion.
    const bool euros = Grupo->enEuros();
    const Moneda mostrada = euros ? Moneda::Euros : Moneda::Pesetas;
    const Moneda otra = euros ? Moneda::Pesetas : Moneda::Euros;
    const Dinero base = GrupoMoneda::redondeaCampo(
        t->fieldByName(euros ? QStringLiteral("ImporteBaseE") : QStringLiteral("ImporteBase")), mostrada);
    ponerImportes(t, base, euros);
    const Dinero baseOtra = base.en(otra, cambio);
    // Only the base is converted; the other currency's amounts are computed from that converted
    // base, not converted one by one.
    t->fieldByName(euros ? QStringLiteral("ImporteBase") : QStringLiteral("ImporteBaseE"))->setValue(baseOtra.real());
    ponerImportes(t, baseOtra, !euros);
}

void TFormFacturaG::calcularTotal()
{
    // Does nothing while viewing or when the record is not editable.
    if (modo() == modo::Zoom || !editable())
        return;
    motor::Table* t = tabla();
    const bool euros = Grupo->enEuros();
    // Whole pesetas or euro cents: the base as it will be stored, each
    // amount rounded once, the total their exact sum.
    const Dinero base = GrupoMoneda::redondeaCampo(
        t->fieldByName(euros ? QStringLiteral("ImporteBaseE") : QStringLiteral("ImporteBase")),
        euros ? Moneda::Euros : Moneda::Pesetas);
    ponerImportes(t, base, euros);
}
