// The reorganize window driven offscreen: compacting after many deletes
// shrinks the files and keeps the records; a table another seat holds stops
// the run before anything is rewritten. In the server run the company is on
// the server, where compacting and reindexing are the server's own.
#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "tools/UnidadReorganizar.h"
#include "ui/Permisos.h"
#include "../engine/PuestoHijo.h"
#include "../support/FixturaMaestra.h"
#include "../support/ServidorDePrueba.h"
#include "../support/Soporte.h"
#include "servidor/Conexion.h"
#include "servidor/Migracion.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QProgressBar>
#include <QPushButton>
#include <QSysInfo>
#include <QTest>

namespace {

// Reads every row of the table ordered by Codigo and puts a '|' after each field's text. Two calls
// give equal strings only when the rows and their values match, whatever order the rows are stored
// in. An empty table gives an empty string.
QString contenido(const QString& carpeta, const QString& tabla)
{
    motor::Query q;
    q.setFolder(carpeta);
    q.addLine(QStringLiteral("select * from ") + tabla + QStringLiteral(" order by Codigo"));
    q.open();
    QString r;
    for (q.first(); !q.eof(); q.next())
        for (int i = 0; i < q.fieldCount(); ++i)
            r += q.field(i)->asString() + QLatin1Char('|');
    return r;
}

} // namespace

// Each test runs against a fresh program folder built by init, with company 7 already open. An
// empty m_conexion marks the file run and a non-empty one the server run, and the tests branch on
// that.
class TestReorganizar : public QObject {
    Q_OBJECT
    std::unique_ptr<CarpetaPrograma> m_home;
    // Set only by init, and only in the server run; otherwise it stays empty.
    QString m_conexion;   // the server run's database
    // Company 7's folder, the company init registers in Empresa and fills.
    QString empresa() const { return m_home->ruta() + QStringLiteral("Emp7"); }

private slots:
    void init()
    {
        // Whatever the previous test left in the data module and the application state is cleared
        // before the new program folder is made.
        destruirDatos();
        reiniciarEstado();
        m_home = std::make_unique<CarpetaPrograma>();
        const QString home = m_home->ruta();
        {
            // The fixture session lives only in this block and is closed at its end, before the
            // data module is created and the company opened.
            const auto s = abrirSesionFixtura(home);
            crearTablasMaestras(home);
            anadirFila(home, QStringLiteral("Empresa"), {{"Codigo", 7}, {"Nombre", QStringLiteral("Ventas Norte")}});
            llenarCarpetaEmpresa(home, 7);
            motor::Table v;
            v.setFolder(empresa());
            v.setTableName(QStringLiteral("Venta.db"));
            v.open();
            // 600 rows each carry a 2000-character note, about 1.2 million characters. Keeping
            // only rows 1 to 20 (about 40 000 characters) leaves most of Venta.db as space that
            // compacting must give back, which compactarYReindexar measures.
            const QString nota(2000, QLatin1Char('x'));
            for (int i = 1; i <= 600; ++i) {
                v.insert();
                v.fieldByName(QStringLiteral("Codigo"))->setValue(i);
                v.fieldByName(QStringLiteral("Observacion"))->setValue(nota);
                v.fieldByName(QStringLiteral("Importe"))->setValue(i * 100.0);
                v.post();
            }
            v.close();
            // In the file run the rows are deleted here. In the server run they are deleted on the
            // server after migration, so the migrated table carries the dead rows a vacuum can
            // reclaim.
            if (!prueba::enModoServidor()) {
                motor::Query q;
                q.setFolder(empresa());
                q.addLine(QStringLiteral("delete from Venta where Codigo > 20"));
                q.execSql();
            }
            s->close();
        }
        if (prueba::enModoServidor()) {
            // A new server database receives a copy of the whole program folder, replacing what it
            // held, before the rows are deleted and the connection is stored in the application
            // state.
            m_conexion = prueba::servidorNuevo();
            servidor::OpcionesMigra o;
            o.origen = home;
            o.destino = m_conexion;
            o.reemplazar = true;
            servidor::migra(o);
            servidor::Conexion(m_conexion).ejecutaTexto(QStringLiteral("DELETE FROM emp0007.venta WHERE codigo > 20"));
            Estado().ConexionServidor = m_conexion;
        }
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        crearDatos();
        // Every test starts with company 7 open; compactarYReindexar and sinOpciones then check
        // that the run leaves the database closed.
        QVERIFY(AbrirEmpresa(7));
    }
    void cleanup()
    {
        // The data module is destroyed before the program folder it was pointed at is removed.
        destruirDatos();
        m_home.reset();
    }

    void ventana()
    {
        TFormReorganizar w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Reorganizar ficheros..."));
        QCOMPARE(w.OpCompactar->text(), QStringLiteral("C&ompactar tablas"));
        QCOMPARE(w.OpReindexar->text(), QStringLiteral("&Reindexar tablas"));
        QVERIFY(w.OpCompactar->isChecked() && w.OpReindexar->isChecked());
        QCOMPARE(w.BAceptar->text(), QStringLiteral("Re&alizar procesos"));
        QCOMPARE(w.BAceptar->toolTip(), QStringLiteral("Realiza los procesos seleccionados"));
        QCOMPARE(w.BCancelar->text(), QStringLiteral("&Cerrar"));
        QCOMPARE(w.BCancelar->toolTip(), QStringLiteral("Cierra esta ventana"));
        // The window works through a list of thirteen tables.
        QCOMPARE(TFormReorganizar::tablas().size(), 13);
        // Enter closes: rewriting the tables takes the button itself.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        // The window lives on the stack here, which is why the attribute set above keeps it from
        // deleting itself when it closes.
        w.show();
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // The compacting progress bar never showed, so no process began.
        QVERIFY(w.PCompactar->isHidden());
    }

    void compactarYReindexar()
    {
        const QString fichero = empresa() + QStringLiteral("/Venta.db");
        const qint64 antes = QFileInfo(fichero).size();
        const QString datos = contenido(empresa(), QStringLiteral("Venta"));
        // Each surviving row ends its note with x's followed by the '|' that contenido adds, so
        // the pattern occurs once per row. Twenty matches means exactly rows 1 to 20 remain, each
        // with its full note.
        QCOMPARE(datos.count(QStringLiteral("xxxxxxxxxx|")), 20);
        // On the server: the manual vacuums of the table (autovacuum's are
        // counted apart) and the files of its indexes, which REINDEX replaces.
        auto servidor = [this](const char* sql) {
            servidor::Conexion c(m_conexion);
            // PostgreSQL keeps a statistics snapshot within a transaction; clearing it makes the
            // next query read fresh counters.
            c.ejecutaTexto(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
            return c.ejecuta(QString::fromLatin1(sql)).texto(0, 0);
        };
        // Gives the counts as "vacuum/analyze", e.g. "3/5". After the run both must be one higher,
        // "4/6".
        const char* vacios = "SELECT vacuum_count || '/' || analyze_count FROM pg_stat_user_tables "
                             "WHERE schemaname = 'emp0007' AND relname = 'venta'";
        // REINDEX gives each index a new relfilenode, so the list joined in index-name order
        // differs after the run.
        const char* indice = "SELECT string_agg(i.relfilenode::text, ',' ORDER BY i.relname) FROM pg_index x "
                             "JOIN pg_class i ON i.oid = x.indexrelid WHERE x.indrelid = 'emp0007.venta'::regclass";
        // In the file run both stay empty and are never read.
        const QString vaciosAntes = m_conexion.isEmpty() ? QString() : servidor(vacios);
        const QString indiceAntes = m_conexion.isEmpty() ? QString() : servidor(indice);
        GrabadorMensajes g;
        auto* w = new TFormReorganizar;
        w->show();
        w->BAceptar->click();
        // The recorder catches the one box the run shows; success is an information box.
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("Proceso finalizado correctamente."))});
        QVERIFY(!Datos()->DB->isOpen());
        if (m_conexion.isEmpty()) {
            const qint64 despues = QFileInfo(fichero).size();
            // The file must shrink more than fivefold. With about 1.2 million characters of notes
            // before and about 40 000 left, a compacted table passes, and one that keeps its size
            // fails.
            QVERIFY2(despues * 5 < antes, qPrintable(QStringLiteral("%1 -> %2").arg(antes).arg(despues)));
        } else {
            const QStringList n = vaciosAntes.split(QLatin1Char('/'));
            // Statistics reach pg_stat_user_tables with a delay, so the comparison is retried
            // until it holds or times out.
            QTRY_COMPARE(servidor(vacios), QStringLiteral("%1/%2").arg(n[0].toInt() + 1).arg(n[1].toInt() + 1));
            QVERIFY(!indiceAntes.isEmpty());
            QVERIFY(servidor(indice) != indiceAntes);
        }
        // Compacting and reindexing leave every row and value as they were.
        QCOMPARE(contenido(empresa(), QStringLiteral("Venta")), datos);
        QCOMPARE(w->PReindexar->value(), 14);
        // After success the window hides on its own; QTRY waits for it.
        QTRY_VERIFY(!w->isVisible());
    }

    // With neither option checked, the run still reports success and closes the database, and
    // Venta.db keeps its size.
    void sinOpciones()
    {
        const qint64 antes = QFileInfo(empresa() + QStringLiteral("/Venta.db")).size();
        GrabadorMensajes g;
        TFormReorganizar w;
        w.OpCompactar->setChecked(false);
        w.OpReindexar->setChecked(false);
        w.BAceptar->click();
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Info, QStringLiteral("Información..."),
                                                  QStringLiteral("Proceso finalizado correctamente."))});
        QVERIFY(!Datos()->DB->isOpen());
        QCOMPARE(QFileInfo(empresa() + QStringLiteral("/Venta.db")).size(), antes);
    }

    // Another seat with only a list of the company open stops the run
    // before any table is rewritten, and the message names that seat.
    void tablaEnUsoEnOtroPuesto()
    {
        // In the file run the other seat is a child process of this same program (see main),
        // started on the shared net folder and the company with user "otro".
        std::unique_ptr<hijo::Puesto> otro;
        std::unique_ptr<motor::Session> otroServidor;   // the server run: a seat of its own on the server
        // Declared after the two seats, so it is destroyed before them and before its session.
        motor::Query lista;
        if (m_conexion.isEmpty()) {
            otro = std::make_unique<hijo::Puesto>(Datos()->Session1->netDir(), empresa(), QStringLiteral("otro"));
            // The child answers "ok" once it has the list open, so the company is in use before
            // the run starts.
            QCOMPARE(otro->orden(QStringLiteral("lista")), QStringLiteral("ok"));
        } else {
            // In the server run a second session on the same server, with its own private folder,
            // plays the other seat; the query opened below keeps Venta in use for the whole test.
            otroServidor = std::make_unique<motor::Session>(QStringLiteral("otro"));
            otroServidor->setUserName(QStringLiteral("otro"));
            otroServidor->setPrivateDir(m_home->ruta() + QStringLiteral("TEMP-otro"));
            QDir().mkpath(otroServidor->privateDir());
            otroServidor->setServer(m_conexion, m_home->ruta());
            otroServidor->open();
            lista.setSession(otroServidor.get());
            lista.setFolder(empresa());
            lista.addLine(QStringLiteral("select Codigo from Venta"));
            lista.open();
        }
        // On error nothing may be rewritten, so this size must still hold at the end.
        const qint64 antes = QFileInfo(empresa() + QStringLiteral("/Venta.db")).size();
        GrabadorMensajes g;
        TFormReorganizar w;
        w.show();
        w.BAceptar->click();
        // Both seats run on this machine, so the seat is named by user "otro" and this machine's
        // host name.
        QCOMPARE(g.resumen(), QStringList{mensaje(TipoMensaje::Error, QStringLiteral("Error..."),
                                                  QStringLiteral("No se pueden reorganizar los ficheros mientras otros "
                                                                 "puestos tengan abierta la empresa: otro (%1).\n\n"
                                                                 "Pida a esos usuarios que cierren la empresa e "
                                                                 "inténtelo de nuevo.")
                                                      .arg(QSysInfo::machineHostName()))});
        QCOMPARE(QFileInfo(empresa() + QStringLiteral("/Venta.db")).size(), antes);
        // Unlike success, an error leaves the window open.
        QVERIFY(w.isVisible());
    }
};

// With "--hijo" as first argument, this same executable runs as the child seat used by
// tablaEnUsoEnOtroPuesto. It returns before the QApplication and the tests are created.
int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo::ejecutar(argc, argv);
    QApplication app(argc, argv);
    TestReorganizar t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_reorganizar.moc"
