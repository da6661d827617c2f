/*
 * Implements the helpers declared in Soporte.h: an environment switch that points the program's
 * home and XDG folders at a temporary directory, a message sink that records boxes and answers
 * questions from a queue, and two dialog helpers. CarpetaPrograma saves each variable before
 * overwriting it, so its destructor can restore or remove it. GrabadorMensajes installs itself on
 * construction and reinstates the sink it replaced on destruction, so nested recorders must end in
 * reverse order of creation. alAbrirModal only polls while an event loop runs, such as the one
 * inside the exec() it waits for.
 */
#include "Soporte.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <QDir>

CarpetaPrograma::CarpetaPrograma()
{
    const QString xdg = ruta() + QStringLiteral("xdg");
    QDir().mkpath(xdg);
    for (const auto& [nombre, valor] : {std::pair{"PROVENDA_HOME", m_dir.path()}, std::pair{"XDG_CONFIG_HOME", xdg},
                                       std::pair{"XDG_CACHE_HOME", xdg + QStringLiteral("/cache")}}) {
        // habia tells an unset variable from one set to an empty value, so the destructor unsets
        // the first instead of leaving it empty.
        m_anteriores.push_back({nombre, qEnvironmentVariableIsSet(nombre), qgetenv(nombre)});
        qputenv(nombre, QFile::encodeName(valor));
    }
}

CarpetaPrograma::~CarpetaPrograma()
{
    for (const Anterior& a : m_anteriores) {
        if (a.habia)
            qputenv(a.nombre, a.valor);
        else
            qunsetenv(a.nombre);
    }
}

QString CarpetaPrograma::ruta() const
{
    QString r = m_dir.path();
    if (!r.endsWith(QLatin1Char('/')))
        r += QLatin1Char('/');
    return r;
}

// ---------------------------------------------------------------------------

GrabadorMensajes::GrabadorMensajes()
{
    m_anterior = ponerSumideroMensajes(this);
}

GrabadorMensajes::~GrabadorMensajes()
{
    ponerSumideroMensajes(m_anterior);
}

void GrabadorMensajes::responder(bool respuesta)
{
    m_respuestas.append(respuesta);
}

void GrabadorMensajes::responder(std::initializer_list<bool> respuestas)
{
    for (bool r : respuestas)
        m_respuestas.append(r);
}

bool GrabadorMensajes::mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo)
{
    const MensajeGrabado m{tipo, texto, titulo};
    mensajes.append(m);
    if (alMostrar)
        alMostrar(m);
    // Only the four question kinds take answers. With responder({false}), an Error box returns
    // true and leaves the queue alone; a following Si box then returns false.
    if (tipo != TipoMensaje::Si && tipo != TipoMensaje::OK && tipo != TipoMensaje::No && tipo != TipoMensaje::Cancelar)
        return true;
    // An empty queue gives the default button: true for Si and OK, false for No and Cancelar.
    if (m_respuestas.isEmpty())
        return tipo != TipoMensaje::No && tipo != TipoMensaje::Cancelar;
    return m_respuestas.takeFirst();
}

QStringList GrabadorMensajes::resumen() const
{
    QStringList r;
    for (const MensajeGrabado& m : mensajes)
        r << mensaje(m.tipo, m.titulo, m.texto);
    return r;
}

QString mensaje(TipoMensaje tipo, const QString& titulo, const QString& texto)
{
    return nombreTipoMensaje(tipo) + QLatin1Char('|') + titulo + QLatin1Char('|') + texto;
}

// ---------------------------------------------------------------------------

void alAbrirModal(std::function<void(QWidget* dialogo)> fn, int msMax)
{
    // The modal widget already up (if any) is not the one we wait for.
    QPointer<QWidget> previo = QApplication::activeModalWidget();
    auto* temporizador = new QTimer;
    auto* reloj = new QElapsedTimer;
    reloj->start();
    temporizador->setInterval(10);
    // Polls every 10 ms. The lambda captures previo, reloj and temporizador by value, and the
    // timer is its context object, so the lambda dies with the timer. With the default msMax of
    // 20000, it gives up after about 2000 ticks.
    QObject::connect(temporizador, &QTimer::timeout, temporizador, [=]() {
        QWidget* w = QApplication::activeModalWidget();
        const bool encontrado = w && w != previo.data() && w->isVisible();
        if (!encontrado && reloj->elapsed() < msMax)
            return;
        temporizador->stop();
        temporizador->deleteLater();
        // The clock has no parent, so it is deleted here by hand. The timer goes through
        // deleteLater because it is still inside its own timeout signal.
        delete reloj;
        if (encontrado) {
            // Keys and shortcuts reach only the active window: on a loaded
            // machine the dialog may be up before the platform activates it.
            QApplication::setActiveWindow(w);
            if (!QTest::qWaitForWindowActive(w, 5000))
                qWarning("alAbrirModal: the dialog did not become active");
            fn(w);
        }
        else
            qWarning("alAbrirModal: no modal dialog appeared within %d ms", msMax);
    });
    temporizador->start();
}

void cerrarDialogos()
{
    // Pointers are gathered first, and as QPointers, because deleting a dialog also deletes any
    // child dialog later in the list. That entry then reads null, and delete on null does nothing.
    QList<QPointer<QWidget>> dialogos;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w))
            dialogos << w;
    for (const QPointer<QWidget>& w : dialogos)
        delete w.data();
}
