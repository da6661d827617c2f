// provenda-grafico: the drawing half of "provenda-datos grafico" (Qt Charts
// needs widgets). Offscreen unless told otherwise: it only writes files.
#include "graficos/OrdenGrafico.h"

#include <QApplication>
#include <QTextStream>

namespace {
// Scheduled jobs run with no session: Qt's notice that it made up a runtime
// folder says nothing about the chart and would be mailed by cron.
QtMessageHandler manejadorQt = nullptr;
void filtraAvisosQt(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto)
{
    if (tipo == QtWarningMsg && texto.startsWith(QLatin1String("QStandardPaths: ")) && texto.contains(QLatin1String("XDG_RUNTIME_DIR")))
        return;
    if (manejadorQt)
        manejadorQt(tipo, contexto, texto);
}
} // namespace

int main(int argc, char** argv)
{
    manejadorQt = qInstallMessageHandler(filtraAvisosQt);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream salida(stdout), errores(stderr);
    return graficos::ordenGrafico(QCoreApplication::arguments().mid(1), salida, errores);
}
