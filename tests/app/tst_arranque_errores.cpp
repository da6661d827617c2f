// Failures on the road to the message loop, with the real program: each one
// reaches the standard error box and a log line instead of ending the
// process in silence; a damaged lock area is rebuilt and the program goes on.
#include "Soporte.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {
QString lee(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
} // namespace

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
    }
    void errorAntesDelBucle()
    {
        QFETCH(QString, caso);
        QFETCH(bool, sigue);
        QFETCH(QString, textoEsperado);
        CarpetaPrograma c;
        QCOMPARE(QProcess::execute(QStringLiteral(PROVENDA_DATOS_BIN), {"crear", c.ruta()}), 0);
        if (caso == "usuarios") {
            QVERIFY(QFile::remove(c.archivo("Usuario.DB")));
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
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TstArranqueErrores t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_arranque_errores.moc"
