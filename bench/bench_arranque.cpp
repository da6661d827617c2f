// What a user feels, each in a fresh process: launch until the login is
// painted, and a click on "Ventas" in the main window until the sales grid is
// painted, the first time in the session and again after closing it; beside
// bare Qt peers (bench_par_qt: a plain dialog; a QTableView of the same 40
// rows read by raw SQLite), run interleaved with the program's rounds.
//
// The program's rounds run main()'s own start-up (arranque::ejecutar with the
// login window) in a child process of this benchmark: the login is accepted
// as ADM on the first company, then the "Ventas" button of the main window is
// clicked. Under X (an Xvfb of its own, with openbox when installed) unless
// QT_QPA_PLATFORM=offscreen or --corto.
//
//   cmake --build build --target bench_arranque bench_par_qt
//   build/bin/bench_arranque [--escalas 20,200,2000] [--vueltas N] [--datos /work/bench-datos]
//   build/bin/bench_arranque --corto      (a company at scale 1, one round, offscreen)
// A company is copied from DATOS/escala<N> (as `provenda-datos demo --escala N --pesetas`
// makes it) into $PROVENDA_BENCH/bench_arranque (default /tmp/provenda-bench)
// for the run and removed afterwards; the masters are never opened in place.
#include "Medida.h"
#include "app/Arranque.h"
#include "app/CErrores.h"
#include "app/UnidadClaves.h"
#include "app/UnidadMenuPrincipal.h"
#include "cli/HerramientaDatos.h"
#include "ui/UnidadListaBase.h"
#include "core/EstadoAplicacion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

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

void decir(const char* clave, double valor)
{
    std::printf("%s %.3f\n", clave, valor);
    std::fflush(stdout);
}

// ------------------------------------------------------------------ child

// Watches every paint of the process; `cuando` decides whether this one is
// awaited, and `hecho` runs once it has been flushed (a zero timer fires once
// the event that painted has been handled).
class Pintados : public QObject {
public:
    std::function<bool(QObject*)> cuando;
    std::function<void()> hecho;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && cuando && cuando(o)) {
            cuando = nullptr;
            QTimer::singleShot(0, this, [this] {
                auto f = std::move(hecho);
                if (f)
                    f();
            });
        }
        return false;
    }
};

bool dentroDe(QObject* o, const char* nombre)
{
    for (; o; o = o->parent())
        if (o->objectName() == QLatin1String(nombre))
            return true;
    return false;
}

// The sales grid's viewport, once it shows rows.
bool rejillaVentas(QObject* o)
{
    auto* vista = qobject_cast<QTableView*>(o->parent());
    return vista && vista->viewport() == o && vista->objectName() == QLatin1String("Tabla")
           && dentroDe(vista, "FormVenta") && vista->model() && vista->model()->rowCount() > 0;
}

// A left click at the middle of a widget, as the window system delivers it.
void clicar(QWidget* w)
{
    const QPointF dentro = QRectF(w->rect()).center();
    const QPointF fuera = w->mapToGlobal(dentro);
    QMouseEvent pulsar(QEvent::MouseButtonPress, dentro, fuera, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &pulsar);
    QMouseEvent soltar(QEvent::MouseButtonRelease, dentro, fuera, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &soltar);
}

int programa(int argc, char** argv)
{
    TAplicacion aplicacion(argc, argv);
    auto* pintados = new Pintados;
    aplicacion.installEventFilter(pintados);
    int vez = 0;
    QElapsedTimer clic;
    double cpuClic = 0;
    bool fallo = false;
    std::function<void()> abrirVentas;
    abrirVentas = [&] {
        auto* p = TFormMenuPrincipal::instancia();
        if (!p) {
            fallo = true;
            QCoreApplication::exit(3);
            return;
        }
        pintados->cuando = rejillaVentas;
        pintados->hecho = [&, p] {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(vez == 0 ? "primera" : "segunda");
            decir(vez == 0 ? "primera" : "segunda", double(clic.nsecsElapsed()) / 1e6);
            decir(vez == 0 ? "cpu_primera" : "cpu_segunda", cpuMs() - cpuClic);
            // The list's worker finishes, as it would while a user reads the
            // screen, before the list is closed.
            for (QMdiSubWindow* s : p->Mdi->subWindowList()) {
                if (auto* l = qobject_cast<TFormLista*>(s->widget())) {
                    if (l->consulta())
                        l->consulta()->waitForRowIds();
                    decir("registros", l->consulta() ? l->consulta()->recordCount() : 0);
                }
                s->close();
            }
            if (++vez < 2)
                QTimer::singleShot(300, abrirVentas);
            else
                QCoreApplication::exit(0);
        };
        auto* boton = p->findChild<QToolButton*>(QStringLiteral("BB_ActVenta"));
        // Under callgrind (--collect-atstart=no) each opening is a dump of its own.
        CALLGRIND_TOGGLE_COLLECT;
        clic.start();
        cpuClic = cpuMs();
        if (boton && boton->isVisible())
            clicar(boton);
        else
            p->accion(QStringLiteral("ActVenta"))->trigger();
    };
    arranque::ejecutarLogin = [&] {
        pintados->cuando = [](QObject* o) { return dentroDe(o, "FormClaves"); };
        pintados->hecho = [&] {
            decir("login", double(ahoraNs()));
            decir("cpu_login", cpuMs(true));
            // Under callgrind, launch → login painted is the first dump; with
            // PROVENDA_BENCH_SOLO_LOGIN the run ends there.
            CALLGRIND_DUMP_STATS_AT("login");
            if (qEnvironmentVariableIsSet("PROVENDA_BENCH_SOLO_LOGIN"))
                std::_Exit(0);
            auto* f = qobject_cast<TFormClaves*>(QApplication::activeModalWidget());
            if (!f || !f->TTabla || !f->TTabla->locate(QStringLiteral("Codigo"), QStringLiteral("ADM"))) {
                std::fprintf(stderr, "no hay login con el usuario ADM\n");
                fallo = true;
                if (f)
                    f->BCancelar->click();
                return;
            }
            f->BAceptar->click();
        };
        const bool aceptado = ejecutarClaves();
        if (aceptado)
            QTimer::singleShot(RUNNING_ON_VALGRIND ? 20000 : 500, abrirVentas);   // as long for a user under callgrind
        return aceptado;
    };
    const int r = arranque::ejecutar(aplicacion);
    return fallo ? 3 : r;
}

// ------------------------------------------------------------------ driver

struct Hijo {
    std::map<QByteArray, double> valores;
    bool bien = false;
};

Hijo lanzar(const QString& programa, const QStringList& args, const QProcessEnvironment& entorno, long long* inicio)
{
    const QStringList variables = entorno.toStringList();
    *inicio = ahoraNs();
    const medida::Medida m = medida::mide(programa, args, &variables);
    Hijo h;
    for (const QByteArray& l : m.salida.split('\n')) {
        const QList<QByteArray> par = l.trimmed().split(' ');
        if (par.size() == 2)
            h.valores[par[0]] = par[1].toDouble();
    }
    h.bien = m.bien();
    if (!h.bien)
        std::fprintf(stderr, "%s %s terminó con %d\n", qPrintable(programa), qPrintable(args.join(' ')), m.codigo);
    return h;
}

bool copiar(const QString& origen, const QString& destino)
{
    QDir(destino).removeRecursively();
    QDir().mkpath(QFileInfo(destino).path());
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), origen, destino}) == 0;
}

struct Cifras {
    std::vector<double> login, dialogo, primera, segunda, parPrimera, parSegunda;
    std::vector<double> cpuLogin, cpuDialogo, cpuPrimera, cpuSegunda, cpuParPrimera, cpuParSegunda;
    int registros = 0;
    QString carga;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--programa") == 0)
        return programa(argc, argv);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool corto = args.contains(QStringLiteral("--corto"));
    QList<int> escalas = {20, 200, 2000};
    int vueltas = 0;
    QString datos = QStringLiteral("/work/bench-datos");
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--escalas")) {
            escalas.clear();
            for (const QString& e : args[i + 1].split(QLatin1Char(',')))
                escalas << e.toInt();
        } else if (args[i] == QLatin1String("--vueltas"))
            vueltas = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--datos"))
            datos = args[i + 1];
    }
    if (args.contains(QStringLiteral("--help"))) {
        std::printf("uso: bench_arranque [--corto] [--escalas 20,200,2000] [--vueltas N] [--datos CARPETA]\n");
        return 0;
    }
    const QString raiz = (qEnvironmentVariableIsEmpty("PROVENDA_BENCH") ? QStringLiteral("/tmp/provenda-bench")
                                                                          : qEnvironmentVariable("PROVENDA_BENCH"))
                         + QStringLiteral("/bench_arranque");
    const QString par = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_par_qt");
    if (!QFile::exists(par)) {
        std::fprintf(stderr, "falta %s (cmake --build build --target bench_par_qt)\n", qPrintable(par));
        return 2;
    }

    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // Under X unless told otherwise: an Xvfb of our own, and openbox when present.
    QProcess xvfb, gestor;
    const bool offscreen = corto || entorno.value(QStringLiteral("QT_QPA_PLATFORM")) == QLatin1String("offscreen");
    if (offscreen) {
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!xvfb.waitForReadyRead(10000)) {
            std::fprintf(stderr, "no arranca Xvfb (o QT_QPA_PLATFORM=offscreen)\n");
            return 2;
        }
        const QString pantalla = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
        entorno.insert(QStringLiteral("DISPLAY"), pantalla);
        entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        gestor.setProcessEnvironment(entorno);
        gestor.start(QStringLiteral("openbox"), {});
        QThread::msleep(gestor.waitForStarted(3000) ? 1000 : 0);
        std::printf("X: %s%s\n", qPrintable(pantalla), gestor.state() == QProcess::Running ? " con openbox" : "");
    }
    entorno.remove(QStringLiteral("PROVENDA_MENSAJES"));
    // A private runtime folder, as a desktop session gives (Qt asks for one).
    const QString xdg = raiz + QStringLiteral("/xdg");
    QDir().mkpath(xdg);
    QFile::setPermissions(xdg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    entorno.insert(QStringLiteral("XDG_RUNTIME_DIR"), xdg);
    // The grids' remembered texts in the run's own folder: the first round is a
    // first session ever, the next ones find what the earlier ones showed.
    // XDG_CACHE_HOME given (an unwritable one: none remembered) is kept.
    if (!entorno.contains(QStringLiteral("XDG_CACHE_HOME")))
        entorno.insert(QStringLiteral("XDG_CACHE_HOME"), raiz + QStringLiteral("/cache"));

    if (corto) {
        escalas = {1};
        vueltas = 1;
    }
    bool bien = true;
    std::map<int, Cifras> cifras;
    for (const int escala : escalas) {
        const QString maestra = QStringLiteral("%1/escala%2").arg(raiz).arg(escala);
        if (corto) {
            QDir(maestra).removeRecursively();
            herramienta::OpcionesCrear op;
            op.carpeta = maestra;
            herramienta::crear(op);
            herramienta::demo(maestra, 1);
        } else if (!copiar(QStringLiteral("%1/escala%2").arg(datos, QString::number(escala)), maestra)) {
            std::fprintf(stderr, "no se puede copiar %s/escala%d\n", qPrintable(datos), escala);
            return 2;
        }
        const QString mensajes = maestra + QStringLiteral("/mensajes.txt");
        QProcessEnvironment e = entorno;
        e.insert(QStringLiteral("PROVENDA_HOME"), maestra);
        e.insert(QStringLiteral("PROVENDA_MENSAJES"), mensajes);
        const int n = vueltas > 0 ? vueltas : escala >= 1000 ? 3 : 5;
        Cifras& c = cifras[escala];
        for (int v = 0; v < n; ++v) {
            long long inicio = 0;
            Hijo d = lanzar(par, {QStringLiteral("--dialogo")}, e, &inicio);
            c.dialogo.push_back((d.valores["pintado"] - inicio) / 1e6);
            c.cpuDialogo.push_back(d.valores["cpu_pintado"]);
            Hijo p = lanzar(QCoreApplication::applicationFilePath(), {QStringLiteral("--programa")}, e, &inicio);
            c.login.push_back((p.valores["login"] - inicio) / 1e6);
            c.primera.push_back(p.valores["primera"]);
            c.segunda.push_back(p.valores["segunda"]);
            c.cpuLogin.push_back(p.valores["cpu_login"]);
            c.cpuPrimera.push_back(p.valores["cpu_primera"]);
            c.cpuSegunda.push_back(p.valores["cpu_segunda"]);
            c.registros = int(p.valores["registros"]);
            Hijo l = lanzar(par, {QStringLiteral("--lista"), carpetaEmpresaEn(maestra, 1)}, e, &inicio);
            c.parPrimera.push_back(l.valores["primera"]);
            c.parSegunda.push_back(l.valores["segunda"]);
            c.cpuParPrimera.push_back(l.valores["cpu_primera"]);
            c.cpuParSegunda.push_back(l.valores["cpu_segunda"]);
            QFile m(mensajes);
            if (m.open(QIODevice::ReadOnly) && m.size() > 0) {
                std::fprintf(stderr, "mensajes del programa:\n%s\n", m.readAll().constData());
                m.remove();
                bien = false;
            }
            if (!d.bien || !p.bien || !l.bien || !p.valores.count("segunda") || c.registros <= 0)
                bien = false;
            std::printf("  escala %d, vuelta %d/%d: login %.0f ms (diálogo %.0f), CPU %.0f ms (diálogo %.0f), "
                        "ventas %.1f / %.1f ms (Qt %.1f / %.1f)\n",
                        escala, v + 1, n, c.login.back(), c.dialogo.back(), c.cpuLogin.back(), c.cpuDialogo.back(),
                        c.primera.back(), c.segunda.back(), c.parPrimera.back(), c.parSegunda.back());
            std::fflush(stdout);
        }
        c.carga = medida::carga();
        QDir(maestra).removeRecursively();   // a copy (or a short round's company): not kept
        if (!bien)
            break;
    }

    // Wall time from the user's act to the paint, and the CPU time the main
    // thread (the whole process for the launch) spent on it.
    std::printf("\n| medida | ventas | programa | Qt desnudo | razón | CPU programa | CPU Qt | razón CPU | carga |\n"
                "|---|---|---|---|---|---|---|---|---|\n");
    auto fila = [](const char* que, int registros, const std::vector<double>& a, const std::vector<double>& b,
                   const std::vector<double>& ca, const std::vector<double>& cb, const QString& carga) {
        const double x = medida::mediana(a), y = medida::mediana(b), cx = medida::mediana(ca), cy = medida::mediana(cb);
        std::printf("| %s | %d | %.1f ms | %.1f ms | %.2fx | %.1f ms | %.1f ms | %.2fx | %s |\n", que, registros, x, y,
                    x / y, cx, cy, cx / cy, qPrintable(carga));
    };
    for (const auto& [escala, c] : cifras) {
        fila("clic en «Ventas» → rejilla pintada, primera vez", c.registros, c.primera, c.parPrimera, c.cpuPrimera,
             c.cpuParPrimera, c.carga);
        fila("lo mismo, segunda vez", c.registros, c.segunda, c.parSegunda, c.cpuSegunda, c.cpuParSegunda, c.carga);
        fila("primera frente a segunda (programa)", c.registros, c.primera, c.segunda, c.cpuPrimera, c.cpuSegunda,
             QString());
        fila("arranque → login pintado", c.registros, c.login, c.dialogo, c.cpuLogin, c.cpuDialogo, c.carga);
    }
    std::printf("(medianas; %s)\n", offscreen ? "offscreen" : "Xvfb");
    for (QProcess* p : {&gestor, &xvfb})
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            p->waitForFinished(3000);
        }
    return bien ? 0 : 1;
}
