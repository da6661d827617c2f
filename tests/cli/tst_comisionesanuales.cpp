// A year settled for every representative of the demo company at scale 200
// (100,000 sales), after a first quarter was confirmed and a few settled
// sales were changed: the command line's summary, every line's figures and
// explanation, and a few representatives' statements and exported lines must
// stay what they were when these reference files were written. Set
// PROVENDA_REFERENCIA_ESCRIBIR=1 to write them again (only after a change of
// results that is meant).
#include "Soporte.h"
#include "engine/Motor.h"
#include "liquidacion/InformeLiquidacion.h"
#include "liquidacion/Liquidacion.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace liquidacion;

namespace {

// Runs the command-line tool named by PROVENDA_DATOS and returns its standard output decoded as
// UTF-8. Standard error is not read. When codigo is given, it gets the exit code of a normal exit
// and -1 after a crash, so a crash cannot pass a check for 0.
QString ejecuta(const QStringList& args, int* codigo = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(PROVENDA_DATOS), args);
    // Allows up to 600,000 ms (ten minutes) for the long runs, such as building the demo at scale
    // 200 or settling its whole year.
    p.waitForFinished(600000);
    if (codigo)
        *codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Seventeen significant digits let every double be read back exactly, so a change in its last bit
// changes the text. For example, 0.1 prints as 0.10000000000000001.
QString exacto(double v) { return QString::number(v, 'g', 17); }
// Pesetas first, then euros, joined by '/'.
QString importe(const Importe& i) { return exacto(i.pts) + QLatin1Char('/') + exacto(i.eur); }
// A date that is not set still takes a fixed place as "-", so the fields after it do not shift.
QString dia(const QDate& d) { return d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("-"); }

// Everything a line carries, one text.
QString volcado(const Linea& l)
{
    // The field order is part of the stored digest. Reordering, adding or dropping a field changes
    // the hash, and the reference files must then be written again.
    return QStringList{nombreTipo(l.tipo), l.comercial, l.tablaOrigen, l.codigoOrigen, dia(l.fecha),
                       dia(l.fechaVenta), dia(l.fechaInstalacion), l.codigoCliente, l.cliente, l.codigoAparato,
                       l.aparato, importe(l.importe), l.explicacion, dia(l.periodo.desde), dia(l.periodo.hasta),
                       QString::number(l.ventasPeriodo), l.pagada ? QStringLiteral("1") : QStringLiteral("0"),
                       l.aparatoPagado, importe(l.pagado), dia(l.devengo)}
        .join(QLatin1Char('|'));
}

QString volcado(const Resumen& s)
{
    // The thirteen amounts follow in this fixed order. As in the line dump, any change to the
    // order alters the digest.
    QStringList v{s.comercial, s.nombre, s.nif, QString::number(s.ventas), QString::number(s.anterior),
                  exacto(s.porcentajeIVA), exacto(s.porcentajeIRPF), s.progreso.texto};
    for (const Importe* i : {&s.comision, &s.plus, &s.extras, &s.correcciones, &s.arrastre, &s.base, &s.iva,
                             &s.retencion, &s.total, &s.gastos, &s.neto, &s.cobros, &s.arrastreSiguiente})
        v << importe(*i);
    return v.join(QLatin1Char('|'));
}

// REFERENCIA_DIR is joined to "/" by literal concatenation, so it must be a string literal macro.
QString referencia(const QString& nombre) { return QStringLiteral(REFERENCIA_DIR "/") + nombre; }

// Compares with the reference file, or writes it when asked to.
void comparaConReferencia(const QString& nombre, const QString& obtenido)
{
    // A nonzero integer in the variable writes the text and returns without comparing, so that run
    // cannot fail on a difference. When the variable is unset or not a number, its value reads as
    // 0.
    QFile f(referencia(nombre));
    if (qEnvironmentVariableIntValue("PROVENDA_REFERENCIA_ESCRIBIR")) {
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(obtenido.toUtf8());
        return;
    }
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    // Both texts are split the same way, so a trailing newline leaves an empty last element in
    // each. Comparing line by line first reports the first differing line with both versions. The
    // size check afterwards catches lines that are missing or extra at the end.
    const QStringList esperadas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const QStringList obtenidas = obtenido.split(QLatin1Char('\n'));
    for (int i = 0; i < std::min(esperadas.size(), obtenidas.size()); ++i)
        QVERIFY2(esperadas[i] == obtenidas[i], qPrintable(QStringLiteral("%1, línea %2:\n  esperada: %3\n  obtenida: %4")
                                                              .arg(nombre)
                                                              .arg(i + 1)
                                                              .arg(esperadas[i], obtenidas[i])));
    QCOMPARE(obtenidas.size(), esperadas.size());
}

} // namespace

// initTestCase builds one master folder in a temporary directory and alters it once. Every later
// test only reads from it, through m_sesion.
class TestComisionesAnuales : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<CarpetaPrograma> m_home;
    std::unique_ptr<motor::Session> m_sesion;
    // The trailing '/' lets "Emp1" be appended directly.
    QString maestra() const { return m_dir.path() + "/datos/"; }
    // Built on each call from m_sesion, so it is only usable after initTestCase has opened the
    // session.
    Contexto contexto() const { return {maestra(), 1, m_sesion.get()}; }
    QStringList m_elegidos;   // representatives whose statements are compared

    // Runs one statement on Emp1's tables and returns execSql's result. The setup expects 1 from
    // each change to a single sale.
    int sql(const QString& texto)
    {
        motor::Query q;
        q.setSession(m_sesion.get());
        q.setFolder(maestra() + "Emp1");
        q.addLine(texto);
        return q.execSql();
    }
    // Returns the first column of every row as text, in the order the query yields them.
    QStringList columna(const QString& texto)
    {
        motor::Query q;
        q.setSession(m_sesion.get());
        q.setFolder(maestra() + "Emp1");
        q.addLine(texto);
        q.open();
        QStringList l;
        for (q.first(); !q.eof(); q.next())
            l << q.field(0)->asString();
        q.close();
        return l;
    }

private slots:
    // The demo at scale 200, its first quarter confirmed, then five settled
    // sales changed the ways a ledger must correct: deleted, moved to another
    // representative, another device, installed in another quarter, and no
    // longer installed.
    void initTestCase()
    {
        m_home = std::make_unique<CarpetaPrograma>();
        int codigo = -1;
        // Both runs must exit with 0 before the session opens the folders they create.
        ejecuta({"crear", maestra()}, &codigo);
        QCOMPARE(codigo, 0);
        ejecuta({"demo", maestra(), "--escala", "200", "--pesetas"}, &codigo);
        QCOMPARE(codigo, 0);
        // The session's network and private folders are placed inside the temporary directory and
        // created before open().
        m_sesion = std::make_unique<motor::Session>("Prueba");
        m_sesion->setNetDir(m_dir.path() + "/NET");
        m_sesion->setPrivateDir(m_dir.path() + "/TEMP");
        QDir().mkpath(m_sesion->netDir());
        QDir().mkpath(m_sesion->privateDir());
        m_sesion->open();

        // The first quarter is settled and confirmed as ADM; a non-empty return is required. The
        // five sale changes below happen after this, so the year's settlement must correct a
        // ledger that is already confirmed.
        const Resultado t1 = calcular(contexto(), QDate(2004, 1, 1), QDate(2004, 3, 31));
        QVERIFY(!confirmar(contexto(), t1, "ADM").isEmpty());
        // The first five sales by code that are installed by 31 March, that is, sales the
        // confirmed quarter covered.
        const QStringList ventas = columna("SELECT Codigo FROM Venta WHERE FechaInstalacion <= '2004-03-31' "
                                           "ORDER BY Codigo LIMIT 5");
        QCOMPARE(ventas.size(), 5);
        // The representatives of those five sales are collected before any sale changes. "0002" is
        // added because it receives ventas[1], so both the losing and the receiving statements are
        // compared.
        m_elegidos = columna(QStringLiteral("SELECT DISTINCT CodigoComercial FROM Venta WHERE Codigo IN (%1)")
                                 .arg(ventas.join(',')));
        m_elegidos << "0002";
        QCOMPARE(sql("DELETE FROM Venta WHERE Codigo = " + ventas[0]), 1);
        QCOMPARE(sql("UPDATE Venta SET CodigoComercial = '0002' WHERE Codigo = " + ventas[1]), 1);
        // Swaps between '0003' and '0001', so the device changes whatever it was before.
        QCOMPARE(sql("UPDATE Venta SET CodigoAparato = CASE WHEN CodigoAparato = '0003' THEN '0001' ELSE '0003' END "
                     "WHERE Codigo = " + ventas[2]),
                 1);
        // 15 May moves the installation out of the confirmed first quarter into the second.
        QCOMPARE(sql("UPDATE Venta SET FechaInstalacion = '2004-05-15' WHERE Codigo = " + ventas[3]), 1);
        QCOMPARE(sql("UPDATE Venta SET FechaInstalacion = NULL WHERE Codigo = " + ventas[4]), 1);
        // Sorting and removing duplicates keep the output order stable and list "0002" once if it
        // was already chosen.
        m_elegidos.sort();
        m_elegidos.removeDuplicates();
    }

    // The command line's summary of the year, every row and the totals.
    void resumen()
    {
        int codigo = -1;
        // The dates are given in dd/MM/yyyy form.
        const QString s = ejecuta({"liquidacion", maestra(), "--empresa", "1", "--desde", "01/01/2004", "--hasta",
                                   "31/12/2004"},
                                  &codigo);
        QCOMPARE(codigo, 0);
        comparaConReferencia("resumen.txt", s);
    }

    // Every representative's figures and every line (figures, dates, names
    // and explanation), as one digest.
    void lineas()
    {
        const Resultado r = calcular(contexto(), QDate(2004, 1, 1), QDate(2004, 12, 31));
        // Every summary is hashed followed by its own lines, and the totals come last, so the
        // order of representatives and of lines is part of the digest. The reference keeps the two
        // counts and the hex digest, so a mismatch shows only that something changed; the counts
        // give a first hint of what.
        QCryptographicHash h(QCryptographicHash::Sha256);
        qsizetype n = 0;
        for (const Resumen& s : r.comerciales) {
            h.addData(volcado(s).toUtf8());
            for (const Linea& l : s.lineas) {
                h.addData(volcado(l).toUtf8());
                ++n;
            }
        }
        h.addData(volcado(r.totales).toUtf8());
        comparaConReferencia("lineas.txt", QStringLiteral("%1 comerciales, %2 líneas\n%3\n")
                                               .arg(r.comerciales.size())
                                               .arg(n)
                                               .arg(QString::fromLatin1(h.result().toHex())));
    }

    // The chosen representatives' statements as printed (every text of every
    // page) and their lines as exported.
    void impresos()
    {
        QString t;
        // Each chosen representative is settled alone for the year, and exactly one summary is
        // required.
        const EmpresaInforme e = leeEmpresaInforme(contexto());
        for (const QString& c : std::as_const(m_elegidos)) {
            const Resultado r = calcular(contexto(), QDate(2004, 1, 1), QDate(2004, 12, 31), c);
            QCOMPARE(r.comerciales.size(), 1);
            t += QStringLiteral("== %1\n").arg(c);
            informe::OpcionesPreparacion op;
            // A fixed preparation moment keeps any printed date and time the same on every run.
            op.momento = QDateTime(QDate(2005, 1, 10), QTime(9, 30));
            const informe::InformePreparado p = prepararLiquidacion(r, e, r.enEuros, op);
            for (int i = 0; i < p.numeroPaginas(); ++i) {
                t += QStringLiteral("-- página %1\n").arg(i + 1);
                // Only text items are compared, page by page.
                for (const informe::Item& it : p.itemsDePagina(i))
                    if (it.tipo == informe::TipoItem::Texto)
                        t += p.texto(it) + QLatin1Char('\n');
            }
            t += QStringLiteral("-- líneas\n");
            const auto tabla = tablaLineas(r);
            const exportar::Exportacion x = exportacionLineas(r);
            // Each row follows the export's own column list, read by field name. Doubles go
            // through exacto and every other value through toString.
            for (int f = 0; f < tabla->recordCount(); ++f) {
                QStringList celdas;
                for (const exportar::Columna& col : x.columnas) {
                    const QVariant v = tabla->valueAt(f, tabla->fieldIndex(col.campo));
                    celdas << (v.typeId() == QMetaType::Double ? exacto(v.toDouble()) : v.toString());
                }
                t += celdas.join(QLatin1Char('|')) + QLatin1Char('\n');
            }
        }
        comparaConReferencia("impresos.txt", t);
    }
};

QTEST_MAIN(TestComisionesAnuales)
#include "tst_comisionesanuales.moc"
