#pragma once
// The report window behind every list's "Imprimir": filters, order, printer
// and copies for the listing of the list's mode; shows it on screen, prints
// it after telling the page count, or saves it as PDF, CSV or XLSX. A new
// window for every use (the layouts start as designed each time). The listing
// is read once, forward, by row id, as the data tool's listing command reads
// it: each row is laid out (or written) and dropped; the preview and the
// printer keep laid-out pages, never rows.
#include "report/Preparacion.h"
#include "reports/Listados.h"

#include <QDateTime>
#include <QDialog>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
namespace motor { class Query; }
namespace informe { class PaginasGuardadas; }

class TFormImprimir : public QDialog {
    Q_OBJECT
public:
    explicit TFormImprimir(QWidget* parent = nullptr);
    ~TFormImprimir() override;

    int Tag = 0;   // listing mode (10 ... 110), set before showing
    QDateTime Momento;   // date and time printed on the pages; invalid: now

    QGroupBox* G1 = nullptr;
    QLabel *L1 = nullptr, *L2 = nullptr, *L3 = nullptr, *L4 = nullptr, *L5 = nullptr, *L6 = nullptr,
           *L7 = nullptr, *L8 = nullptr, *L9 = nullptr, *L10 = nullptr;
    QLineEdit *TxtDesde = nullptr, *TxtHasta = nullptr;
    QLineEdit *TxtDesdeComercial = nullptr, *TxtHastaComercial = nullptr;
    QLineEdit *TxtDesdeCliente = nullptr, *TxtHastaCliente = nullptr;
    QLineEdit *TxtDesdeFecha = nullptr, *TxtHastaFecha = nullptr;
    QLineEdit *TxtDesdeAparato = nullptr, *TxtHastaAparato = nullptr;
    QToolButton *BSeleccionar = nullptr, *BSeleccionar2 = nullptr, *BDComercial = nullptr, *BHComercial = nullptr,
                *BDCliente = nullptr, *BHCliente = nullptr, *BDFecha = nullptr, *BHFecha = nullptr,
                *BDAparato = nullptr, *BHAparato = nullptr;
    QCheckBox *OpSi = nullptr, *OpNo = nullptr;
    QGroupBox* G2 = nullptr;
    QRadioButton *Op1 = nullptr, *Op2 = nullptr, *Op3 = nullptr, *Op4 = nullptr, *Op5 = nullptr;
    QGroupBox* G3 = nullptr;
    QLabel* LImpresora = nullptr;
    QPushButton *BP = nullptr, *BI = nullptr, *BConfigurar = nullptr;
    QLabel* LCopias = nullptr;
    QLineEdit* TxtNCopias = nullptr;
    QPushButton *BPdf = nullptr, *BCsv = nullptr, *BXlsx = nullptr;
    QPushButton* BCancelar = nullptr;

    QRadioButton* opcion(int i) const;   // 0..4

    // What a run does with the listing once its query holds rows.
    enum class Destino { Pantalla, Impresora, Pdf, Csv, Xlsx };
    void ejecutar(Destino destino);
    void BConfigurarClick();

    // The picking windows (tests answer them instead).
    static std::function<QString(int modo, QWidget* padre)>& elegirCodigo();
    static std::function<QString(QWidget* padre)>& elegirFecha();

    static const QString TituloImpresion;   // "Impresión..."

    // The most memory the listing's rows held at once during the last run
    // (the forward query's current batch).
    qint64 bytesFilasMaximos() const { return m_bytesFilas; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    void FormShow();
    void ponerImpresora();
    informes::Rangos rangos() const;
    void abrirSelector(QLineEdit* caja);
    bool comprobarNumero(QLineEdit* caja, int minimo, int maximo, const QString& mensaje);
    QString pedirFichero(const QString& titulo, QString nombre, const QString& extension, const QString& filtro);
    void imprimir(const informe::PaginasGuardadas& paginas);

    motor::Query* TC = nullptr;   // the listing, read forward during a run
    bool m_mostrada = false;
    bool m_comprobando = false;
    qint64 m_bytesFilas = 0;
};

// Creates the window for a mode and runs it modally.
void imprimirListado(int modo, QWidget* padre);
