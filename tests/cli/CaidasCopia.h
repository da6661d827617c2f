#pragma once
// Backups and restores killed with SIGKILL at random moments, shared by the
// short test (a few kills) and the bench (hundreds). A child process (this
// same program run with "--hijo") makes the backup, the restore or the
// settlements; the parent kills it and checks what is left:
// - backups killed into a folder holding an older backup: every restore of
//   that folder is refused or gives one consistent snapshot (each table file
//   of one and the same moment);
// - restores killed half way: the company opens afterwards, with the old data
//   or the restored data, and no staging folder is left;
// - backups taken while another process confirms and cancels settlements:
//   the ledger of each backup agrees (settlements, their lines, invoices).
// Nothing is timed: the kill moments are drawn from the time a whole run took.
#include "cli/HerramientaDatos.h"
#include "data/Esquema.h"
#include "core/Errores.h"
#include "engine/Interno.h"
#include "liquidacion/Liquidacion.h"
#include "tools/CopiaSeguridad.h"
#include "../support/HijoMatable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <sqlite3.h>

namespace caidas {

// One value of a statement on a table file, read on a connection of its own
// (closed at once, so no handle stays on a folder a restore then replaces).
inline qint64 valor(const QString& fichero, const char* sql)
{
    sqlite3* db = nullptr;
    qint64 r = -1;
    if (sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        motor::interno::configura(db);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            r = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

// The generation marks of a company folder: the rows each round adds to
// three table files. One snapshot has the same count in the three; -1 when
// they differ (a mix of two moments) or a file cannot be read.
inline int generacion(const QString& carpeta)
{
    const QString c = carpeta + QLatin1Char('/');
    const qint64 v = valor(c + "Venta.db", "SELECT count(*) FROM Venta WHERE Codigo >= 900000");
    const qint64 g = valor(c + "Gasto.DB", "SELECT count(*) FROM Gasto WHERE Nombre LIKE 'gen %'");
    const qint64 e = valor(c + "Extra.DB", "SELECT count(*) FROM Extra WHERE Nombre LIKE 'gen %'");
    return v >= 0 && v == g && g == e ? int(v) : -1;
}

// The register's settings file written for a generation (its start date's
// month), and the generation it names (-1 when missing or unreadable): a
// restore must bring back the settings of the tables it brings back.
inline void ajustesDeGeneracion(const QString& carpeta, int g)
{
    QFile f(carpeta + QStringLiteral("/RegistroFactura.ini"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QStringLiteral("[Registro]\nInicio=2026-%1-01\n").arg(g + 1, 2, 10, QLatin1Char('0')).toUtf8());
}
inline int generacionDeAjustes(const QString& carpeta)
{
    QFile f(carpeta + QStringLiteral("/RegistroFactura.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString t = QString::fromUtf8(f.readAll());
    const int i = int(t.indexOf(QLatin1String("Inicio=2026-")));
    return i < 0 ? -1 : t.mid(i + 12, 2).toInt() - 1;
}
// The register's wait for the service: the folder's own, never restored.
inline const QByteArray Espera = "[General]\nNoAntesDe=2026-12-13T10:00:00.000Z\n";
inline QByteArray contenido(const QString& fichero)
{
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void ejecutar(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString e = QString::fromUtf8(error);
        sqlite3_free(error);
        throw EDatabaseError(e);
    }
}

// Adds the next generation's rows.
inline void siguienteGeneracion(const QString& carpeta)
{
    const int g = generacion(carpeta) + 1;
    for (const auto& [fichero, sql] : {
             std::pair<QString, QString>{"Venta.db", QStringLiteral("INSERT INTO Venta (Codigo, CodigoComercial) "
                                                                    "VALUES (%1, '0001')")
                                                         .arg(900000 + g)},
             std::pair<QString, QString>{"Gasto.DB", QStringLiteral("INSERT INTO Gasto (CodigoComercial, Nombre) "
                                                                    "VALUES ('0001', 'gen %1')")
                                                         .arg(g)},
             std::pair<QString, QString>{"Extra.DB", QStringLiteral("INSERT INTO Extra (CodigoComercial, Nombre) "
                                                                    "VALUES ('0001', 'gen %1')")
                                                         .arg(g)}}) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((carpeta + QLatin1Char('/') + fichero).toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        motor::interno::configura(db);
        sqlite3_busy_timeout(db, 10000);
        try {
            ejecutar(db, sql);
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    }
}

// What a backup's ledger shows that does not agree: settlements without
// lines, lines of a missing settlement, settlements whose invoice is missing,
// settlement invoices no settlement names. 0 when it agrees.
inline qint64 desacuerdosLibro(const QString& carpeta)
{
    sqlite3* db = nullptr;
    qint64 r = -1;
    const QString c = carpeta + QLatin1Char('/');
    if (sqlite3_open_v2((c + "Liquidacion.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        motor::interno::configura(db);
        try {
            ejecutar(db, QStringLiteral("ATTACH '%1' AS l").arg(c + "LineaLiquidacion.db"));
            ejecutar(db, QStringLiteral("ATTACH '%1' AS f").arg(c + "Factura.db"));
            sqlite3_stmt* st = nullptr;
            const char* sql =
                "SELECT (SELECT count(*) FROM main.Liquidacion q WHERE NOT EXISTS "
                "          (SELECT 1 FROM l.LineaLiquidacion x WHERE x.Liquidacion = q.Codigo))"
                "     + (SELECT count(*) FROM l.LineaLiquidacion x WHERE x.Liquidacion IS NOT NULL AND NOT EXISTS "
                "          (SELECT 1 FROM main.Liquidacion q WHERE q.Codigo = x.Liquidacion))"
                "     + (SELECT count(*) FROM main.Liquidacion q WHERE coalesce(q.CodigoFactura, '') <> '' AND NOT EXISTS "
                "          (SELECT 1 FROM f.Factura y WHERE y.Codigo = q.CodigoFactura))"
                "     + (SELECT count(*) FROM f.Factura y WHERE y.Codigo LIKE 'LQ%' AND NOT EXISTS "
                "          (SELECT 1 FROM main.Liquidacion q WHERE q.CodigoFactura = y.Codigo))";
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                r = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        } catch (const Excepcion&) {
            r = -1;
        }
    }
    sqlite3_close(db);
    return r;
}

inline qint64 liquidaciones(const QString& carpeta)
{
    return valor(carpeta + "/Liquidacion.db", "SELECT count(*) FROM Liquidacion");
}

// The child's side: "copia M N D", "restaura M D", "demo M" or "liquida M N". Says
// "empieza" when the work starts and "hecho" when it ended well.
inline int hijo(const QStringList& a)
{
    QTextStream out(stdout);
    try {
        if (a.value(0) == QLatin1String("copia")) {
            out << "empieza" << Qt::endl;
            herramienta::copia(a.value(1), a.value(2).toInt(), a.value(3));
        } else if (a.value(0) == QLatin1String("restaura")) {
            out << "empieza" << Qt::endl;
            herramienta::restaura(a.value(1), a.value(2));
        } else if (a.value(0) == QLatin1String("demo")) {
            out << "empieza" << Qt::endl;
            herramienta::demo(a.value(1), 1);
        } else if (a.value(0) == QLatin1String("liquida")) {
            const liquidacion::Contexto ctx{a.value(1), a.value(2).toInt(), nullptr};
            out << "empieza" << Qt::endl;
            for (int i = 0;; ++i) {
                const liquidacion::Resultado r = liquidacion::calcular(ctx, QDate(2004, 1, 1), QDate(2004, 12, 31));
                const QList<liquidacion::Confirmada> h = liquidacion::confirmar(ctx, r, QStringLiteral("ADM"));
                for (const liquidacion::Confirmada& c : h)
                    liquidacion::anular(ctx, c.numero);
                out << "vuelta " << i << Qt::endl;
            }
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        QTextStream(stderr) << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out << "hecho" << Qt::endl;
    return 0;
}

struct Cifras {
    int muertes = 0;        // kills that came while the child was still working
    int terminadas = 0;     // runs that ended before their kill
    int rechazadas = 0;     // restores that refused what the kill left
    int viejas = 0;         // restores (or companies) with the old data
    int nuevas = 0;         // with the new data
    int fallos = 0;         // a mix, a company that does not open, a stray folder
    QStringList detalles;   // what each fault was
};

// A kill at a random moment, counted as a kill or a run that had finished.
inline void matarAlAzar(const QStringList& args, qint64 us, QRandomGenerator& azar, Cifras& c)
{
    if (matarAlAzar(args, us, azar))
        ++c.muertes;
    else
        ++c.terminadas;
}

// A master folder with the demo company 1.
inline QString maestraDemo(const QString& carpeta)
{
    const QString m = carpeta + QStringLiteral("/");
    herramienta::OpcionesCrear o;
    o.carpeta = m;
    herramienta::crear(o);
    herramienta::demo(m, 1);
    return m;
}

// Backups into one folder, each killed at a random moment after the company
// moved on by one generation; the folder then restored into a scratch master.
inline Cifras copiasInterrumpidas(int rondas, QRandomGenerator& azar, const QString& trabajo)
{
    Cifras c;
    const QString m = maestraDemo(trabajo + "/m");
    const QString emp = m + "Emp1";
    const QString destino = trabajo + "/copias/lunes";
    const QString prueba = maestraDemo(trabajo + "/prueba");
    herramienta::copia(m, 1, destino);   // last week's backup
    int ultimaCompleta = generacion(destino);
    siguienteGeneracion(emp);
    qint64 us = duracion({"copia", m, "1", destino});
    ultimaCompleta = generacion(destino);
    for (int i = 0; i < rondas; ++i) {
        if (i > 0 && i % 10 == 0) {
            siguienteGeneracion(emp);
            us = duracion({"copia", m, "1", destino});
            ultimaCompleta = generacion(destino);
        }
        siguienteGeneracion(emp);
        const int actual = generacion(emp);
        matarAlAzar({"copia", m, "1", destino}, us, azar, c);
        try {
            herramienta::restaura(prueba, destino);
            const int g = generacion(prueba + "Emp1");
            if (g == actual) {
                ++c.nuevas;
                ultimaCompleta = g;
            } else if (g == ultimaCompleta) {
                ++c.viejas;
            } else {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: restaurada la generación %2 (la copia anterior era la %3, "
                                             "la nueva la %4)")
                                  .arg(i)
                                  .arg(g)
                                  .arg(ultimaCompleta)
                                  .arg(actual);
            }
        } catch (const copia::ErrorRestauracion&) {
            ++c.rechazadas;
        }
        for (const QString& resto : {prueba + "Emp1.restaurando", prueba + "Emp1.anterior"})
            if (QFileInfo::exists(resto)) {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: queda %2").arg(i).arg(resto);
            }
    }
    if (QFileInfo::exists(destino + "/.copiando"))
        c.detalles << QStringLiteral("queda la carpeta .copiando de la última copia interrumpida (se termina o se "
                                     "borra en la siguiente)");
    return c;
}

// Restores killed at a random moment; each round restores the backup of the
// generation the company does not have. The register's settings go with the
// tables; its wait for the service stays as it was.
inline Cifras restauracionesInterrumpidas(int rondas, QRandomGenerator& azar, const QString& trabajo)
{
    Cifras c;
    const QString m = maestraDemo(trabajo + "/m");
    const QString emp = m + "Emp1";
    const QString d0 = trabajo + "/g0", d1 = trabajo + "/g1";
    siguienteGeneracion(emp);
    ajustesDeGeneracion(emp, generacion(emp));
    herramienta::copia(m, 1, d0);
    const int g0 = generacion(d0);
    siguienteGeneracion(emp);
    ajustesDeGeneracion(emp, generacion(emp));
    {
        QFile f(emp + QStringLiteral("/RegistroEnvio.ini"));
        if (f.open(QIODevice::WriteOnly))
            f.write(Espera);
    }
    herramienta::copia(m, 1, d1);
    const int g1 = generacion(d1);
    qint64 us = duracion({"restaura", m, d0});
    for (int i = 0; i < rondas; ++i) {
        if (i > 0 && i % 10 == 0)
            us = duracion({"restaura", m, generacion(emp) == g0 ? d1 : d0});
        const int antes = generacion(emp);
        const QString origen = antes == g0 ? d1 : d0;
        matarAlAzar({"restaura", m, origen}, us, azar, c);
        // What every company open does first.
        copia::recuperarEmpresa(emp);
        const int g = generacion(emp);
        const QString sano = copia::comprobarTabla(emp + "/Venta.db");
        const bool ajustes = generacionDeAjustes(emp) == g && contenido(emp + "/RegistroEnvio.ini") == Espera;
        if (g == antes && sano == QLatin1String("ok") && ajustes) {
            ++c.viejas;
        } else if (g == (antes == g0 ? g1 : g0) && sano == QLatin1String("ok") && ajustes) {
            ++c.nuevas;
        } else {
            ++c.fallos;
            c.detalles << QStringLiteral("ronda %1: la empresa tiene la generación %2 (antes %3), Venta.db: %4, "
                                         "ajustes de la generación %5, espera %6")
                              .arg(i)
                              .arg(g)
                              .arg(antes)
                              .arg(sano)
                              .arg(generacionDeAjustes(emp))
                              .arg(QString::fromUtf8(contenido(emp + "/RegistroEnvio.ini")).simplified());
        }
        for (const QString& resto : {emp + ".restaurando", emp + ".anterior"})
            if (QFileInfo::exists(resto)) {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: queda %2").arg(i).arg(resto);
            }
    }
    return c;
}

// Demo companies added to a master folder, each load killed at a random
// moment: afterwards either the company has its record and, once opened, its
// whole folder, or it has neither; a later load drops what a killed one
// staged, so no staging folder is left at the end.
inline Cifras demosInterrumpidas(int rondas, QRandomGenerator& azar, const QString& trabajo)
{
    Cifras c;
    const QString m = maestraDemo(trabajo + "/m");
    const QString empresas = m + esquema::tabla(QStringLiteral("Empresa")).fichero;
    auto ultima = [&] { return int(valor(empresas, "SELECT max(Codigo) FROM Empresa")); };
    qint64 us = duracion({"demo", m});
    for (int i = 0; i < rondas; ++i) {
        const int codigo = ultima() + 1;
        const QString emp = m + QStringLiteral("Emp%1").arg(codigo);
        matarAlAzar({"demo", m}, us, azar, c);
        if (ultima() == codigo) {
            copia::recuperarEmpresa(emp);   // what opening the company does first
            QString mal;
            for (const QString& n : esquema::tablasEmpresa()) {
                const QString r = copia::comprobarTabla(esquema::rutaFichero(emp, esquema::tabla(n)));
                if (r != QLatin1String("ok"))
                    mal += QStringLiteral(" %1: %2").arg(n, r);
            }
            if (mal.isEmpty() && valor(emp + "/Venta.db", "SELECT count(*) FROM Venta") > 0) {
                ++c.nuevas;
            } else {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: la empresa %2 tiene su ficha y su carpeta no está completa:%3")
                                  .arg(i)
                                  .arg(codigo)
                                  .arg(mal);
            }
        } else if (QFileInfo::exists(emp)) {
            ++c.fallos;
            c.detalles << QStringLiteral("ronda %1: queda la carpeta %2 sin su empresa").arg(i).arg(emp);
        } else {
            ++c.viejas;
        }
    }
    herramienta::demo(m, 1);
    for (const QString& resto : QDir(m).entryList({QStringLiteral("*.creando")}, QDir::Dirs | QDir::Hidden)) {
        ++c.fallos;
        c.detalles << QStringLiteral("queda %1").arg(resto);
    }
    return c;
}

// Backups taken while a child confirms and cancels the year's settlements;
// the ledger of each must agree. nuevas counts backups holding settlements.
inline Cifras copiasConLiquidaciones(int copias, const QString& trabajo)
{
    Cifras c;
    const QString m = maestraDemo(trabajo + "/m");
    Hijo h({"liquida", m, "1"});
    for (int i = 0; i < copias; ++i) {
        const QString destino = trabajo + QStringLiteral("/copia%1").arg(i % 2);
        try {
            herramienta::copia(m, 1, destino);
        } catch (const std::exception& e) {
            ++c.fallos;
            c.detalles << QStringLiteral("copia %1: %2").arg(i).arg(QString::fromUtf8(e.what()));
            continue;
        }
        const qint64 d = desacuerdosLibro(destino);
        if (d != 0) {
            ++c.fallos;
            c.detalles << QStringLiteral("copia %1: %2 desacuerdos en el libro").arg(i).arg(d);
        } else if (liquidaciones(destino) > 0) {
            ++c.nuevas;
        } else {
            ++c.viejas;
        }
    }
    if (h.p.state() != QProcess::Running) {
        ++c.fallos;
        c.detalles << QStringLiteral("las liquidaciones se pararon: %1").arg(QString::fromUtf8(h.p.readAllStandardError()));
    }
    return c;
}

} // namespace caidas
