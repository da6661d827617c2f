/*
 * Turns the words after "grafico" into a filter and one or two output paths, then reads the
 * company's figures, draws one chart and writes it to PNG, PDF or both, naming each file written
 * on the output stream. Every argument check runs before any data is opened, in a fixed order:
 * folder, options, company code, type, both dates, range, an output, currency. The first failure
 * prints its reason plus the usage and returns 2. After the data source opens, an unknown
 * representative, an unwritten file or an exception returns 1, and 0 only when every requested
 * file was written.
 */
#include "graficos/OrdenGrafico.h"

#include "core/Errores.h"
#include "core/Regional.h"
#include "graficos/Graficos.h"

#include <QChart>
#include <QDir>
#include <QMap>
#include <QTextStream>

#include <memory>

namespace graficos {

int ordenGrafico(const QStringList& args, QTextStream& salida, QTextStream& errores, const QDate& hoy)
{
    // Prints the reason and the usage, flushes, and yields exit code 2, so each argument error is
    // just "return mal(...)".
    auto mal = [&](const QString& motivo) {
        errores << motivo << "\n"
                << "Uso: provenda-datos grafico CARPETA --empresa N --tipo ventas|cobros|comisiones|aparatos "
                   "--desde dd/mm/aaaa --hasta dd/mm/aaaa [--comercial C] [--moneda pesetas|euros] "
                   "(--png FICHERO | --pdf FICHERO)\n";
        errores.flush();
        return 2;
    };
    QStringList resto = args;
    // The folder must be the first word; a first word starting with "--" means it was left out.
    if (resto.isEmpty() || resto.first().startsWith(QLatin1String("--")))
        return mal(QStringLiteral("Falta la carpeta de datos."));
    const QString carpeta = resto.takeFirst();
    const QStringList validas{QStringLiteral("empresa"), QStringLiteral("tipo"), QStringLiteral("desde"),
                              QStringLiteral("hasta"), QStringLiteral("comercial"), QStringLiteral("moneda"),
                              QStringLiteral("png"), QStringLiteral("pdf")};
    QMap<QString, QString> o;
    // Options are pairs "--name value". Unknown names, repeated names ("--png a.png --png b.png")
    // and a name with nothing after it are rejected. The next word is taken as the value whatever
    // it looks like.
    while (!resto.isEmpty()) {
        const QString a = resto.takeFirst();
        if (!a.startsWith(QLatin1String("--")) || !validas.contains(a.mid(2)))
            return mal(QStringLiteral("Opción no válida para grafico: %1").arg(a));
        if (o.contains(a.mid(2)))
            return mal(QStringLiteral("Opción repetida: %1").arg(a));
        if (resto.isEmpty())
            return mal(QStringLiteral("Falta el valor de %1.").arg(a));
        o.insert(a.mid(2), resto.takeFirst());
    }
    if (!o.contains(QStringLiteral("empresa")))
        return mal(QStringLiteral("Falta el código de empresa (--empresa N)."));
    bool ok = false;
    // Surrounding spaces are dropped before toInt, so " 3 " gives 3 while "3a" fails.
    const int empresa = o.value(QStringLiteral("empresa")).trimmed().toInt(&ok);
    if (!ok)
        return mal(QStringLiteral("El código de empresa debe ser un número entero: %1").arg(o.value(QStringLiteral("empresa"))));
    if (!o.contains(QStringLiteral("tipo")))
        return mal(QStringLiteral("Falta el tipo de gráfico (--tipo ventas|cobros|comisiones|aparatos)."));
    const std::optional<Tipo> tipo = leeTipo(o.value(QStringLiteral("tipo")));
    if (!tipo)
        return mal(QStringLiteral("Tipo de gráfico desconocido: %1. Puede ser ventas, cobros, comisiones o aparatos.")
                       .arg(o.value(QStringLiteral("tipo"))));
    Filtro f;
    // Both dates are read the same way; the conditional picks f.desde or f.hasta as the target by
    // the option name.
    for (const char* n : {"desde", "hasta"}) {
        const QString nombre = QString::fromLatin1(n);
        if (!o.contains(nombre))
            return mal(QStringLiteral("Falta la fecha --%1 dd/mm/aaaa.").arg(nombre));
        const std::optional<QDate> d = regional::leeFecha(o.value(nombre).trimmed());
        if (!d || !d->isValid())
            return mal(QStringLiteral("La fecha de --%1 no es válida: %2").arg(nombre, o.value(nombre)));
        (nombre == QLatin1String("desde") ? f.desde : f.hasta) = *d;
    }
    // An empty reason means the range is accepted; otherwise the reason is shown as an argument
    // error.
    if (const QString motivo = compruebaRango(f.desde, f.hasta); !motivo.isEmpty())
        return mal(motivo);
    // Both may be given, and each file is then written separately.
    const QString png = o.value(QStringLiteral("png")), pdf = o.value(QStringLiteral("pdf"));
    if (png.isEmpty() && pdf.isEmpty())
        return mal(QStringLiteral("Indique dónde guardar el gráfico: --png FICHERO o --pdf FICHERO."));
    std::optional<Moneda> moneda;
    if (o.contains(QStringLiteral("moneda"))) {
        // Case is ignored, and "p" or "e" alone is accepted.
        const QString m = o.value(QStringLiteral("moneda")).trimmed().toLower();
        if (m == QLatin1String("pesetas") || m == QLatin1String("p"))
            moneda = Moneda::Pesetas;
        else if (m == QLatin1String("euros") || m == QLatin1String("e"))
            moneda = Moneda::Euros;
        else
            return mal(QStringLiteral("Moneda no válida: %1. Puede ser pesetas o euros.").arg(o.value(QStringLiteral("moneda"))));
    }

    try {
        Fuente fuente({carpeta, empresa, nullptr});
        // Without --moneda the company's own currency is used.
        f.moneda = moneda.value_or(fuente.monedaEmpresa());
        // The code is upper-cased, so "c001" is looked up as "C001".
        f.comercial = o.value(QStringLiteral("comercial")).trimmed().toUpper();
        // The representative stays empty (every representative) unless one is named; hoy is the
        // date printed in the title.
        Encabezado e{empresa, fuente.nombreEmpresa(), f.desde, f.hasta, {}, hoy};
        if (!f.comercial.isEmpty()) {
            const std::optional<QString> nombre = fuente.nombreComercial(f.comercial);
            // An unknown representative is only found once the data is open, so it exits with 1
            // rather than 2.
            if (!nombre) {
                errores << QStringLiteral("No existe ningún comercial con el código %1 en la empresa %2.")
                               .arg(f.comercial).arg(empresa) << "\n";
                errores.flush();
                return 1;
            }
            e.comercial = f.comercial + QStringLiteral(" - ") + *nombre;
        }
        // The caller owns the chart, so it is held here and deleted after both exports.
        std::unique_ptr<QChart> grafico(crearGrafico(fuente, *tipo, f));
        const QString titulo = tituloCompleto(*tipo, e);
        // Counts failed writes; a failed PNG does not stop the PDF from being attempted.
        int fallos = 0;
        auto guarda = [&](const QString& ruta, bool esPdf) {
            const bool hecho = esPdf ? guardarPdf(grafico.get(), titulo, ruta) : guardarPng(grafico.get(), titulo, ruta);
            if (hecho) {
                salida << "Gráfico de " << nombreTipo(*tipo) << " guardado en " << QDir::toNativeSeparators(ruta)
                       << (esPdf ? " (PDF).\n" : " (PNG).\n");
            } else {
                errores << QStringLiteral("No se ha podido escribir %1: compruebe que la carpeta existe y que "
                                          "se puede escribir en ella.").arg(QDir::toNativeSeparators(ruta)) << "\n";
                ++fallos;
            }
        };
        if (!png.isEmpty())
            guarda(png, false);
        if (!pdf.isEmpty())
            guarda(pdf, true);
        salida.flush();
        errores.flush();
        return fallos == 0 ? 0 : 1;
    } catch (const Excepcion& ex) {
        errores << ex.mensaje() << "\n";
        errores.flush();
        return 1;
    } catch (const std::exception& ex) {
        errores << QString::fromUtf8(ex.what()) << "\n";
        errores.flush();
        return 1;
    }
}

} // namespace graficos
