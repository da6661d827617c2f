// The window "Registro de facturación" driven offscreen: the records with
// their state and amounts, the chain check (and a tampered record found),
// a send to the stand-in service with the certificate's password asked,
// the export of a period, and the refusal to edit a record.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "registro/Envio.h"
#include "registro/ui/UnidadRegistroFacturacion.h"
#include "ui/Permisos.h"
#include "Simulado.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Finds the column by its header text and returns that row's trimmed display text. An unknown
// title yields "(sin columna …)", so a renamed column fails a comparison, even one against an
// empty string.
QString celda(TFormLista& w, int fila, const QString& titulo)
{
    ModeloRejilla* m = w.modelo();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == titulo)
            return m->data(m->index(fila, c), Qt::DisplayRole).toString().trimmed();
    return QStringLiteral("(sin columna %1)").arg(titulo);
}

} // namespace

class TestRegistroVentana : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;

private slots:
    // Clears the data and application state left by the previous test, then builds a new company 7
    // folder. It sets Servidor to 1 in both the INI file and Estado(), then opens the company as
    // an administrator with F1 to F3 for two issuers.
    void init()
    {
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        simulado::empresa(m_home->ruta());
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        QVERIFY(AbrirEmpresa(7));
        simulado::anotaAltas(*Datos()->DB, {QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3")},
                             {QStringLiteral("12345678Z"), QStringLiteral("87654321X")});
        // Forgets any certificate password kept in the session, so the prompt in envio appears
        // whatever test ran before.
        registro::olvidaClaves();
    }
    void cleanup()
    {
        // Dialogs are closed before the data they may show is destroyed.
        cerrarDialogos();
        destruirDatos();
        m_home.reset();
    }

    void listaYComprobacion()
    {
        GrabadorMensajes g;
        TFormRegistroFacturacion w;
        w.show();
        // The list opens sorted by Código, with F1 on row 0. Amounts show in Spanish format with
        // the euro sign.
        QCOMPARE(w.windowTitle(), QStringLiteral("Registro de facturación (ordenado por Código)"));
        QCOMPARE(w.modelo()->rowCount(), 3);
        QCOMPARE(celda(w, 0, QStringLiteral("Factura")), QStringLiteral("F1"));
        QCOMPARE(celda(w, 0, QStringLiteral("NIF emisor")), QStringLiteral("12345678Z"));
        QCOMPARE(celda(w, 0, QStringLiteral("Importe (€)")), QStringLiteral("1.210,00 €"));
        QCOMPARE(celda(w, 1, QStringLiteral("Estado")), QStringLiteral("Pendiente"));
        // Records are never created by hand, so the New action is hidden.
        QVERIFY(!w.accion(QStringLiteral("ActNuevo"))->isVisible());
        // Sorted by the amount column (computed from the cents).
        w.TablaTitleClick(8);
        QCOMPARE(w.windowTitle(), QStringLiteral("Registro de facturación (ordenado por Importe (€))"));
        QCOMPARE(g.resumen(), QStringList());
        // Sorting by Código again restores the F1, F2, F3 row order that the later checks rely on.
        w.TablaTitleClick(0);

        // A sound chain gives a single Info message with the record and issuer counts.
        w.accion(QStringLiteral("ActComprobar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("La cadena de registros es correcta: 3 registros de 2 "
                                                                 "emisores, con la huella de cada uno recalculada."))});
        // One amount changed behind the program's back.
        {
            // Adding one to F2's total changes data its hash covers. The check then reports
            // Registro 2 in an Error message, with no leading spaces, unlike the command-line
            // output.
            motor::Statement s(*Datos()->DB, QStringLiteral("UPDATE RegistroFactura SET Total = Total + 1 WHERE NumSerie = 'F2'"),
                               registro::Tabla);
            s.exec();
        }
        g.limpiar();
        w.accion(QStringLiteral("ActComprobar"))->trigger();
        QCOMPARE(g.mensajes.size(), 1);
        QCOMPARE(g.mensajes[0].titulo, QStringLiteral("Error..."));
        QVERIFY2(g.mensajes[0].texto.startsWith(QStringLiteral("La cadena de registros está rota o se ha modificado "
                                                               "algún registro:\nRegistro 2: ")),
                 qPrintable(g.mensajes[0].texto));
        // The message ends by telling the user to restore the last good backup before invoicing
        // again.
        QVERIFY(g.mensajes[0].texto.endsWith(QStringLiteral("\n\nRestaure la última copia de seguridad correcta de la "
                                                            "empresa antes de hacer más facturas.")));

        g.limpiar();
        // Modify is refused with an Atención message: corrections go through a rectifying invoice
        // and cancellations through the invoices window.
        w.accion(QStringLiteral("ActModificar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Atención..."),
                                                  QStringLiteral("Los registros de facturación no se añaden, modifican "
                                                                 "ni eliminan: cada factura crea el suyo. Para corregir una "
                                                                 "factura, haga una factura rectificativa; para anularla, "
                                                                 "elimínela en la ventana de facturas."))});
    }

    // The records of a cancelled invoice (its alta and its cancellation) are
    // marked "Anulada", from the stored cancellation, once the list is read
    // again; the others are not.
    void marcaAnulada()
    {
        GrabadorMensajes g;
        TFormRegistroFacturacion w;
        w.show();
        // Before the cancellation, row 1 (F2) has no Situación.
        QCOMPARE(celda(w, 1, QStringLiteral("Situación")), QString());
        // Cancels F2 with the company's stored settings. The open list shows the change only after
        // ActRefrescar.
        registro::anulaFactura(*Datos()->DB, QStringLiteral("F2"), QStringLiteral("B12345674"),
                               QStringLiteral("Ventas Norte"), registro::leeAjustes(carpetaEmpresa(7)),
                               QStringLiteral("ADM"));
        w.accion(QStringLiteral("ActRefrescar"))->trigger();
        QCOMPARE(w.modelo()->rowCount(), 4);
        // The cancellation record becomes a fourth row after F3. Both F2 rows, the alta and the
        // cancellation, carry "Anulada", while F1 and F3 carry none.
        const QStringList esperado{"F1 Alta -", "F2 Alta Anulada", "F3 Alta -", "F2 Anulacion Anulada"};
        QStringList filas;
        for (int f = 0; f < 4; ++f) {
            // An empty Situación is written as "-", so each row joins into exactly three words.
            const QString s = celda(w, f, QStringLiteral("Situación"));
            filas << QStringList{celda(w, f, QStringLiteral("Factura")), celda(w, f, QStringLiteral("Clase")),
                                 s.isEmpty() ? QStringLiteral("-") : s}
                         .join(QLatin1Char(' '));
        }
        QCOMPARE(filas, esperado);
        QCOMPARE(g.resumen(), QStringList());
    }

    void envio()
    {
        // The service's script rejects F3 with code 1100 and accepts the rest of that submission.
        simulado::Servicio s({simulado::paso("rechazar", {{QStringLiteral("num"), QJsonArray{QStringLiteral("F3")}},
                                                          {QStringLiteral("codigo"), 1100},
                                                          {QStringLiteral("texto"), QStringLiteral("Valor o tipo incorrecto del campo: NIF.")}})});
        registro::AjustesEnvio a;
        a.servicio = s.url();
        a.certificado = simulado::certificados() + QStringLiteral("cliente.p12");
        a.ca = simulado::certificados() + QStringLiteral("ca.pem");
        a.segundos = 10;
        // The window's send uses these settings, saved for company 7.
        registro::guardaAjustesEnvio(7, a);

        GrabadorMensajes g;
        TFormRegistroFacturacion w;
        w.show();
        QString pregunta;
        // Runs when the password dialog opens. It records the title and label, checks that the
        // field hides what is typed, enters the right password and accepts.
        alAbrirModal([&](QWidget* d) {
            auto* e = d->findChild<QLineEdit*>();
            pregunta = d->windowTitle() + QLatin1Char('|') + qobject_cast<QInputDialog*>(d)->labelText();
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            e->setText(simulado::ClaveCertificado);
            qobject_cast<QDialog*>(d)->accept();
        });
        w.accion(QStringLiteral("ActEnviar"))->trigger();
        // The label names the certificate path in native separators.
        QCOMPARE(pregunta, QStringLiteral("Certificado de la empresa|Contraseña del certificado %1:")
                               .arg(QDir::toNativeSeparators(a.certificado)));
        // With one rejection the summary is an Atención message rather than Info. It lists the
        // rejected record with its code and text, and row 2 is F3.
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, QStringLiteral("Atención..."),
                                                  QStringLiteral("Registros respondidos: 2 aceptados, 0 aceptados con "
                                                                 "errores y 1 rechazados.\n\nRechazados (se reenviarán como "
                                                                 "subsanación en el próximo envío):\nF3: 1100 Valor o tipo "
                                                                 "incorrecto del campo: NIF."))});
        QCOMPARE(celda(w, 0, QStringLiteral("Estado")), QStringLiteral("Aceptado"));
        QCOMPARE(celda(w, 2, QStringLiteral("Estado")), QStringLiteral("Rechazado"));
        QCOMPARE(celda(w, 2, QStringLiteral("Código error")), QStringLiteral("1100"));
        // The password is never written to the settings file.
        QFile ini(rutaIniPrograma());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // Reads the whole settings file and checks that the password bytes appear nowhere in it.
        QVERIFY(!ini.readAll().contains(simulado::ClaveCertificado.toUtf8()));

        // The next send resends the rejected one, without asking again.
        s.ponGuion({simulado::paso("aceptar")});
        g.limpiar();
        w.accion(QStringLiteral("ActEnviar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("Registros respondidos: 1 aceptados, 0 aceptados con "
                                                                 "errores y 0 rechazados."))});
        QCOMPARE(celda(w, 2, QStringLiteral("Estado")), QStringLiteral("Aceptado"));
        QCOMPARE(s.quejas(), QStringList());
        g.limpiar();
        // A third send finds nothing pending and says so in an Info message.
        w.accion(QStringLiteral("ActEnviar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("No hay registros pendientes de envío."))});
    }

    void exportacion()
    {
        QTemporaryDir destino;
        GrabadorMensajes g;
        TFormRegistroFacturacion w;
        w.show();
        // Fills the export dialog with January 2027 and the temporary folder, then accepts it.
        alAbrirModal([&](QWidget* d) {
            auto* e = qobject_cast<TFormExportarRegistro*>(d);
            e->ponerPeriodo(QDate(2027, 1, 1), QDate(2027, 1, 31));
            e->ponerCarpeta(destino.path());
            e->accept();
        });
        w.accion(QStringLiteral("ActExportar"))->trigger();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("Registros de facturación del 01/01/2027 al 31/01/2027 "
                                                                 "guardados en %1 (2 ficheros).")
                                                      .arg(QDir::toNativeSeparators(destino.path())))});
        // Expects one file per issuer, listed by name.
        const QStringList ficheros = QDir(destino.path()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        QCOMPARE(ficheros, (QStringList{QStringLiteral("RegistroFacturacion_12345678Z_20270101_20270131.xml"),
                                        QStringLiteral("RegistroFacturacion_87654321X_20270101_20270131.xml")}));
        for (const QString& f : ficheros) {
            QProcess p;
            // Each file is validated against SuministroLR.xsd with xmllint. A non-zero exit code
            // fails the test and shows xmllint's error output.
            p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"),
                                                simulado::xsd() + QStringLiteral("/SuministroLR.xsd"), destino.filePath(f)});
            p.waitForFinished(30000);
            QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        }
        // A period without records, and one backwards.
        g.limpiar();
        // The same dialog is accepted twice. The reversed period must raise its Error message
        // during the first accept, and the test then corrects the dates on that same dialog and
        // accepts again.
        alAbrirModal([&](QWidget* d) {
            auto* e = qobject_cast<TFormExportarRegistro*>(d);
            e->ponerPeriodo(QDate(2027, 2, 1), QDate(2027, 1, 1));
            e->accept();
            QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Error..."),
                                                      QStringLiteral("La fecha inicial del periodo es posterior a la "
                                                                     "final: corrija las fechas."))});
            g.limpiar();
            e->ponerPeriodo(QDate(2027, 2, 1), QDate(2027, 2, 28));
            e->ponerCarpeta(destino.path());
            e->accept();
        });
        w.accion(QStringLiteral("ActExportar"))->trigger();
        // February 2027 has no records, so the export ends with an Info message naming the empty
        // period.
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("No hay registros de facturación de facturas del "
                                                                 "01/02/2027 al 28/02/2027."))});
    }
};

QTEST_MAIN(TestRegistroVentana)
#include "tst_registroventana.moc"
