#include "liquidacion/Liquidacion.h"

#include "core/EstadoAplicacion.h"
#include "data/UnidadDatos.h"

namespace liquidacion {

QString nombreDevengo(Devengo d)
{
    switch (d) {
    case Devengo::Fecha: return QStringLiteral("Fecha de venta");
    case Devengo::FechaInstalacion: return QStringLiteral("Fecha de instalación");
    case Devengo::Cobrada: return QStringLiteral("Cobrada");
    }
    return {};
}

QString nombrePeriodo(Periodo p)
{
    return p == Periodo::Mes ? QStringLiteral("Mes") : QStringLiteral("Trimestre");
}

QString nombreTipo(TipoLinea t)
{
    switch (t) {
    case TipoLinea::Venta: return QStringLiteral("Venta");
    case TipoLinea::Plus: return QStringLiteral("Plus");
    case TipoLinea::Extra: return QStringLiteral("Extra");
    case TipoLinea::Gasto: return QStringLiteral("Gasto");
    case TipoLinea::Correccion: return QStringLiteral("Corrección");
    case TipoLinea::Arrastre: return QStringLiteral("Arrastre");
    case TipoLinea::Cobro: return QStringLiteral("Cobro");
    }
    return {};
}

QString Contexto::carpetaEmpresa() const
{
    QString m = carpetaMaestra;
    if (!m.isEmpty() && !m.endsWith(QLatin1Char('/')))
        m += QLatin1Char('/');
    return m + QStringLiteral("Emp") + QString::number(empresa);
}

Contexto contextoActual()
{
    Contexto c;
    c.carpetaMaestra = carpetaBase();
    c.empresa = Estado().CodigoEmpresa;
    c.sesion = Datos() ? Datos()->Session1 : nullptr;
    return c;
}

Politica leePolitica(const Contexto&) { return {}; }
void guardaPolitica(const Contexto&, const Politica&) {}

Intervalo periodoDe(Periodo p, const QDate& f)
{
    const int m0 = p == Periodo::Mes ? f.month() : (f.month() - 1) / 3 * 3 + 1;
    const QDate desde(f.year(), m0, 1);
    return {desde, desde.addMonths(p == Periodo::Mes ? 1 : 3).addDays(-1)};
}

QString nombreIntervalo(Periodo, const QDate&) { return {}; }

Resultado calcular(const Contexto&, const QDate& desde, const QDate& hasta, const QString&)
{
    Resultado r;
    r.desde = desde;
    r.hasta = hasta;
    return r;
}

QList<Confirmada> confirmar(const Contexto&, const Resultado&, const QString&) { return {}; }
void anular(const Contexto&, int) {}
QList<Confirmacion> liquidaciones(const Contexto&, const QString&) { return {}; }
Resultado liquidacion(const Contexto&, int numero)
{
    throw ELiquidacion(QStringLiteral("No existe la liquidación %1.").arg(numero));
}
void asegurarTablas(const QString&) {}

} // namespace liquidacion
