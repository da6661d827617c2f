/*
 * Routes every message box through one replaceable sink that shows it and returns the user's
 * answer. The ms* functions pass a message type, text and title to whichever sink
 * sumideroMensajes() gives: one installed with ponerSumideroMensajes(), or else a built-in one.
 * Without an installed sink, a non-empty PROVENDA_MENSAJES appends one line per box to the file it
 * names, and otherwise the line goes to stderr. Both built-in sinks answer as if the default
 * button had been pressed.
 */
#include "core/Mensajes.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

SumideroMensajes* g_sumidero = nullptr;

bool respuestaPorDefecto(TipoMensaje tipo)
{
    // The default button: Yes for msSi, OK for msOK, No for msNo, Cancel for msCancelar.
    return tipo != TipoMensaje::No && tipo != TipoMensaje::Cancelar;
}

QString enUnaLinea(QString texto)
{
    // Line breaks are written as the two characters "\n" and tabs as spaces, so one box is one
    // line and tabs only separate the fields.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    texto.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    texto.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    texto.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return texto;
}

// Scripted runs: one line per box in the file named by PROVENDA_MENSAJES.
class SumideroArchivo : public SumideroMensajes {
public:
    bool mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo) override
    {
        // The file is opened and closed for each box, appending, so lines from earlier runs are
        // kept; when it cannot be opened nothing is written, but the default answer is still
        // returned.
        QFile f(qEnvironmentVariable("PROVENDA_MENSAJES"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const QString linea = nombreTipoMensaje(tipo) + QLatin1Char('\t') + enUnaLinea(titulo)
                + QLatin1Char('\t') + enUnaLinea(texto) + QLatin1Char('\n');
            f.write(linea.toUtf8());
            f.close();
        }
        return respuestaPorDefecto(tipo);
    }
};

class SumideroError : public SumideroMensajes {
public:
    bool mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo) override
    {
        const QString linea = QLatin1Char('[') + nombreTipoMensaje(tipo) + QStringLiteral("] ")
            + titulo + QStringLiteral(" ") + enUnaLinea(texto) + QLatin1Char('\n');
        std::fputs(linea.toLocal8Bit().constData(), stderr);
        return respuestaPorDefecto(tipo);
    }
};

SumideroMensajes* sumideroPorDefecto()
{
    static SumideroArchivo archivo;
    static SumideroError error;
    // The variable is checked on every call, so setting or clearing it while the program runs
    // switches between the two sinks.
    if (mensajesGuionados())
        return &archivo;
    return &error;
}

bool mostrar(TipoMensaje tipo, const QString& texto, const QString& titulo)
{
    return sumideroMensajes()->mostrar(tipo, texto, titulo);
}

} // namespace

QString nombreTipoMensaje(TipoMensaje tipo)
{
    switch (tipo) {
    case TipoMensaje::Error: return QStringLiteral("error");
    case TipoMensaje::Info: return QStringLiteral("info");
    case TipoMensaje::Atencion: return QStringLiteral("atencion");
    case TipoMensaje::Si: return QStringLiteral("si");
    case TipoMensaje::OK: return QStringLiteral("ok");
    case TipoMensaje::No: return QStringLiteral("no");
    case TipoMensaje::Cancelar: return QStringLiteral("cancelar");
    }
    // Reached only for a value outside the enumerators, which gives an empty name.
    return QString();
}

SumideroMensajes* sumideroMensajes()
{
    return g_sumidero ? g_sumidero : sumideroPorDefecto();
}

SumideroMensajes* ponerSumideroMensajes(SumideroMensajes* sumidero)
{
    // The previous sink is returned so the caller can restore it; passing nullptr goes back to the
    // built-in sinks.
    SumideroMensajes* anterior = g_sumidero;
    g_sumidero = sumidero;
    return anterior;
}

bool mensajesGuionados()
{
    return !qEnvironmentVariableIsEmpty("PROVENDA_MENSAJES");
}

void msError(const QString& texto, const QString& titulo) { mostrar(TipoMensaje::Error, texto, titulo); }
void msInfo(const QString& texto, const QString& titulo) { mostrar(TipoMensaje::Info, texto, titulo); }
void msAtencion(const QString& texto, const QString& titulo) { mostrar(TipoMensaje::Atencion, texto, titulo); }
bool msSi(const QString& texto, const QString& titulo) { return mostrar(TipoMensaje::Si, texto, titulo); }
bool msOK(const QString& texto, const QString& titulo) { return mostrar(TipoMensaje::OK, texto, titulo); }
bool msNo(const QString& texto, const QString& titulo) { return mostrar(TipoMensaje::No, texto, titulo); }
bool msCancelar(const QString& texto, const QString& titulo) { return mostrar(TipoMensaje::Cancelar, texto, titulo); }
