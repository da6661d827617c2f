// Backups are one format in both modes: a backup of a company on a server
// restores into a folder and a folder's restores onto a server, row for row;
// a restore onto a server that is killed, or that meets another seat, leaves
// the server's rows as they were; the backup window works on the server.
// What needs a server runs only in the server run.
#include "core/EstadoAplicacion.h"
#include "cli/HerramientaDatos.h"
#include "core/Ini.h"
#include "data/UnidadDatos.h"
#include "data/Esquema.h"
#include "engine/Motor.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "servidor/Migracion.h"
#include "tools/CopiaSeguridad.h"
#include "tools/UnidadCopiaSeguridad.h"
#include "ui/Permisos.h"
#include "../support/FixturaMaestra.h"
#include "../support/HijoMatable.h"
#include "../support/ServidorDePrueba.h"
#include "../support/Soporte.h"

#include <QApplication>
#include <QPushButton>
#include <QDate>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sqlite3.h>

namespace {

const int Codigo = 7;
const QString Nombre = QStringLiteral("Ventas Norte");

// A database of its own on the test cluster, with the layout and no company.
QString baseNueva(const QString& sufijo)
{
    QFile f(qEnvironmentVariable("PROVENDA_PRUEBA_SERVIDOR"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("PROVENDA_PRUEBA_SERVIDOR: no se puede leer %s", qPrintable(f.fileName()));
    const QString base = QString::fromUtf8(f.readAll()).trimmed();
    const QString nombre = QStringLiteral("p_copiaportable_%1_%2").arg(QCoreApplication::applicationPid()).arg(sufijo);
    {
        servidor::Conexion c(base);
        c.ejecutaTexto(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nombre));
        c.ejecutaTexto(QStringLiteral("CREATE DATABASE %1").arg(nombre));
    }
    const QString cadena = base + QStringLiteral(" dbname=") + nombre;
    servidor::Conexion c(cadena);
    servidor::creaEsquema(c);
    return cadena;
}

// One side of a backup: a master folder, and in server mode the server that
// holds its data (the folder then keeps only what this machine keeps).
struct Lado {
    QTemporaryDir dir;
    QString maestra;
    QString conexion;

    QString empresa() const { return carpetaEmpresaEn(maestra, Codigo); }

    // A seat of this side (in server mode, on its server).
    std::unique_ptr<motor::Session> sesion(const QString& usuario = QStringLiteral("prueba")) const
    {
        auto s = std::make_unique<motor::Session>(usuario);
        s->setPrivateDir(maestra + QStringLiteral("TEMP-") + usuario);
        s->setNetDir(maestra + QStringLiteral("NET"));
        QDir().mkpath(s->privateDir());
        QDir().mkpath(s->netDir());
        s->setUserName(usuario);
        if (!conexion.isEmpty())
            s->setServer(conexion, maestra);
        s->open();
        return s;
    }

    // Every stored column of every row of every company table: what a
    // restore must give back.
    QStringList contenido() const
    {
        const auto s = sesion(QStringLiteral("lector"));
        QStringList r;
        for (const QString& nombre : esquema::tablasEmpresa()) {
            const esquema::Tabla& t = esquema::tabla(nombre);
            QStringList columnas;
            for (const esquema::Campo& c : t.almacenados())
                columnas << c.nombre;
            motor::Query q;
            q.setSession(s.get());
            q.setFolder(empresa());
            q.addLine(QStringLiteral("select %1 from %2").arg(columnas.join(QStringLiteral(", ")), t.nombre));
            q.open();
            for (q.first(); !q.eof(); q.next()) {
                QString fila = nombre;
                for (int i = 0; i < q.fieldCount(); ++i)
                    fila += QLatin1Char('|') + q.field(i)->asString();
                r << fila;
            }
            q.close();
        }
        s->close();
        // Compared as sets: the folder mode orders text keys by bytes unless told.
        r.sort();
        return r;
    }

    void ventas(int desde, int hasta) const
    {
        const auto s = sesion(QStringLiteral("fixtura"));
        motor::Table v;
        v.setSession(s.get());
        v.setFolder(empresa());
        v.setTableName(esquema::tabla(QStringLiteral("Venta")).fichero);
        v.open();
        for (int i = desde; i <= hasta; ++i) {
            v.insert();
            v.fieldByName(QStringLiteral("Codigo"))->setValue(i);
            v.fieldByName(QStringLiteral("CodigoComercial"))->setValue(QStringLiteral("B2"));
            v.fieldByName(QStringLiteral("Importe"))->setValue(1000 + i);
            v.fieldByName(QStringLiteral("ImporteE"))->setValue(double(601 + i) / 100);
            v.fieldByName(QStringLiteral("Fecha"))->setValue(QDate(2025, 1, 1).addDays(i));
            v.fieldByName(QStringLiteral("Cobrada"))->setValue(i % 2 == 0);
            v.fieldByName(QStringLiteral("Observacion"))->setValue(QStringLiteral("Línea %1\nañadida «ñ»").arg(i));
            v.post();
        }
        v.close();
        s->close();
    }
};

// A side with company 7 filled (codes whose Spanish order is not their byte
// order, amounts with cents, dates, memos, an auto-numbered table), or only
// the empty master tables. In server mode the filled folder is migrated to a
// database of its own.
void llenar(Lado* l, bool conDatos)
{
    {
        const auto s = abrirSesionFixtura(l->maestra);
        crearTablasMaestras(l->maestra);
        if (conDatos) {
            anadirFila(l->maestra, QStringLiteral("Empresa"),
                       {{"Codigo", Codigo}, {"Nombre", Nombre}, {"Moneda", QStringLiteral("Euro")},
                        {"FechaAlta", QDate(2024, 1, 1)}});
            llenarCarpetaEmpresa(l->maestra, Codigo);
            for (const char* codigo : {"a1", "B2", "é3", "Á4", "Z5"})
                anadirFila(l->empresa(), QStringLiteral("Comercial"),
                           {{"Codigo", QString::fromUtf8(codigo)}, {"NIF", QStringLiteral("12345678Z")},
                            {"Nombre", QString::fromUtf8(codigo)}});
            for (int i = 1; i <= 3; ++i)
                anadirFila(l->empresa(), QStringLiteral("Cobro"),
                           {{"Fecha", QDate(2025, 3, i)}, {"TipoCobro", QStringLiteral("Transferencia")},
                            {"Importe", 250 * i}, {"CodigoComercial", QStringLiteral("a1")}});
        }
        s->close();
    }
    if (conDatos)
        l->ventas(1, 40);
}

std::unique_ptr<Lado> lado(bool servidor, bool conDatos, const QString& sufijo)
{
    auto l = std::make_unique<Lado>();
    l->maestra = l->dir.path() + QLatin1Char('/');
    llenar(l.get(), conDatos);
    if (servidor) {
        l->conexion = baseNueva(sufijo);
        if (conDatos) {
            servidor::OpcionesMigra o;
            o.origen = l->maestra;
            o.destino = l->conexion;
            o.reemplazar = true;
            servidor::migra(o);
            // Only the server holds the company from here on; the folder it
            // came from is kept aside to compare files with.
            QDir().rename(l->empresa(), l->empresa() + QStringLiteral(".carpeta"));
        }
    }
    return l;
}

// A table file as SQLite itself sees it: its schema (the engine's hidden
// sort-key columns and indexes included) and every column of every row.
QStringList crudo(const QString& fichero)
{
    QStringList r;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {QStringLiteral("no se abre")};
    }
    auto lee = [&](const QString& sql, QStringList& salida) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            salida << QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QString f;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                f += QLatin1Char('|') + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            salida << f;
        }
        sqlite3_finalize(st);
    };
    QStringList tablas;
    lee(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"), r);
    lee(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND name <> '_tabla' "
                       "ORDER BY name"),
        tablas);
    for (const QString& t : tablas) {
        QStringList filas;
        lee(QStringLiteral("SELECT * FROM \"%1\"").arg(t.mid(1)), filas);
        filas.sort();
        r << t << filas;
    }
    sqlite3_close(db);
    return r;
}

void copiar(const Lado& origen, const QString& destino)
{
    const auto s = origen.sesion();
    copia::DatosCopia datos{origen.maestra, Codigo, Nombre, QStringLiteral("Administrador")};
    copia::hacerCopia(origen.empresa(), destino, datos, {}, {}, s.get());
    s->close();
}

void restaurar(const Lado& destino, const QString& copiaSeguridad)
{
    const auto s = destino.sesion();
    copia::restaurar(copiaSeguridad, destino.maestra, s.get());
    copia::recrearEmpresa(copiaSeguridad, destino.maestra, s.get(), Codigo);
    s->close();
}

bool exigeServidor(bool servidor)
{
    return servidor && !prueba::enModoServidor();
}

} // namespace

class TestCopiaPortable : public QObject {
    Q_OBJECT

private slots:
    void portable_data()
    {
        QTest::addColumn<bool>("origenServidor");
        QTest::addColumn<bool>("destinoServidor");
        QTest::newRow("carpeta a carpeta") << false << false;
        QTest::newRow("servidor a carpeta") << true << false;
        QTest::newRow("carpeta a servidor") << false << true;
        QTest::newRow("servidor a servidor") << true << true;
    }
    // The backup is the same folder of table files with its manifest
    // whichever mode took it, and gives back every row in the other mode.
    void portable()
    {
        QFETCH(bool, origenServidor);
        QFETCH(bool, destinoServidor);
        if (exigeServidor(origenServidor) || exigeServidor(destinoServidor))
            QSKIP("sin servidor de pruebas");
        const auto origen = lado(origenServidor, true, QStringLiteral("origen"));
        const QStringList esperado = origen->contenido();
        QVERIFY(esperado.size() >= 48);
        QTemporaryDir copiaDir;
        const QString c = copiaDir.path() + QStringLiteral("/copia");
        copiar(*origen, c);
        const copia::Manifiesto m = copia::leerManifiesto(c);
        QVERIFY(m.existe);
        QCOMPARE(m.empresa, Codigo);
        QCOMPARE(m.nombre, Nombre);
        const copia::CopiaVerificada cv = copia::verificarCopia(c);
        QCOMPARE(cv.ficheros.size(), esquema::tablasEmpresa().size());
        // Nothing of the build (the engine's own files) is left in the backup.
        QCOMPARE(QDir(c).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 cv.ficheros.size() + 2);

        // Built from the server, each table file is the one the folder mode
        // makes of the same rows: schema, sort keys, indexes, rows.
        if (origenServidor)
            for (const QString& f : cv.ficheros)
                QCOMPARE(crudo(c + QLatin1Char('/') + f), crudo(origen->empresa() + QStringLiteral(".carpeta/") + f));

        const auto destino = lado(destinoServidor, false, QStringLiteral("destino"));
        restaurar(*destino, c);
        QCOMPARE(destino->contenido(), esperado);
        const auto s = destino->sesion();
        QCOMPARE(copia::nombreEmpresa(destino->maestra, Codigo, s.get()), Nombre);
        // The auto-numbered rows go on after the restored ones.
        motor::Table cobro;
        cobro.setSession(s.get());
        cobro.setFolder(destino->empresa());
        cobro.setTableName(esquema::tabla(QStringLiteral("Cobro")).fichero);
        cobro.open();
        cobro.insert();
        cobro.fieldByName(QStringLiteral("Importe"))->setValue(1);
        cobro.post();
        QCOMPARE(cobro.fieldByName(QStringLiteral("Codigo"))->asInteger(), 4);
        cobro.close();
        s->close();
    }

    // A restore onto the server killed while it loads leaves the rows the
    // server had; run again to the end, it gives the backup's rows.
    void restauracionMatadaEnServidor()
    {
        if (exigeServidor(true))
            QSKIP("sin servidor de pruebas");
        const auto l = lado(true, true, QStringLiteral("matada"));
        const QStringList copiado = l->contenido();
        QTemporaryDir copiaDir;
        const QString c = copiaDir.path() + QStringLiteral("/copia");
        copiar(*l, c);
        l->ventas(41, 60);
        const QStringList antes = l->contenido();
        QVERIFY(antes != copiado);

        qputenv("PROVENDA_MIGRA_ESPERA", "Venta");
        {
            Hijo h({c, l->maestra, l->conexion});
            h.p.setReadChannel(QProcess::StandardError);
            QByteArray err;
            while (!err.contains("En espera") && h.p.state() == QProcess::Running) {
                h.p.waitForReadyRead(100);
                err += h.p.readAllStandardError();
            }
            QVERIFY2(err.contains("En espera"), err.constData());
            h.matar();
        }
        qunsetenv("PROVENDA_MIGRA_ESPERA");
        QCOMPARE(l->contenido(), antes);

        restaurar(*l, c);
        QCOMPARE(l->contenido(), copiado);
    }

    // Another seat with the company open: refused, naming it, nothing changed.
    void restauracionConOtroPuestoEnServidor()
    {
        if (exigeServidor(true))
            QSKIP("sin servidor de pruebas");
        const auto l = lado(true, true, QStringLiteral("otro"));
        QTemporaryDir copiaDir;
        const QString c = copiaDir.path() + QStringLiteral("/copia");
        copiar(*l, c);
        l->ventas(41, 45);
        const QStringList antes = l->contenido();
        const auto otro = l->sesion(QStringLiteral("otro"));
        motor::Query q;
        q.setSession(otro.get());
        q.setFolder(l->empresa());
        q.addLine(QStringLiteral("select Codigo from Venta"));
        q.open();
        try {
            restaurar(*l, c);
            QFAIL("restaurada con otro puesto");
        } catch (const copia::ErrorRestauracion& e) {
            QCOMPARE(e.mensaje(), QStringLiteral("No se puede restaurar la copia de seguridad mientras otros puestos "
                                                 "tengan abierta la empresa 7 - Ventas Norte: otro (%1).\n\nPida a "
                                                 "esos usuarios que cierren la empresa e inténtelo de nuevo.\n\nLa "
                                                 "empresa no se ha modificado.")
                                      .arg(QSysInfo::machineHostName()));
        }
        q.close();
        otro->close();
        QCOMPARE(l->contenido(), antes);
    }

    // provenda-datos copia and restaura given a connection instead of a folder.
    void ordenesEnServidor()
    {
        if (exigeServidor(true))
            QSKIP("sin servidor de pruebas");
        const auto l = lado(true, true, QStringLiteral("ordenes"));
        const QStringList copiado = l->contenido();
        QTemporaryDir copias;
        const QString destino = copias.path() + QStringLiteral("/copia");
        const herramienta::ResultadoCopia c = herramienta::copia(l->conexion, Codigo, destino);
        const QString donde = QStringLiteral("emp0007 (servidor «%1»)").arg(servidor::Conexion::servidorDe(l->conexion));
        QCOMPARE(c.origen, donde);
        QCOMPARE(c.copiados.size(), esquema::tablasEmpresa().size());
        QVERIFY(c.fallidos.isEmpty());
        l->ventas(41, 50);
        const herramienta::ResultadoRestauracion r = herramienta::restaura(l->conexion, destino);
        QCOMPARE(r.codigo, Codigo);
        QCOMPARE(r.nombre, Nombre);
        QCOMPARE(r.carpeta, donde);
        QVERIFY(!r.empresaCreada);
        QCOMPARE(l->contenido(), copiado);
    }

    // The backup window with the company on the server: the confirmations
    // name its schema and server, the backup needs nothing of the company
    // here, and the restore puts the backup's rows back on the server.
    void ventanaEnServidor()
    {
        if (exigeServidor(true))
            QSKIP("sin servidor de pruebas");
        CarpetaPrograma home;
        Lado l;
        l.maestra = home.ruta();
        llenar(&l, true);
        l.conexion = baseNueva(QStringLiteral("ventana"));
        servidor::OpcionesMigra o;
        o.origen = l.maestra;
        o.destino = l.conexion;
        o.reemplazar = true;
        servidor::migra(o);
        // This machine keeps an empty folder for the company: its data is the server's.
        QDir(l.empresa()).removeRecursively();
        QDir().mkpath(l.empresa());
        const QStringList copiado = l.contenido();
        const QString donde = QStringLiteral("emp0007 del servidor «%1»").arg(servidor::Conexion::servidorDe(l.conexion));

        reiniciarEstado();
        esEntINI(ini::Red, ini::Servidor, 1);
        Estado().Servidor = 1;
        Estado().TipoUsuario = QStringLiteral("Administrador");
        Estado().ConexionServidor = l.conexion;
        crearDatos();
        QVERIFY(AbrirEmpresa(Codigo));
        QTemporaryDir copias;
        const QString destino = copias.path() + QStringLiteral("/copia");
        QDir().mkpath(destino);
        GrabadorMensajes g;
        {
            TFormCopiaSeguridad w;
            w.show();
            w.elegirDestino(destino);
            g.responder(true);
            w.BCopia->click();
        }
        QCOMPARE(g.mensajes.size(), 2);
        QVERIFY2(g.mensajes.first().texto.startsWith(QStringLiteral("Se va a realizar una copia de seguridad de la "
                                                                     "empresa: \n\nVentas Norte [%1]\n\nEn la ruta:")
                                                          .arg(donde)),
                 qPrintable(g.mensajes.first().texto));
        QCOMPARE(g.resumen().last(), mensaje(TipoMensaje::Info, QStringLiteral("Copia de seguridad..."),
                                             QStringLiteral("La copia de seguridad se ha realizado con éxito.")));
        QCOMPARE(copia::verificarCopia(destino).empresa, Codigo);

        servidor::Conexion(l.conexion).ejecutaTexto(QStringLiteral("DELETE FROM emp0007.venta WHERE codigo > 10"));
        QVERIFY(l.contenido() != copiado);
        g.limpiar();
        {
            TFormCopiaSeguridad w;
            w.show();
            w.elegirOrigen(destino);
            g.responder({true, true});
            w.BRestaurar->click();
        }
        QCOMPARE(g.mensajes.size(), 3);
        QVERIFY2(g.mensajes[0].texto.startsWith(QStringLiteral("Se va a restaurar una copia de seguridad de la empresa: "
                                                               "\n\nVentas Norte\n\nEn:\n\n%1\n\nFecha realización: ")
                                                    .arg(donde)),
                 qPrintable(g.mensajes[0].texto));
        QCOMPARE(g.mensajes[1].texto, QStringLiteral("ATENCIÓN: se van a eliminar los datos de la empresa en %1.\n\n\n "
                                                     "Continúe sólo si está seguro.")
                                          .arg(donde));
        QCOMPARE(g.resumen().last(), mensaje(TipoMensaje::Info, QStringLiteral("Copia de seguridad..."),
                                             QStringLiteral("La copia de seguridad se ha restaurado con éxito.")));
        destruirDatos();
        QCOMPARE(l.contenido(), copiado);
    }
};

// The child of the kill test: restores ORIGEN into the company on the server.
int restaurarHijo(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    Lado l;
    l.maestra = a.at(3);
    l.conexion = a.at(4);
    std::printf("empieza\n");
    std::fflush(stdout);
    try {
        restaurar(l, a.at(2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 4 && qstrcmp(argv[1], "--hijo") == 0)
        return restaurarHijo(argc, argv);
    QApplication app(argc, argv);
    TestCopiaPortable t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_copiaportable.moc"
