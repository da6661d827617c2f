/*
 * Shows the billing register as a read-only list with three extra commands, plus a dialog that
 * picks the period and folder for an export. descripcionRegistro builds the columns, the list's
 * own query and the commands that TFormLista is built from. The shared Anuladas object draws the
 * Situación column and is cleared on each model reset. comprobarCadena recomputes every record's
 * hash and reports broken links, and enviarPendientes drives registro::Envio with a password
 * prompt and a progress dialog. exportarPeriodo asks TFormExportarRegistro for a period and folder
 * and then calls registro::xml::exporta. Every command reads Datos()->DB, so a company's data
 * module must be open.
 */
#include "registro/ui/UnidadRegistroFacturacion.h"

#include "core/Errores.h"
#include "core/EstadoAplicacion.h"
#include "core/Mensajes.h"
#include "data/UnidadDatos.h"
#include "registro/Envio.h"
#include "registro/Xml.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QStyle>

namespace {

const QString TituloInfo = QStringLiteral("Información...");
const QString TituloError = QStringLiteral("Error...");
const QString TituloAtencion = QStringLiteral("Atención...");

DescripcionLista descripcionRegistro(const std::shared_ptr<registro::Anuladas>& anuladas)
{
    // The list's own query: the data module has none for the register.
    auto consulta = std::make_shared<std::unique_ptr<motor::Query>>();
    DescripcionLista d;
    d.titulo = QStringLiteral("Registro de facturación");
    d.tamano = QSize(964, 300);
    // The lambda is copied into the description, so the query lives behind a shared pointer. It is
    // created once, on the first call made while Datos() exists; before then the lambda returns
    // nullptr.
    d.consulta = [consulta]() -> motor::Query* {
        if (!Datos())
            return nullptr;
        if (!*consulta) {
            *consulta = std::make_unique<motor::Query>();
            (*consulta)->setDatabase(Datos()->DB);
        }
        return consulta->get();
    };
    d.lista.table = QStringLiteral("RegistroFactura");
    d.tablaEsquema = QStringLiteral("RegistroFactura");
    d.segundoCampo = QStringLiteral("Codigo");
    d.seccion = QStringLiteral("Tabla Registro de facturación");
    d.prefijoTitulo = QStringLiteral("Registro de facturación (ordenado por ");
    d.pistaCerrar = QStringLiteral("Cerrar Registro de facturación");
    d.mensajeVacio = QStringLiteral("No hay registros de facturación.");
    d.conZoom = false;
    // NumSerie is listed twice: once drawn through anuladas->marca as the Situación column, and
    // once as the plain invoice number.
    d.columnas = {{QStringLiteral("Codigo"), QStringLiteral("Código"), 50},
                  {QStringLiteral("Clase"), QStringLiteral("Clase"), 64},
                  {QStringLiteral("NumSerie"), QStringLiteral("Situación"), 64, false,
                   [anuladas](const QVariant& v) { return anuladas->marca(v); }},
                  {QStringLiteral("NIFEmisor"), QStringLiteral("NIF emisor"), 72},
                  {QStringLiteral("NombreEmisor"), QStringLiteral("Emisor"), 140},
                  {QStringLiteral("NumSerie"), QStringLiteral("Factura"), 80},
                  {QStringLiteral("FechaExpedicion"), QStringLiteral("Fecha"), 70},
                  {QStringLiteral("TipoFactura"), QStringLiteral("Tipo"), 34},
                  {QStringLiteral("Total"), QStringLiteral("Importe (€)"), 80, true},
                  {QStringLiteral("Estado"), QStringLiteral("Estado"), 120},
                  {QStringLiteral("CodigoError"), QStringLiteral("Código error"), 70},
                  {QStringLiteral("DescripcionError"), QStringLiteral("Respuesta del servicio"), 200},
                  {QStringLiteral("CSV"), QStringLiteral("CSV"), 110}};
    // Each action downcasts the TFormLista* it receives to this form, which holds only because
    // this description is used by TFormRegistroFacturacion alone.
    d.extras = {
        {QStringLiteral("ActComprobar"), QStringLiteral("Comprobar cadena"),
         QStringLiteral("Recalcula la huella de cada registro y comprueba su encadenamiento"), QLatin1Char('C'), {},
         [](TFormLista* l) { static_cast<TFormRegistroFacturacion*>(l)->comprobarCadena(); }},
        {QStringLiteral("ActEnviar"), QStringLiteral("Enviar pendientes"),
         QStringLiteral("Envía a la Agencia Tributaria los registros pendientes y reenvía los rechazados"), QLatin1Char('V'), {},
         [](TFormLista* l) { static_cast<TFormRegistroFacturacion*>(l)->enviarPendientes(); }},
        {QStringLiteral("ActExportar"), QStringLiteral("Exportar XML"),
         QStringLiteral("Guarda los registros de un periodo en XML para una inspección"), QLatin1Char('X'), {},
         [](TFormLista* l) { static_cast<TFormRegistroFacturacion*>(l)->exportarPeriodo(); }},
    };
    // Tool bar order. ActRefrescar and ActCerrar are not defined in extras, so they must come from
    // TFormLista.
    d.disposicion = {QStringLiteral("ActComprobar"), QStringLiteral("ActEnviar"), QStringLiteral("ActExportar"),
                     QStringLiteral("-"), QStringLiteral("ActRefrescar"), QStringLiteral("-"), QStringLiteral("ActCerrar")};
    return d;
}

QString carpetaEmpresaAbierta()
{
    // The folder of the company currently open in the application state.
    return carpetaEmpresa(Estado().CodigoEmpresa);
}

} // namespace

// The database getter gives nullptr while no data module is open, so Anuladas can be built before
// a company is loaded.
TFormRegistroFacturacion::TFormRegistroFacturacion(QWidget* parent)
    : TFormRegistroFacturacion(
          std::make_shared<registro::Anuladas>([]() -> motor::Database* { return Datos() ? Datos()->DB : nullptr; }),
          parent)
{
}

TFormRegistroFacturacion::TFormRegistroFacturacion(std::shared_ptr<registro::Anuladas> anuladas, QWidget* parent)
    : TFormLista(descripcionRegistro(anuladas), parent), m_anuladas(std::move(anuladas))
{
    // Cached marks are dropped whenever the list reloads, so the Situación column is worked out
    // again from the database.
    connect(modelo(), &QAbstractItemModel::modelAboutToBeReset, this, [a = m_anuladas] { a->olvida(); });
    // One picture each, so the three commands tell apart on the tool bar.
    for (const auto& [nombre, icono] : {std::pair{"ActEnviar", QStyle::SP_ArrowForward},
                                        std::pair{"ActExportar", QStyle::SP_DialogSaveButton}})
        if (QAction* a = accion(QString::fromLatin1(nombre)))
            a->setIcon(style()->standardIcon(icono));
    setObjectName(QStringLiteral("formregistrofacturacion"));
    // Records are never edited by hand; accion may return null, so any action that does not exist
    // is skipped.
    for (const char* n : {"ActNuevo", "ActModificar", "ActEliminar"})
        if (QAction* a = accion(QString::fromLatin1(n)))
            a->setVisible(false);
}

TFormRegistroFacturacion::~TFormRegistroFacturacion() = default;

void TFormRegistroFacturacion::rechazarEdicion()
{
    msAtencion(QStringLiteral("Los registros de facturación no se añaden, modifican ni eliminan: cada factura crea el "
                              "suyo. Para corregir una factura, haga una factura rectificativa; para anularla, "
                              "elimínela en la ventana de facturas."),
               TituloAtencion);
}

void TFormRegistroFacturacion::comprobarCadena()
{
    // Loads every record of every issuer; only the first 20 failures are listed, so 25 failures
    // give 20 lines plus "... y 5 más.".
    const QList<registro::RegistroGuardado> todos = registro::registros(*Datos()->DB);
    const QList<registro::Fallo> fallos = registro::comprobar(todos);
    if (fallos.isEmpty()) {
        QSet<QString> emisores;
        for (const registro::RegistroGuardado& g : todos)
            emisores.insert(g.factura().IDEmisorFactura);
        msInfo(QStringLiteral("La cadena de registros es correcta: %1 registros de %2 emisores, con la huella de cada "
                              "uno recalculada.").arg(todos.size()).arg(emisores.size()),
               TituloInfo);
        return;
    }
    QStringList lineas;
    for (qsizetype i = 0; i < fallos.size() && i < 20; ++i)
        lineas << QStringLiteral("Registro %1: %2").arg(fallos[i].Codigo).arg(fallos[i].motivo);
    if (fallos.size() > 20)
        lineas << QStringLiteral("... y %1 más.").arg(fallos.size() - 20);
    msError(QStringLiteral("La cadena de registros está rota o se ha modificado algún registro:\n%1\n\nRestaure la "
                           "última copia de seguridad correcta de la empresa antes de hacer más facturas.")
                .arg(lineas.join(QLatin1Char('\n'))),
            TituloError);
}

void TFormRegistroFacturacion::enviarPendientes()
{
    const QString carpeta = carpetaEmpresaAbierta();
    // The settings file in the company folder chooses the test or live sending settings through
    // ajustes.pruebas.
    const registro::Ajustes ajustes = registro::leeAjustes(carpeta);
    registro::Envio envio(*Datos()->DB, carpeta, registro::leeAjustesEnvio(Estado().CodigoEmpresa, ajustes.pruebas));
    // When Envio calls again after a wrong password, otraVez adds a warning line. Cancelling the
    // dialog returns nullopt.
    envio.setPideClave([this](const QString& fichero, bool otraVez) -> std::optional<QString> {
        bool ok = false;
        const QString texto = (otraVez ? QStringLiteral("La contraseña no es correcta.\n") : QString())
            + QStringLiteral("Contraseña del certificado %1:").arg(QDir::toNativeSeparators(fichero));
        const QString c = QInputDialog::getText(this, QStringLiteral("Certificado de la empresa"), texto,
                                                QLineEdit::Password, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return c;
    });
    // A 0..0 range shows a busy indicator until the first progress call sets the real maximum.
    QProgressDialog progreso(QStringLiteral("Preparando el envío..."), QStringLiteral("Cancelar"), 0, 0, this);
    progreso.setWindowTitle(QStringLiteral("Enviando registros..."));
    progreso.setWindowModality(Qt::WindowModal);
    progreso.setMinimumDuration(0);
    envio.setProgreso([&progreso](int hechos, int total, const QString& texto) {
        progreso.setMaximum(total);
        progreso.setValue(hechos);
        progreso.setLabelText(texto);
        // enviar runs on this thread, so events are pumped here to keep the Cancel button
        // responsive; returning false tells Envio to stop.
        QApplication::processEvents();
        return !progreso.wasCanceled();
    });
    const registro::ResultadoEnvio r = envio.enviar();
    progreso.close();
    // Reloads the list so the states and CSVs written by the send show up.
    refrescar();
    const QString texto = registro::resumenEnvio(r);
    // The message is chosen in this order: nothing to send gives info; an error without
    // cancellation gives an error; rejections or a cancellation give a warning; anything else
    // gives info.
    if (r.aSumar == 0) {
        msInfo(texto, TituloInfo);
        return;
    }
    if (!r.error.isEmpty() && !r.cancelado)
        msError(texto, TituloError);
    else if (r.rechazados > 0 || r.cancelado)
        msAtencion(texto, TituloAtencion);
    else
        msInfo(texto, TituloInfo);
}

void TFormRegistroFacturacion::exportarPeriodo()
{
    TFormExportarRegistro dialogo(this);
    if (dialogo.exec() != QDialog::Accepted)
        return;
    // Any EInOutError from exporta is not caught here and goes on to the caller.
    const QStringList ficheros = registro::xml::exporta(registro::registros(*Datos()->DB), dialogo.desde(),
                                                        dialogo.hasta(), dialogo.carpeta());
    const QString periodo = QStringLiteral("del %1 al %2").arg(dialogo.desde().toString(QStringLiteral("dd/MM/yyyy")),
                                                               dialogo.hasta().toString(QStringLiteral("dd/MM/yyyy")));
    if (ficheros.isEmpty()) {
        msInfo(QStringLiteral("No hay registros de facturación de facturas %1.").arg(periodo), TituloInfo);
        return;
    }
    msInfo(QStringLiteral("Registros de facturación %1 guardados en %2 (%3 %4).")
               .arg(periodo, QDir::toNativeSeparators(dialogo.carpeta()))
               .arg(ficheros.size())
               .arg(ficheros.size() == 1 ? QStringLiteral("fichero") : QStringLiteral("ficheros")),
           TituloInfo);
}

// Defaults to the first day of the current month through today, with the home folder as the
// target.
TFormExportarRegistro::TFormExportarRegistro(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("formexportarregistro"));
    setWindowTitle(QStringLiteral("Exportar registros de facturación"));
    auto* f = new QFormLayout(this);
    const QDate hoy = QDate::currentDate();
    m_desde = new QDateEdit(QDate(hoy.year(), hoy.month(), 1), this);
    m_hasta = new QDateEdit(hoy, this);
    for (QDateEdit* e : {m_desde, m_hasta}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    m_desde->setObjectName(QStringLiteral("Desde"));
    m_hasta->setObjectName(QStringLiteral("Hasta"));
    f->addRow(QStringLiteral("Facturas desde:"), m_desde);
    f->addRow(QStringLiteral("hasta:"), m_hasta);
    auto* fila = new QHBoxLayout;
    m_carpeta = new QLineEdit(QDir::homePath(), this);
    m_carpeta->setObjectName(QStringLiteral("Carpeta"));
    auto* examinar = new QPushButton(QStringLiteral("Examinar..."), this);
    connect(examinar, &QPushButton::clicked, this, [this] {
        // Cancelling the folder dialog returns an empty string, which leaves the current text as
        // it is.
        const QString c = QFileDialog::getExistingDirectory(this, QStringLiteral("Carpeta de los ficheros XML"), m_carpeta->text());
        if (!c.isEmpty())
            m_carpeta->setText(c);
    });
    fila->addWidget(m_carpeta, 1);
    fila->addWidget(examinar);
    f->addRow(QStringLiteral("Carpeta:"), fila);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    botones->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Aceptar"));
    botones->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    f->addRow(botones);
}

QDate TFormExportarRegistro::desde() const { return m_desde->date(); }
QDate TFormExportarRegistro::hasta() const { return m_hasta->date(); }
// Trimmed, so a folder of only spaces counts as empty in accept.
QString TFormExportarRegistro::carpeta() const { return m_carpeta->text().trimmed(); }
void TFormExportarRegistro::ponerPeriodo(const QDate& desde, const QDate& hasta)
{
    m_desde->setDate(desde);
    m_hasta->setDate(hasta);
}
void TFormExportarRegistro::ponerCarpeta(const QString& carpeta) { m_carpeta->setText(carpeta); }

// Keeps the dialog open until the dates are in order (the same day for both is allowed) and a
// folder is given. The folder does not have to exist, because exporta creates it.
void TFormExportarRegistro::accept()
{
    if (desde() > hasta()) {
        msError(QStringLiteral("La fecha inicial del periodo es posterior a la final: corrija las fechas."), TituloError);
        m_desde->setFocus();
        return;
    }
    if (carpeta().isEmpty()) {
        msError(QStringLiteral("Indique la carpeta donde guardar los ficheros XML."), TituloError);
        m_carpeta->setFocus();
        return;
    }
    QDialog::accept();
}
