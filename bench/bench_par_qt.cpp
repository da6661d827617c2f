// The bare Qt peers of bench_arranque, each a fresh process linking only Qt
// Widgets and SQLite:
//   --dialogo            a plain dialog shown; prints "pintado <ns>" (steady
//                        clock) once it is on screen.
//   --lista CARPETA      a plain main window; then, twice, a QTableView of the
//                        first 40 sales of the list's join, read by raw SQLite,
//                        put in it and painted; prints "primera <ms>" and
//                        "segunda <ms>" and "filas <n>".
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>

#include <valgrind/callgrind.h>

namespace {

// CPU time of the calling thread (ms), or of the whole process: what the
// work cost, whatever else the machine runs.
double cpuMs(bool proceso = false)
{
    timespec t{};
    clock_gettime(proceso ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long long ahoraNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Calls `hecho` once `w` has been painted (after the paint and its flush:
// a zero timer fires once the event that painted has been handled).
class AlPintar : public QObject {
public:
    AlPintar(QWidget* w, std::function<void()> hecho) : m_hecho(std::move(hecho)) { w->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && m_hecho) {
            o->removeEventFilter(this);
            QTimer::singleShot(0, this, [f = std::move(m_hecho)] { f(); });
            m_hecho = nullptr;
        }
        return false;
    }
private:
    std::function<void()> m_hecho;
};

// The list's collation by name; codes compare the same under any.
int colacion(void*, int na, const void* a, int nb, const void* b)
{
    const int r = std::memcmp(a, b, size_t(std::min(na, nb)));
    return r ? r : na - nb;
}

int leer(const QString& carpeta, QStandardItemModel* m)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2((carpeta + QStringLiteral("/Venta.db")).toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_create_collation(db, "ES", SQLITE_UTF8, nullptr, colacion);
    for (const char* t : {"Comercial", "Cliente", "Aparato"})
        sqlite3_exec(db, QStringLiteral("ATTACH '%1/%2.DB' AS %2").arg(carpeta, QLatin1String(t)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT c.Codigo, c.Fecha, c.FechaInstalacion, cl.Nombre, co.Nombre, ap.Nombre, c.Cobrada, c.Importe "
                      "FROM Venta c, comercial co, cliente cl, aparato ap WHERE c.codigoCliente = cl.Codigo "
                      "AND c.codigoComercial = co.Codigo AND c.codigoAparato = ap.Codigo ORDER BY c.Codigo LIMIT 40";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return -1;
    }
    m->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Fecha"), QStringLiteral("Instalación"),
                                  QStringLiteral("Cliente"), QStringLiteral("Comercial"), QStringLiteral("Aparato"),
                                  QStringLiteral("Cob."), QStringLiteral("Importe")});
    int n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        QList<QStandardItem*> fila;
        for (int i = 0; i < 8; ++i)
            fila << new QStandardItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
        m->appendRow(fila);
        ++n;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--dialogo")) {
        QDialog d;
        d.setWindowTitle(QStringLiteral("Diálogo"));
        auto* lay = new QVBoxLayout(&d);
        lay->addWidget(new QLabel(QStringLiteral("Usuario:"), &d));
        lay->addWidget(new QLineEdit(&d));
        lay->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d));
        d.resize(680, 400);
        AlPintar fin(&d, [&] {
            std::printf("pintado %lld\ncpu_pintado %.3f\n", ahoraNs(), cpuMs(true));
            std::fflush(stdout);
            CALLGRIND_DUMP_STATS_AT("pintado");   // under callgrind: launch → painted
            d.accept();
        });
        d.exec();
        return 0;
    }
    if (args.value(1) != QLatin1String("--lista") || args.size() < 3) {
        std::fprintf(stderr, "uso: bench_par_qt --dialogo | --lista CARPETA_EMPRESA\n");
        return 2;
    }
    const QString carpeta = args[2];
    QMainWindow principal;
    principal.resize(1280, 1000);
    principal.showMaximized();
    double tiempos[2] = {0, 0}, cpu[2] = {0, 0};
    double cpuInicio = 0;
    int filas = 0;
    int vez = 0;
    std::function<void()> abrir;
    QPointer<QTableView> vista;
    QElapsedTimer t;
    abrir = [&] {
        t.start();
        cpuInicio = cpuMs();
        auto* v = new QTableView;
        auto* m = new QStandardItemModel(v);
        filas = leer(carpeta, m);
        v->setModel(m);
        v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
        vista = v;
        new AlPintar(v->viewport(), [&] {
            tiempos[vez] = double(t.nsecsElapsed()) / 1e6;
            cpu[vez] = cpuMs() - cpuInicio;
            delete principal.takeCentralWidget();
            if (++vez < 2)
                QTimer::singleShot(300, abrir);
            else
                app.quit();
        });
        principal.setCentralWidget(v);
    };
    AlPintar listo(&principal, [&] { QTimer::singleShot(300, abrir); });
    app.exec();
    std::printf("primera %.3f\nsegunda %.3f\ncpu_primera %.3f\ncpu_segunda %.3f\nfilas %d\n", tiempos[0], tiempos[1],
                cpu[0], cpu[1], filas);
    return filas == 40 ? 0 : 1;
}
