#pragma once
// Spanish tax identifiers: which kind a text is and whether its control
// character is right, by the official rules, with no widgets involved.
//   DNI/NIF  8 digits + letter of TRWAGMYFPDXBNJZSQVHLCKE (number mod 23)
//   NIE      X/Y/Z (read as 0/1/2) + 7 digits + letter, same table
//   K/L/M    letter + 7 digits + letter of the table over the 7 digits
//   CIF      letter of ABCDEFGHJNPQRSUVW + 7 digits + control character:
//            a digit for A B E H, a letter (of JABCDEFGHI) for N P Q R S W,
//            either for the rest
// Spaces, hyphens and dots are separators: "12.345.678-z" and "12345678Z"
// are the same identifier.
#include <QString>

namespace nif {

enum class Clase { Invalido, Dni, Nie, Klm, Cif };

// Upper case without separators: the form identifiers are compared on.
QString compacto(const QString& texto);

// The kind of a valid identifier, or Invalido (no completion here: a bare
// number is not an identifier).
Clase clasificar(const QString& texto);
inline bool esValido(const QString& texto) { return clasificar(texto) != Clase::Invalido; }

// Control letter of a DNI number (any digits, read as a whole number); ' '
// when the text is not made of digits only or the number is too large.
QChar letraDni(const QString& digitos);

struct Normalizado {
    QString texto;      // the form stored and shown
    Clase clase = Clase::Invalido;
};

// What the identifier boxes store for a typed text: a whole number of up to
// eight digits is padded with zeros to eight and completed with its letter;
// a valid identifier takes its stored form (a DNI as "12345678-Z", the rest
// compact); anything else is kept upper case without whitespace.
Normalizado normalizar(const QString& texto);

} // namespace nif
