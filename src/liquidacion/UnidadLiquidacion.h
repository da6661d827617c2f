#pragma once
// The window "Comisiones por comercial": a period and one representative (or
// all) are calculated into a summary grid with a totals row and the selected
// representative's lines; nothing is stored until Confirmar. The confirmed
// settlements are listed on a second page, where the last one of a
// representative can be cancelled. The statement is shown, printed or saved as
// PDF, and its lines exported to CSV or XLSX.
#include "liquidacion/InformeLiquidacion.h"
#include "liquidacion/Liquidacion.h"
#include "ui/ModeloRejilla.h"

#include "ui/BarraPeriodo.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;

// The grid model over a TablaMemoria: amounts in pesetas or euros (the
// column's two fields), dates short, logicals "Sí"/"No"; an optional bold last
// row (totals), and long texts whole in their tool tip.
class ModeloLiquidacion : public ModeloRejilla {
    Q_OBJECT
public:
    struct Columna {
        QString campo;        // field shown (pesetas field for amounts)
        QString titulo;
        int ancho = 64;       // design width in pixels
        QString campoEuros;   // amounts: the euro field; empty for other columns
        Columna(QString c, QString t, int a, QString e = {})
            : campo(std::move(c)), titulo(std::move(t)), ancho(a), campoEuros(std::move(e))
        {
        }
    };
    ModeloLiquidacion(QList<Columna> columnas, QObject* parent = nullptr);

    void ponerTabla(liquidacion::TablaMemoria* tabla);   // not owned; nullptr: empty
    void ponerEuros(bool euros);
    void ponerFilaTotales(bool si) { m_totales = si; }
    const QList<Columna>& columnas() const { return m_columnas; }
    QString texto(int fila, int col) const override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<Columna> m_columnas;
    bool m_euros = true;
    bool m_totales = false;
};

class TFormLiquidacion : public TFormPeriodo {
    Q_OBJECT
public:
    explicit TFormLiquidacion(QWidget* parent = nullptr);
    ~TFormLiquidacion() override;

    QPushButton* BCalcular = nullptr;
    QTabWidget* Paginas = nullptr;
    QTableView* RejillaResumen = nullptr;
    QLabel* LLineas = nullptr;
    QTableView* RejillaLineas = nullptr;
    QLabel* LProgreso = nullptr;
    QTableView* RejillaConfirmadas = nullptr;
    QPushButton* BConfirmar = nullptr;
    QPushButton* BAnular = nullptr;
    QPushButton* BPantalla = nullptr;
    QPushButton* BImpresora = nullptr;
    QPushButton* BPdf = nullptr;
    QPushButton* BCsv = nullptr;
    QPushButton* BXlsx = nullptr;
    QLabel* LMoneda = nullptr;
    QPushButton* BCambio = nullptr;
    QPushButton* BSalir = nullptr;

    ModeloLiquidacion* modeloResumen() const { return m_mResumen; }
    ModeloLiquidacion* modeloLineas() const { return m_mLineas; }
    ModeloLiquidacion* modeloConfirmadas() const { return m_mConfirmadas; }
    // The calculation shown (none before Calcular or after a box changed).
    const std::optional<liquidacion::Resultado>& resultado() const { return m_resultado; }
    bool enEuros() const { return m_euros; }

    // Commands (buttons).
    void Calcular();
    void Confirmar();
    void Anular();
    enum class Destino { Pantalla, Impresora, Pdf, Csv, Xlsx };
    void Imprimir(Destino destino);
    void BCambioClick();
    // Shows the lines of the summary's row (a representative; the totals row shows all).
    void elegirFila(int fila);
    void leerConfirmadas();


    static const QString Titulo;             // "Comisiones por comercial"
    static const QString TituloCalcular;     // "Calcular liquidación..."
    static const QString TituloConfirmar;    // "Confirmar liquidación..."
    static const QString TituloAnular;       // "Anular liquidación..."
    static const QString TituloImpresion;    // "Liquidación de comisiones..."

protected:
    void showEvent(QShowEvent* e) override;
    void ejecutarOrden() override { Calcular(); }
    QString nombreDeComercial(const QString& codigo) override;
    // Esc and Salir close the window's frame too when it is a child window.

private:
    QTableView* crearRejilla(ModeloLiquidacion* modelo, const QString& nombre);
    void olvidarCalculo();
    void mostrarResultado();
    // Administrador and Totales only; the refusal is shown.
    bool puedeConfirmar();
    // The settlement the printing commands act on: the calculation on the
    // first page, the chosen confirmed settlement on the second.
    std::optional<liquidacion::Resultado> aImprimir(const QString& titulo);
    std::optional<liquidacion::Confirmacion> confirmadaElegida() const;
    QString nombreFichero(const liquidacion::Resultado& r) const;

    std::optional<liquidacion::Resultado> m_resultado;
    bool m_confirmado = false;
    bool m_euros = true;
    bool m_mostrada = false;
    QList<liquidacion::Confirmacion> m_confirmadas;
    std::unique_ptr<liquidacion::TablaMemoria> m_tResumen, m_tLineas, m_tConfirmadas;
    ModeloLiquidacion* m_mResumen = nullptr;
    ModeloLiquidacion* m_mLineas = nullptr;
    ModeloLiquidacion* m_mConfirmadas = nullptr;
};
