#pragma once
// Read-only grid model over a motor::Dataset: one row per record, one column
// per {field, title, width}. Values are shown through the data module's
// formatters (schema formats, "Sí"/"No", short dates), numbers right-aligned,
// amounts with their currency ("1.234 Pts", "1.249,90 €").
// The model follows the dataset's signals; it never edits. Columns may be
// switched to another field of the dataset (pesetas/euros twins).
//
// In window mode the model holds only the rows that fit on screen: model row
// r shows record primera() + r, and the view's scroll bar is replaced by one
// over the records (RejillaVentana). A view told of a million rows spends
// time and memory on each of them in its header, before showing any.
#include "data/Esquema.h"
#include "engine/Motor.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

struct ColumnaRejilla {
    QString campo;    // field name of the dataset ("Codigo")
    QString titulo;   // header text; empty: the schema label of the field
    int ancho = 64;   // design width in pixels
    bool centimos = false; // an integer of euro cents, shown as euros ("1.234,50 €")
    // Set: the column shows what it makes of the field's value (a mark such
    // as "Anulada" from an invoice number) instead of the value.
    std::function<QString(const QVariant&)> marca = {};
};

class ModeloRejilla : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ModeloRejilla(QObject* parent = nullptr);

    // The dataset shown and the schema table (or list query name) whose
    // labels and formats apply ("Comercial", "TCComercial").
    void ponerDataset(motor::Dataset* ds, const QString& tablaEsquema = QString());
    motor::Dataset* dataset() const { return m_ds; }
    QString tablaEsquema() const { return m_tabla; }

    void ponerColumnas(const QList<ColumnaRejilla>& columnas);
    const QList<ColumnaRejilla>& columnas() const { return m_columnas; }
    ColumnaRejilla columna(int i) const { return m_columnas.value(i); }
    // Binds a column to another field (pesetas/euros switch); an empty title
    // takes the schema label of the new field.
    void ponerCampoColumna(int i, const QString& campo, const QString& titulo = QString());
    // Column showing a field (case-insensitive); -1 when none.
    int columnaDeCampo(const QString& campo) const;
    // The title shown for a column (its own title or the schema label).
    QString tituloColumna(int i) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Holds the model still while its dataset closes and opens again (a
    // re-sort, a refresh): one reset when the last holder goes, instead of
    // one per signal of the dataset, each of which the view pays in full.
    class Quieto {
    public:
        explicit Quieto(ModeloRejilla* m) : m_m(m) { ++m_m->m_quieto; }
        ~Quieto()
        {
            if (--m_m->m_quieto == 0 && m_m->m_pendiente)
                m_m->reiniciar();
        }
        Quieto(const Quieto&) = delete;
        Quieto& operator=(const Quieto&) = delete;
    private:
        ModeloRejilla* m_m;
    };

    // Display text of one cell (what the grid shows) of a record; a grid over
    // a dataset without schema (a calculation) may format its own way.
    virtual QString texto(int fila, int col) const;

    // Window mode (off by default: one model row per record).
    void ponerModoVentana(bool activo);
    bool modoVentana() const { return m_modoVentana; }
    int registros() const { return m_filas; }   // records in the dataset
    int primera() const { return m_modoVentana ? m_primera : 0; }
    // Rows the view can show; the window moves so that they stay filled.
    void ponerCapacidad(int filas);
    int capacidad() const { return m_capacidad; }
    // First record shown, clamped to the records there are.
    void ponerPrimera(int registro);
    int registroDeFila(int filaModelo) const;
    int filaDeRegistro(int registro) const;   // -1 when not shown

signals:
    // The records, or the first one shown, changed (the scroll bar follows).
    void ventanaCambiada();

private:
    void reiniciar();
    // Reads the dataset's shape again (fields, records, current record).
    void leerDataset();
    int filaActual() const;   // the dataset's current row, -1 when none shown
    void filaActualCambiada();
    void campoCambiado(const QString& nombre);
    void resolverIndices();
    bool esNumerica(int col) const;

    QPointer<motor::Dataset> m_ds;
    QString m_tabla;
    QList<ColumnaRejilla> m_columnas;
    QList<int> m_indices;   // field index of each column in the dataset (-1 unknown)
    QList<const esquema::Campo*> m_campos; // schema field of each column (null unknown)
    QList<bool> m_euros;    // the column shows a euro amount (shown with "€")
    int filasModelo() const;
    int maximaPrimera() const;

    int m_filas = 0;         // records in the dataset
    int m_filaMarcada = -1;  // record whose header shows the mark
    bool m_modoVentana = false;
    int m_quieto = 0;          // holders of a Quieto
    bool m_pendiente = false;  // the dataset changed while held
    int m_primera = 0;
    int m_capacidad = 1;
    QList<QMetaObject::Connection> m_conexiones;
};
