// Company creations and imports killed with SIGKILL at random moments. A
// child process (this program run with "--hijo") creates the company's tables
// or imports another company's; the parent kills it, runs what every company
// open runs first, and checks that the company has all the old tables or all
// the new ones, and that no staging folder is left. Nothing is timed: the
// kill moments are drawn from the time a whole run took.
#include "core/EstadoAplicacion.h"
#include "data/Esquema.h"
#include "engine/Interno.h"
#include "maintenance/UnidadGEmpresa.h"
#include "maintenance/UnidadSeleccionEmpresaImportar.h"
#include "tools/CopiaSeguridad.h"
#include "../support/FixturaMaestra.h"
#include "../support/Soporte.h"
#include "../support/HijoMatable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <sqlite3.h>

namespace {

// The tables the import rounds mark: each source company has the same number
// of rows in all four, so a mix of two companies shows as different counts.
const char* const Marcadas[] = {"Comercial", "Venta", "Gasto", "Extra"};
const QStringList Mascaras = {"comercial.*", "Cliente.*", "aparato.*", "Venta.*", "Gasto.*",
                              "cobro.*",     "extra.*",   "factura.*", "plus.*"};

// Rows of a table file, read on a connection of its own closed at once
// (nothing stays open on a file the child replaces); -1 when unreadable.
qint64 filas(const QString& carpeta, const char* tabla)
{
    const esquema::Tabla& t = esquema::tabla(QString::fromLatin1(tabla));
    sqlite3* db = nullptr;
    qint64 r = -1;
    const QString f = carpeta + QLatin1Char('/') + t.fichero;
    if (QFileInfo(f).isFile()
        && sqlite3_open_v2(f.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        motor::interno::configura(db);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = "SELECT count(*) FROM \"" + t.nombre.toUtf8() + "\"";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            r = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return r;
}

// The common row count of the marked tables, -1 when they differ.
qint64 generacion(const QString& carpeta)
{
    const qint64 g = filas(carpeta, Marcadas[0]);
    for (const char* t : Marcadas)
        if (filas(carpeta, t) != g)
            return -1;
    return g;
}

void marcar(const QString& carpeta, int n)
{
    for (int i = 1; i <= n; ++i) {
        const QString c = QStringLiteral("C%1").arg(i);
        anadirFila(carpeta, QStringLiteral("Comercial"), {{"Codigo", c}, {"Nombre", "Ana"}, {"NIF", "12345678-Z"}});
        anadirFila(carpeta, QStringLiteral("Venta"), {{"Codigo", QString::number(i)}, {"CodigoComercial", c}});
        anadirFila(carpeta, QStringLiteral("Gasto"), {{"CodigoComercial", c}, {"Nombre", "gasto"}});
        anadirFila(carpeta, QStringLiteral("Extra"), {{"CodigoComercial", c}, {"Nombre", "extra"}});
    }
}

// The child: "crea CODIGO" or "importa ORIGEN DESTINO". Says "empieza" when
// the work starts.
int hijo(const QStringList& a)
{
    QTextStream out(stdout);
    Estado().Servidor = 1;
    try {
        out << "empieza" << Qt::endl;
        if (a.value(0) == QLatin1String("crea"))
            return TFormEmpresaG::crearFicherosEmpresa(a.value(1).toInt()) ? 0 : 1;
        if (a.value(0) == QLatin1String("importa"))
            return TFormSeleccionImportarEmpresa::importar(a.value(1), a.value(2), Mascaras, {}) ? 0 : 1;
    } catch (const std::exception& e) {
        QTextStream(stderr) << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    return 2;
}

struct Cifras {
    int muertes = 0, terminadas = 0, viejas = 0, nuevas = 0, fallos = 0;
    QStringList detalles;
};

} // namespace

class TestCaidasEmpresa : public QObject {
    Q_OBJECT
    QRandomGenerator m_azar{20261213};
    std::unique_ptr<CarpetaPrograma> m_home;
    QString home() const { return m_home->ruta(); }

    static void informe(const Cifras& c)
    {
        qInfo("muertes %d, terminadas %d, viejas %d, nuevas %d, fallos %d", c.muertes, c.terminadas, c.viejas,
              c.nuevas, c.fallos);
        for (const QString& d : c.detalles)
            qInfo("  %s", qPrintable(d));
    }
    // Runs the child and kills it at a random moment of a run of `us`.
    void matarEnCualquierMomento(const QStringList& args, qint64 us, Cifras& c)
    {
        if (matarAlAzar(args, us, m_azar))
            ++c.muertes;
        else
            ++c.terminadas;
    }
    void restos(const QString& carpeta, int ronda, Cifras& c)
    {
        for (const QString& ext : {copia::ExtCreando, copia::ExtImportando})
            if (QFileInfo::exists(carpeta + ext)) {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: queda %2").arg(ronda).arg(carpeta + ext);
            }
    }

private slots:
    void init()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        const auto sesion = abrirSesionFixtura(home());
        crearTablasMaestras(home());
    }
    void cleanup() { m_home.reset(); }

    // After each kill the new company has no folder or every template, sound.
    void creacionesInterrumpidas()
    {
        const QString emp = home() + QStringLiteral("Emp12");
        const qint64 us = duracion({"crea", "12"});
        QDir(emp).removeRecursively();
        Cifras c;
        for (int i = 0; i < 8; ++i) {
            matarEnCualquierMomento({"crea", "12"}, us, c);
            copia::recuperarEmpresa(emp);   // what every company open does first
            if (!QFileInfo::exists(emp)) {
                ++c.viejas;
            } else {
                int sanas = 0;
                QString mal;
                for (const QString& n : esquema::tablasEmpresa()) {
                    const QString r = copia::comprobarTabla(esquema::rutaFichero(emp, esquema::tabla(n)));
                    if (r == QLatin1String("ok"))
                        ++sanas;
                    else
                        mal += QStringLiteral(" %1: %2").arg(n, r);
                }
                if (sanas == esquema::tablasEmpresa().size()) {
                    ++c.nuevas;
                } else {
                    ++c.fallos;
                    c.detalles << QStringLiteral("ronda %1: %2 tablas sanas de %3;%4")
                                      .arg(i)
                                      .arg(sanas)
                                      .arg(esquema::tablasEmpresa().size())
                                      .arg(mal);
                }
            }
            restos(emp, i, c);
            QDir(emp).removeRecursively();
        }
        informe(c);
        QCOMPARE(c.fallos, 0);
        QCOMPARE(c.viejas + c.nuevas, 8);
    }

    // Imports alternately from two companies (one and two rows in each marked
    // table): after each kill the company has all the tables it had or all
    // the imported ones.
    void importacionesInterrumpidas()
    {
        const QString a = home() + QStringLiteral("Emp7"), b = home() + QStringLiteral("Emp9"),
                      emp = home() + QStringLiteral("Emp12");
        {
            const auto sesion = abrirSesionFixtura(home());
            for (int codigo : {7, 9, 12})
                llenarCarpetaEmpresa(home(), codigo);
            marcar(a, 1);
            marcar(b, 2);
        }
        QCOMPARE(generacion(emp), 0);
        const qint64 us = duracion({"importa", a, emp});
        QCOMPARE(generacion(emp), 1);
        Cifras c;
        for (int i = 0; i < 8; ++i) {
            const qint64 antes = generacion(emp);
            const bool deA = antes != 1;
            matarEnCualquierMomento({"importa", deA ? a : b, emp}, us, c);
            copia::recuperarEmpresa(emp);
            const qint64 g = generacion(emp);
            if (g == antes) {
                ++c.viejas;
            } else if (g == (deA ? 1 : 2)) {
                ++c.nuevas;
            } else {
                ++c.fallos;
                c.detalles << QStringLiteral("ronda %1: tenía %2 filas en cada tabla; ahora %3, %4, %5 y %6")
                                  .arg(i)
                                  .arg(antes)
                                  .arg(filas(emp, Marcadas[0]))
                                  .arg(filas(emp, Marcadas[1]))
                                  .arg(filas(emp, Marcadas[2]))
                                  .arg(filas(emp, Marcadas[3]));
            }
            restos(emp, i, c);
        }
        informe(c);
        QCOMPARE(c.fallos, 0);
        QCOMPARE(c.viejas + c.nuevas, 8);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--hijo") == 0)
        return hijo(app.arguments().mid(2));
    TestCaidasEmpresa t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_caidasempresa.moc"
