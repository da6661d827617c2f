// A company's settings files shared by its seats: two seats (processes)
// asking for the register's installation number at once get one number, and
// two seats changing keys of one settings file at once keep every key. In the
// server-mode run the company is on the server: the settings are its rows,
// and the company folder of this machine is never written.
#include "data/AjustesEmpresa.h"
#include "engine/Motor.h"
#include "registro/Registro.h"
#include "servidor/Conexion.h"
#include "../support/ServidorDePrueba.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QString Archivo = QStringLiteral("Prueba.ini");
constexpr int Cambios = 15;

// The child seat: --hijo <numero|claves> <connection or -> <master folder>
// <barrier file> <label>. It waits for the barrier so that both seats ask at
// the same moment.
int hijo(const QStringList& a)
{
    const QString orden = a.value(2), cadena = a.value(3), maestra = a.value(4), barrera = a.value(5), etiqueta = a.value(6);
    QTemporaryDir privada;
    std::unique_ptr<motor::Session> s;
    if (cadena != QLatin1String("-")) {
        s = std::make_unique<motor::Session>(etiqueta);
        s->setPrivateDir(privada.path());
        s->setServer(cadena, maestra);
        s->open();
        motor::Session::setDefaultSession(s.get());
    }
    for (int i = 0; i < 2000 && !QFileInfo::exists(barrera); ++i)
        QThread::msleep(5);
    const QString carpeta = maestra + QStringLiteral("Emp7");
    try {
        if (orden == QLatin1String("numero")) {
            std::printf("%s\n", qPrintable(registro::leeAjustes(carpeta).numeroInstalacion));
        } else {
            for (int i = 0; i < Cambios; ++i)
                ajustes::cambia(carpeta, Archivo, [&](const QString& ruta) {
                    QSettings q(ruta, QSettings::IniFormat);
                    q.setValue(etiqueta + QStringLiteral("/k%1").arg(i), i);
                    q.sync();
                });
        }
    } catch (const Excepcion& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.mensaje()));
        return 1;
    }
    if (s)
        s->close();
    return 0;
}

} // namespace

class TstAjustesEmpresa : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_maestra, m_cadena;
    std::unique_ptr<motor::Session> m_sesion;
    int m_vez = 0;

    QString carpeta() const { return m_maestra + QStringLiteral("Emp7"); }

    // Both seats run orden at once; their standard outputs.
    QStringList dosPuestos(const QString& orden)
    {
        const QString barrera = m_dir.filePath(QStringLiteral("barrera%1").arg(++m_vez));
        QProcess p[2];
        for (int i = 0; i < 2; ++i)
            p[i].start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--hijo"), orden, m_cadena.isEmpty() ? QStringLiteral("-") : m_cadena, m_maestra,
                        barrera, QStringLiteral("P%1").arg(i)});
        for (auto& x : p)
            x.waitForStarted();
        QThread::msleep(300);   // both connected and waiting
        QFile(barrera).open(QIODevice::WriteOnly);
        QStringList salidas;
        for (auto& x : p) {
            x.waitForFinished(60000);
            if (x.exitCode() != 0)
                qWarning("%s", x.readAllStandardError().constData());
            salidas << QString::fromUtf8(x.readAllStandardOutput()).trimmed();
        }
        return salidas;
    }

private slots:
    void initTestCase()
    {
        m_maestra = m_dir.path() + QLatin1Char('/');
        // The folder exists in both modes: on a server it must stay empty.
        QDir().mkpath(carpeta());
        m_cadena = prueba::servidorNuevo();
        if (!m_cadena.isEmpty()) {
            prueba::empresaEnServidor(m_cadena, 7);
            m_sesion = prueba::sesionEnServidor(m_cadena, m_maestra);
        }
    }
    void cleanupTestCase()
    {
        if (m_sesion)
            m_sesion->close();
    }

    void numeroDeInstalacionUnico()
    {
        for (int ronda = 0; ronda < 3; ++ronda) {
            ajustes::cambia(carpeta(), registro::ArchivoAjustes, [](const QString& ruta) { QFile::remove(ruta); });
            const QStringList n = dosPuestos(QStringLiteral("numero"));
            QVERIFY2(!n[0].isEmpty() && n[0] == n[1], qPrintable(n.join(QStringLiteral(" / "))));
            QCOMPARE(registro::leeAjustes(carpeta()).numeroInstalacion, n[0]);
        }
        // Another setting saved later keeps the number.
        registro::Ajustes a = registro::leeAjustes(carpeta());
        const QString numero = a.numeroInstalacion;
        a.numeroInstalacion.clear();
        a.inicio = QDate(2026, 3, 1);
        registro::guardaAjustes(carpeta(), a);
        QCOMPARE(registro::leeAjustes(carpeta()).numeroInstalacion, numero);
        QCOMPARE(registro::leeAjustes(carpeta()).inicio, QDate(2026, 3, 1));
        if (!m_cadena.isEmpty()) {
            QVERIFY(QDir(carpeta()).isEmpty(QDir::Files | QDir::Hidden));
            servidor::Conexion c(m_cadena);
            QVERIFY(c.ejecuta(QStringLiteral("SELECT contenido FROM emp0007._ajustes WHERE archivo = $1"),
                              {registro::ArchivoAjustes})
                        .texto(0, 0)
                        .contains(numero));
        }
    }

    // A layout made before the settings table (or one that lost it): read
    // as no settings, made again by the first write.
    void tablaQueFalta()
    {
        if (m_cadena.isEmpty())
            QSKIP("a server's layout");
        servidor::Conexion(m_cadena).ejecutaTexto(QStringLiteral("DROP TABLE emp0007._ajustes"));
        QVERIFY(!ajustes::Lectura(carpeta(), registro::ArchivoAjustes).existe());
        const QString numero = registro::leeAjustes(carpeta()).numeroInstalacion;
        QVERIFY(!numero.isEmpty());
        QCOMPARE(registro::leeAjustes(carpeta()).numeroInstalacion, numero);
    }

    void cambiosDeDosPuestos()
    {
        const QStringList salidas = dosPuestos(QStringLiteral("claves"));
        QCOMPARE(salidas, (QStringList{QString(), QString()}));
        const ajustes::Lectura l(carpeta(), Archivo);
        QSettings q(l.ruta(), QSettings::IniFormat);
        for (const QString& e : {QStringLiteral("P0"), QStringLiteral("P1")})
            for (int i = 0; i < Cambios; ++i)
                QVERIFY2(q.value(e + QStringLiteral("/k%1").arg(i)).toInt() == i, qPrintable(e + QString::number(i)));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0) {
        QCoreApplication app(argc, argv);
        return hijo(app.arguments());
    }
    QCoreApplication app(argc, argv);
    TstAjustesEmpresa t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_ajustesempresa.moc"
