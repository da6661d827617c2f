#include "Soporte.h"
#include "platform/Plataforma.h"

#include <QDir>
#include <QFile>
#include <QTest>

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
};

void TstPlataforma::carpetaDelPrograma()
{
    CarpetaPrograma carpeta;
    QCOMPARE(plataforma::carpetaPrograma(), carpeta.ruta());
    QCOMPARE(plataforma::rutaConExtension(QStringLiteral(".LOG")), carpeta.ruta() + QStringLiteral("provenda.LOG"));
    // A PROVENDA_HOME that does not exist yet is created.
    const QString nueva = carpeta.ruta() + QStringLiteral("otra/sub");
    qputenv("PROVENDA_HOME", QFile::encodeName(nueva));
    QCOMPARE(plataforma::carpetaPrograma(), nueva + QLatin1Char('/'));
    QVERIFY(QDir(nueva).exists());
}

void TstPlataforma::instanciaUnica()
{
    CarpetaPrograma carpeta;
    auto primera = std::make_unique<plataforma::InstanciaUnica>(QStringLiteral("Torbelin Provenda"));
    QVERIFY(primera->adquirir());
    QVERIFY(primera->adquirir()); // asking again keeps it
    plataforma::InstanciaUnica segunda(QStringLiteral("Torbelin Provenda"));
    QVERIFY(!segunda.adquirir());
    plataforma::InstanciaUnica otroTitulo(QStringLiteral("Otra"));
    QVERIFY(otroTitulo.adquirir());
    primera.reset();
    QVERIFY(segunda.adquirir());
}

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
    const QString archivo = carpeta.ruta() + QStringLiteral("xdg/autostart/provenda-runonce.desktop");
    QVERIFY(!plataforma::inicioAutomatico(QStringLiteral("RunOnce")));
    QVERIFY(plataforma::ponerInicioAutomatico(QStringLiteral("RunOnce"), true));
    QVERIFY(plataforma::inicioAutomatico(QStringLiteral("RunOnce")));
    QFile f(archivo);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    QVERIFY(texto.startsWith("[Desktop Entry]\n"));
    QVERIFY2(texto.contains("rm -f"), texto.constData()); // removes itself when it runs
    QVERIFY(!plataforma::inicioAutomatico(QStringLiteral("Run")));
    QVERIFY(plataforma::ponerInicioAutomatico(QStringLiteral("RunOnce"), false));
    QVERIFY(!QFile::exists(archivo));
    QVERIFY(!plataforma::ponerInicioAutomatico(QStringLiteral("Otro"), true));
}

void TstPlataforma::tipoDeUnidad_data()
{
    QTest::addColumn<QString>("sistema");
    QTest::addColumn<int>("tipo");
    using T = plataforma::TipoUnidad;
    QTest::newRow("ext4") << "ext4" << int(T::Fija);
    QTest::newRow("nfs4") << "nfs4" << int(T::Red);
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
    plataforma::ponerImpresoraActual({});
}

QTEST_GUILESS_MAIN(TstPlataforma)
#include "tst_plataforma.moc"
