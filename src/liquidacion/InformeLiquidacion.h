#pragma once
// The statement of a commission settlement ("Liquidación de comisiones") as a
// layout of the report engine, the tables the window's grids show, and the
// export of the lines. No widgets here: the window and provenda-datos share
// it (preparing measures texts, so a QGuiApplication must exist).
#include "engine/Motor.h"
#include "liquidacion/Liquidacion.h"
#include "report/Informe.h"
#include "report/Preparacion.h"
#include "reports/Exportar.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace liquidacion {

// A read-only dataset held in memory, so that rows that come from no single
// query (a calculation) reach the grids, the report engine and the export
// through the same interface as a query. Open from construction. Its rows
// are either held, or read from a source each time one is asked for.
class TablaMemoria : public motor::Dataset {
public:
    struct Columna {
        QString nombre;
        motor::FieldType tipo = motor::FieldType::String;
    };
    explicit TablaMemoria(const QList<Columna>& columnas, QObject* parent = nullptr);
    ~TablaMemoria() override;

    // Values in the order of the columns; missing ones are null.
    void anadir(const QList<QVariant>& valores);
    void vaciar();
    // Rows read from fuente(fila, columna) when asked; none held.
    using Fuente = std::function<QVariant(int fila, int columna)>;
    void ponerFuente(int filas, Fuente fuente);

    void open() override;
    void close() override;
    State state() const override { return m_abierta ? State::Browse : State::Inactive; }
    int recordCount() const override { return filas(); }
    int fieldCount() const override { return int(m_campos.size()); }
    motor::Field* field(int indice) const override;
    QVariant valueAt(int fila, int indiceCampo) const override;
    bool locate(const QString& campo, const QVariant& valor, int opciones = 0) override;
    void refresh() override { emit dataReset(); }

private:
    int filas() const { return m_fuente ? m_filasFuente : int(m_filas.size()); }
    std::vector<std::unique_ptr<motor::Field>> m_campos;
    std::vector<QVector<QVariant>> m_filas;
    Fuente m_fuente;
    int m_filasFuente = 0;
    bool m_abierta = true;
};

// The company's data the statement heads with (from the master folder's
// companies table).
struct EmpresaInforme {
    QString nombre, cif, domicilio, poblacion, provincia, telefono;
    double cp = 0;
};
EmpresaInforme leeEmpresaInforme(const Contexto& c);

// Summary: one row per representative and a last row "Total". Fields:
// Comercial, Nombre, Ventas and, per amount, the pesetas field and the euro
// one ending in "E": Comision, Plus, Extras, Correcciones, Base, IVA,
// Retencion, Total, Gastos, Neto.
std::unique_ptr<TablaMemoria> tablaResumen(const Resultado& r);
// The lines of one representative, or of all (comercial empty), in statement
// order. Fields: Comercial, Nombre, Tipo, Fecha, FechaVenta, FechaInstalacion,
// Cliente, Aparato, Explicacion, Importe, ImporteE.
std::unique_ptr<TablaMemoria> tablaLineas(const Resultado& r, const QString& comercial = {});
// The confirmed settlements. Fields: Numero, Comercial, Nombre, Desde, Hasta,
// Factura, Usuario, Momento, Ultima, Base, BaseE, Total, TotalE, Neto, NetoE.
std::unique_ptr<TablaMemoria> tablaConfirmadas(const QList<Confirmacion>& l);

// The statement's layout as designed; amounts in euros or pesetas.
informe::Informe LLiquidacion(bool euros);
// One statement per representative of the result, each from a new page.
// Nothing (no pages) when the result has no representative.
informe::InformePreparado prepararLiquidacion(const Resultado& r, const EmpresaInforme& empresa, bool euros,
                                              const informe::OpcionesPreparacion& opciones = {});

// The columns of the lines' spreadsheet: both currencies, the company's first.
exportar::Exportacion exportacionLineas(const Resultado& r);

// The command line's and the window's files. Failures throw EInOutError with
// a Spanish message naming the file; a result without lines writes nothing
// and throws ELiquidacion.
void escribirPdfLiquidacion(const Contexto& c, const Resultado& r, const QString& fichero);
void escribirCsvLiquidacion(const Resultado& r, const QString& fichero);
void escribirXlsxLiquidacion(const Resultado& r, const QString& fichero);

} // namespace liquidacion
