#pragma once
// A joined listing loaded whole for the report engine and the exports: the
// detail table's rows read alone, the masters' names joined in memory by
// code, the rows sorted by the masters' name ranks. Read-only.
#include "engine/Motor.h"

#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

namespace informes {

// A master joined by code: its name becomes a column of the listing
// ("Comercial" from comercial.Nombre by c.CodigoComercial).
struct Union {
    QString columna;     // "Comercial"
    QString tabla;       // "comercial"
    QString campoCodigo; // field of the detail table: "CodigoComercial"
};

// What the full load needs of a joined listing.
struct CargaDefinida {
    QStringList sqlDetalle;     // SELECT c.*, c.rowid AS _fila FROM <table> c NOT INDEXED WHERE <its filters>
    QVariantMap parametros;
    QString tablaDetalle;       // "venta"
    QList<Union> uniones;
    QStringList orden;          // the ORDER BY terms: "Comercial", "cliente", "c.fecha"
};

// Rows as the joined statement would give them: a row whose code finds no
// master is left out, as the join leaves it out; the order is the statement's,
// ties kept in the table's own order. Values, field names and types are the
// statement's too.
class ListadoCargado : public motor::Dataset {
    Q_OBJECT
public:
    explicit ListadoCargado(QObject* parent = nullptr);
    ~ListadoCargado() override;

    // The database the listing reads (the open company's), or a folder.
    void setDatabase(motor::Database* db);
    void setFolder(const QString& folder);
    void setDefinicion(const CargaDefinida& d);

    void open() override;
    void close() override;
    State state() const override;
    int recordCount() const override;
    int fieldCount() const override;
    motor::Field* field(int index) const override;
    QVariant valueAt(int row, int fieldIndex) const override;
    bool locate(const QString& field, const QVariant& value, int options = 0) override;
    void refresh() override;
    qint64 memoryBytes() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A listing read straight from its statement (forward, for a file), with the
// money columns of its table rounded as ListadoCargado rounds them: a REAL
// from an older file prints, sums and exports as the amount it rounds to, so
// a total is the sum of the amounts shown. Reads and moves the source, which
// stays owned by the caller; close() closes it.
class ListadoRedondeado : public motor::Dataset {
    Q_OBJECT
public:
    ListadoRedondeado(motor::Dataset* fuente, const QString& tabla, QObject* parent = nullptr);
    ~ListadoRedondeado() override;

    void open() override;
    void close() override;
    State state() const override;
    void first() override;
    void next() override;
    void prior() override;
    void last() override;
    bool eof() const override;
    bool bof() const override;
    int recordCount() const override;
    int recNo() const override;
    void setRecNo(int row) override;
    int fieldCount() const override;
    motor::Field* field(int index) const override;
    QVariant valueAt(int row, int fieldIndex) const override;
    bool locate(const QString& field, const QVariant& value, int options = 0) override;
    void refresh() override;
    qint64 memoryBytes() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Whether a real-number column of a listing's statement holds only whole
// values, asked of the statement's rows without reading them through: by
// ranges of 4,096 rows of its main table, each its own statement, so no read
// lock lasts the whole table (a listing read forward cannot be read twice);
// on a server, in one statement. apunta gives a query its database or
// folder, in either mode; the statement's parameters are bound here.
bool columnaEntera(const QStringList& sql, const QVariantMap& parametros,
                   const std::function<void(motor::Query&)>& apunta, const QString& campo);

} // namespace informes
