#pragma once
// Expressions of report elements: literals ('texto', 12.5, TRUE), field
// references (TC.Importe or Importe: the dataset prefix is ignored), IF(c, a, b),
// COUNT (records printed so far), SUM(x) (total of x over the records printed
// so far), + (adds numbers, joins texts), - * /, comparisons (= <> < > <= >=),
// AND, OR, NOT. Compiled once per preparation; aggregates keep their totals.
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace motor { class Dataset; class Field; }

namespace informe {

class Expresion {
public:
    // Throws Excepcion with a Spanish message on a syntax error. An empty or
    // blank text is an empty expression that evaluates to null.
    explicit Expresion(const QString& texto = {});
    ~Expresion();
    Expresion(Expresion&&) noexcept;
    Expresion& operator=(Expresion&&) noexcept;

    bool vacia() const;
    // Binds field references to the dataset's fields; a field it lacks reads null.
    void enlaza(const motor::Dataset* datos);
    // The single field an expression such as "TC.Telefono2" names, else nullptr.
    const motor::Field* soloCampo() const;
    bool usaAgregados() const;

    // Per record printed: COUNT grows by one and every SUM adds its argument.
    void acumula();
    void reinicia();
    QVariant evalua() const;

    struct Nodo; // internal

private:
    std::unique_ptr<Nodo> raiz;
    std::vector<Nodo*> agregados;
};

} // namespace informe
