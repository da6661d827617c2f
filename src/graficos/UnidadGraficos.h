#pragma once
// The window "Gráficos": a date range, a representative (or all) and the
// currency; four charts of the open company (sales, collections, commissions of
// confirmed settlements, devices). Hovering a point shows its exact value;
// clicking a representative's bar lists that representative's sales of the
// month through the report window's sales query. Each chart saves as PNG or as
// a page of PDF.
#include "graficos/DatosGraficos.h"

#include "ui/BarraPeriodo.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
QT_END_NAMESPACE

class TFormGraficos : public TFormPeriodo {
    Q_OBJECT
public:
    explicit TFormGraficos(QWidget* parent = nullptr);
    ~TFormGraficos() override;

    QPushButton* BDibujar = nullptr;
    QComboBox* CGrafico = nullptr;      // the chart the export buttons save
    QPushButton* BPng = nullptr;
    QPushButton* BPdf = nullptr;
    QLabel* LMoneda = nullptr;
    QPushButton* BCambio = nullptr;
    QPushButton* BSalir = nullptr;
    // One view per chart, in the order of graficos::Tipo.
    QList<QChartView*> Vistas;

    static const QString Titulo;   // "Gráficos"

    // Reads the boxes and draws the four charts; false (with the message shown)
    // when a box is wrong.
    bool Dibujar();
    void BCambioClick();
    bool enEuros() const { return m_moneda == Moneda::Euros; }
    // The filter the charts were last drawn with.
    const graficos::Filtro& filtro() const { return m_filtro; }
    // Opens the sales of a representative in one month of the range (what a
    // click on the representative's bar does).
    void abrirVentas(const QString& comercial, int mes);


protected:
    void showEvent(QShowEvent* e) override;
    void ejecutarOrden() override { Dibujar(); }
    QString nombreDeComercial(const QString& codigo) override;

private:
    void dibujar();
    void guardar(bool pdf);
    graficos::Fuente& fuente();

    std::unique_ptr<graficos::Fuente> m_fuente;
    graficos::Filtro m_filtro;
    Moneda m_moneda = Moneda::Euros;
    bool m_mostrada = false;
    bool m_dibujado = false;
};
