#pragma once
// The window "Registro de facturación" (Herramientas): the company's billing
// records with their submission state, and the register's commands: verify
// the chains (every hash recomputed), send the pending records, export the
// records of a period as the agency's XML. A member of the list family; the
// records are never edited here.
#include "ui/UnidadListaBase.h"

#include <QDate>
#include <memory>

namespace registro {
class Anuladas;
}

class TFormRegistroFacturacion : public TFormLista {
    Q_OBJECT
public:
    explicit TFormRegistroFacturacion(QWidget* parent = nullptr);
    ~TFormRegistroFacturacion() override;

    void comprobarCadena();
    void enviarPendientes();
    void exportarPeriodo();

    void ActNuevoExecute() override { rechazarEdicion(); }
    void ActModificarExecute() override { rechazarEdicion(); }
    void ActEliminarExecute() override { rechazarEdicion(); }
    void TablaDblClick() override {}

private:
    // The column "Situación" marks the records of cancelled invoices.
    TFormRegistroFacturacion(std::shared_ptr<registro::Anuladas> anuladas, QWidget* parent);
    void rechazarEdicion();
    std::shared_ptr<registro::Anuladas> m_anuladas;
};

// The export's question: the period and the folder (tests answer it).
class TFormExportarRegistro : public QDialog {
    Q_OBJECT
public:
    explicit TFormExportarRegistro(QWidget* parent = nullptr);
    QDate desde() const;
    QDate hasta() const;
    QString carpeta() const;
    void ponerPeriodo(const QDate& desde, const QDate& hasta);
    void ponerCarpeta(const QString& carpeta);
    void accept() override;

private:
    class QDateEdit* m_desde = nullptr;
    class QDateEdit* m_hasta = nullptr;
    class QLineEdit* m_carpeta = nullptr;
};
