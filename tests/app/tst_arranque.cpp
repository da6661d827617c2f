#include "Soporte.h"
#include "app/Arranque.h"
#include "app/CErrores.h"
#include "app/UnidadMenuPrincipal.h"
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "ui/UnidadI.h"

#include <QTimer>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
void toca(const QString& ruta)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

QProcessEnvironment entorno(const CarpetaPrograma& c, const QString& mensajes)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PROVENDA_HOME"), c.ruta());
    e.insert(QStringLiteral("PROVENDA_MENSAJES"), mensajes);
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

QString lee(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

class TstArranque : public QObject {
    Q_OBJECT
private slots:
    void carpetasCreadas();
    void bloqueosViejosBorrados();
    void segundaCopiaRechazada();
    void bibliotecasAlArrancar();
    void loginCancelado();
    void sesionCompleta();
};

void TstArranque::carpetasCreadas()
{
    CarpetaPrograma c;
    QVERIFY(!QDir(c.archivo("TEMP")).exists());
    arranque::prepararCarpetas(c.ruta());
    QVERIFY(QDir(c.archivo("TEMP")).exists());
    QVERIFY(QDir(c.archivo("NET")).exists());
    toca(c.archivo("NET/PDOXUSRS.NET"));
    arranque::prepararCarpetas(c.ruta()); // again: nothing lost
    QVERIFY(QFile::exists(c.archivo("NET/PDOXUSRS.NET")));
    // A folder that cannot be made is not an error.
    arranque::prepararCarpetas(QStringLiteral("/nonexistent-folder/x/"));
}

void TstArranque::bloqueosViejosBorrados()
{
    CarpetaPrograma c;
    QVERIFY(QDir().mkpath(c.archivo("TEMP/sub.lck")));
    for (const char* f : {"TEMP/PDOXUSRS.LCK", "TEMP/Comercial.lck", "TEMP/.oculto.lck", "TEMP/datos.db",
                          "TEMP/lck.txt", "TEMP/sub.lck/dentro.lck", "otro.lck"})
        toca(c.archivo(QString::fromLatin1(f)));
    arranque::prepararCarpetas(c.ruta());
    QStringList quedan = QDir(c.archivo("TEMP")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    quedan.sort();
    // "*.lck" matched without case, as on the system the files come from.
    QCOMPARE(quedan, (QStringList{".oculto.lck", "datos.db", "lck.txt", "sub.lck"})); // hidden is not ordinary
    QVERIFY(QFile::exists(c.archivo("TEMP/sub.lck/dentro.lck"))); // only TEMP's own files
    QVERIFY(QFile::exists(c.archivo("otro.lck")));
}

void TstArranque::segundaCopiaRechazada()
{
    CarpetaPrograma c;
    const QString mensajes = c.archivo(QStringLiteral("mensajes.txt"));
    QProcess primera;
    primera.setProcessEnvironment(entorno(c, mensajes));
    primera.start(QStringLiteral(PROVENDA_BIN), {});
    QVERIFY(primera.waitForStarted());
    // The first copy is up once it made its folders.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(c.archivo("NET")).exists(), 20000);
    QTest::qWait(300);
    // A lock file of the running copy's engine.
    toca(c.archivo("TEMP/Comercial.lck"));

    QProcess segunda;
    segunda.setProcessEnvironment(entorno(c, mensajes));
    segunda.start(QStringLiteral(PROVENDA_BIN), {});
    QVERIFY(segunda.waitForFinished(20000));
    QCOMPARE(segunda.exitStatus(), QProcess::NormalExit);
    QCOMPARE(segunda.exitCode(), 0);
    QCOMPARE(lee(mensajes), QStringLiteral("atencion\tAplicación abierta...\tTorbelin Provenda ya está abierta, "
                                           "maximícela desde la barra de tareas del escritorio.\n"));
    // The first copy is untouched: still running, its lock file still there.
    QCOMPARE(primera.state(), QProcess::Running);
    QVERIFY(QFile::exists(c.archivo("TEMP/Comercial.lck")));
    QVERIFY(!QFile::exists(c.archivo("provenda.LOG")));

    primera.terminate();
    if (!primera.waitForFinished(10000)) {
        primera.kill();
        primera.waitForFinished();
    }
    // Once it is gone a new copy may start.
    QProcess tercera;
    tercera.setProcessEnvironment(entorno(c, mensajes));
    tercera.start(QStringLiteral(PROVENDA_BIN), {});
    QVERIFY(tercera.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(tercera.state(), QProcess::Running);
    tercera.kill();
    tercera.waitForFinished();
    QCOMPARE(lee(mensajes).count(QLatin1Char('\n')), 1);
}

// The running program maps what its windows need and nothing it loads on
// first use: Qt Charts (the charts' module) and Qt Network (the register's
// submission module), with the libraries they bring.
void TstArranque::bibliotecasAlArrancar()
{
    CarpetaPrograma c;
    QProcess p;
    p.setProcessEnvironment(entorno(c, c.archivo(QStringLiteral("mensajes.txt"))));
    p.start(QStringLiteral(PROVENDA_BIN), {});
    QVERIFY(p.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QDir(c.archivo("NET")).exists(), 20000);
    QTest::qWait(300);
    const QString mapas = lee(QStringLiteral("/proc/%1/maps").arg(p.processId()));
    p.kill();
    p.waitForFinished();
    QVERIFY(mapas.contains(QLatin1String("libQt6Widgets")));
    for (const char* nombre : {"libQt6Network", "libQt6Charts", "libgssapi", "provenda-envio", "provenda-graficos"})
        QVERIFY2(!mapas.contains(QLatin1String(nombre)), nombre);
}

void TstArranque::loginCancelado()
{
    CarpetaPrograma c;
    GrabadorMensajes mensajes;
    reiniciarEstado();
    bool principalVisible = false, principalTrasLogin = false, loginArriba = false, formIOculta = false;
    arranque::ejecutarLogin = [&] {
        // The frame is built and comes up maximized once the login has been
        // painted, behind it; the progress window exists, hidden.
        QDialog login;
        login.setModal(true);
        login.show();
        auto* p = TFormMenuPrincipal::instancia();
        principalTrasLogin = !p || !p->isVisible();
        principalVisible = QTest::qWaitFor([] {
            auto* p = TFormMenuPrincipal::instancia();
            return p && p->isVisible();
        }) && TFormMenuPrincipal::instancia()->isMaximized();
        loginArriba = QApplication::activeModalWidget() == &login;
        formIOculta = FormI() && !FormI()->isVisible();
        esEntINI(ini::Aplicacion, ini::Ejecuciones, 1); // what the login's creation writes
        return false;
    };
    QCOMPARE(arranque::ejecutar(*static_cast<TAplicacion*>(qApp)), 0);
    arranque::ejecutarLogin = nullptr;
    QVERIFY(principalTrasLogin);
    QVERIFY(principalVisible);
    QVERIFY(loginArriba);
    QVERIFY(formIOculta);
    QVERIFY(!TFormMenuPrincipal::instancia()); // gone, without its close question
    QVERIFY(mensajes.mensajes.isEmpty());
    QCOMPARE(lee(rutaIniPrograma()), QStringLiteral("[Aplicacion]\nEjecuciones=1\n"));
    QVERIFY(QDir(c.archivo("TEMP")).exists() && QDir(c.archivo("NET")).exists());
    QCOMPARE(Estado().NombreAplicacion, QStringLiteral("Torbelin Provenda"));
    QCOMPARE(Estado().VersionAplicacion, QStringLiteral("1.0.4.1230 (07-03-2004)"));
    QVERIFY(!QApplication::overrideCursor());
    TExceptionLog::destruir();
}

void TstArranque::sesionCompleta()
{
    CarpetaPrograma c;
    GrabadorMensajes mensajes;
    reiniciarEstado();
    QString titulo;
    arranque::ejecutarLogin = [&titulo] {
        Estado().TipoUsuario = QStringLiteral("Administrador");
        // A company opened before the login was painted, so before the main
        // window was built: the window still gets the company's caption.
        Estado().CodigoEmpresa = 7;
        Estado().NombreEmpresa = QStringLiteral("Ventas Norte");
        // Once the event loop runs, the user closes the main window.
        QTimer::singleShot(0, [&titulo] {
            titulo = TFormMenuPrincipal::instancia()->windowTitle();
            TFormMenuPrincipal::instancia()->close();
        });
        return true;
    };
    QCOMPARE(arranque::ejecutar(*static_cast<TAplicacion*>(qApp)), 0);
    arranque::ejecutarLogin = nullptr;
    QCOMPARE(titulo, QStringLiteral("7 - Ventas Norte"));
    QCOMPARE(mensajes.resumen(), QStringList{mensaje(TipoMensaje::Si, "Cerrar aplicación...",
                                                     "¿Está seguro que desea cerrar la aplicación?")});
    const ArchivoIni a(rutaIniPrograma());
    QCOMPARE(a.leeFecha(ini::Aplicacion, ini::UltimoAcceso, {}), QDate::currentDate());
    QCOMPARE(a.leeCadena(ini::Aplicacion, ini::CerradaBien, {}), QStringLiteral("1"));
    // No display name: the window system would append it to every caption.
    QCOMPARE(QApplication::applicationDisplayName(), QApplication::applicationName());
    QVERIFY(!TExceptionLog::instancia());
}

int main(int argc, char** argv)
{
    TAplicacion aplicacion(argc, argv);
    TstArranque t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_arranque.moc"
