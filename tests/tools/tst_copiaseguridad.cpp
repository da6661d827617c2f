// The backup window driven offscreen: refused destinations, a backup taken
// while another seat writes and its restore into a fresh master folder, a
// restore that fails half way, meets another seat, was killed half way or is
// given a backup that is not what was copied; a backup that fails. In the
// server-mode run company 7 lives on the server only.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/AjustesEmpresa.h"
#include "data/Esquema.h"
#include "data/UnidadDatos.h"
#include "engine/Interno.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "ui/Permisos.h"
#include "ui/UnidadI.h"
#include "../engine/PuestoHijo.h"
#include "../support/FixturaMaestra.h"
#include "../support/SesionPrueba.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileSystemModel>
#include <QHash>
#include <QTreeView>
#include <QComboBox>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <sqlite3.h>
#include <thread>

namespace {

// Title of the window's messages. A restore's success is reported under this title as well; its
// refusals, failures and the restore page's own prompt use TituloRestaurar.
const QString Titulo = QStringLiteral("Copia de seguridad...");
const QString TituloRestaurar = QStringLiteral("Restaurar copia de seguridad...");
// Tail that every refused or failed restore appends to its message. The tests build the expected
// text by concatenation, so the two leading line breaks are part of what must match.
const QString SinCambios = QStringLiteral("\n\nLa empresa no se ha modificado.");

// Builds a master folder holding company 7 and `ventas` sales numbered 1..ventas. init passes 20,
// so a test that adds sale 500 has 21 sales until a restore brings back the backup's 20.
void crearMaestra(const QString& carpeta, int ventas)
{
    // Every fixture helper below writes while this session is open; it is closed only after the
    // last row.
    const auto sesion = abrirSesionFixtura(carpeta);
    crearTablasMaestras(carpeta);
    anadirFila(carpeta, QStringLiteral("Empresa"),
               {{"Codigo", 7}, {"Nombre", QStringLiteral("Ventas Norte")}, {"Moneda", QStringLiteral("Euro")},
                {"Cambio", 166.386}, {"CIF", QStringLiteral("B12345674")}, {"FechaAlta", QDate(2024, 1, 1)}});
    llenarCarpetaEmpresa(carpeta, 7);
    // `carpeta` must end with a separator, because the company folder's name is appended to it
    // directly (home() + "Emp7").
    const QString emp = carpeta + QStringLiteral("Emp7");
    // Codes whose Spanish order differs from their byte order: the restore's
    // check must compare them as the engine does.
    for (const char* codigo : {"a1", "B2", "é3", "Á4", "Z5"})
        anadirFila(emp, QStringLiteral("Comercial"), {{"Codigo", QString::fromUtf8(codigo)},
                                                      {"NIF", QStringLiteral("12345678Z")},
                                                      {"Nombre", QString::fromUtf8(codigo)}});
    for (int i = 1; i <= ventas; ++i)
        anadirFila(emp, QStringLiteral("Venta"), {{"Codigo", i}, {"CodigoComercial", QStringLiteral("C1")}});
    sesion->close();
}

// Counts rows through the engine without a session of its own. It is used for master tables
// (folder home()) and for company tables (folder empresa()).
int filas(const QString& carpeta, const QString& tabla)
{
    motor::Query q;
    q.setFolder(carpeta);
    q.addLine(QStringLiteral("select count(*) as C from ") + tabla);
    q.open();
    // The query has one row and one column, so field 0 is the count.
    return q.field(0)->asInteger();
}

// Rows of a table file read on a read-only connection of SQLite's own.
int filasCrudas(const QString& fichero, const char* tabla)
{
    // -1 is returned when the file cannot be opened or the count cannot be prepared or stepped, so
    // a missing table file never reads as zero rows.
    sqlite3* db = nullptr;
    int n = -1;
    // Opening read-only means counting a backup's table never writes into the file the restore
    // later checks.
    if (sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QByteArray("SELECT count(*) FROM ") + tabla;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int(st, 0);
        // sqlite3_finalize and sqlite3_close both accept a null handle, so both run even when the
        // open or the prepare failed.
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// SHA-256 over each regular file of the folder, in name order, feeding the file's name and then
// its bytes. Adding, removing, renaming or changing a file changes the digest. Subfolders are not
// entered, and dot-named entries are left out because QDir::Hidden is not in the filter, so
// staging folders must be checked apart.
QByteArray huella(const QString& carpeta)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QDir dir(carpeta);
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(f));
        // A file that cannot be opened adds its name and no bytes.
        file.open(QIODevice::ReadOnly);
        h.addData(f.toUtf8());
        h.addData(file.readAll());
    }
    return h.result();
}

// A missing or unreadable file gives an empty array. An absent settings file therefore reads the
// same as the empty text ponerAjuste uses to remove it.
QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncates and writes the whole content. A failed open records the test failure and returns from
// this helper only; the caller carries on.
void escribir(const QString& fichero, const QByteArray& datos)
{
    QFile f(fichero);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(datos);
}

// The invoice register's settings of a company, as its settings file holds them.
QByteArray ajustesRegistro(const char* inicio)
{
    // Only Inicio varies, so two values differ by their start date alone.
    // ajustesRegistro("2026-03-01") gives
    // "[Registro]\nInicio=2026-03-01\nEnvio=true\nNumeroInstalacion=7A\n".
    return QByteArray("[Registro]\nInicio=") + inicio + "\nEnvio=true\nNumeroInstalacion=7A\n";
}

// The cases that are about the files of a company folder by nature, or
// that read no data at all, are not run again with the company on a server.
const char* soloEnCarpeta(const char* caso)
{
    // Keyed by test function name, each with the reason it is skipped in the server run. The table
    // is built on the first call and kept for the rest of the run.
    static const QHash<QByteArray, const char*> motivos{
        {"textoTamano", "no data: the same in both modes"},
        {"nuevaCarpeta", "a folder of this machine made for a backup: the same in both modes"},
        {"avisoDeCopia", "a question asked before any data is read: the same in both modes"},
        {"destinoRechazado", "destinations are folders of this machine, refused before any data is read"},
        {"copiaConOtroPuestoYRestauraEnMaestraNueva", "the other seat writes the table file through SQLite itself"},
        {"restauracionConOtroPuesto", "a seat of the folder's lock area; the server's is in tst_copiaportable"},
        {"copiaFallidaDejaLaAnterior", "the failure is a table file's copy, which a server backup does not make"},
        {"restauracionInterrumpida", "the swap of the company folder, which a server restore does not make"},
        {"restauracionRechazada", "the backup folder's checks, made before the company is touched, in both modes"},
    };
    // A name that is not listed gives nullptr, and that test runs in both modes.
    return motivos.value(QByteArray(caso), nullptr);
}

} // namespace

// init gives each test a fresh program folder with company 7 and 20 sales and opens the company
// with Administrador rights. In the server run the company is migrated and its local folder
// deleted, so every step here goes through the server.
class TestCopiaSeguridad : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;
    // Shared by every test of the run and never emptied by init. Each test uses a subfolder name
    // of its own, and destinoRechazado replaces its link on every row.
    QTemporaryDir m_copias;
    QString m_conexion;   // the server-mode run's server
    // ruta() ends with a separator, so empresa() is "<home>Emp7".
    QString home() const { return m_home->ruta(); }
    QString empresa() const { return home() + QStringLiteral("Emp7"); }

    // What the company holds, to show that a refused restore left it alone:
    // its folder's files, or on a server its sales.
    QByteArray estadoEmpresa() const
    {
        // On a server only the Venta row count is compared (for example "21" before a restore), so
        // the tests using it change the company by adding or removing sales.
        return m_conexion.isEmpty() ? huella(empresa()) : QByteArray::number(filas(empresa(), QStringLiteral("Venta")));
    }
    // A settings file of the company, wherever this mode keeps it; an empty
    // text removes it.
    void ponerAjuste(const QString& archivo, const QByteArray& datos)
    {
        // ajustes::cambia hands over the path at which this mode keeps the file. The lambda
        // deletes the file for an empty text or writes it whole otherwise.
        ajustes::cambia(empresa(), archivo, [&](const QString& ruta) {
            if (datos.isEmpty())
                QFile::remove(ruta);
            else
                escribir(ruta, datos);
        });
    }
    QByteArray leerAjuste(const QString& archivo) const
    {
        // The path comes from ajustes::Lectura, so the file is read wherever this mode keeps it; a
        // missing file reads as empty.
        const ajustes::Lectura l(empresa(), archivo);
        return contenido(l.ruta());
    }

    // Returns a shown window that the caller owns.
    TFormCopiaSeguridad* ventana()
    {
        auto* w = new TFormCopiaSeguridad;
        // With delete-on-close set, a window closing itself would delete an object that the
        // callers' unique_ptr deletes again.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        // Shown so that the tests' isVisible checks mean the window stayed open after an
        // operation.
        w->show();
        return w;
    }
    // A backup of company 7 made through the window into `destino`.
    void copiar(const QString& destino)
    {
        // Records every message the window raises and answers its questions in the order they are
        // given.
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        // The destination is created before the window is pointed at it.
        QDir().mkpath(destino);
        w->elegirDestino(destino);
        g.responder(true);   // Aceptar: Cancelar is the question's default
        w->BCopia->click();
        // Confirms that the backup really ended. A mismatch fails the test and returns from this
        // helper only.
        QCOMPARE(g.mensajes.last().texto, QStringLiteral("La copia de seguridad se ha realizado con éxito."));
    }

private slots:
    // Runs before every test, including each data row. The skip comes first so that a folder-only
    // case creates nothing in the server run.
    void init()
    {
        if (prueba::enModoServidor())
            if (const char* motivo = soloEnCarpeta(QTest::currentTestFunction()))
                QSKIP(motivo);
        // Whatever the previous test left open is torn down before the global state and the
        // program folder are replaced.
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        crearMaestra(home(), 20);
        // Empty in the folder run, and the server's connection in the server run.
        m_conexion = prueba::migraAlServidor(home());
        if (!m_conexion.isEmpty()) {
            // Only the server holds the company from here on.
            QVERIFY(QDir(empresa()).removeRecursively());
            // The connection goes into both the settings file and the state before crearDatos, so
            // the data module opened next works against the server.
            esCadINI(ini::Red, ini::Conexion, m_conexion);
            Estado().ConexionServidor = m_conexion;
        }
        // The network mode is switched on in the settings file and in the state alike.
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        Estado().MostrarProgreso = true;   // the copies run with the progress window
        crearDatos();
        // Every test starts with company 7 open. A failure here stops the test before its own
        // steps.
        QVERIFY(AbrirEmpresa(7));
        // Override cursors are stacked, and one restore pops only one, so the loop empties the
        // stack that earlier windows may have left.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    void cleanup()
    {
        // The data module is closed while the temporary program folder still exists, and only then
        // is the folder deleted.
        destruirDatos();
        m_home.reset();
    }

    void textoTamano_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("texto");
        // Units are powers of 1024, with two decimals after a comma: 524288 bytes gives "512,00
        // KB".
        QTest::newRow("512 KiB") << qint64(512) * 1024 << "512,00 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1,00 MB";
        QTest::newRow("500 MiB") << qint64(500) * 1048576 << "500,00 MB";
        // 999 MiB stays in MB; a switch to GB only comes at 1 GiB.
        QTest::newRow("999 MiB") << qint64(999) * 1048576 << "999,00 MB";
        QTest::newRow("2 GiB") << qint64(2) * 1073741824 << "2,00 GB";
        // GB is the largest unit, with a point grouping thousands: 1536 GiB gives "1.536,00 GB".
        QTest::newRow("1,5 TiB") << qint64(1536) * 1073741824 << "1.536,00 GB";
    }
    void textoTamano()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, texto);
        // A pure function: nothing in the window or the data is involved.
        QCOMPARE(copia::textoTamano(bytes), texto);
    }

    void ventanaCompleta()
    {
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        QCOMPARE(w->windowTitle(), Titulo);
        QCOMPARE(w->L->text(), QStringLiteral("7 - Ventas Norte"));
        QCOMPARE(w->Tab->tabText(0), QStringLiteral("   Hacer Copia de Seguridad   "));
        QCOMPARE(w->Tab->tabText(1), QStringLiteral("   Restaurar Copia de Seguridad"));
        QCOMPARE(w->ActCerrar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(w->ActHacerCopia->toolTip(),
                 QStringLiteral("Realiza la copia de seguridad de la empresa abierta en la ruta especificada"));
        // The drive selector lists at least one entry.
        QVERIFY(w->Unidad->count() > 0);
        // The size label ends in a unit, whatever that unit is.
        QVERIFY(w->LTamano->text().endsWith(QLatin1String("B")));
        QStringList menu;
        for (QAction* a : w->MenuCarpeta->actions())
            menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(menu, (QStringList{"Nueva carpeta", "Eliminar carpeta", "-", "Hacer copia de seguridad"}));

        GrabadorMensajes g;
        // With no destination and the restore page current, "Hacer copia" first brings back the
        // copy page and then asks for a folder instead of copying.
        w->LDestino->clear();
        w->Tab->setCurrentIndex(1);
        w->ActHacerCopia->trigger();
        QCOMPARE(w->Tab->currentWidget(), w->TabCopia);
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Hacer copia de seguridad..."),
                                                  "Seleccione la unidad y carpeta de destino de la copia de seguridad.")});
        g.limpiar();
        // With no backup chosen, the restore button only asks for a folder.
        w->BRestaurar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, TituloRestaurar,
                                                  "Seleccione la unidad y carpeta donde se encuentre la empresa a restaurar.")});
    }

    // "Nueva carpeta" proposes the year of the period's end and today's date,
    // creates the folder where the list stands and moves into it; the same
    // name again is refused with its message.
    void nuevaCarpeta()
    {
        // The proposed name takes its year from the end of the fiscal period, not from today.
        Estado().FechaFinEjercicio = QDate(2024, 12, 31);
        const QDate hoy = QDate::currentDate();
        // The arguments are not zero-padded: on 5 March 2025 the proposal is "2024_5-3-2025".
        const QString propuesta = QStringLiteral("2024_%1-%2-%3").arg(hoy.day()).arg(hoy.month()).arg(hoy.year());
        const QString base = m_copias.path() + QStringLiteral("/nuevas");
        QDir().mkpath(base);
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirDestino(base);
        // The first pass creates the folder. The second proposes the same name again, and creating
        // it fails with the single error checked below.
        for (int vez = 0; vez < 2; ++vez) {
            QString titulo, texto, valor;
            // The handler is set anew on each pass, before the action opens the dialog. It records
            // the dialog's texts and accepts the proposal.
            alAbrirModal([&](QWidget* d) {
                auto* dlg = qobject_cast<QInputDialog*>(d);
                QVERIFY(dlg);
                titulo = dlg->windowTitle();
                texto = dlg->labelText();
                valor = dlg->textValue();
                dlg->accept();
            });
            // The list is pointed at `base` again because a created folder becomes the current
            // one, and the second name must be proposed in `base`.
            w->elegirDestino(base);
            w->ActNuevaCarpeta->trigger();
            QCOMPARE(titulo, QStringLiteral("Nueva carpeta..."));
            QCOMPARE(texto, QStringLiteral("Introduzca el nombre de la carpeta."));
            QCOMPARE(valor, propuesta);
        }
        // One folder exists and exactly one error was raised, which shows the duplicate was
        // refused and not made twice.
        QVERIFY(QFileInfo(base + QLatin1Char('/') + propuesta).isDir());
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Crear nueva carpeta..."),
                                                  "No se ha podido añadir la nueva carpeta. Compruebe que no exista "
                                                  "otra con el mismo nombre y que tenga permisos sobre la unidad.")});
    }

    // Each refused destination with the reason named. @H: the program (and
    // master) folder, @C: the backups' folder, both resolved; "enlace" is a
    // symbolic link to @H, so "@C/enlace/Emp9" is company 9's folder.
    void destinoRechazado_data()
    {
        // `crear` makes the folder before the attempt. Rows that name a system folder, a link, or
        // the program folder's parent use what already exists.
        QTest::addColumn<QString>("destino");
        QTest::addColumn<bool>("crear");
        QTest::addColumn<QString>("motivo");
        const QString empresa = QStringLiteral("es la carpeta de la empresa o está dentro de ella.");
        const QString otra = QStringLiteral("es la carpeta de otra empresa o está dentro de ella.");
        QTest::newRow("empresa") << "@H/Emp7" << true << "La carpeta @H/Emp7 " + empresa;
        QTest::newRow("dentro de la empresa") << "@H/Emp7/copia" << true << "La carpeta @H/Emp7/copia " + empresa;
        QTest::newRow("otra empresa") << "@H/Emp9" << true << "La carpeta @H/Emp9 " + otra;
        // Reached through the link, yet the message names the resolved folder under @H, so the
        // checks follow links before comparing.
        QTest::newRow("enlace a otra empresa") << "@C/enlace/Emp9" << false << "La carpeta @H/Emp9 " + otra;
        QTest::newRow("enlace a la empresa") << "@C/enlace/Emp7/nueva" << false << "La carpeta @H/Emp7/nueva " + empresa;
        QTest::newRow("programa") << "@H" << true
                                  << "La carpeta @H es la carpeta del programa o la carpeta maestra de los datos.";
        QTest::newRow("plantillas") << "@H/tablas" << true << "La carpeta @H/tablas es la de las tablas de plantilla.";
        QTest::newRow("NET") << "@H/NET" << true << "La carpeta @H/NET está dentro de la carpeta maestra de los datos.";
        QTest::newRow("restauración anterior") << "@C/Emp7.anterior" << true
                                               << "La carpeta @C/Emp7.anterior es una carpeta de trabajo de una copia "
                                                  "o restauración.";
        QTest::newRow("preparación de una copia") << "@C/lunes/.copiando" << true
                                                  << "La carpeta @C/lunes/.copiando es una carpeta de trabajo de una "
                                                     "copia o restauración.";
        // "@H/.." is the parent of the program folder; its message names that parent as @P.
        QTest::newRow("la que contiene los datos") << "@H/.." << false << "La carpeta @P contiene los datos del programa.";
        QTest::newRow("raiz") << "/" << false << "La carpeta / es una carpeta del sistema.";
        QTest::newRow("sistema") << "/usr" << false << "La carpeta /usr es una carpeta del sistema.";
        QTest::newRow("dentro del sistema") << "/etc/cron.d" << false
                                            << "La carpeta /etc/cron.d está dentro de una carpeta del sistema (/etc).";
    }
    void destinoRechazado()
    {
        QFETCH(QString, destino);
        QFETCH(bool, crear);
        QFETCH(QString, motivo);
        // Both folders are resolved because a temporary folder's path may pass through links, and
        // the messages name resolved paths.
        const QString h = QFileInfo(home()).canonicalFilePath();
        const QString c = QFileInfo(m_copias.path()).canonicalFilePath();
        // m_copias outlives each row while every row gets a new program folder, so the link is
        // recreated to point at this row's one.
        QFile::remove(m_copias.path() + QStringLiteral("/enlace"));   // one per program folder
        QVERIFY(QFile::link(home(), m_copias.path() + QStringLiteral("/enlace")));
        // The destination keeps the unresolved @C, which is what a user would type, while the
        // expected message uses the resolved path.
        destino.replace(QLatin1String("@H"), h).replace(QLatin1String("@C"), m_copias.path());
        motivo.replace(QLatin1String("@H"), h).replace(QLatin1String("@C"), c)
            .replace(QLatin1String("@P"), QFileInfo(h).path());
        if (crear)
            QDir().mkpath(destino);
        const QStringList antesMaestra = QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray antes = huella(empresa());
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirDestino(destino);
        w->BCopia->click();
        // The message shows the destination cleaned and with native separators, ending in a
        // separator. "@H/.." is shown as the parent folder followed by "/", and "/" stays "/".
        QString d = QDir::toNativeSeparators(QDir::cleanPath(destino));
        if (!d.endsWith(QLatin1Char('/')))
            d += QLatin1Char('/');
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Atencion, Titulo,
                                                  QStringLiteral("No se puede realizar la copia de seguridad en la "
                                                                 "ruta especificada: \n\n")
                                                      + d + "\n\n" + motivo
                                                      + "\n\nSeleccione otra carpeta/unidad donde hacer la "
                                                        "copia de seguridad.")});
        // A refusal leaves the window open.
        QVERIFY(w->isVisible());
        // The company's files and the master folder's entries are compared before and after: a
        // refused destination writes nothing anywhere.
        QCOMPARE(huella(empresa()), antes);
        QCOMPARE(QDir(home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antesMaestra);
    }

    // The question names what a backup replaces (another backup's files,
    // never the rest of the folder), with Cancelar as its default: left
    // unanswered, nothing is written.
    void avisoDeCopia()
    {
        const QString destino = m_copias.path() + QStringLiteral("/aviso");
        QDir().mkpath(destino);
        // No answer is queued, so the question gets its default, Cancelar.
        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirDestino(destino);
        w->BCopia->click();
        const QString d = QDir::toNativeSeparators(destino + QLatin1Char('/'));
        // The source is the company folder's path in the folder run, and its schema and server in
        // the server run.
        QCOMPARE(g.resumen(),
                 QStringList{mensaje(TipoMensaje::Cancelar, Titulo,
                                     QStringLiteral("Se va a realizar una copia de seguridad de la empresa: \n\n"
                                                    "Ventas Norte [")
                                         + (m_conexion.isEmpty()
                                                ? QStringLiteral("Ruta: ") + QDir::toNativeSeparators(empresa() + QLatin1Char('/'))
                                                : QStringLiteral("emp0007 del servidor «%1»")
                                                      .arg(servidor::Conexion::servidorDe(m_conexion)))
                                         + QStringLiteral("]\n\nEn la ruta:\n\n") + d
                                         + QStringLiteral("\n\n\nATENCIÓN: si en la carpeta ") + d
                                         + QStringLiteral(" hay otra copia de seguridad, se sustituirán sus ficheros: "
                                                          "las tablas de la empresa (.db), CS.ini, RegistroFactura.ini y "
                                                          "Manifiesto.json. "
                                                          "Los demás ficheros de la carpeta no se modifican."))});
        // Cancelling the question leaves the destination without a single file.
        QVERIFY(QDir(destino).isEmpty());
    }

    // Both pages start at the last folder they used (the restore page, before
    // any restore, at the last backup), or at the user's home; "Buscar
    // carpeta" sets the folder of the page it is used on, titled for it.
    void carpetasIniciales()
    {
        {
            // Before any backup the copy page has no destination and its tree starts at the user's
            // home, and the restore page shows no company.
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            QVERIFY(w->LDestino->text().isEmpty());
            QCOMPARE(w->Carpeta->currentIndex().data(QFileSystemModel::FilePathRole).toString(), QDir::homePath());
            QVERIFY(w->L2->text().isEmpty());
        }
        const QString destino = m_copias.path() + QStringLiteral("/ultima");
        copiar(destino);
        QStringList titulos;
        QString elegida;
        // elegirCarpeta is a replaceable static chooser. It is swapped for a recorder that logs
        // "title | starting folder" and returns `elegida`, then put back below.
        const auto antes = TFormCopiaSeguridad::elegirCarpeta();
        TFormCopiaSeguridad::elegirCarpeta() = [&](QWidget*, const QString& titulo, const QString& desde) {
            titulos << titulo + QStringLiteral(" | ") + desde;
            return elegida;
        };
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            // After a backup the copy page starts at it, and the restore page reads that backup's
            // company from it.
            QCOMPARE(w->LDestino->text(), QDir::toNativeSeparators(destino));
            QCOMPARE(w->L2->text(), QStringLiteral("7 - Ventas Norte"));
            // The restore page's chooser: the source, not the destination.
            const QString otra = m_copias.path() + QStringLiteral("/otra");
            QDir().mkpath(otra);
            w->Tab->setCurrentWidget(w->TabRestaurar);
            // Choosing on the restore page changes only the source; the destination stays.
            elegida = otra;
            w->ActBuscarCarpeta->trigger();
            QVERIFY(w->L2->text().isEmpty());   // no backup there
            QCOMPARE(w->LDestino->text(), QDir::toNativeSeparators(destino));
            w->Tab->setCurrentWidget(w->TabCopia);
            // The same action on the copy page now sets the destination.
            w->ActBuscarCarpeta->trigger();
            QCOMPARE(w->LDestino->text(), QDir::toNativeSeparators(otra));
        }
        TFormCopiaSeguridad::elegirCarpeta() = antes;
        // Both choosers opened at the last backup, each with its page's title: the restore page's
        // first, then the copy page's.
        QCOMPARE(titulos,
                 (QStringList{"Seleccione la carpeta donde está la copia de seguridad que desea restaurar. | " + destino,
                              "Seleccione la ruta de destino de la copia de seguridad. | " + destino}));
        // A restore made from a folder is where the restore page starts next time.
        {
            GrabadorMensajes g;
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            // Two confirmations are answered Aceptar: the restore question and the warning that
            // the data will be deleted.
            g.responder({true, true});
            w->BRestaurar->click();
            QCOMPARE(g.mensajes.last().texto, QStringLiteral("La copia de seguridad se ha restaurado con éxito."));
        }
        const QString segunda = m_copias.path() + QStringLiteral("/segunda");
        copiar(segunda);
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        QCOMPARE(w->LDestino->text(), QDir::toNativeSeparators(segunda));
        // The copy page follows the newest backup, while the restore page starts where the last
        // restore came from, not at the last backup.
        QCOMPARE(w->Carpeta2->currentIndex().data(QFileSystemModel::FilePathRole).toString(), destino);
    }

    // Another seat posts sales all through the backup: the copy is a
    // consistent snapshot, the record is written into both folders, files
    // already in the destination stay, and a restore into a fresh master
    // folder recreates the company, which then opens with every record.
    void copiaConOtroPuestoYRestauraEnMaestraNueva()
    {
        const QString destino = m_copias.path() + QStringLiteral("/copia");
        QDir().mkpath(destino);
        // A file of the user's in the destination, which the backup must leave in place.
        QFile ajeno(destino + QStringLiteral("/notas.txt"));
        QVERIFY(ajeno.open(QIODevice::WriteOnly));
        ajeno.write("mío");
        ajeno.close();

        // Both counters are read from the test thread and written from the seat's thread, hence
        // atomic.
        std::atomic<bool> parar = false;
        std::atomic<int> escritas = 0;
        const QByteArray ventaDb = (empresa() + QStringLiteral("/Venta.db")).toUtf8();
        std::thread otroPuesto([&] {
            sqlite3* db = nullptr;
            sqlite3_open(ventaDb.constData(), &db);
            // As a seat connects: the Spanish collation the table's indexes use.
            motor::interno::configura(db);
            // Waits up to 5000 ms on a locked file instead of failing at once. Inserts that still
            // fail are simply not counted.
            sqlite3_busy_timeout(db, 5000);
            // Codes start at 1000, far from the 20 sales the company already has.
            for (int i = 1000; !parar; ++i) {
                const QByteArray sql = "INSERT INTO Venta (Codigo, CodigoComercial) VALUES (" + QByteArray::number(i)
                                       + ", 'C1')";
                if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++escritas;
            }
            sqlite3_close(db);
        });
        // Waits for five committed rows, so the backup starts while the other seat is already
        // writing.
        while (escritas < 5)
            QThread::msleep(2);
        copiar(destino);
        // The writer stops only after the backup has finished, and is joined before `escritas` is
        // read as a total.
        parar = true;
        otroPuesto.join();

        QVERIFY(QFile::exists(destino + QStringLiteral("/notas.txt")));
        // The record of the backup is written both in the company folder and in the backup.
        for (const QString& c : {empresa(), destino}) {
            ArchivoIni cs(c + QStringLiteral("/CS.ini"));
            QCOMPARE(cs.leeFecha(ini::CopiaSeguridad, ini::Fecha, {}), QDate::currentDate());
            QCOMPARE(cs.leeCadena(ini::Empresa, ini::Nombre, {}), QStringLiteral("Ventas Norte"));
            QCOMPARE(cs.leeEntero(ini::Empresa, ini::ID, 0), 7);
            QCOMPARE(cs.leeCadena(ini::Empresa, ini::CIF, {}), QStringLiteral("B12345674"));
            QCOMPARE(cs.leeCadena(ini::CopiaSeguridad, ini::Usuario, {}), QStringLiteral("Administrador"));
        }
        // Read without the engine, which would write into the backup's files.
        const copia::CopiaVerificada cv = copia::verificarCopia(destino);
        QCOMPARE(cv.empresa, 7);
        const int copiadas = filasCrudas(destino + QStringLiteral("/Venta.db"), "Venta");
        // More than the 20 original sales shows that some of the seat's rows were taken. At most
        // 20 + escritas shows that no uncommitted row was. With 37 writes, for example, 21..57
        // rows pass.
        QVERIFY(copiadas > 20 && copiadas <= 20 + escritas);

        // A fresh master folder that knows nothing of company 7.
        destruirDatos();
        QTemporaryDir nueva;
        const QString maestra = nueva.path() + QLatin1Char('/');
        {
            const auto s = abrirSesionFixtura(maestra);
            crearTablasMaestras(maestra);
            s->close();
        }
        reiniciarEstado();
        // Folder mode, with the new master folder as the data path.
        Estado().Servidor = 0;
        Estado().RutaServidor = maestra;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        GrabadorMensajes g;
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            // Company, target path, and the user who made the backup are read from the backup
            // before anything is asked.
            QCOMPARE(w->L2->text(), QStringLiteral("7 - Ventas Norte"));
            QCOMPARE(w->LRuta->text(), QDir::toNativeSeparators(maestra + QStringLiteral("Emp7")));
            QCOMPARE(w->LUsuario->text(), QStringLiteral("Administrador"));
            QVERIFY(w->NFicheros2->text().startsWith(QStringLiteral("Nº de ficheros: ")));
            // Answering No to the first question must leave neither a company folder nor a row in
            // Empresa.
            g.responder(false);   // the first question answered No: nothing happens
            w->ActRestaurar->trigger();
            QVERIFY(!QFileInfo::exists(maestra + QStringLiteral("Emp7")));
            QCOMPARE(filas(maestra, QStringLiteral("Empresa")), 0);
            g.limpiar();
            g.responder(true);
            w->BRestaurar->click();
        }
        // The success arrives straight after the first question, since no existing folder is
        // replaced and so there is no warning about deleting one.
        QVERIFY2(g.mensajes.size() == 2, qPrintable(g.resumen().join("\n")));   // the question and the success (no folder to replace)
        QVERIFY(g.mensajes.first().texto.startsWith(
            QStringLiteral("Se va a restaurar una copia de seguridad de la empresa: \n\nVentas Norte\n\nEn la ruta:\n\n")));
        QCOMPARE(g.resumen().last(), mensaje(TipoMensaje::Info, Titulo,
                                             QStringLiteral("La copia de seguridad se ha restaurado con éxito.")));
        // The restore also recreated the company's master row, so the company now opens by its
        // code.
        QVERIFY(AbrirEmpresa(7));
        QCOMPARE(Estado().NombreEmpresa, QStringLiteral("Ventas Norte"));
        // Only the company's table files come back: the backup folder's other files stay there.
        QVERIFY(!QFileInfo::exists(maestra + QStringLiteral("Emp7/notas.txt")));
        QVERIFY(QFileInfo::exists(maestra + QStringLiteral("Emp7/CS.ini")));
        motor::Table* ventas = Datos()->TVenta;
        ventas->open();
        // The restored sales equal what the backup held, counted raw at 1011.
        QCOMPARE(ventas->recordCount(), copiadas);
        // Closed while `nueva` still exists; the temporary folder is removed when the test
        // returns.
        destruirDatos();
    }

    // The copy of the third file fails: the staging folder goes, the
    // company's folder is as it was, and the user is told so.
    void restauracionFallaAMitad()
    {
        const QString destino = m_copias.path() + QStringLiteral("/mitad");
        copiar(destino);
        // Sale 500 makes the company differ from the backup, so an unwanted partial restore would
        // show.
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        const QByteArray antes = estadoEmpresa();

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        int copiados = 0;
        // The window copies through this hook. The third file copied throws the I/O error and the
        // rest go through the engine's own copy. The counter is captured by reference.
        w->copiarFichero = [&](const QString& de, const QString& a) {
            if (++copiados == 3)
                throw EInOutError(QStringLiteral("No queda espacio en el disco."));
            motor::Database::copyFile(de, a);
        };
        w->elegirOrigen(destino);
        g.responder({true, true});
        w->BRestaurar->click();
        // The restore question, the deletion warning, then the error.
        QCOMPARE(g.mensajes.size(), 3);
        // The warning names the folder in the folder run and the company on a server.
        QVERIFY(g.mensajes.at(1).texto.startsWith(QStringLiteral("ATENCIÓN: se van a eliminar los datos de la ")
                                                  + (m_conexion.isEmpty() ? QStringLiteral("carpeta") : QStringLiteral("empresa"))));
        const MensajeGrabado& e = g.mensajes.last();
        QCOMPARE(e.tipo, TipoMensaje::Error);
        QCOMPARE(e.titulo, TituloRestaurar);
        QVERIFY2(e.texto.startsWith(QStringLiteral("No se ha podido restaurar la copia de seguridad: no se ha podido "
                                                   "copiar el fichero ")),
                 qPrintable(e.texto));
        // The error ends with the cause and then the promise that nothing changed, which the next
        // check proves.
        QVERIFY(e.texto.endsWith(QStringLiteral("No queda espacio en el disco.") + SinCambios));
        QCOMPARE(estadoEmpresa(), antes);
        // The staging folder was removed.
        QVERIFY(!QFileInfo::exists(empresa() + QStringLiteral(".restaurando")));
        QVERIFY(w->isVisible());
        // The window stays open and the window FormI() returns is not left showing.
        QVERIFY(!FormI()->isVisible());
    }

    void restauracionConOtroPuesto()
    {
        const QString destino = m_copias.path() + QStringLiteral("/uso");
        copiar(destino);
        const QByteArray antes = huella(empresa());
        // Another seat, in its own process, with only a list of the company open.
        hijo::Puesto otro(Datos()->Session1->netDir(), empresa(), QStringLiteral("otro"));
        // "ok" means the other process has opened the list, so the company is in use before the
        // restore starts.
        QCOMPARE(otro.orden(QStringLiteral("lista")), QStringLiteral("ok"));

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirOrigen(destino);
        // No answers are queued: the refusal comes before any question, as the single message
        // shows.
        w->BRestaurar->click();
        QCOMPARE(g.resumen(),
                 QStringList{mensaje(TipoMensaje::Error, TituloRestaurar,
                                     QStringLiteral("No se puede restaurar la copia de seguridad mientras otros "
                                                    "puestos tengan abierta la empresa 7 - Ventas Norte: otro (%1)."
                                                    "\n\nPida a esos usuarios que cierren la empresa e inténtelo de "
                                                    "nuevo.")
                                             .arg(QSysInfo::machineHostName())
                                         + SinCambios)});
        // The company folder is byte for byte as before.
        QCOMPARE(huella(empresa()), antes);
    }

    // A file that cannot be copied (a full disk, no permission) stops the
    // backup: the message names it, last week's backup in the destination and
    // the company's record stay as they were, and no staging folder is left.
    void copiaFallidaDejaLaAnterior()
    {
        const QString destino = m_copias.path() + QStringLiteral("/fallo");
        // This first backup plays last week's, and its digest is what must survive.
        copiar(destino);
        const QByteArray copiaAnterior = huella(destino);
        QFile cs(empresa() + QStringLiteral("/CS.ini"));
        QVERIFY(cs.open(QIODevice::ReadOnly));
        // The company's record of backups is saved so it can be shown unchanged after the failure.
        const QByteArray registro = cs.readAll();
        cs.close();
        // The company changes so that a completed new backup would alter the destination.
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        // Only the table file named Cliente.DB fails, matched in any letter case; every other file
        // goes through the engine's copy.
        w->copiarFichero = [](const QString& de, const QString& a) {
            if (de.endsWith(QLatin1String("Cliente.DB"), Qt::CaseInsensitive))
                throw EInOutError(QStringLiteral("No queda espacio en el disco."));
            motor::Database::copyFile(de, a);
        };
        w->elegirDestino(destino);
        g.responder(true);
        w->BCopia->click();
        const QString d = QDir::toNativeSeparators(destino + QLatin1Char('/'));
        QCOMPARE(g.resumen().last(),
                 mensaje(TipoMensaje::Error, Titulo,
                         QStringLiteral("La copia de seguridad no se ha realizado. No se ha podido copiar el fichero "
                                        "Cliente.DB: No queda espacio en el disco.\n\nLa copia anterior que hubiera en ")
                             + d
                             + QStringLiteral(" no se ha modificado. Compruebe el espacio libre y los permisos del "
                                              "destino y repita la copia.")));
        // The earlier backup's files are untouched byte for byte.
        QCOMPARE(huella(destino), copiaAnterior);
        // huella skips dot-named entries, so the staging folder is checked on its own.
        QVERIFY(!QFileInfo::exists(destino + QStringLiteral("/.copiando")));
        QVERIFY(cs.open(QIODevice::ReadOnly));
        // The record keeps the previous backup's date: a failed backup is not recorded.
        QCOMPARE(cs.readAll(), registro);
        QVERIFY(w->isVisible());
        QVERIFY(!FormI()->isVisible());
        // The earlier backup still passes its own check as company 7's.
        QCOMPARE(copia::verificarCopia(destino).empresa, 7);
    }

    // The invoice register's settings travel with the tables: listed in the
    // manifest and restored with them. Its wait for the service is the
    // folder's own: never backed up, kept by a restore. A backup without the
    // settings (taken before the company had any, or by an older version)
    // keeps the company's: the register never falls back to its defaults.
    void ajustesDelRegistro_data()
    {
        QTest::addColumn<bool>("enLaCopia");
        QTest::addColumn<QByteArray>("despues");   // the settings the restore leaves
        // With the settings in the backup, the restore brings back its start date 2026-03-01.
        QTest::newRow("en la copia") << true << ajustesRegistro("2026-03-01");
        // Without them, the restore keeps the company's later 2026-09-01.
        QTest::newRow("copia sin ajustes") << false << ajustesRegistro("2026-09-01");
    }
    void ajustesDelRegistro()
    {
        QFETCH(bool, enLaCopia);
        QFETCH(QByteArray, despues);
        const QString ajustes = QStringLiteral("RegistroFactura.ini"), espera = QStringLiteral("RegistroEnvio.ini");
        const QByteArray esperaActual = "[General]\nNoAntesDe=2026-12-13T10:00:00.000Z\n";
        // An empty text removes the settings file, so the backup is taken without it.
        ponerAjuste(ajustes, enLaCopia ? ajustesRegistro("2026-03-01") : QByteArray());
        // A wait that exists at backup time, to show that it is not copied.
        ponerAjuste(espera, "[General]\nNoAntesDe=2026-12-01T08:00:00.000Z\n");
        const QString destino = m_copias.path() + QStringLiteral("/ajustes");
        copiar(destino);
        QStringList listados;
        for (const copia::FicheroManifiesto& f : copia::leerManifiesto(destino).ficheros)
            listados << f.nombre;
        // The manifest lists the settings exactly when the company had them.
        QCOMPARE(listados.contains(QStringLiteral("RegistroFactura.ini")), enLaCopia);
        // The wait file never reaches the backup.
        QVERIFY(!QFileInfo::exists(destino + QStringLiteral("/RegistroEnvio.ini")));
        // The company's record of the backup, where every seat reads it.
        {
            // Lectura locates the record wherever this mode keeps the company's settings.
            const ajustes::Lectura l(empresa(), ini::ArchivoCopia);
            QVERIFY(l.existe());
            ArchivoIni cs(l.ruta());
            QCOMPARE(cs.leeFecha(ini::CopiaSeguridad, ini::Fecha, {}), QDate::currentDate());
            QCOMPARE(cs.leeEntero(ini::Empresa, ini::ID, 0), 7);
        }

        // After the backup both files and the sales change, so each value after the restore shows
        // where it came from.
        ponerAjuste(ajustes, ajustesRegistro("2026-09-01"));
        ponerAjuste(espera, esperaActual);
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        GrabadorMensajes g;
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            g.responder({true, true});
            w->BRestaurar->click();
        }
        QCOMPARE(g.mensajes.last().texto, QStringLiteral("La copia de seguridad se ha restaurado con éxito."));
        // The backup's 20 sales are back, and sale 500 is gone.
        QCOMPARE(filas(empresa(), QStringLiteral("Venta")), 20);
        QCOMPARE(leerAjuste(ajustes), despues);
        // The wait is the one the company had just before the restore, not the one at backup time.
        QCOMPARE(leerAjuste(espera), esperaActual);
    }

    // What a restore killed at each step leaves, put right by the next open
    // of the company: the checked copy goes in when the old folder had
    // already stepped aside, the old data comes back otherwise, and no
    // staging or replaced folder is left.
    void restauracionInterrumpida_data()
    {
        QTest::addColumn<bool>("empresaApartada");   // Emp7 renamed to Emp7.anterior
        QTest::addColumn<bool>("preparada");         // Emp7.restaurando present
        QTest::addColumn<bool>("completa");          // ... and marked complete
        QTest::addColumn<int>("ventas");             // what the company then has
        // Staging still being filled and the company not moved yet: the staging is dropped and the
        // 21 sales stay.
        QTest::newRow("copiando") << false << true << false << 21;
        // Staging complete but the company not yet moved aside: the old data still stays.
        QTest::newRow("antes de apartar la empresa") << false << true << true << 21;
        // Company moved aside and complete staging ready: the backup's copy goes in, with 20
        // sales.
        QTest::newRow("entre los dos cambios de nombre") << true << true << true << 20;
        // Company moved aside with staging not complete: the old folder comes back, with 21 sales.
        QTest::newRow("apartada sin copia completa") << true << true << false << 21;
        // The restored folder already in place and the old one half deleted; the test then expects
        // 20.
        QTest::newRow("al borrar la anterior") << true << false << false << 21;
    }
    void restauracionInterrumpida()
    {
        QFETCH(bool, empresaApartada);
        QFETCH(bool, preparada);
        QFETCH(bool, completa);
        QFETCH(int, ventas);
        const QString destino = m_copias.path() + QStringLiteral("/interrumpida");
        copiar(destino);
        // 21 sales, so the outcome shows which data won.
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        // Every table is closed so the company folder can be renamed and its files copied.
        Datos()->cerrarTodo();
        const QString T = empresa(), P = T + QStringLiteral(".restaurando"), A = T + QStringLiteral(".anterior");
        if (preparada) {
            QDir().mkpath(P);
            // The staging gets every file of the backup except its manifest.
            for (const QString& n : QDir(destino).entryList(QDir::Files))
                if (n != copia::ArchivoManifiesto)
                    QVERIFY(QFile::copy(destino + QLatin1Char('/') + n, P + QLatin1Char('/') + n));
            if (completa)
                QFile(P + QStringLiteral("/.completa")).open(QIODevice::WriteOnly);
        }
        if (empresaApartada) {
            QVERIFY(QDir().rename(T, A));
            // "al borrar la anterior": the restored folder is in place, the old one half gone.
            if (!preparada) {
                // The backup's files are put in the company folder, as the restore's last rename
                // would have left them.
                QDir().mkpath(T);
                for (const QString& n : QDir(destino).entryList(QDir::Files))
                    QVERIFY(QFile::copy(destino + QLatin1Char('/') + n, T + QLatin1Char('/') + n));
                // Half of the old folder is gone, and the company now holds the backup's 20 sales.
                QFile::remove(A + QStringLiteral("/Venta.db"));
                ventas = 20;
            }
        }
        GrabadorMensajes g;
        // Opening the company puts things right without a message: nothing is recorded.
        QVERIFY(AbrirEmpresa(7));
        QCOMPARE(g.mensajes.size(), 0);
        QCOMPARE(filas(T, QStringLiteral("Venta")), ventas);
        QVERIFY(!QFileInfo::exists(P));
        QVERIFY(!QFileInfo::exists(A));
        // The completion marker does not travel into the company folder.
        QVERIFY(!QFileInfo::exists(T + QStringLiteral("/.completa")));
    }

    // A backup is checked before anything is asked or touched: an edited
    // record (a company code of another company, 0 or -1), a table file
    // altered or missing, a record that contradicts itself. The company stays
    // as it was and no company is created.
    void restauracionRechazada_data()
    {
        QTest::addColumn<QString>("cambio");
        QTest::addColumn<QString>("mensaje");   // @D: the backup folder
        // A backup from another company is caught as a changed CS.ini, because the manifest
        // records the file as copied.
        QTest::newRow("ID de otra empresa") << "ID=2"
                                            << "La copia de seguridad de @D no es válida: el fichero CS.ini no es el "
                                               "que se copió (ha cambiado o está incompleto). Use otra copia.";
        QTest::newRow("dato alterado") << "venta"
                                       << "La copia de seguridad de @D no es válida: el fichero Venta.db no es el que "
                                          "se copió (ha cambiado o está incompleto). Use otra copia.";
        QTest::newRow("ajustes alterados") << "ajustes"
                                           << "La copia de seguridad de @D no es válida: el fichero "
                                              "RegistroFactura.ini no es el que se copió (ha cambiado o está "
                                              "incompleto). Use otra copia.";
        QTest::newRow("tabla que falta") << "sin venta"
                                         << "La copia de seguridad de @D está incompleta: falta el fichero Venta.db. "
                                            "Puede que se interrumpiera mientras se hacía; use otra copia.";
        // An extra table file, dropped in place and left out of the manifest, is refused by name.
        QTest::newRow("tabla de más") << "tabla de más"
                                      << "La copia de seguridad de @D no es válida: el fichero Plus.DB no está en su "
                                         "manifiesto. Use otra copia.";
        // Without a manifest only CS.ini is left to trust, so its code is checked itself: 0 is
        // refused.
        QTest::newRow("sin manifiesto, ID 0") << "sin manifiesto ID=0 Ruta=0"
                                              << "La copia de seguridad de @D indica un código de empresa no válido "
                                                 "(0).";
        QTest::newRow("sin manifiesto, ID -1") << "sin manifiesto ID=-1 Ruta=-1"
                                               << "La copia de seguridad de @D indica un código de empresa no válido "
                                                  "(-1).";
        // Only ID is changed, and Ruta still says 7, so the record contradicts itself.
        QTest::newRow("sin manifiesto, ID y Ruta distintos")
            << "sin manifiesto ID=2"
            << "El fichero CS.ini de la copia de seguridad de @D no es coherente: indica las empresas 2 y 7. Use otra "
               "copia.";
    }
    void restauracionRechazada()
    {
        QFETCH(QString, cambio);
        QFETCH(QString, mensaje);
        const QString destino = m_copias.path() + QStringLiteral("/rechazada");
        // The settings are written before the backup so that they are in it and listed in its
        // manifest.
        if (cambio == QLatin1String("ajustes"))
            escribir(empresa() + QStringLiteral("/RegistroFactura.ini"), ajustesRegistro("2026-03-01"));
        copiar(destino);
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        const QByteArray antes = huella(empresa());
        const QString D = destino + QLatin1Char('/');
        // `cambio` is a small instruction: manifest removal, ID and Ruta values, or a named edit,
        // each applied below.
        if (cambio.startsWith(QLatin1String("sin manifiesto")))
            QVERIFY(QFile::remove(D + copia::ArchivoManifiesto));
        if (cambio.contains(QLatin1String("ID="))) {
            ArchivoIni cs(D + QStringLiteral("CS.ini"));
            // Takes the first word after "ID=": "sin manifiesto ID=-1 Ruta=-1" gives "-1".
            const QString id = cambio.section(QStringLiteral("ID="), 1).section(QLatin1Char(' '), 0, 0);
            cs.escribeEntero(ini::Empresa, ini::ID, id.toInt());
            // Ruta is written only when the instruction names it, so "ID=2" leaves Ruta at 7.
            if (cambio.contains(QLatin1String("Ruta=")))
                cs.escribeEntero(ini::Empresa, ini::Ruta, id.toInt());
            cs.guardar();
        }
        if (cambio == QLatin1String("venta")) {
            // A value of a column no index covers: the file stays sound.
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open((D + QStringLiteral("Venta.db")).toUtf8().constData(), &db), SQLITE_OK);
            // The connection needs the collation the table's indexes use before it can update
            // rows.
            motor::interno::configura(db);
            QCOMPARE(sqlite3_exec(db, "UPDATE Venta SET CodigoComercial = 'C2' WHERE Codigo = 3", nullptr, nullptr,
                                  nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
            // The table still passes its own check, so only the manifest's record can reveal the
            // edit.
            QCOMPARE(copia::comprobarTabla(D + QStringLiteral("Venta.db")), QStringLiteral("ok"));
        }
        if (cambio == QLatin1String("ajustes"))
            escribir(D + QStringLiteral("RegistroFactura.ini"), ajustesRegistro("2025-01-01"));
        if (cambio == QLatin1String("sin venta"))
            QVERIFY(QFile::remove(D + QStringLiteral("Venta.db")));
        if (cambio == QStringLiteral("tabla de más")) {
            // A table file of another backup dropped beside these.
            QVERIFY(QFile::copy(empresa() + QStringLiteral("/Plus.DB"), D + QStringLiteral("Plus.DB.tmp")));
            QFile::remove(D + QStringLiteral("Plus.DB"));
            QVERIFY(QFile::rename(D + QStringLiteral("Plus.DB.tmp"), D + QStringLiteral("Plus.DB")));
            QJsonObject o = QJsonDocument::fromJson([&] {
                QFile f(D + copia::ArchivoManifiesto);
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }()).object();
            QJsonArray lista;
            // Every entry except Plus.DB's is kept, and the manifest is written back without it.
            for (const QJsonValue& v : o.value(QStringLiteral("ficheros")).toArray())
                if (v.toObject().value(QStringLiteral("nombre")).toString() != QLatin1String("Plus.DB"))
                    lista.append(v);
            o.insert(QStringLiteral("ficheros"), lista);
            QFile f(D + copia::ArchivoManifiesto);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(o).toJson());
            f.close();
        }

        GrabadorMensajes g;
        std::unique_ptr<TFormCopiaSeguridad> w(ventana());
        w->elegirOrigen(destino);
        // No answers are queued: each refusal must come before any question.
        w->BRestaurar->click();
        mensaje.replace(QLatin1String("@D"), QDir::toNativeSeparators(destino));
        // Exactly one message, the refusal: nothing was asked.
        QVERIFY2(g.resumen().size() == 1, qPrintable(g.resumen().join("\n")));
        QCOMPARE(g.resumen(), QStringList{::mensaje(TipoMensaje::Error, TituloRestaurar, mensaje + SinCambios)});
        QCOMPARE(huella(empresa()), antes);
        // No company was created under the altered codes and no staging was left.
        for (const QString& c : {QStringLiteral("Emp2"), QStringLiteral("Emp0"), QStringLiteral("Emp-1"),
                                 QStringLiteral("Emp7.restaurando")})
            QVERIFY2(!QFileInfo::exists(home() + c), qPrintable(c));
        // The master table still holds company 7 alone.
        QCOMPARE(filas(home(), QStringLiteral("Empresa")), 1);
    }

    // Two questions a sound backup may need: a backup of another company
    // under the same code names both, and a backup made by an older version
    // (no manifest) is restored only when confirmed.
    void restauracionConPregunta()
    {
        const QString destino = m_copias.path() + QStringLiteral("/pregunta");
        copiar(destino);
        anadirFila(empresa(), QStringLiteral("Venta"), {{"Codigo", 500}, {"CodigoComercial", QStringLiteral("C1")}});
        {
            motor::Query q;
            q.setFolder(home());
            // The master row now names another company under code 7, and the backup's name no
            // longer matches.
            q.addLine(QStringLiteral("update Empresa set Nombre = 'Riegos Sur' where Codigo = 7"));
            q.execSql();
        }
        const QByteArray antes = estadoEmpresa();
        GrabadorMensajes g;
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            // Answering No to that question leaves the company as it was.
            g.responder(false);
            w->BRestaurar->click();
        }
        QCOMPARE(g.resumen(),
                 QStringList{mensaje(TipoMensaje::Cancelar, TituloRestaurar,
                                     QStringLiteral("La copia de seguridad es de la empresa 7 - Ventas Norte, pero la "
                                                    "empresa 7 de esta carpeta de datos es Riegos Sur.\n\n¿Desea "
                                                    "reemplazar los datos de la empresa 7 - Riegos Sur por los de la "
                                                    "copia de la empresa 7 - Ventas Norte?"))});
        QCOMPARE(estadoEmpresa(), antes);

        // Without a manifest the backup reads as one made by an older version.
        QVERIFY(QFile::remove(destino + QLatin1Char('/') + copia::ArchivoManifiesto));
        {
            motor::Query q;
            q.setFolder(home());
            // The name is restored so that the manifest question is the only extra one.
            q.addLine(QStringLiteral("update Empresa set Nombre = 'Ventas Norte' where Codigo = 7"));
            q.execSql();
        }
        g.limpiar();
        {
            std::unique_ptr<TFormCopiaSeguridad> w(ventana());
            w->elegirOrigen(destino);
            // Three Aceptar answers: the missing manifest, the restore, then the deletion warning;
            // the fourth message is the success.
            g.responder({true, true, true});
            w->BRestaurar->click();
        }
        QCOMPARE(g.mensajes.size(), 4);
        QCOMPARE(g.mensajes.first().texto,
                 QStringLiteral("La copia de seguridad de la empresa 7 - Ventas Norte la hizo una versión anterior del "
                                "programa y no tiene manifiesto: no se puede comprobar que esté completa, aunque sus "
                                "tablas están sanas.\n\n¿Desea restaurarla?"));
        QCOMPARE(g.mensajes.last().texto, QStringLiteral("La copia de seguridad se ha restaurado con éxito."));
        // The backup's 20 sales are back and no moved-aside folder remains.
        QCOMPARE(filas(empresa(), QStringLiteral("Venta")), 20);
        QVERIFY(!QFileInfo::exists(empresa() + QStringLiteral(".anterior")));
    }
};

int main(int argc, char** argv)
{
    // The same executable started with "--hijo" as its first argument runs hijo::ejecutar instead
    // of the tests.
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    // A widget application, since the tests show the backup window.
    QApplication app(argc, argv);
    TestCopiaSeguridad t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_copiaseguridad.moc"
