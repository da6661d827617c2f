/*
 * Shows a motor::Dataset as a read-only table, following the dataset's signals to reset or repaint
 * rather than editing anything. ponerDataset swaps the connections to the new dataset, and
 * leerDataset re-reads the record count, the window start and the marked record. resolverIndices
 * caches, per column, the dataset field index, the schema field and the euro flag, so texto and
 * esNumerica do no lookups per cell. In window mode, model row r is record m_primera + r;
 * ponerCapacidad and ponerPrimera move that window and emit ventanaCambiada. While a Quieto
 * exists, the signal handlers only set m_pendiente, and the last holder's destructor calls
 * reiniciar.
 */
#include "ui/ModeloRejilla.h"

#include "data/Esquema.h"
#include "data/Formatos.h"

ModeloRejilla::ModeloRejilla(QObject* parent) : QAbstractTableModel(parent) {}

void ModeloRejilla::ponerDataset(motor::Dataset* ds, const QString& tablaEsquema)
{
    // The reset spans the disconnection and the swap, so views never see rows of the old dataset
    // read through the new one.
    beginResetModel();
    // Without this, a previous dataset's signals would keep resetting or repainting this model.
    for (const auto& c : m_conexiones)
        disconnect(c);
    m_conexiones.clear();
    m_ds = ds;
    m_tabla = tablaEsquema;
    if (ds) {
        m_conexiones << connect(ds, &motor::Dataset::dataReset, this, &ModeloRejilla::reiniciar);
        m_conexiones << connect(ds, &motor::Dataset::stateChanged, this, [this] {
            // Insert adds a row to a table and cancel removes it again.
            if (m_ds && m_ds->recordCount() != m_filas)
                reiniciar();   // held still: only noted
        });
        m_conexiones << connect(ds, &motor::Dataset::fieldChanged, this, &ModeloRejilla::campoCambiado);
        m_conexiones << connect(ds, &motor::Dataset::currentChanged, this, &ModeloRejilla::filaActualCambiada);
        // The dataset going away leaves an empty model; columns are kept, and no row reads from it
        // afterwards.
        m_conexiones << connect(ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_filas = 0;
            m_primera = 0;
            m_filaMarcada = -1;
            endResetModel();
            emit ventanaCambiada();
        });
    }
    // leerDataset also resolves the column indices against the new dataset.
    leerDataset();
    endResetModel();
    emit ventanaCambiada();
}

void ModeloRejilla::ponerColumnas(const QList<ColumnaRejilla>& columnas)
{
    beginResetModel();
    m_columnas = columnas;
    // m_indices, m_campos and m_euros must stay parallel to m_columnas, since texto indexes them
    // by column.
    resolverIndices();
    endResetModel();
}

void ModeloRejilla::ponerCampoColumna(int i, const QString& campo, const QString& titulo)
{
    if (i < 0 || i >= m_columnas.size())
        return;
    m_columnas[i].campo = campo;
    m_columnas[i].titulo = titulo;
    resolverIndices();
    // Only column i changes: its header and its cells in every model row, with no reset.
    emit headerDataChanged(Qt::Horizontal, i, i);
    if (filasModelo() > 0)
        emit dataChanged(index(0, i), index(filasModelo() - 1, i));
}

// ---------------------------------------------------------------- window

void ModeloRejilla::ponerModoVentana(bool activo)
{
    if (activo == m_modoVentana)
        return;
    beginResetModel();
    m_modoVentana = activo;
    m_primera = 0;
    endResetModel();
    emit ventanaCambiada();
}

int ModeloRejilla::filasModelo() const
{
    // Example: 100 records, m_primera 95, capacity 10 gives min(10, 5) = 5 rows; a start beyond
    // the records gives 0.
    return m_modoVentana ? qMax(0, qMin(m_capacidad, m_filas - m_primera)) : m_filas;
}

int ModeloRejilla::maximaPrimera() const
{
    // Example: 100 records and capacity 10 give 90, so the last window shows records 90 to 99.
    return qMax(0, m_filas - m_capacidad);
}

void ModeloRejilla::ponerCapacidad(int filas)
{
    filas = qMax(1, filas);
    if (filas == m_capacidad)
        return;
    // Outside window mode the capacity does not change the row count, so it is only stored.
    if (!m_modoVentana) {
        m_capacidad = filas;
        return;
    }
    const int antes = filasModelo();
    // Example with 100 records at start 95: capacity 3 to 5 keeps start 95, antes 3, despues 5,
    // inserting rows 3 and 4; capacity 10 moves the start to 90 and resets.
    const int primera = qMin(m_primera, qMax(0, m_filas - filas));
    const int despues = qMax(0, qMin(filas, m_filas - primera));
    if (primera != m_primera) {
        // Growing at the end of the list pulls the window up: every row changes.
        beginResetModel();
        m_capacidad = filas;
        m_primera = primera;
        endResetModel();
    } else if (despues > antes) {
        // The start is unchanged, so the new rows are those at the bottom, antes to despues - 1.
        beginInsertRows(QModelIndex(), antes, despues - 1);
        m_capacidad = filas;
        endInsertRows();
    } else if (despues < antes) {
        beginRemoveRows(QModelIndex(), despues, antes - 1);
        m_capacidad = filas;
        endRemoveRows();
    } else {
        m_capacidad = filas;
    }
    emit ventanaCambiada();
}

void ModeloRejilla::ponerPrimera(int registro)
{
    if (!m_modoVentana)
        return;
    // Clamping keeps the last window full whenever there are at least as many records as the
    // capacity.
    registro = qBound(0, registro, maximaPrimera());
    if (registro == m_primera)
        return;
    m_primera = registro;
    const int n = filasModelo();
    if (n > 0) {
        // The row count stays the same, so every cell and row header is announced changed instead
        // of resetting the model.
        emit dataChanged(index(0, 0), index(n - 1, qMax(0, columnCount() - 1)));
        emit headerDataChanged(Qt::Vertical, 0, n - 1);
    }
    emit ventanaCambiada();
}

int ModeloRejilla::registroDeFila(int filaModelo) const
{
    if (filaModelo < 0 || filaModelo >= filasModelo())
        return -1;
    // primera() is 0 outside window mode, so there a model row equals its record.
    return primera() + filaModelo;
}

int ModeloRejilla::filaDeRegistro(int registro) const
{
    const int f = registro - primera();
    // The registro >= 0 test makes -1 (no current record) map to -1.
    return (registro >= 0 && f >= 0 && f < filasModelo()) ? f : -1;
}

int ModeloRejilla::columnaDeCampo(const QString& campo) const
{
    // The first matching column wins, even if several show the field.
    for (int i = 0; i < m_columnas.size(); ++i)
        if (m_columnas[i].campo.compare(campo, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ModeloRejilla::tituloColumna(int i) const
{
    if (i < 0 || i >= m_columnas.size())
        return QString();
    const ColumnaRejilla& c = m_columnas[i];
    if (!c.titulo.isEmpty())
        return c.titulo;
    // Title order: own title, query label, table label, the pesetas twin's label for a euro twin,
    // then the field name.
    if (!m_tabla.isEmpty()) {
        QString t = esquema::etiquetaConsulta(m_tabla, c.campo);
        if (t.isEmpty())
            t = esquema::etiqueta(m_tabla, c.campo);
        // A euro twin the schema gives no label of its own ("ImporteE")
        // reads as its pesetas twin's title in euros: "Importe (€)".
        if ((t.isEmpty() || t == c.campo) && c.campo.endsWith(QLatin1Char('E'))
            && formatos::moneda(m_tabla, c.campo) == Moneda::Euros) {
            // "ImporteE" becomes "Importe", used only when that field is in pesetas.
            const QString pesetas = c.campo.chopped(1);
            if (formatos::moneda(m_tabla, pesetas) == Moneda::Pesetas) {
                QString base = esquema::etiquetaConsulta(m_tabla, pesetas);
                if (base.isEmpty())
                    base = esquema::etiqueta(m_tabla, pesetas);
                return (base.isEmpty() ? pesetas : base) + QStringLiteral(" (€)");
            }
        }
        if (!t.isEmpty())
            return t;
    }
    return c.campo;
}

void ModeloRejilla::reiniciar()
{
    if (m_quieto) {
        m_pendiente = true;
        return;
    }
    m_pendiente = false;
    beginResetModel();
    leerDataset();
    endResetModel();
    emit ventanaCambiada();
}

void ModeloRejilla::leerDataset()
{
    resolverIndices();
    m_filas = (m_ds && m_ds->isOpen()) ? m_ds->recordCount() : 0;
    // When records shrink the start is pulled back: 100 to 50 records with capacity 10 moves the
    // start from 90 to 40.
    m_primera = qMin(m_primera, maximaPrimera());
    m_filaMarcada = filaActual();
}

int ModeloRejilla::filaActual() const
{
    const int fila = (m_ds && m_filas > 0) ? m_ds->recNo() : -1;
    // A recNo outside the records read gives -1, so no row shows the mark.
    return (fila >= 0 && fila < m_filas) ? fila : -1;
}

void ModeloRejilla::filaActualCambiada()
{
    // Only the rows losing and gaining the mark change: announcing the whole
    // header costs time in proportion to the row count on every move.
    if (m_quieto) {
        m_pendiente = true;
        return;
    }
    const int antes = m_filaMarcada;
    m_filaMarcada = filaActual();
    if (antes == m_filaMarcada)
        return;
    // filaDeRegistro gives -1 for a record outside the window, so only visible rows are announced.
    if (const int f = filaDeRegistro(antes); f >= 0)
        emit headerDataChanged(Qt::Vertical, f, f);
    if (const int f = filaDeRegistro(m_filaMarcada); f >= 0)
        emit headerDataChanged(Qt::Vertical, f, f);
}

void ModeloRejilla::campoCambiado(const QString& nombre)
{
    // The change is left to the reset owed at release, since the row cannot be repainted while
    // held.
    if (m_quieto)
        m_pendiente = true;
    if (!m_ds || m_filas == 0 || m_quieto)
        return;
    // fieldChanged carries only a name, so the row is the current record's; every column bound to
    // that field is repainted.
    const int fila = filaDeRegistro(m_ds->recNo());
    if (fila < 0)
        return;
    for (int i = 0; i < m_columnas.size(); ++i)
        if (m_columnas[i].campo.compare(nombre, Qt::CaseInsensitive) == 0)
            emit dataChanged(index(fila, i), index(fila, i));
}

void ModeloRejilla::resolverIndices()
{
    m_indices.clear();
    m_campos.clear();
    m_euros.clear();
    for (const ColumnaRejilla& c : m_columnas) {
        // -1 when there is no open dataset; texto then shows the column empty.
        m_indices << ((m_ds && m_ds->isOpen()) ? m_ds->fieldIndex(c.campo) : -1);
        const esquema::Campo* e = nullptr;
        if (!m_tabla.isEmpty()) {
            // The query's own field is looked up before the table's.
            e = esquema::campoConsulta(m_tabla, c.campo);
            if (!e)
                e = esquema::campo(m_tabla, c.campo);
        }
        m_campos << e;
        // Cached so that texto does not look up the currency once per cell.
        m_euros << (e && formatos::moneda(*e) == Moneda::Euros);
    }
}

int ModeloRejilla::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : filasModelo();
}

int ModeloRejilla::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columnas.size());
}

bool ModeloRejilla::esNumerica(int col) const
{
    // A column without a resolved field is treated as text and aligned left.
    if (!m_ds || col < 0 || col >= m_indices.size() || m_indices[col] < 0)
        return false;
    const motor::Field* f = m_ds->field(m_indices[col]);
    if (!f)
        return false;
    switch (f->type()) {
    case motor::FieldType::Integer:
    case motor::FieldType::AutoInc:
    case motor::FieldType::Float:
    case motor::FieldType::Currency:
        return true;
    default:
        return false;
    }
}

QString ModeloRejilla::texto(int fila, int col) const
{
    // fila is a record number, not a model row; data adds primera() first.
    if (!m_ds || fila < 0 || fila >= m_filas || col < 0 || col >= m_indices.size())
        return QString();
    const int fi = m_indices[col];
    // The live recordCount is checked because m_filas can lag behind the dataset while the model
    // is held.
    if (fi < 0 || fila >= m_ds->recordCount())
        return QString();
    const QVariant v = m_ds->valueAt(fila, fi);
    // A mark takes precedence over cents and schema formatting.
    if (m_columnas[col].marca)
        return m_columnas[col].marca(v);
    if (m_columnas[col].centimos)
        return v.isNull() || !v.isValid() ? QString()
                                          : formatos::euros(double(v.toLongLong()) / 100.0) + QStringLiteral(" €");
    if (const esquema::Campo* c = m_campos.value(col)) {
        // Euro amounts carry their sign as pesetas carry "Pts".
        if (m_euros.value(col) && !v.isNull() && v.isValid())
            return formatos::textoCampo(*c, v) + QStringLiteral(" €");
        return formatos::textoCampo(*c, v);
    }
    // A column the schema does not know: by the engine's field type.
    esquema::Campo c;
    c.nombre = m_columnas[col].campo;
    if (const motor::Field* f = m_ds->field(fi))
        c.tipo = f->type();
    return formatos::textoCampo(c, v);
}

QVariant ModeloRejilla::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= filasModelo() || index.column() >= m_columnas.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return texto(primera() + index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (esNumerica(index.column()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return QVariant();
    }
}

QVariant ModeloRejilla::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= m_columnas.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return tituloColumna(section);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(
                (esNumerica(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        return QVariant();
    }
    if (section < 0 || section >= filasModelo())
        return QVariant();
    // Row indicator: a mark on the current record.
    if (role == Qt::DisplayRole)
        return (m_ds && m_ds->recNo() == primera() + section) ? QStringLiteral("▸") : QString();
    return QVariant();
}

Qt::ItemFlags ModeloRejilla::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // No ItemIsEditable flag: views cannot start editing, as the model never writes.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
