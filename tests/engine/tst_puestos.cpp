// Several seats on one NET folder (two sessions in this process, and seats
// in child processes): record locks, deletions seen by the other seat, seats
// that die, freeze or lose their lock, clocks that disagree, paths that
// differ, exclusive opens, and the maintenance operations.
#include "Fixture.h"
#include "PuestoHijo.h"

#include <QProcess>
#include <csignal>

#include <QFileInfo>
#include <QTest>
#include <QElapsedTimer>
#include <QThread>
#include <QSysInfo>
#include <atomic>
#include <sqlite3.h>

using namespace motor;

namespace {

struct Puesto {
    std::unique_ptr<Session> sesion;
    std::unique_ptr<Database> db;
    std::unique_ptr<Table> comercial;

    Puesto(const QString& nombre, const QString& net, const QString& carpeta)
    {
        sesion = std::make_unique<Session>(nombre);
        sesion->setNetDir(net);
        sesion->setUserName(nombre);
        sesion->open();
        db = std::make_unique<Database>(sesion.get(), QStringLiteral("Provenda"));
        db->setPath(carpeta);
        comercial = std::make_unique<Table>();
        comercial->setDatabase(db.get());
        comercial->setTableName(QStringLiteral("Comercial.DB"));
        comercial->open();
    }
    ~Puesto()
    {
        comercial.reset();
        db.reset();
        sesion.reset();
    }
};

// Waits until a child process has stopped itself (state T in /proc).
bool esperaDetenido(qint64 pid)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray l = f.readAll();
            const qsizetype i = l.lastIndexOf(')');
            if (i > 0 && l.size() > i + 2 && (l.at(i + 2) == 'T' || l.at(i + 2) == 't'))
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

int codigoDe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EDBEngineError& e) {
        return e.codigo();
    }
    return 0;
}


} // namespace

class TestPuestos : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString net() const { return m_tmp.path() + QStringLiteral("/NET"); }
    QString carpeta() const { return m_tmp.path() + QStringLiteral("/Emp1"); }
    std::unique_ptr<Puesto> a, b;

private slots:
    void init()
    {
        QDir(carpeta()).removeRecursively();
        QDir(net()).removeRecursively();
        fixture::creaEmpresa(carpeta());
        a = std::make_unique<Puesto>(QStringLiteral("ana"), net(), carpeta());
        b = std::make_unique<Puesto>(QStringLiteral("benito"), net(), carpeta());
        fixture::alta(*a->comercial, "C1", "Uno");
        fixture::alta(*a->comercial, "C2", "Dos");
        b->comercial->refresh();
    }
    void cleanup()
    {
        a.reset();
        b.reset();
    }

    void registroEnUso()
    {
        a->comercial->locate("Codigo", "C1");
        b->comercial->locate("Codigo", "C1");
        a->comercial->edit();
        int visto = 0;
        b->comercial->onEditError = [&](const EDBEngineError& e) { visto = e.codigo(); return false; };
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(visto, int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(b->comercial->state(), Dataset::State::Browse);
        QCOMPARE(codigoDe([&] { b->comercial->remove(); }), int(EDBEngineError::RegistroBloqueado));
        // another record is free
        b->comercial->locate("Codigo", "C2");
        b->comercial->edit();
        b->comercial->cancel();
        // the lock goes with the post; the change reaches the other seat on refresh
        a->comercial->fieldByName("Nombre")->setValue("Uno bis");
        a->comercial->post();
        b->comercial->locate("Codigo", "C1");
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Uno"));
        b->comercial->refresh();
        QCOMPARE(b->comercial->fieldByName("Codigo")->asString(), QString("C1"));   // same record kept
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Uno bis"));
        b->comercial->edit();
        QCOMPARE(b->comercial->state(), Dataset::State::Edit);
        // closing releases it too
        b->comercial->close();
        a->comercial->locate("Codigo", "C1");
        a->comercial->edit();
        a->comercial->cancel();
    }

    void editarReleeElRegistro()
    {
        a->comercial->locate("Codigo", "C2");
        a->comercial->edit();
        a->comercial->fieldByName("Nombre")->setValue("Dos nuevo");
        a->comercial->post();
        b->comercial->locate("Codigo", "C2");
        b->comercial->edit();   // no refresh: edit reads the stored record
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Dos nuevo"));
        b->comercial->cancel();
    }

    void eliminadoPorOtro()
    {
        a->comercial->locate("Codigo", "C2");
        a->comercial->remove();
        QCOMPARE(a->comercial->recordCount(), 1);
        QVERIFY(b->comercial->locate("Codigo", "C2"));
        bool informado = false;
        b->comercial->onEditError = [&](const EDBEngineError& e) {
            informado = e.codigo() == EDBEngineError::RegistroEliminado;
            return true;
        };
        QVERIFY_THROWS_EXCEPTION(EAbort, b->comercial->edit());
        QVERIFY(informado);
        QCOMPARE(b->comercial->state(), Dataset::State::Browse);
        QCOMPARE(codigoDe([&] { b->comercial->remove(); }), int(EDBEngineError::RegistroEliminado));
        b->comercial->refresh();
        QCOMPARE(b->comercial->recordCount(), 1);
        // re-creating the key from the other seat is a duplicate on this one
        QCOMPARE(codigoDe([&] { fixture::alta(*b->comercial, "C1", "Otra vez"); }), int(EDBEngineError::ClaveDuplicada));
    }

    void latidoMantieneVivo()
    {
        a->sesion->setHeartbeat(50);
        a->comercial->locate("Codigo", "C1");
        a->comercial->edit();
        QTest::qWait(300);   // the timer beats meanwhile
        b->comercial->locate("Codigo", "C1");
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(b->sesion->connectedUsers().size(), 2);
        a->sesion->close();   // leaves the list at once, and its locks
        QCOMPARE(b->sesion->connectedUsers(), QStringList({"benito"}));
        b->comercial->edit();
        b->comercial->cancel();
    }

    // The lock goes with the table file itself: a seat that reaches the
    // folder by another path (another mount point) still sees it.
    void otraRutaMismosBloqueos()
    {
        const QString otra = m_tmp.path() + "/montaje";
        QDir().mkpath(otra);
        const bool montado = QProcess::execute("mount", {"--bind", carpeta(), otra}) == 0;
        if (!montado) {
            QDir().rmdir(otra);
            QVERIFY(QFile::link(carpeta(), otra));
        }
        struct Desmonta {
            QString r; bool m;
            ~Desmonta() { if (m) QProcess::execute("umount", {r}); }
        } desmonta{otra, montado};
        hijo::Puesto h(net(), otra, "carlos");
        QCOMPARE(h.orden("editar C1"), QString("ok"));
        a->comercial->locate("Codigo", "C1");
        QCOMPARE(codigoDe([&] { a->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(codigoDe([&] { a->comercial->remove(); }), int(EDBEngineError::RegistroBloqueado));
        b->comercial->close();
        QCOMPARE(codigoDe([&] { a->comercial->pack(); }), TablaEnUso);   // the child has it open
        Table excl;
        excl.setDatabase(a->db.get());
        excl.setTableName("Comercial.DB");
        excl.setExclusive(true);
        QCOMPARE(codigoDe([&] { excl.open(); }), TablaEnUso);
        QCOMPARE(h.orden("nombre Por la otra ruta"), QString("ok"));
        QCOMPARE(h.orden("grabar"), QString("ok"));
        a->comercial->refresh();
        a->comercial->locate("Codigo", "C1");
        QCOMPARE(a->comercial->fieldByName("Nombre")->asString(), QString("Por la otra ruta"));
    }

    // A seat with the company open counts for restore and reorganize even
    // with only a list open, whatever path reaches the folder, until it
    // closes the folder or dies; a seat on another company does not count.
    void empresaAbiertaEnOtrosPuestos()
    {
        const QString otra = m_tmp.path() + "/enlace";
        QFile::remove(otra);
        QVERIFY(QFile::link(carpeta(), otra));
        const QString equipo = " (" + QSysInfo::machineHostName() + ")";
        {
            hijo::Puesto h(net(), otra, "carlos");
            QCOMPARE(h.orden("lista"), QString("ok"));
            QCOMPARE(a->sesion->otrosPuestosConEmpresa(carpeta()), QStringList({"benito" + equipo, "carlos" + equipo}));
            QCOMPARE(h.orden("cerrar"), QString("ok"));
            QCOMPARE(a->sesion->otrosPuestosConEmpresa(carpeta()), QStringList({"benito" + equipo}));
            QCOMPARE(h.orden("lista"), QString("ok"));
            QCOMPARE(a->sesion->otrosPuestosConEmpresa(otra).size(), 2);
            h.matar();
        }
        QCOMPARE(a->sesion->otrosPuestosConEmpresa(carpeta()), QStringList({"benito" + equipo}));
        const QString emp2 = m_tmp.path() + "/Emp2";
        QDir(emp2).removeRecursively();
        fixture::creaEmpresa(emp2);
        b->comercial->close();
        b->db->setPath(emp2);
        b->db->open();
        QVERIFY(a->sesion->otrosPuestosConEmpresa(carpeta()).isEmpty());
        QCOMPARE(a->sesion->otrosPuestosConEmpresa(emp2), QStringList({"benito" + equipo}));
        QVERIFY(b->sesion->otrosPuestosConEmpresa(emp2).isEmpty());   // never the asking seat itself
    }

    // Clocks play no part: with seats an hour... or a minute apart, a held
    // lock stays held and a released one is free.
    void relojesDesfasados_data()
    {
        QTest::addColumn<qint64>("desfase");
        QTest::newRow("+60 s") << qint64(60000);
        QTest::newRow("-60 s") << qint64(-60000);
    }
    void relojesDesfasados()
    {
        QFETCH(qint64, desfase);
        a->sesion->setClockSkew(desfase);
        b->sesion->setClockSkew(-desfase);
        a->sesion->beat();
        b->sesion->beat();
        a->comercial->locate("Codigo", "C1");
        a->comercial->edit();
        a->comercial->fieldByName("Nombre")->setValue("De Ana");
        b->comercial->locate("Codigo", "C1");
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        QTest::qWait(100);
        QCOMPARE(b->sesion->connectedUsers(), QStringList({"ana", "benito"}));
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        a->comercial->post();
        b->comercial->edit();
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("De Ana"));
        b->comercial->cancel();
    }

    // A seat that froze (a paused machine, a hung share) and lost its lock
    // meanwhile never overwrites: its post is refused whether the other seat
    // has posted or is still editing, and a change made behind its back is
    // caught by the row comparison.
    void puestoQuePierdeSuBloqueo()
    {
        a->comercial->locate("Codigo", "C1");
        a->comercial->edit();
        a->comercial->fieldByName("Nombre")->setValue("De Ana");
        a->sesion->simulateLostLiveness();
        b->comercial->locate("Codigo", "C1");
        b->comercial->edit();   // ana counts as dead now
        b->comercial->fieldByName("Nombre")->setValue("De Benito");
        int visto = 0;
        a->comercial->onPostError = [&](const EDBEngineError& e) { visto = e.codigo(); return false; };
        QCOMPARE(codigoDe([&] { a->comercial->post(); }), int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(visto, int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(a->comercial->state(), Dataset::State::Edit);
        b->comercial->post();
        QCOMPARE(codigoDe([&] { a->comercial->post(); }), int(EDBEngineError::RegistroBloqueado));
        QCOMPARE(codigoDe([&] { a->comercial->remove(); }), int(EDBEngineError::RegistroBloqueado));
        a->comercial->cancel();
        a->sesion->beat();   // back among the living, without its old locks
        QCOMPARE(b->sesion->connectedUsers(), QStringList({"ana", "benito"}));
        a->comercial->refresh();
        a->comercial->locate("Codigo", "C1");
        QCOMPARE(a->comercial->fieldByName("Nombre")->asString(), QString("De Benito"));

        // a row changed without the lock (another program) since edit read it
        a->comercial->edit();
        a->comercial->fieldByName("Nombre")->setValue("De Ana otra vez");
        Query q;
        q.setDatabase(b->db.get());
        q.setSql({"update Comercial set NIF = '9Z' where Codigo = 'C1'"});
        QCOMPARE(q.execSql(), 1);
        QCOMPARE(codigoDe([&] { a->comercial->post(); }), int(EDBEngineError::RegistroModificado));
        QCOMPARE(codigoDe([&] { a->comercial->remove(); }), int(EDBEngineError::RegistroModificado));
        a->comercial->cancel();
        b->comercial->refresh();
        b->comercial->locate("Codigo", "C1");
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("De Benito"));
        QCOMPARE(b->comercial->fieldByName("NIF")->asString(), QString("9Z"));
    }

    // A killed seat's lock is free at once; a frozen one keeps it for as
    // long as it is frozen, and its post goes through when it resumes.
    void puestoMatadoYCongelado()
    {
        {
            hijo::Puesto h(net(), carpeta(), "muerto");
            QCOMPARE(h.orden("editar C1"), QString("ok"));
            QCOMPARE(a->sesion->connectedUsers(), QStringList({"ana", "benito", "muerto"}));
            a->comercial->locate("Codigo", "C1");
            QCOMPARE(codigoDe([&] { a->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
            h.matar();
            QElapsedTimer t;
            t.start();
            while (codigoDe([&] { a->comercial->edit(); }) != 0 && t.elapsed() < 5000)
                QThread::msleep(20);
            QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(a->comercial->state(), Dataset::State::Edit);
            a->comercial->cancel();
            QCOMPARE(a->sesion->connectedUsers(), QStringList({"ana", "benito"}));
        }
        hijo::Puesto h(net(), carpeta(), "dormido");
        QCOMPARE(h.orden("editar C2"), QString("ok"));
        QCOMPARE(h.orden("nombre Tras despertar"), QString("ok"));
        ::kill(pid_t(h.pid()), SIGSTOP);
        QThread::msleep(1500);
        b->comercial->locate("Codigo", "C2");
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));
        ::kill(pid_t(h.pid()), SIGCONT);
        QCOMPARE(h.orden("grabar"), QString("ok"));
        b->comercial->edit();
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Tras despertar"));
        b->comercial->cancel();
    }

    // A seat frozen in the middle of a post holds up nothing but its record:
    // the other seat edits and posts other records of the same table (no
    // wait, no error), lists the seats, and finds the frozen seat's record
    // locked. Frozen inside the table's own commit, it holds the table file's
    // write lock: a post of the same table then waits and is told why.
    void congeladoMientrasGraba_data()
    {
        QTest::addColumn<int>("punto");
        QTest::newRow("antes de escribir la tabla") << 1;
        QTest::newRow("tras escribir, con el registro bloqueado") << 2;
        QTest::newRow("dentro de la escritura de la tabla") << 3;
    }
    void congeladoMientrasGraba()
    {
        QFETCH(int, punto);
        hijo::Puesto h(net(), carpeta(), "dormido");
        QCOMPARE(h.orden("editar C2"), QString("ok"));
        QCOMPARE(h.orden("nombre Congelado"), QString("ok"));
        QCOMPARE(h.orden(QStringLiteral("congelar %1").arg(punto)), QString("ok"));
        h.p.write("grabar\n");
        h.p.waitForBytesWritten();
        QVERIFY(esperaDetenido(h.pid()));

        QCOMPARE(b->sesion->connectedUsers(), QStringList({"ana", "benito", "dormido"}));
        b->comercial->locate("Codigo", "C1");
        b->comercial->edit();
        b->comercial->fieldByName("Nombre")->setValue("Otro registro");
        if (punto == 3) {
            try {
                b->comercial->post();
                QFAIL("the post went through while the frozen seat held the table file");
            } catch (const EDBEngineError& e) {
                QCOMPARE(e.codigo(), TablaOcupada);
                QVERIFY2(e.mensaje().startsWith("Otro puesto está grabando en la tabla 'Comercial' y no termina"),
                         qPrintable(e.mensaje()));
            }
            b->comercial->cancel();
        } else {
            b->comercial->post();
            fixture::alta(*b->comercial, "C3", "Tres");
        }
        b->comercial->locate("Codigo", "C2");
        QCOMPARE(codigoDe([&] { b->comercial->edit(); }), int(EDBEngineError::RegistroBloqueado));

        ::kill(pid_t(h.pid()), SIGCONT);
        QCOMPARE(h.linea(), QString("ok"));
        b->comercial->refresh();
        QVERIFY(b->comercial->locate("Codigo", "C2"));
        QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Congelado"));
        b->comercial->edit();   // released with the post
        b->comercial->cancel();
        if (punto != 3) {
            QVERIFY(b->comercial->locate("Codigo", "C1"));
            QCOMPARE(b->comercial->fieldByName("Nombre")->asString(), QString("Otro registro"));
        }
    }

    // A transaction over two table files killed at its commit point is
    // rolled back in both files, also by a seat that reaches the folder by
    // another path (the journals name the super-journal by the writer's).
    void dobleInterrumpidoOtraRuta()
    {
        const QString montajeA = m_tmp.path() + QStringLiteral("/montajeA");
        const QString montajeB = m_tmp.path() + QStringLiteral("/montajeB");
        fixture::creaEmpresa(montajeA + "/Emp1");
        {
            Puesto p(QStringLiteral("alta"), net(), montajeA + "/Emp1");
            fixture::alta(*p.comercial, "C1", "Uno");
        }
        {
            hijo::Puesto h(net(), montajeA + "/Emp1", "escritor");
            h.p.write("doble\n");
            h.p.waitForBytesWritten();
            QCOMPARE(h.linea(), QString());   // no answer: it died committing
            QCOMPARE(h.p.state(), QProcess::NotRunning);
            QCOMPARE(h.p.exitStatus(), QProcess::CrashExit);
        }
        QVERIFY(QFileInfo::exists(montajeA + "/Emp1/Comercial.DB-journal"));
        QVERIFY(QFileInfo::exists(montajeA + "/Emp1/Venta.db-journal"));
        QVERIFY(QDir().rename(montajeA, montajeB));

        Puesto otro(QStringLiteral("otro"), net(), montajeB + "/Emp1");
        QCOMPARE(otro.comercial->fieldByName("Nombre")->asString(), QString("Uno"));
        Query q;
        q.setDatabase(otro.db.get());
        q.setSql({"select count(*) N from Venta"});
        q.open();
        QCOMPARE(q.fieldByName("N")->asInteger(), 0);
        q.close();
        QCOMPARE(hijo::integridad(montajeB + "/Emp1/Venta.db"), QString("ok"));
        QCOMPARE(QDir(montajeB + "/Emp1").entryList({"*-mj*", "*-journal"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Killed while posting: every acknowledged sale is there and the files
    // pass the integrity check (the benchmark runs 200 of these).
    void matadoMientrasGraba()
    {
        QSet<int> confirmadas;
        for (int i = 0; i < 8; ++i) {
            hijo::Puesto h(net(), carpeta(), "escritor");
            h.p.write("ventas\n");
            QVERIFY(h.linea().startsWith("hecho "));
            QThread::msleep(20 + 17 * i);
            h.matar();
            while (h.p.canReadLine()) {
                const QString l = QString::fromUtf8(h.p.readLine()).trimmed();
                if (l.startsWith("hecho "))
                    confirmadas.insert(l.mid(6).toInt());
            }
        }
        QVERIFY(!confirmadas.isEmpty());
        QCOMPARE(hijo::integridad(carpeta() + "/Venta.db"), QString("ok"));
        QCOMPARE(hijo::integridad(net() + "/PROVENDA.NET"), QString("ok"));
        Query q;
        q.setDatabase(a->db.get());
        q.setSql({"select Codigo from Venta"});
        q.open();
        QSet<int> guardadas;
        for (q.first(); !q.eof(); q.next())
            guardadas.insert(q.fieldByName("Codigo")->asInteger());
        QVERIFY((confirmadas - guardadas).isEmpty());
        QCOMPARE(a->sesion->connectedUsers(), QStringList({"ana", "benito"}));
    }

    // A lock area that cannot be read holds only what the live seats
    // re-create: it is rebuilt, and the session says so once.
    void areaDeBloqueosDanada_data()
    {
        QTest::addColumn<QByteArray>("contenido");
        QTest::newRow("basura") << QByteArray(3000, char(0x7f));
        QTest::newRow("cabecera cortada") << QByteArray("SQLite format 3\0\x10\0", 18);
    }
    void areaDeBloqueosDanada()
    {
        QFETCH(QByteArray, contenido);
        a.reset();
        b.reset();
        QFile f(net() + "/PROVENDA.NET");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenido);
        f.close();
        Session s("S1");
        s.setNetDir(net());
        s.setUserName("tras el corte");
        s.open();
        QVERIFY2(s.takeRecoveryNotice().contains("estaba dañado"), "no notice");
        QVERIFY(s.takeRecoveryNotice().isEmpty());
        QCOMPARE(s.connectedUsers(), QStringList({"tras el corte"}));
        QCOMPARE(hijo::integridad(net() + "/PROVENDA.NET"), QString("ok"));
    }

    void exclusiva()
    {
        Table t;
        t.setDatabase(a->db.get());
        t.setTableName("Venta.db");
        t.setExclusive(true);
        t.open();
        Table otra;
        otra.setDatabase(b->db.get());
        otra.setTableName("Venta.db");
        QCOMPARE(codigoDe([&] { otra.open(); }), TablaEnUso);
        QVERIFY(!otra.isOpen());
        t.close();
        otra.open();
        QCOMPARE(codigoDe([&] { t.open(); }), TablaEnUso);   // exclusive needs nobody else
    }

    void exclusivaRechazada()
    {
        Table t;
        t.setDatabase(a->db.get());
        t.setTableName("Comercial.DB");
        t.setExclusive(true);
        QCOMPARE(codigoDe([&] { t.open(); }), TablaEnUso);   // benito has it open
        QCOMPARE(codigoDe([&] { a->comercial->pack(); }), TablaEnUso);
        b->comercial->close();
        t.open();
        t.reindex();
        QCOMPARE(t.recordCount(), 2);
    }

    void empaquetar()
    {
        b->comercial->close();
        Table& t = *a->comercial;
        // many rows and many deletes, in two statements (each post would fsync)
        Query sql;
        sql.setDatabase(a->db.get());
        sql.setSql({"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)",
                    "INSERT INTO Comercial(Codigo, NIF, Nombre) SELECT printf('K%04d', i), 'X', printf('%.400c', 'x') || i FROM n"});
        QCOMPARE(sql.execSql(), 3000);
        sql.setSql({"DELETE FROM Comercial WHERE Codigo LIKE 'K%' AND CAST(substr(Codigo, 2) AS INTEGER) % 100 <> 7"});
        QCOMPARE(sql.execSql(), 2970);
        t.refresh();
        for (int i = 0; i < 5; ++i) {   // and some through the table
            t.last();
            t.remove();
        }
        QStringList antes;
        for (t.first(); !t.eof(); t.next())
            antes << t.fieldByName("Codigo")->asString() + t.fieldByName("Nombre")->asString();
        const QString fichero = carpeta() + "/Comercial.DB";
        const qint64 tamAntes = QFileInfo(fichero).size();
        t.pack();
        const qint64 tamDespues = QFileInfo(fichero).size();
        QVERIFY2(tamDespues * 4 < tamAntes, qPrintable(QString("%1 -> %2").arg(tamAntes).arg(tamDespues)));
        QStringList despues;
        for (t.first(); !t.eof(); t.next())
            despues << t.fieldByName("Codigo")->asString() + t.fieldByName("Nombre")->asString();
        QCOMPARE(despues, antes);
        QCOMPARE(despues.size(), 27);
        fixture::alta(t, "NEW", "after pack");   // statements work after the rewrite
    }

    void copiaMientrasOtroEscribe()
    {
        std::atomic<bool> parar{false};
        std::atomic<int> escritos{0};
        QString errorHilo;
        // The writer seat runs in its own thread with its own session and connection.
        QThread* hilo = QThread::create([&] {
            try {
                Puesto p(QStringLiteral("escritor"), net(), carpeta());
                Table v;
                v.setDatabase(p.db.get());
                v.setTableName("Venta.db");
                v.open();
                for (int i = 1; !parar; ++i) {
                    v.insert();
                    v.fieldByName("Codigo")->setValue(i);
                    v.fieldByName("Importe")->setValue(i * 1.5);
                    v.fieldByName("Foto")->setValue(QByteArray(3000, char(i)));
                    v.post();
                    ++escritos;
                    QThread::msleep(3);   // a busy seat, not a tight loop that starves every reader
                }
            } catch (const Excepcion& e) {
                errorHilo = e.mensaje();
            }
        });
        hilo->start();
        while (escritos < 5)
            QThread::msleep(5);
        const QString destino = m_tmp.path() + "/copia/Venta.db";
        QDir().mkpath(m_tmp.path() + "/copia");
        int previo = -1;
        for (int i = 0; i < 10; ++i) {
            Database::copyFile(carpeta() + "/Venta.db", destino);   // replaces the last copy
            QCOMPARE(hijo::integridad(destino), QString("ok"));
            Query q;
            q.setFolder(m_tmp.path() + "/copia");
            q.setSession(a->sesion.get());
            q.setSql({"select count(*) C, coalesce(max(Codigo), 0) M, sum(length(Foto)) B from Venta"});
            q.open();
            const int n = q.fieldByName("C")->asInteger();
            QCOMPARE(q.fieldByName("M")->asInteger(), n);   // a whole prefix of the writes
            QCOMPARE(q.fieldByName("B")->asInteger(), n * 3000);
            QVERIFY(n >= previo);
            previo = n;
            q.database()->close();
            QThread::msleep(10);
        }
        parar = true;
        hilo->wait();
        delete hilo;
        QVERIFY2(errorHilo.isEmpty(), qPrintable(errorHilo));
        QVERIFY(escritos > 5);
        // a plain file is copied as it is
        QFile ini(carpeta() + "/CS.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Copia]\nFecha=1\n");
        ini.close();
        Database::copyFile(carpeta() + "/CS.ini", m_tmp.path() + "/copia/CS.ini");
        QFile c(m_tmp.path() + "/copia/CS.ini");
        QVERIFY(c.open(QIODevice::ReadOnly));
        QCOMPARE(c.readAll(), QByteArray("[Copia]\nFecha=1\n"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, Database::copyFile(carpeta() + "/falta.db", m_tmp.path() + "/copia/x.db"));
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    QCoreApplication app(argc, argv);
    TestPuestos t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_puestos.moc"
