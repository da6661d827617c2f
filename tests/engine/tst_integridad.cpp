// When a table file is read whole to check it: on the first open in a process
// after anything but a clean commit of the engine changed it (a writer killed
// mid-commit, another program, damage while no seat had it open, a lost
// fingerprint), and never after the engine's own clean commits, whoever made
// them; the same when the file is readied in the engine's thread before any
// query (Database::prepareFiles). Each open is a fresh process (this executable with --hijo), as a seat
// starting; the bytes it read from table files tell whether it checked.
#include "Fixture.h"
#include "engine/Interno.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <sqlite3.h>

using namespace motor;

namespace {

// The child's work; prints one line: "leidos N", "error CODE MESSAGE" or "ok".
int hijo(const QString& orden, const QString& carpeta)
{
    Database db(nullptr, QStringLiteral("hijo"));
    db.setPath(carpeta);
    try {
        if (orden == QLatin1String("prepara")) {
            // As the program's idle steps after start-up: the engine's thread
            // readies the file, then it is attached before any query needs it.
            db.open();
            for (Database::Preparation p; (p = db.prepareFiles({QStringLiteral("Venta")})) != Database::Preparation::Done;)
                if (p == Database::Preparation::Waiting)
                    QThread::msleep(2);
        }
        if (orden == QLatin1String("abre") || orden == QLatin1String("prepara")) {
            Query q;
            q.setDatabase(&db);
            q.setSql({QStringLiteral("SELECT Codigo FROM Venta WHERE rowid = 1")});
            q.open();
            std::printf("leidos %lld\n", static_cast<long long>(interno::bytesLeidosTablas()));
        } else if (orden == QLatin1String("graba")) {
            // Another seat's ordinary write, committed and closed.
            Table t;
            t.setDatabase(&db);
            t.setTableName(QStringLiteral("Venta.db"));
            t.open();
            t.insert();
            t.fieldByName(QStringLiteral("Codigo"))->setValue(1000000);
            t.fieldByName(QStringLiteral("Importe"))->setValue(5000);
            t.post();
            std::printf("ok\n");
        } else if (orden == QLatin1String("muere")) {
            // A writer killed in the middle of a large write: its pages spill
            // into the file (a small cache) and its journal is left hot.
            interno::adjuntaPara(db, QStringLiteral("Venta"));
            auto* con = interno::conexion(db);
            interno::ejecuta(con, QStringLiteral("PRAGMA Venta.cache_size = 10; BEGIN IMMEDIATE;"
                                                 " UPDATE Venta SET Importe = Importe + 1, Foto = zeroblob(150)"));
            std::fflush(stdout);
            std::raise(SIGKILL);
        }
    } catch (const EDBEngineError& e) {
        std::printf("error %d %s\n", e.codigo(), e.mensaje().toUtf8().constData());
    }
    return 0;
}

QString enHijo(const QString& orden, const QString& carpeta)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hijo"), orden, carpeta});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class TestIntegridad : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_carpeta;
    QString m_venta;

private slots:
    // A folder with a sales table of a few MB, opened once (checked: no
    // fingerprint yet) so that it starts clean.
    void init()
    {
        m_carpeta = m_dir.path() + QStringLiteral("/") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        QDir().mkpath(m_carpeta);
        Database::createTable(m_carpeta, fixture::venta());
        m_venta = QFileInfo(m_carpeta + QStringLiteral("/Venta.db")).canonicalFilePath();
        sqlite3* db = interno::abre(m_venta, SQLITE_OPEN_READWRITE);
        interno::ejecuta(db, QStringLiteral("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                                            " WHERE i < 20000) INSERT INTO Venta (Codigo, Importe, CodigoComercial,"
                                            " Foto) SELECT i, i * 100, 'C001', randomblob(120) FROM n; COMMIT"));
        sqlite3_close_v2(db);
        const QString primera = enHijo(QStringLiteral("abre"), m_carpeta);
        QVERIFY2(primera.startsWith(QLatin1String("leidos ")), qPrintable(primera));
        QVERIFY2(primera.mid(7).toLongLong() >= QFileInfo(m_venta).size(), qPrintable(primera));
    }

    void siguienteApertura_data()
    {
        QTest::addColumn<QStringList>("cambios");
        QTest::addColumn<bool>("compruebaEntera");
        QTest::addColumn<bool>("danada");
        QTest::addColumn<QString>("apertura");   // a query's own attach, or the idle steps' preparation first
        const QString abre = QStringLiteral("abre"), prepara = QStringLiteral("prepara");
        QTest::newRow("sin cambios") << QStringList{} << false << false << abre;
        QTest::newRow("otro puesto graba y cierra") << QStringList{"graba", "graba"} << false << false << abre;
        QTest::newRow("escritor muerto a media grabacion") << QStringList{"muere"} << true << false << abre;
        QTest::newRow("otro programa escribe") << QStringList{"otro programa"} << true << false << abre;
        // A seat that had the file open commits after a change it did not
        // see: its commit does not vouch for that change.
        QTest::newRow("otro programa mientras un puesto la tiene abierta") << QStringList{"abierta"} << true << false << abre;
        QTest::newRow("huella perdida") << QStringList{"sin huella"} << true << false << abre;
        QTest::newRow("pagina danada con la tabla cerrada") << QStringList{"rompe"} << true << true << abre;
        QTest::newRow("preparada sin cambios") << QStringList{} << false << false << prepara;
        QTest::newRow("preparada tras escribir otro programa") << QStringList{"otro programa"} << true << false << prepara;
        QTest::newRow("preparada con una pagina danada") << QStringList{"rompe"} << true << true << prepara;
    }

    void siguienteApertura()
    {
        QFETCH(QStringList, cambios);
        QFETCH(bool, compruebaEntera);
        QFETCH(bool, danada);
        QFETCH(QString, apertura);
        // SQLite's own file layer: no hook of the engine sees this commit.
        auto otroPrograma = [&] {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open_v2(m_venta.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, "unix"), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, "UPDATE Venta SET Importe = 1 WHERE Codigo = 5", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close_v2(db);
        };
        for (const QString& cambio : std::as_const(cambios)) {
            if (cambio == QLatin1String("graba") || cambio == QLatin1String("muere")) {
                enHijo(cambio, m_carpeta);
            } else if (cambio == QLatin1String("otro programa")) {
                otroPrograma();
            } else if (cambio == QLatin1String("abierta")) {
                Database db(nullptr, QStringLiteral("puesto"));
                db.setPath(m_carpeta);
                Table t;
                t.setDatabase(&db);
                t.setTableName(QStringLiteral("Venta.db"));
                t.open();
                otroPrograma();
                t.insert();
                t.fieldByName(QStringLiteral("Codigo"))->setValue(1000001);
                t.post();
            } else if (cambio == QLatin1String("sin huella")) {
                QVERIFY(QFile::remove(m_carpeta + QStringLiteral("/.Venta.db.huella")));
            } else if (cambio == QLatin1String("rompe")) {
                QFile f(m_venta);
                QVERIFY(f.open(QIODevice::ReadWrite));
                f.seek(4096 * 3);   // a b-tree page header and its cell pointers
                f.write(QByteArray(2000, char(0x5a)));
            }
        }
        if (cambios.contains(QLatin1String("muere")))
            QVERIFY(QFileInfo(m_venta + QStringLiteral("-journal")).size() > 0);

        const QString r = enHijo(apertura, m_carpeta);
        if (danada) {
            const QString inicio = QStringLiteral("error 8961 La tabla '%1' está dañada y no se puede usar (").arg(m_venta);
            QVERIFY2(r.startsWith(inicio), qPrintable(r));
            QVERIFY2(r.endsWith(QLatin1String("). Restaure una copia de seguridad de la empresa.")), qPrintable(r));
            // Refused again at the next start: a failed check records nothing.
            QVERIFY(enHijo(QStringLiteral("abre"), m_carpeta).startsWith(inicio));
            return;
        }
        QVERIFY2(r.startsWith(QLatin1String("leidos ")), qPrintable(r));
        const qint64 leidos = r.mid(7).toLongLong();
        const qint64 tamano = QFileInfo(m_venta).size();
        if (compruebaEntera) {
            QVERIFY2(leidos >= tamano, qPrintable(QStringLiteral("%1 de %2").arg(leidos).arg(tamano)));
            QVERIFY(!QFileInfo::exists(m_venta + QStringLiteral("-journal")));
        } else {
            QVERIFY2(leidos < tamano / 20, qPrintable(QStringLiteral("%1 de %2").arg(leidos).arg(tamano)));
        }
        // Whatever came before, once checked the file opens clean again.
        const QString despues = enHijo(QStringLiteral("abre"), m_carpeta);
        QVERIFY2(despues.startsWith(QLatin1String("leidos ")) && despues.mid(7).toLongLong() < tamano / 20,
                 qPrintable(despues));
    }
};

int main(int argc, char** argv)
{
    if (argc > 3 && qstrcmp(argv[1], "--hijo") == 0) {
        QCoreApplication app(argc, argv);
        return hijo(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestIntegridad t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_integridad.moc"
