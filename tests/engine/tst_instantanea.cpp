// A snapshot of several table files: taken only when every file can be read
// at once, holding writers off until it is released, copied whole; a failed
// attempt holds nothing. And the two checks of a table file.
#include "Fixture.h"
#include "engine/Interno.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

using namespace motor;

namespace {

// Another seat's connection to a table file, which never waits.
struct Otro {
    // Busy timeout 0 makes a locked file return SQLITE_BUSY at once instead of waiting, so every
    // probe made through this connection answers immediately.
    explicit Otro(const QString& ruta) : db(interno::abre(ruta, SQLITE_OPEN_READWRITE)) { sqlite3_busy_timeout(db, 0); }
    ~Otro() { sqlite3_close_v2(db); }
    int exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    // Whether a writer could commit now: the exclusive lock a commit needs.
    bool puedeGrabar() const
    {
        // BEGIN EXCLUSIVE succeeds only when no other connection holds any lock on the file, so a
        // failure here means a held snapshot or another writer is in the way.
        const bool si = exec("BEGIN EXCLUSIVE") == SQLITE_OK;
        // The probe's own lock is dropped at once; otherwise it would block the snapshot or the
        // next probe.
        if (si)
            exec("ROLLBACK");
        return si;
    }
    // Runs the statement and returns the first column of its first row as an integer, or -1 when
    // the statement yields no row.
    qint64 entero(const char* sql) const
    {
        interno::Sentencia s(db, QString::fromUtf8(sql));
        return s.paso() ? sqlite3_column_int64(s, 0) : -1;
    }
    sqlite3* db;
};

} // namespace

// Each test function gets its own company folder, built in init, under one temporary directory
// kept for the whole run.
class TestInstantanea : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_carpeta;

    QString ruta(const QString& fichero) const { return m_carpeta + QLatin1Char('/') + fichero; }
    QStringList rutas(const QStringList& ficheros) const
    {
        QStringList r;
        for (const QString& f : ficheros)
            r << ruta(f);
        return r;
    }

private slots:
    void init()
    {
        // Test function name plus data tag, with spaces turned into underscores, so each data row
        // of fallaSinRetenerNada starts from a fresh folder.
        m_carpeta = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction())
                    + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QVERIFY(QDir().mkpath(m_carpeta));
        // Two sellers are added, so a whole copy of Comercial.DB must count 2 rows; table and
        // database are closed so the engine holds no lock when a test starts.
        fixture::creaEmpresa(m_carpeta);
        Database db(nullptr, QStringLiteral("alta"));
        db.setPath(m_carpeta);
        Table t;
        t.setDatabase(&db);
        t.setTableName(QStringLiteral("Comercial.DB"));
        t.open();
        fixture::alta(t, QStringLiteral("0001"), QStringLiteral("Ana"));
        fixture::alta(t, QStringLiteral("0002"), QStringLiteral("Íñigo"));
        t.close();
        db.close();
    }

    void tomaRetieneYCopia()
    {
        const QStringList ficheros{QStringLiteral("Comercial.DB"), QStringLiteral("Venta.db"), QStringLiteral("Cobro.DB")};
        // The writer connects before the snapshot, so its later failure to commit shows the
        // snapshot's hold and not a missing file.
        Otro escritor(ruta(QStringLiteral("Comercial.DB")));
        Snapshot foto;
        // Comercial.DB is first in the list, which makes it index 0 for copy below.
        QCOMPARE(foto.take(rutas(ficheros)), Snapshot::Result::Taken);
        QVERIFY(!escritor.puedeGrabar());
        QVERIFY(QDir().mkpath(m_carpeta + QStringLiteral("/copia")));
        const QString copia = m_carpeta + QStringLiteral("/copia/Comercial.DB");
        // Any earlier copy is removed, so what is read afterwards is only what copy wrote.
        QFile::remove(copia);
        foto.copy(0, copia);
        foto.release();
        // Once released, the same writer gets its exclusive lock again.
        QVERIFY(escritor.puedeGrabar());
        {
            // This scope closes the copy's connection before quickCheck reads the same file.
            Otro leida(copia);
            QCOMPARE(leida.entero("SELECT count(*) FROM Comercial"), 2);
            interno::Sentencia modo(leida.db, QStringLiteral("PRAGMA journal_mode"));
            QVERIFY(modo.paso());
            // The copy is expected to report journal mode "delete", a standalone rollback-journal
            // file.
            QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(modo, 0))), QStringLiteral("delete"));
        }
        QCOMPARE(quickCheck(copia), QStringLiteral("ok"));
    }

    void fallaSinRetenerNada_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("causa");
        QTest::newRow("otro puesto confirma") << "ocupada" << int(Snapshot::Result::Busy) << "database is locked";
        QTest::newRow("falta el fichero") << "falta" << int(Snapshot::Result::CannotOpen) << "unable to open database file";
        QTest::newRow("no es una tabla") << "texto" << int(Snapshot::Result::CannotRead) << "file is not a database";
    }
    void fallaSinRetenerNada()
    {
        QFETCH(QString, caso);
        QFETCH(int, resultado);
        QFETCH(QString, causa);
        // Only the busy case uses an existing file (Venta.db); the others use Otra.db, which init
        // never creates: "falta" leaves it absent and "texto" fills it with non-database bytes.
        const QString mala = ruta(caso == QLatin1String("ocupada") ? QStringLiteral("Venta.db") : QStringLiteral("Otra.db"));
        std::unique_ptr<Otro> escritor;
        if (caso == QLatin1String("ocupada")) {
            escritor = std::make_unique<Otro>(mala);
            // The writer keeps this exclusive lock until the end of the function, so take meets it
            // on the second file.
            QCOMPARE(escritor->exec("BEGIN EXCLUSIVE"), SQLITE_OK);   // in the middle of its commit
        } else if (caso == QLatin1String("texto")) {
            QFile f(mala);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        Snapshot foto;
        // The bad file sits between two good ones: Comercial.DB is taken first, then the failure
        // stops take before Cobro.DB.
        QCOMPARE(int(foto.take(rutas({QStringLiteral("Comercial.DB")}) << mala << ruta(QStringLiteral("Cobro.DB")))),
                 resultado);
        QCOMPARE(foto.failedFile(), mala);
        // cause carries SQLite's own error text, as listed in the data rows.
        QCOMPARE(foto.cause(), causa);
        // The file taken before the failure is free again.
        QVERIFY(Otro(ruta(QStringLiteral("Comercial.DB"))).puedeGrabar());
    }

    void comprobaciones()
    {
        Database db(nullptr, QStringLiteral("comprobacion"));
        db.setPath(m_carpeta);
        db.open();
        QCOMPARE(db.integrityCheck(QStringLiteral("Comercial.DB")), QStringLiteral("ok"));
        // integrityCheck goes through the Database by file name; the test expects Gasto.DB, which
        // init does not create, to throw.
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, db.integrityCheck(QStringLiteral("Gasto.DB")));
        db.close();
        // quickCheck works on a path alone, with no Database open.
        QCOMPARE(quickCheck(ruta(QStringLiteral("Venta.db"))), QStringLiteral("ok"));
        QFile f(ruta(QStringLiteral("Nota.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        // For a file that is not a database the result is SQLite's message as text, not an
        // exception.
        QCOMPARE(quickCheck(f.fileName()), QStringLiteral("file is not a database"));
    }
};

QTEST_GUILESS_MAIN(TestInstantanea)
#include "tst_instantanea.moc"
