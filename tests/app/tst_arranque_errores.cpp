// Failures on the road to the message loop, with the real program: each one
// reaches the standard error box and a log line instead of ending the
// process in silence; a damaged lock area is rebuilt and the program goes on.
#include "Soporte.h"
#include "engine/Motor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {
QString lee(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

// Unmounts what a case mounted, however the case ends.
struct Desmontaje {
    QString ruta;
    ~Desmontaje()
    {
        if (!ruta.isEmpty())
            QProcess::execute("umount", {"-l", ruta});
    }
};

class TstArranqueErrores : public QObject {
    Q_OBJECT
private slots:
    void errorAntesDelBucle_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<bool>("sigue");            // the login comes up after the box
        QTest::addColumn<QString>("textoEsperado");
        QTest::newRow("sin Usuario.DB") << "usuarios" << false << "No se encuentra la tabla 'usuario' en '";
        QTest::newRow("bloqueos dañados") << "net" << true << "El fichero de bloqueos '";
        QTest::newRow("tabla vacía") << "vacia" << false << "La tabla '@/Usuario.DB' está vacía (el fichero tiene 0 "
                                                             "bytes) y no se puede usar. Restaure una copia de seguridad";
        QTest::newRow("disco lleno") << "lleno" << false << "No queda espacio libre en el disco de '@/datos/NET/PROVENDA.NET': "
                                                             "los datos no se han grabado. Libere espacio en ese disco";
    }
    void errorAntesDelBucle()
    {
        QFETCH(QString, caso);
        QFETCH(bool, sigue);
        QFETCH(QString, textoEsperado);
        CarpetaPrograma c;
        QCOMPARE(QProcess::execute(QStringLiteral(PROVENDA_DATOS_BIN), {"crear", c.ruta()}), 0);
        textoEsperado.replace("@/", c.ruta());
        Desmontaje desmontaje;
        if (caso == "usuarios") {
            QVERIFY(QFile::remove(c.archivo("Usuario.DB")));
        } else if (caso == "vacia") {
            QFile u(c.archivo("Usuario.DB"));
            QVERIFY(u.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (caso == "lleno") {
            // The data on a disk of their own (a small tmpfs), the program folder and its log elsewhere.
            const QString datos = c.archivo("datos");
            QDir().mkpath(datos);
            if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", datos}) != 0)
                QSKIP("a tmpfs cannot be mounted here (needs root)");
            desmontaje.ruta = datos;
            QCOMPARE(QProcess::execute(QStringLiteral(PROVENDA_DATOS_BIN), {"crear", datos}), 0);
            {
                motor::Session s("previa");   // the lock area, made while there was room
                s.setNetDir(datos + "/NET");
                s.open();
            }
            QFile ini(c.archivo("provenda.INI"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(("[Red]\nServidor=0\nRuta Servidor=" + datos + "/\n").toUtf8());
            ini.close();
            QFile relleno(datos + "/relleno");
            QVERIFY(relleno.open(QIODevice::WriteOnly));
            const QByteArray bloque(4096, 'x');
            while (relleno.write(bloque) == bloque.size() && relleno.flush()) {
            }
            relleno.close();
        } else {
            QDir().mkpath(c.archivo("NET"));
            QFile f(c.archivo("NET/PROVENDA.NET"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, char(0x41)));   // what a power cut may leave
        }
        const QString mensajes = c.archivo("mensajes.txt");
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("PROVENDA_HOME", c.ruta());
        e.insert("PROVENDA_MENSAJES", mensajes);
        e.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(c.ruta());
        p.start(QStringLiteral(PROVENDA_BIN), {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(lee(mensajes).contains('\n'), 20000);
        const QStringList lineas = lee(mensajes).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lineas.size(), 1);
        const QStringList partes = lineas.first().split('\t');
        QCOMPARE(partes.value(0), QString("error"));
        QCOMPARE(partes.value(1), QString("Error..."));
        QVERIFY2(partes.value(2).startsWith("Se ha producido el siguiente error:\\n\\n" + textoEsperado),
                 qPrintable(partes.value(2)));
        const QString log = lee(c.archivo("provenda.LOG"));
        QVERIFY2(log.startsWith("Error: ") && log.contains("-> EDBEngineError: " + textoEsperado), qPrintable(log));
        if (caso == "lleno")
            QVERIFY2(log.contains("(causa: database or disk is full)"), qPrintable(log));
        if (sigue) {
            QTest::qWait(1500);
            QCOMPARE(p.state(), QProcess::Running);   // at the login, on a sound lock area
            p.kill();
            p.waitForFinished();
            QProcess q;
            q.start("sh", {"-c", "head -c 16 '" + c.archivo("NET/PROVENDA.NET") + "'"});
            q.waitForFinished();
            QCOMPARE(q.readAllStandardOutput(), QByteArray("SQLite format 3\0", 16));
        } else {
            QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(20000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 1);
        }
    }

    // The data next to the program in a folder that cannot be written (no
    // PROVENDA_HOME, outside the build tree: an installed program): the log
    // goes to the user's state folder, and the login says which folder is
    // read-only instead of a missing server path.
    void carpetaDeDatosDeSoloLectura()
    {
        QTemporaryDir base(QFileInfo(QStringLiteral(PROVENDA_BIN)).absolutePath() + "/solo-lectura-XXXXXX");
        const QString programa = base.path() + "/programa", montaje = base.path() + "/montaje";
        QDir().mkpath(programa);
        QDir().mkpath(montaje);
        // A link, not a copy: the executable's folder is where it is started from.
        QVERIFY(::link(QFile::encodeName(QStringLiteral(PROVENDA_BIN)).constData(),
                       QFile::encodeName(programa + "/provenda").constData()) == 0);
        QCOMPARE(QProcess::execute(QStringLiteral(PROVENDA_DATOS_BIN), {"crear", programa}), 0);
        Desmontaje desmontaje;
        if (QProcess::execute("mount", {"--bind", programa, montaje}) != 0)
            QSKIP("a read-only bind mount needs root");
        desmontaje.ruta = montaje;
        QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro,bind", montaje}), 0);
        QTemporaryDir usuario;
        const QString mensajes = usuario.path() + "/mensajes.txt";
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("PROVENDA_HOME");
        e.insert("HOME", usuario.path());
        e.insert("XDG_DATA_HOME", usuario.path() + "/datos");
        e.insert("XDG_STATE_HOME", usuario.path() + "/estado");
        e.insert("XDG_CONFIG_HOME", usuario.path() + "/config");
        e.insert("PROVENDA_MENSAJES", mensajes);
        e.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(e);
        p.start(montaje + "/provenda", {});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(lee(mensajes).contains('\n'), 20000);
        p.kill();
        p.waitForFinished();
        const QString texto = "La carpeta de datos '" + montaje + "/' es de solo lectura y el programa no puede "
                              "trabajar en ella. Pida al administrador permiso de escritura en esa carpeta y vuelva "
                              "a iniciar el programa.";
        QCOMPARE(lee(mensajes).split('\n', Qt::SkipEmptyParts),
                 QStringList{"error\tError...\tSe ha producido el siguiente error:\\n\\n" + texto});
        const QString log = lee(usuario.path() + "/estado/provenda/provenda.LOG");
        QVERIFY2(log.contains("-> EInOutError: " + texto), qPrintable(log));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TstArranqueErrores t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_arranque_errores.moc"
