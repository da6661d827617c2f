/*
 * An in-memory motor::Dataset for report tests. It holds column definitions and rows of QVariant
 * values, moves a cursor index (actual) with an end flag (fin) under the navigation calls, and
 * hands out one Campo per column whose value() reads the current row. The Campo objects are owned
 * by the dataset and point back to it, so field() pointers must not outlive it. Locate, refresh
 * and setValue do nothing.
 */
#pragma once
// A small dataset held in memory, for report tests: typed columns, rows of values.
#include "engine/Motor.h"

#include <memory>
#include <vector>

class DatosMemoria : public motor::Dataset {
public:
    struct Columna {
        QString nombre;
        motor::FieldType tipo = motor::FieldType::String;
    };

    // The loop reads this->columnas because the parameter of the same name has already been moved
    // from.
    DatosMemoria(QList<Columna> columnas, QList<QVariantList> filas)
        : columnas(std::move(columnas)), filas(std::move(filas))
    {
        for (int i = 0; i < this->columnas.size(); ++i)
            campos.push_back(std::make_unique<Campo>(this, i));
    }

    // On an empty dataset actual becomes -1, which makes every Campo::value() return a null
    // QVariant. open() leaves fin as it was, unlike first().
    void open() override { abierto = true; actual = filas.isEmpty() ? -1 : 0; }
    void close() override { abierto = false; }
    State state() const override { return abierto ? State::Browse : State::Inactive; }
    void first() override { actual = filas.isEmpty() ? -1 : 0; fin = filas.isEmpty(); }
    // At the last row, next() sets fin and leaves the cursor in place. With two rows: 0 moves to
    // 1, and the next call sets fin while actual stays 1.
    void next() override
    {
        if (actual + 1 < filas.size())
            ++actual;
        else
            fin = true;
    }
    void prior() override { if (actual > 0) --actual; fin = false; }
    void last() override { actual = int(filas.size()) - 1; fin = filas.isEmpty(); }
    // With no rows this is always true, whatever fin holds.
    bool eof() const override { return fin || filas.isEmpty(); }
    // True both on row 0 and at -1 for an empty dataset.
    bool bof() const override { return actual <= 0; }
    int recordCount() const override { return int(filas.size()); }
    int recNo() const override { return actual; }
    void setRecNo(int row) override { actual = row; fin = false; }
    int fieldCount() const override { return int(columnas.size()); }
    motor::Field* field(int index) const override { return campos[size_t(index)].get(); }
    QVariant valueAt(int row, int c) const override { return filas[row].value(c); }
    bool locate(const QString&, const QVariant&, int) override { return false; }
    void refresh() override {}

private:
    class Campo : public motor::Field {
    public:
        Campo(DatosMemoria* d, int i) : d(d), i(i) {}
        QString name() const override { return d->columnas[i].nombre; }
        motor::FieldType type() const override { return d->columnas[i].tipo; }
        int size() const override { return 0; }
        bool required() const override { return false; }
        bool isLookup() const override { return false; }
        // A column past the end of a shorter row also yields a null QVariant, through
        // QVariantList::value.
        QVariant value() const override { return d->actual < 0 ? QVariant() : d->filas[d->actual].value(i); }
        void setValue(const QVariant&) override {}
    private:
        DatosMemoria* d;
        int i;
    };

    QList<Columna> columnas;
    QList<QVariantList> filas;
    std::vector<std::unique_ptr<Campo>> campos;
    // Starts true, so state() reports Browse even before open() is called.
    bool abierto = true;
    bool fin = false;
    int actual = 0;
};
