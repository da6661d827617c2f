/*
 * Checks the platform layer. It covers the program folder and its PROVENDA_HOME override, the
 * single-instance lock, network-path detection, autostart entries, file-system kinds and the
 * machine facts shown to the user. It also covers where each kind of run keeps its files,
 * mount-table lookup with lock options, and the lock probe. Most tests call one plataforma
 * function with fixed input. ubicaciones and montajes hand in a whole environment or mount table,
 * so their results do not depend on the machine running them.
 */
#include "Soporte.h"
#include "platform/Cerrojos.h"
#include "platform/Plataforma.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs without a GUI; each slot ending in _data feeds rows to the slot of the same name without
// the suffix.
class TstPlataforma : public QObject {
    Q_OBJECT
private slots:
    void carpetaDelPrograma();
    void instanciaUnica();
    void rutaDeRed_data();
    void rutaDeRed();
    void inicioAutomatico();
    void tipoDeUnidad_data();
    void tipoDeUnidad();
    void hechosDelSistema();
    void ubicaciones_data();
    void ubicaciones();
    void montajes_data();
    void montajes();
    void bloqueosEnCarpetaLocal();
};

void TstPlataforma::carpetaDelPrograma()
{
    CarpetaPrograma carpeta;
    QCOMPARE(plataforma::carpetaPrograma(), carpeta.ruta());
    // The program folder ends in '/', so rutaConExtension appends 'provenda' and the extension
    // directly: '.LOG' gives the folder plus 'provenda.LOG'.
    QCOMPARE(plataforma::rutaConExtension(QStringLiteral(".LOG")), carpeta.ruta() + QStringLiteral("provenda.LOG"));
    // A PROVENDA_HOME that does not exist yet is created.
    const QString nueva = carpeta.ruta() + QStringLiteral("otra/sub");
    qputenv("PROVENDA_HOME", QFile::encodeName(nueva));
    // The variable is read again on this call, and the result gains the trailing '/' that the
    // variable lacks.
    QCOMPARE(plataforma::carpetaPrograma(), nueva + QLatin1Char('/'));
    QVERIFY(QDir(nueva).exists());
}

void TstPlataforma::instanciaUnica()
{
    CarpetaPrograma carpeta;
    // The file a copy that ended badly left behind does not stop the next one.
    QFile dejado(carpeta.ruta() + QStringLiteral("Torbelin_Provenda.lock"));
    QVERIFY(dejado.open(QIODevice::WriteOnly));
    // The file holds lines written by another run; acquiring must succeed despite them.
    dejado.write("4242\nprovenda\notro-equipo\n");
    dejado.close();
    auto primera = std::make_unique<plataforma::InstanciaUnica>(QStringLiteral("Torbelin Provenda"));
    QVERIFY(primera->adquirir());
    QVERIFY(primera->adquirir()); // asking again keeps it
    plataforma::InstanciaUnica segunda(QStringLiteral("Torbelin Provenda"));
    // A second object with the same title is refused while the first holds the lock, while a
    // different title is independent.
    QVERIFY(!segunda.adquirir());
    plataforma::InstanciaUnica otroTitulo(QStringLiteral("Otra"));
    QVERIFY(otroTitulo.adquirir());
    // Destroying the first object releases the lock, so the one refused before can now take it.
    primera.reset();
    QVERIFY(segunda.adquirir());
}

// Only a path starting with exactly two backslashes counts as network; three backslashes, a drive
// letter, a local or missing folder and the empty string do not.
void TstPlataforma::rutaDeRed_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<bool>("red");
    QTest::newRow("UNC") << "\\\\SERVIDOR\\Datos" << true;
    QTest::newRow("three backslashes") << "\\\\\\SERVIDOR" << false;
    QTest::newRow("drive") << "C:\\Datos" << false;
    QTest::newRow("local folder") << QDir::tempPath() << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("missing") << "/nonexistent/x" << false;
}

void TstPlataforma::rutaDeRed()
{
    QFETCH(QString, ruta);
    QFETCH(bool, red);
    QCOMPARE(plataforma::esRutaDeRed(ruta), red);
}

void TstPlataforma::inicioAutomatico()
{
    CarpetaPrograma carpeta; // XDG_CONFIG_HOME is inside it
    // 'RunOnce' becomes the lower-case file name provenda-runonce.desktop under the autostart
    // folder.
    const QString archivo = carpeta.ruta() + QStringLiteral("xdg/autostart/provenda-runonce.desktop");
    QVERIFY(!plataforma::inicioAutomatico(QStringLiteral("RunOnce")));
    QVERIFY(plataforma::ponerInicioAutomatico(QStringLiteral("RunOnce"), true));
    QVERIFY(plataforma::inicioAutomatico(QStringLiteral("RunOnce")));
    QFile f(archivo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    QVERIFY(texto.startsWith("[Desktop Entry]\n"));
    QVERIFY2(texto.contains("rm -f"), texto.constData()); // removes itself when it runs
    // Setting RunOnce does not make Run report as set.
    QVERIFY(!plataforma::inicioAutomatico(QStringLiteral("Run")));
    QVERIFY(plataforma::ponerInicioAutomatico(QStringLiteral("RunOnce"), false));
    QVERIFY(!QFile::exists(archivo));
    // A name such as 'Otro' is refused, and nothing is written for it.
    QVERIFY(!plataforma::ponerInicioAutomatico(QStringLiteral("Otro"), true));
}

void TstPlataforma::tipoDeUnidad_data()
{
    QTest::addColumn<QString>("sistema");
    QTest::addColumn<int>("tipo");
    using T = plataforma::TipoUnidad;
    QTest::newRow("ext4") << "ext4" << int(T::Fija);
    QTest::newRow("nfs4") << "nfs4" << int(T::Red);
    // 'CIFS' in upper case still maps to Red, so the name is compared ignoring case.
    QTest::newRow("cifs") << "CIFS" << int(T::Red);
    QTest::newRow("iso9660") << "iso9660" << int(T::Optica);
    QTest::newRow("tmpfs") << "tmpfs" << int(T::Ram);
    QTest::newRow("vfat") << "vfat" << int(T::Removible);
    QTest::newRow("vacío") << "" << int(T::Desconocida);
}

void TstPlataforma::tipoDeUnidad()
{
    QFETCH(QString, sistema);
    QFETCH(int, tipo);
    QCOMPARE(int(plataforma::tipoDeSistema(sistema)), tipo);
}

// The facts the information window shows are read, and sensible.
void TstPlataforma::hechosDelSistema()
{
    const QList<plataforma::Volumen> v = plataforma::volumenes();
    QVERIFY(!v.isEmpty());
    for (const plataforma::Volumen& u : v) {
        QVERIFY(u.raiz.endsWith('/'));
        // A negative total is allowed and skips the free-space bound.
        QVERIFY(u.total < 0 || u.libre <= u.total);
    }
    const plataforma::Volumen temp = plataforma::volumenDe(QDir::tempPath());
    QVERIFY(temp.total > 0);
    const plataforma::Memoria m = plataforma::memoria();
    QVERIFY(m.total > 0);
    QVERIFY(m.libre >= 0 && m.libre <= m.total);
    QVERIFY(m.virtualTotal >= m.total);
    QVERIFY(!plataforma::procesador().nombre.isEmpty());
    QVERIFY(!plataforma::sistemaOperativo().nombre.isEmpty());
    QVERIFY(!plataforma::nombreEquipo().isEmpty());
    const QStringList sistema = plataforma::carpetasDelSistema();
    QVERIFY(sistema.contains("/") && sistema.contains("/usr") && sistema.contains("/etc"));
    QVERIFY(!sistema.contains(QDir::tempPath()));
    plataforma::ponerImpresoraActual("Oficina");
    QCOMPARE(plataforma::impresoraActual(), QStringLiteral("Oficina"));
    // The printer is set back to empty so the value does not carry into other tests.
    plataforma::ponerImpresoraActual({});
}

// Where each kind of run keeps its files. The table's folders are relative to
// a scratch root ("@"): "arbol" holds a build tree (bin/ beside CMakeCache.txt).
void TstPlataforma::ubicaciones_data()
{
    QTest::addColumn<QString>("provendaHome");
    QTest::addColumn<QString>("ejecutable");
    QTest::addColumn<QStringList>("xdg");   // config, state, data
    QTest::addColumn<int>("modo");
    QTest::addColumn<QString>("programa");
    QTest::addColumn<QString>("configuracion");
    QTest::addColumn<QStringList>("antiguos");
    QTest::addColumn<QString>("propuesta");
    using I = plataforma::Instalacion;
    // All three XDG values empty, so the defaults under the scratch home apply.
    const QStringList sinXdg{"", "", ""};
    // PROVENDA_HOME wins over XDG and over a build tree. Program and configuration both go to it
    // with a trailing '/', and no old INI files are listed.
    QTest::newRow("PROVENDA_HOME manda")
        << "@/casa" << "@/usr/bin/provenda" << QStringList{"@/c", "@/s", "@/d"} << int(I::CarpetaPropia)
        << "@/casa/" << "@/casa/" << QStringList{} << "@/casa/";
    QTest::newRow("PROVENDA_HOME en el árbol")
        << "@/casa" << "@/arbol/bin/provenda" << sinXdg << int(I::CarpetaPropia)
        << "@/casa/" << "@/casa/" << QStringList{} << "@/casa/";
    QTest::newRow("árbol de compilación: bin/")
        << "" << "@/arbol/bin/provenda" << QStringList{"@/c", "@/s", "@/d"} << int(I::ArbolCompilacion)
        << "@/arbol/bin/" << "@/arbol/bin/" << QStringList{} << "@/arbol/bin/";
    // The executable sits beside CMakeCache.txt rather than in bin/, and that folder is still
    // taken as the build tree.
    QTest::newRow("árbol de compilación: la carpeta del caché")
        << "" << "@/arbol/provenda" << sinXdg << int(I::ArbolCompilacion)
        << "@/arbol/" << "@/arbol/" << QStringList{} << "@/arbol/";
    // Installed without XDG: state goes under .local/state, configuration under .config and
    // proposed data under .local/share. Old INI files are sought beside the executable and then in
    // the data folder.
    QTest::newRow("instalado, por defecto")
        << "" << "@/usr/bin/provenda" << sinXdg << int(I::Instalada)
        << "@/home/.local/state/provenda/" << "@/home/.config/provenda/"
        << QStringList{"@/usr/bin/provenda.INI", "@/home/.local/share/provenda/provenda.INI"}
        << "@/home/.local/share/provenda/";
    QTest::newRow("instalado, XDG")
        << "" << "@/opt/provenda/provenda" << QStringList{"@/c", "@/s", "@/d"} << int(I::Instalada)
        << "@/s/provenda/" << "@/c/provenda/"
        << QStringList{"@/opt/provenda/provenda.INI", "@/d/provenda/provenda.INI"} << "@/d/provenda/";
    // Relative XDG values are ignored, giving the same result as the default row.
    QTest::newRow("instalado, XDG relativo no cuenta")
        << "" << "@/usr/bin/provenda" << QStringList{"c", "s", "d"} << int(I::Instalada)
        << "@/home/.local/state/provenda/" << "@/home/.config/provenda/"
        << QStringList{"@/usr/bin/provenda.INI", "@/home/.local/share/provenda/provenda.INI"}
        << "@/home/.local/share/provenda/";
    // An executable in a package below the build tree is neither in arbol/bin nor beside the
    // cache, so the run counts as installed.
    QTest::newRow("paquete desempaquetado bajo el árbol")
        << "" << "@/arbol/paquete/usr/bin/provenda" << sinXdg << int(I::Instalada)
        << "@/home/.local/state/provenda/" << "@/home/.config/provenda/"
        << QStringList{"@/arbol/paquete/usr/bin/provenda.INI", "@/home/.local/share/provenda/provenda.INI"}
        << "@/home/.local/share/provenda/";
}

void TstPlataforma::ubicaciones()
{
    QFETCH(QString, provendaHome);
    QFETCH(QString, ejecutable);
    QFETCH(QStringList, xdg);
    QFETCH(int, modo);
    QFETCH(QString, programa);
    QFETCH(QString, configuracion);
    QFETCH(QStringList, antiguos);
    QFETCH(QString, propuesta);
    // Each row gets a fresh root holding arbol/bin and an empty arbol/CMakeCache.txt, the marker
    // the build-tree rows need.
    QTemporaryDir raiz;
    const QString r = raiz.path();
    QVERIFY(QDir().mkpath(r + "/arbol/bin"));
    QFile cache(r + "/arbol/CMakeCache.txt");
    QVERIFY(cache.open(QIODevice::WriteOnly));
    cache.close();
    // Replaces every '@' with the root in the lambda's own copy, so one notation serves both the
    // table's inputs and its expected results.
    auto en = [&r](QString s) { return s.replace(QLatin1String("@"), r); };
    plataforma::EntornoUbicaciones e;
    e.provendaHome = en(provendaHome);
    e.ejecutable = en(ejecutable);
    // home is always the scratch home, never the user's.
    e.home = r + "/home";
    e.xdgConfig = en(xdg.at(0));
    e.xdgState = en(xdg.at(1));
    e.xdgData = en(xdg.at(2));
    const plataforma::Ubicaciones u = plataforma::ubicacionesPara(e);
    QCOMPARE(int(u.modo), modo);
    QCOMPARE(u.programa, en(programa));
    QCOMPARE(u.configuracion, en(configuracion));
    QStringList esperados;
    for (const QString& a : antiguos)
        esperados << en(a);
    QCOMPARE(u.inisAntiguos, esperados);
    QCOMPARE(u.datosPropuestos, en(propuesta));
}

// The mount that holds a folder, and the options that keep its locks on this machine.
void TstPlataforma::montajes_data()
{
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("punto");
    QTest::addColumn<QString>("sistema");
    QTest::addColumn<QString>("opcion");
    // No other mount is a folder above this path, so it falls back to '/'.
    QTest::newRow("local") << "/home/ana/datos" << "/" << "ext4" << "";
    // local_lock=none leaves locks shared, so no option is reported.
    QTest::newRow("nfs con bloqueos") << "/srv/nfs/datos" << "/srv/nfs" << "nfs4" << "";
    // nolock is reported for nfs even though local_lock=all is also present.
    QTest::newRow("nfs nolock") << "/srv/nolock/datos" << "/srv/nolock" << "nfs" << "nolock";
    QTest::newRow("nfs local_lock=posix") << "/srv/local/x" << "/srv/local" << "nfs4" << "local_lock=posix";
    // local_lock=flock reports nothing, unlike local_lock=posix.
    QTest::newRow("nfs local_lock=flock") << "/srv/flock" << "/srv/flock" << "nfs4" << "";
    QTest::newRow("smb") << "/mnt/smb/Emp1" << "/mnt/smb" << "cifs" << "";
    QTest::newRow("smb nobrl") << "/mnt/nobrl" << "/mnt/nobrl" << "cifs" << "nobrl";
    // For sshfs the file-system name itself is the option reported.
    QTest::newRow("sshfs") << "/mnt/ssh/a" << "/mnt/ssh" << "fuse.sshfs" << "fuse.sshfs";
    // The table escapes the space as \040, the usual mount-table escape, and it must be decoded
    // for the path to match.
    QTest::newRow("espacio en el punto") << "/mnt/mis datos/x" << "/mnt/mis datos" << "cifs" << "nobrl";
    // /mnt/smbx does not lie under /mnt/smb, so a match needs a whole folder, not a string prefix.
    QTest::newRow("prefijo que no es carpeta") << "/mnt/smbx/a" << "/" << "ext4" << "";
    // Two mounts share /mnt/doble; the later nfs4 line wins over the earlier cifs one with nobrl.
    QTest::newRow("montado encima") << "/mnt/doble/a" << "/mnt/doble" << "nfs4" << "";
}

void TstPlataforma::montajes()
{
    QFETCH(QString, ruta);
    QFETCH(QString, punto);
    QFETCH(QString, sistema);
    QFETCH(QString, opcion);
    // A fixed table in the mount-table layout: source, mount point, type, options and two numbers
    // per line.
    const QByteArray tabla =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "srv:/datos /srv/nfs nfs4 rw,vers=4.2,local_lock=none,addr=10.0.0.2 0 0\n"
        "srv:/datos /srv/nolock nfs rw,vers=3,nolock,local_lock=all 0 0\n"
        "srv:/datos /srv/local nfs4 rw,local_lock=posix 0 0\n"
        "srv:/datos /srv/flock nfs4 rw,local_lock=flock 0 0\n"
        "//srv/datos /mnt/smb cifs rw,vers=3.1.1,cache=strict 0 0\n"
        "//srv/datos /mnt/nobrl cifs rw,vers=3.1.1,nobrl 0 0\n"
        "ana@srv:/datos /mnt/ssh fuse.sshfs rw,nosuid,nodev 0 0\n"
        "//srv/mis\\040datos /mnt/mis\\040datos cifs rw,nobrl 0 0\n"
        "//srv/a /mnt/doble cifs rw,nobrl 0 0\n"
        "srv:/b /mnt/doble nfs4 rw 0 0\n";
    const plataforma::Montaje m = plataforma::montajeDe(ruta, tabla);
    QCOMPARE(m.punto, punto);
    QCOMPARE(m.sistema, sistema);
    QCOMPARE(plataforma::opcionSinBloqueosCompartidos(m), opcion);
}

// On a local disk locks work; a folder that cannot be written says so; the
// probe leaves nothing behind.
void TstPlataforma::bloqueosEnCarpetaLocal()
{
    QTemporaryDir d;
    const plataforma::PruebaBloqueos p = plataforma::probarBloqueos(d.path());
    QCOMPARE(int(p.resultado), int(plataforma::Bloqueos::Funcionan));
    QVERIFY(p.opcion.isEmpty());
    // Hidden entries are listed too, so a leftover probe file whose name starts with a dot would
    // still fail the check.
    QVERIFY(QDir(d.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // A folder that does not exist is reported as SinEscritura.
    QCOMPARE(int(plataforma::probarBloqueos(d.path() + "/no/existe").resultado), int(plataforma::Bloqueos::SinEscritura));
}

QTEST_GUILESS_MAIN(TstPlataforma)
#include "tst_plataforma.moc"
