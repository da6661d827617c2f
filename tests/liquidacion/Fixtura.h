/*
 * Builds a throwaway company under a temporary directory for the settlement tests. The constructor
 * opens a test session on it and registers company 1. It creates the master tables and the company
 * folder itself only when no server connection string comes back. Every record helper writes
 * through fila into the Emp1 folder, and each amount fills both its peseta and euro columns, one
 * derived from the other by m_euros. sql and valor run statements on that same folder. contexto
 * lends the calculation the session that this object owns, so the fixture must outlive every
 * context it hands out.
 */
#pragma once
// A small company for the settlement tests: a master folder with one company,
// its representatives, devices, bonus types and records added by a few
// helpers, and the context the calculation takes. In the server-mode run the
// company is on a fresh database of the test server.
#include "SesionPrueba.h"
#include "liquidacion/Liquidacion.h"

#include <QTemporaryDir>
#include <memory>

class EmpresaLiquidacion {
public:
    // moneda "Euros" or "pta"; the rate is always 166.386.
    explicit EmpresaLiquidacion(const QString& moneda = QStringLiteral("Euros"))
    {
        // The trailing slash is needed because carpeta() appends "Emp1" directly to this path.
        m_maestra = m_dir.path() + QStringLiteral("/");
        // abrirSesionPrueba fills m_conexion; it stays empty in folder mode.
        m_sesion = prueba::abrirSesionPrueba(m_maestra, &m_conexion);
        // In folder mode nothing exists yet, so the master tables and the folder of company 1 are
        // built here before any row is added.
        if (m_conexion.isEmpty()) {
            crearTablasMaestras(m_maestra);
            llenarCarpetaEmpresa(m_maestra, 1);
        }
        // The company row goes into the master folder, not the company folder; its Moneda value is
        // what m_euros is later derived from.
        anadirFila(m_maestra, QStringLiteral("Empresa"),
                   {{"Codigo", 1}, {"Nombre", "Riegos del Sur S.L."}, {"Moneda", moneda}, {"Cambio", 166.386},
                    {"CIF", "B12345678"}, {"Domicilio", "C/ Mayor, 3"}, {"Poblacion", "Elche"},
                    {"Provincia", "Alicante"}, {"CP", 3201}, {"Telefono", "965000000"}});
        // Any currency text not starting with "Eur", such as "pta", makes the company count as
        // pesetas.
        m_euros = moneda.startsWith(QLatin1String("Eur"));
        // Client 0001 is the one every venta and every Cobro apunte points to.
        fila("Cliente", {{"Codigo", "0001"}, {"Nombre", "Ana Pérez"}});
    }

    // The context carries a raw pointer to m_sesion, which is null-free only while this fixture
    // lives.
    liquidacion::Contexto contexto() const { return {m_maestra, 1, m_sesion.get()}; }
    QString maestra() const { return m_maestra; }
    // The server's connection string in the server-mode run; empty in folder mode.
    QString conexion() const { return m_conexion; }
    QString carpeta() const { return m_maestra + QStringLiteral("Emp1"); }

    void politica(liquidacion::Devengo d, double iva = 21, double irpf = 15,
                  liquidacion::Periodo p = liquidacion::Periodo::Trimestre)
    {
        liquidacion::guardaPolitica(contexto(), {d, p, iva, irpf});
    }
    void comercial(const QString& codigo, bool iva = true)
    {
        fila("Comercial", {{"Codigo", codigo}, {"Nombre", "Comercial " + codigo}, {"NIF", "NIF" + codigo}, {"IVA", iva}});
    }
    // Commission in the company's currency; the other derived.
    void aparato(const QString& codigo, double comision, bool plus)
    {
        // With comision 10 in a euro company, ImporteComision is 1663.86 and ImporteComisionE is
        // 10. In a peseta company, comision 1663.86 gives ImporteComisionE 10.
        fila("Aparato", {{"Codigo", codigo}, {"Nombre", "Aparato " + codigo}, {"Plus", plus},
                         {"ImporteComision", m_euros ? comision * 166.386 : comision},
                         {"ImporteComisionE", m_euros ? comision : comision / 166.386}});
    }
    void plus(const QString& codigo, const QString& nombre, int desde, int hasta, double importe)
    {
        // desde and hasta are the range of sale counts for which this bonus applies.
        fila("Plus", {{"Codigo", codigo}, {"Nombre", nombre}, {"NVentasD", desde}, {"NVentasH", hasta},
                      {"Importe", m_euros ? importe * 166.386 : importe},
                      {"ImporteE", m_euros ? importe : importe / 166.386}});
    }
    void venta(int codigo, const QString& comercial, const QString& aparato, const QDate& fecha,
               const QDate& instalacion = {}, bool cobrada = true)
    {
        // An invalid instalacion date is stored as a null value, so the sale counts as not
        // installed.
        fila("Venta", {{"Codigo", codigo}, {"CodigoComercial", comercial}, {"CodigoAparato", aparato},
                       {"CodigoCliente", "0001"}, {"Fecha", fecha},
                       {"FechaInstalacion", instalacion.isValid() ? QVariant(instalacion) : QVariant()},
                       {"Cobrada", cobrada}});
    }
    // Extra, Gasto or Cobro.
    void apunte(const QString& tabla, const QString& comercial, const QDate& fecha, double importe)
    {
        QList<QPair<QString, QVariant>> v{{"CodigoComercial", comercial}, {"Fecha", fecha},
                                          {"Importe", m_euros ? importe * 166.386 : importe},
                                          {"ImporteE", m_euros ? importe : importe / 166.386}};
        // Cobro rows carry the client instead of a name; Extra and Gasto rows get a name such as
        // "Gasto de prueba".
        if (tabla == QLatin1String("Cobro"))
            v << QPair<QString, QVariant>{"CodigoCliente", "0001"};
        else
            v << QPair<QString, QVariant>{"Nombre", tabla + " de prueba"};
        fila(tabla, v);
    }
    // A statement with bound values on the company folder (update, delete).
    int sql(const QString& texto, const QList<QPair<QString, QVariant>>& params = {})
    {
        motor::Query q;
        q.setFolder(carpeta());
        q.addLine(texto);
        for (const auto& p : params)
            q.setParam(p.first, p.second);
        return q.execSql();
    }
    QVariant valor(const QString& texto, const QList<QPair<QString, QVariant>>& params = {})
    {
        motor::Query q;
        q.setFolder(carpeta());
        q.addLine(texto);
        for (const auto& p : params)
            q.setParam(p.first, p.second);
        q.open();
        // The first column of the first row, or a null QVariant when the query returns no rows.
        const QVariant v = q.isEmpty() ? QVariant() : q.field(0)->value();
        q.close();
        return v;
    }

private:
    void fila(const QString& tabla, const QList<QPair<QString, QVariant>>& v)
    {
        // The table helper is given the folder with a trailing slash, unlike carpeta().
        anadirFila(carpeta() + QStringLiteral("/"), tabla, v);
    }
    QTemporaryDir m_dir;
    QString m_maestra;
    QString m_conexion;
    std::unique_ptr<motor::Session> m_sesion;
    // Stays true until the constructor reads the currency.
    bool m_euros = true;
};
