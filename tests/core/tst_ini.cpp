/*
 * Checks the reading and writing of the program's INI settings: the le...INI functions read one
 * value with a default, the es...INI functions write one value straight to the file, and
 * ArchivoIni holds a file in memory until guardar writes it. Each test builds a CarpetaPrograma
 * first, and rutaIniPrograma() then points into that object's folder, so a test writes its
 * starting file with escribe and checks the result with lee. Sections and keys match in any case,
 * and a missing key, letters read as a number or an impossible date give the default. The last
 * test covers trasladarIniAntiguo, which copies an older settings file to the new place.
 */
#include "Soporte.h"
#include "core/Errores.h"
#include "core/Ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The file is closed when f goes out of scope, so the bytes are on disk before the code under test
// reads them.
void escribe(const QString& ruta, const QByteArray& texto)
{
    QFile f(ruta);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(texto);
}
// A missing or unreadable file gives an empty array, which matches an empty expectation, as in the
// row where nothing is taken.
QByteArray lee(const QString& ruta)
{
    QFile f(ruta);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

class TstIni : public QObject {
    Q_OBJECT
private slots:
    void rutaDelPrograma();
    void defectosSinArchivo();
    void lecturas_data();
    void lecturas();
    void escrituraInmediataYNombresSinMayusculas();
    void formasEscritas();
    void carpetaDeSoloLectura();
    void archivoIlegibleNoSeSobrescribe();
    void utf8YLatin1();
    void iniAntiguoTrasladado_data();
    void iniAntiguoTrasladado();
};

void TstIni::rutaDelPrograma()
{
    CarpetaPrograma carpeta;
    QCOMPARE(rutaIniPrograma(), carpeta.archivo(QStringLiteral("provenda.INI")));
}

// With no file, every reader returns its default.
void TstIni::defectosSinArchivo()
{
    CarpetaPrograma carpeta;
    QVERIFY(leBoolINI(ini::Aplicacion, ini::Flat, ini::DefFlat));
    QCOMPARE(leEntINI(ini::Red, ini::Servidor, ini::DefServidor), 1000);
    QCOMPARE(leCadINI(ini::Aplicacion, ini::CerradaBien, ini::DefCerradaBien), QStringLiteral("No"));
    QCOMPARE(leFloatINI(ini::Aplicacion, ini::PIva, ini::DefPIva), 14.0);
    QCOMPARE(leFechaINI(ini::Aplicacion, ini::UltimoAcceso, QDate(2004, 3, 7)), QDate(2004, 3, 7));
    QVERIFY(!QFile::exists(rutaIniPrograma())); // reading creates nothing
}

// Section and key names match in any case; a value that does not parse as the type asked gives the
// default (letters as an integer or as a bool, 31/02/04 as a date); a bool is false only for 0; a
// real takes a decimal comma; backslashes are kept as written; lines starting with ';' are
// skipped; blanks around names and values and CR line ends are ignored; and of two keys differing
// only in case, the first is read.
void TstIni::lecturas_data()
{
    QTest::addColumn<QByteArray>("contenido");
    QTest::addColumn<QString>("seccion");
    QTest::addColumn<QString>("clave");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QVariant>("defecto");
    QTest::addColumn<QVariant>("esperado");

    const QByteArray base = "[Aplicacion]\nUltimo Acceso=07/03/04\nEjecuciones=abc\nFlat=0\nProgreso=5\n"
                            "% IVA=16,5\nCerrada bien=1\n\n[Red]\nServidor=5\nRuta Servidor=\\\\SRV\\Datos\\\n";
    QTest::newRow("key in other case") << base << "aplicacion" << "Ultimo acceso" << "fecha"
                                       << QVariant(QDate()) << QVariant(QDate(2004, 3, 7));
    QTest::newRow("letters as integer read the default") << base << "Aplicacion" << "Ejecuciones" << "entero"
                                                         << QVariant(0) << QVariant(0);
    QTest::newRow("bool 0") << base << "Aplicacion" << "Flat" << "bool" << QVariant(true) << QVariant(false);
    QTest::newRow("bool any non-zero") << base << "Aplicacion" << "Progreso" << "bool" << QVariant(false)
                                       << QVariant(true);
    QTest::newRow("bool not a number") << base << "Aplicacion" << "Ejecuciones" << "bool" << QVariant(true)
                                       << QVariant(true);
    QTest::newRow("float comma") << base << "Aplicacion" << "% iva" << "real" << QVariant(7.0) << QVariant(16.5);
    QTest::newRow("float missing") << base << "Aplicacion" << "% Retencion" << "real" << QVariant(2.0)
                                   << QVariant(2.0);
    QTest::newRow("bool read as text") << base << "Aplicacion" << "Cerrada bien" << "cadena" << QVariant("No")
                                       << QVariant("1");
    QTest::newRow("5 under Servidor is just 5") << base << "RED" << "SERVIDOR" << "entero" << QVariant(1000)
                                                << QVariant(5);
    QTest::newRow("text with backslashes") << base << "Red" << "Ruta Servidor" << "cadena" << QVariant("")
                                           << QVariant("\\\\SRV\\Datos\\");
    QTest::newRow("missing section") << base << "Usuario" << "Codigo" << "cadena" << QVariant("")
                                     << QVariant("");
    QTest::newRow("bad date") << QByteArray("[A]\nF=31/02/04\n") << "A" << "F" << "fecha"
                              << QVariant(QDate(2000, 1, 1)) << QVariant(QDate(2000, 1, 1));
    QTest::newRow("CRLF, blanks and comments") << QByteArray("; comentario\r\n[ A ]\r\n  K = 12 \r\n") << "a"
                                               << "k" << "entero" << QVariant(0) << QVariant(12);
    QTest::newRow("first duplicate wins") << QByteArray("[A]\nK=1\nk=2\n") << "A" << "K" << "entero"
                                          << QVariant(0) << QVariant(1);
}

// Picks the reader from the type column; any other type is read as text.
void TstIni::lecturas()
{
    QFETCH(QByteArray, contenido);
    QFETCH(QString, seccion);
    QFETCH(QString, clave);
    QFETCH(QString, tipo);
    QFETCH(QVariant, defecto);
    QFETCH(QVariant, esperado);
    CarpetaPrograma carpeta;
    escribe(rutaIniPrograma(), contenido);
    if (tipo == QLatin1String("fecha"))
        QCOMPARE(leFechaINI(seccion, clave, defecto.toDate()), esperado.toDate());
    else if (tipo == QLatin1String("entero"))
        QCOMPARE(leEntINI(seccion, clave, defecto.toInt()), esperado.toInt());
    else if (tipo == QLatin1String("bool"))
        QCOMPARE(leBoolINI(seccion, clave, defecto.toBool()), esperado.toBool());
    else if (tipo == QLatin1String("real"))
        QCOMPARE(leFloatINI(seccion, clave, defecto.toDouble()), esperado.toDouble());
    else
        QCOMPARE(leCadINI(seccion, clave, defecto.toString()), esperado.toString());
}

// Writing to "APLICACION" updates the existing [Aplicacion] section and its "Ultimo Acceso" line;
// a new key goes to the end of its section and a new section goes after a blank line, dates are
// written as dd/MM/yy and true as 1.
void TstIni::escrituraInmediataYNombresSinMayusculas()
{
    CarpetaPrograma carpeta;
    escribe(rutaIniPrograma(), "[Aplicacion]\nUltimo Acceso=01/01/04\nOtra=x\n");
    esFechaINI(QStringLiteral("APLICACION"), ini::UltimoAcceso, QDate(2004, 3, 7));
    esBoolINI(ini::Aplicacion, ini::CerradaBien, true);
    esEntINI(ini::Red, ini::Servidor, 1);
    // Each write is on disk at once; the spelling already in the file is kept.
    QCOMPARE(lee(rutaIniPrograma()),
             QByteArray("[Aplicacion]\nUltimo Acceso=07/03/04\nOtra=x\nCerrada bien=1\n\n[Red]\nServidor=1\n"));
}

// A real is written with a decimal comma and false as 0, and the real reads back as 2,5 through
// leFloatINI.
void TstIni::formasEscritas()
{
    CarpetaPrograma carpeta;
    esFloatINI(ini::Aplicacion, ini::PRetencion, 2.5);
    esCadINI(ini::Usuario, ini::Codigo, QStringLiteral("José\nPérez"));
    esBoolINI(ini::Aplicacion, ini::Flat, false);
    ArchivoIni a(rutaIniPrograma());
    QCOMPARE(a.leeCadena(ini::Aplicacion, ini::PRetencion, {}), QStringLiteral("2,5"));
    QCOMPARE(a.leeCadena(ini::Aplicacion, ini::Flat, {}), QStringLiteral("0"));
    // A line break cannot break the file.
    QCOMPARE(a.leeCadena(ini::Usuario, ini::Codigo, {}), QStringLiteral("José Pérez"));
    QCOMPARE(leFloatINI(ini::Aplicacion, ini::PRetencion, 0), 2.5);
}

// The folder cannot exist, so guardar throws EInOutError, while the written value stays readable
// in memory.
void TstIni::carpetaDeSoloLectura()
{
    ArchivoIni a(QStringLiteral("/nonexistent-folder/provenda.INI"));
    a.escribeEntero(ini::Red, ini::Servidor, 1);
    QVERIFY_THROWS_EXCEPTION(EInOutError, a.guardar());
    QCOMPARE(a.leeEntero(ini::Red, ini::Servidor, 0), 1);
}

// With every permission removed, reading falls back to its default 7 and writing throws instead of
// replacing the file with just the new key; once the permissions are restored, the content is
// unchanged.
void TstIni::archivoIlegibleNoSeSobrescribe()
{
    CarpetaPrograma carpeta;
    escribe(rutaIniPrograma(), "[A]\nK=1\n");
    QFile::setPermissions(rutaIniPrograma(), QFileDevice::Permissions());
    if (QFile(rutaIniPrograma()).open(QIODevice::ReadOnly))
        QSKIP("running as a user who reads any file");
    QCOMPARE(leEntINI(QStringLiteral("A"), QStringLiteral("K"), 7), 7);
    QVERIFY_THROWS_EXCEPTION(EInOutError, esEntINI(QStringLiteral("A"), QStringLiteral("J"), 2));
    QFile::setPermissions(rutaIniPrograma(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(lee(rutaIniPrograma()), QByteArray("[A]\nK=1\n"));
}

// Text is read as UTF-8, and a line that is not valid UTF-8 is read as Latin-1 (0xF3 as ó) without
// changing how the other lines are read; after a write the file is UTF-8 throughout and the 0xF3
// byte is gone.
void TstIni::utf8YLatin1()
{
    CarpetaPrograma carpeta;
    escribe(rutaIniPrograma(), "[Tabla Comerciales]\nLabelOrdenar=C\xC3\xB3" "digo\n");
    QCOMPARE(leCadINI(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, {}), QStringLiteral("Código"));
    escribe(rutaIniPrograma(), "[Tabla Comerciales]\nLabelOrdenar=C\xF3" "digo\n");
    QCOMPARE(leCadINI(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, {}), QStringLiteral("Código"));
    // One stray 8-bit line leaves the UTF-8 lines as they are; the next write is all UTF-8.
    escribe(rutaIniPrograma(), "[Red]\nRutaServidor=/srv/Compa\xC3\xB1\xC3\xAD" "a/\n"
                               "[Tabla Comerciales]\nLabelOrdenar=C\xF3" "digo\nLabelBuscar=Poblaci\xC3\xB3n\n");
    QCOMPARE(leCadINI(QStringLiteral("Red"), QStringLiteral("RutaServidor"), {}), QStringLiteral("/srv/Compañía/"));
    QCOMPARE(leCadINI(QStringLiteral("Tabla Comerciales"), ini::LabelOrdenar, {}), QStringLiteral("Código"));
    QCOMPARE(leCadINI(QStringLiteral("Tabla Comerciales"), QStringLiteral("LabelBuscar"), {}), QStringLiteral("Población"));
    esEntINI(QStringLiteral("Red"), QStringLiteral("Servidor"), 1);
    const QByteArray escrito = lee(rutaIniPrograma());
    QVERIFY(escrito.contains("RutaServidor=/srv/Compa\xC3\xB1\xC3\xAD" "a/\n"));
    QVERIFY(escrito.contains("LabelOrdenar=C\xC3\xB3" "digo\n"));
    QVERIFY(escrito.contains("LabelBuscar=Poblaci\xC3\xB3n\n"));
    QVERIFY(!escrito.contains('\xF3'));
}

// An installed program takes the settings file an older layout left, keeps
// the old one, and keeps finding the data that "Servidor=1" placed beside it.
void TstIni::iniAntiguoTrasladado_data()
{
    QTest::addColumn<QByteArray>("junto");     // file beside the executable ("" = none)
    QTest::addColumn<QByteArray>("datos");     // file in the XDG data folder ("" = none)
    QTest::addColumn<bool>("maestraEnDatos");  // Empresa.db beside the second file
    QTest::addColumn<QByteArray>("nuevo");     // "" = nothing taken
    QTest::addColumn<QString>("tomado");       // "junto", "datos" or ""
    // Neither old file exists: nothing is taken and the new file is not written, so lee reads it
    // as empty.
    QTest::newRow("ninguno") << QByteArray() << QByteArray() << false << QByteArray() << "";
    // A data-folder file with Servidor=1 and a master folder beside it becomes Servidor=0 with
    // Ruta Servidor at that folder, and its other sections are kept.
    QTest::newRow("servidor en la carpeta de datos")
        << QByteArray() << QByteArray("[Red]\nServidor=1\n\n[Usuario]\nCodigo=ANA\n") << true
        << QByteArray("[Red]\nServidor=0\nRuta Servidor=@d/\n\n[Usuario]\nCodigo=ANA\n") << "datos";
    // Without a [Red] section but with a master folder beside it, that section is appended,
    // pointing at the folder.
    QTest::newRow("modo sin decidir junto a los datos")
        << QByteArray() << QByteArray("[Aplicacion]\nEjecuciones=7\n") << true
        << QByteArray("[Aplicacion]\nEjecuciones=7\n\n[Red]\nServidor=0\nRuta Servidor=@d/\n") << "datos";
    // Without a [Red] section and without a master folder, the file is copied unchanged.
    QTest::newRow("modo sin decidir, sin datos")
        << QByteArray() << QByteArray("[Aplicacion]\nEjecuciones=7\n") << false
        << QByteArray("[Aplicacion]\nEjecuciones=7\n") << "datos";
    // A file already set to Servidor=0 with a shared path is copied as it is.
    QTest::newRow("carpeta compartida")
        << QByteArray() << QByteArray("[Red]\nServidor=0\nRuta Servidor=\\\\\\\\srv\\\\datos\\\\\n") << true
        << QByteArray("[Red]\nServidor=0\nRuta Servidor=\\\\\\\\srv\\\\datos\\\\\n") << "datos";
    // The file beside the executable is taken before the one in the data folder, and its
    // Servidor=1 points Ruta Servidor at the executable's folder, although no Empresa.db is there.
    QTest::newRow("junto al ejecutable, primero")
        << QByteArray("[Red]\nServidor=1\n") << QByteArray("[Red]\nServidor=0\nRuta Servidor=/srv/x/\n") << false
        << QByteArray("[Red]\nServidor=0\nRuta Servidor=@j/\n") << "junto";
}

// The test folder holds usr/bin for the executable, share/provenda for the data and
// config/provenda for the new file; the last one is not created here, so whenever a file is taken,
// trasladarIniAntiguo makes that folder. The call returns the old file taken, or an empty path.
void TstIni::iniAntiguoTrasladado()
{
    QFETCH(QByteArray, junto);
    QFETCH(QByteArray, datos);
    QFETCH(bool, maestraEnDatos);
    QFETCH(QByteArray, nuevo);
    QFETCH(QString, tomado);
    QTemporaryDir d;
    const QString j = d.path() + "/usr/bin", x = d.path() + "/share/provenda", destino = d.path() + "/config/provenda/provenda.INI";
    QDir().mkpath(j);
    QDir().mkpath(x);
    const QStringList antiguos{j + "/provenda.INI", x + "/provenda.INI"};
    if (!junto.isEmpty())
        escribe(antiguos.at(0), junto);
    if (!datos.isEmpty())
        escribe(antiguos.at(1), datos);
    if (maestraEnDatos)
        escribe(x + "/EMPRESA.DB", "");   // found whatever the case
    const QString r = trasladarIniAntiguo(destino, antiguos);
    QCOMPARE(r, tomado == "junto" ? antiguos.at(0) : tomado == "datos" ? antiguos.at(1) : QString());
    QByteArray esperado = nuevo;
    // The expected text names the two folders as @j and @d, replaced here by their paths.
    esperado.replace("@j", j.toUtf8()).replace("@d", x.toUtf8());
    QCOMPARE(lee(destino), esperado);
    // The old files stay as they were.
    QCOMPARE(lee(antiguos.at(0)), junto);
    QCOMPARE(lee(antiguos.at(1)), datos);
    // Once there, the new file is never replaced.
    if (!nuevo.isEmpty()) {
        escribe(destino, "[Aplicacion]\nEjecuciones=9\n");
        // The second call returns an empty path, as when nothing is taken.
        QCOMPARE(trasladarIniAntiguo(destino, antiguos), QString());
        QCOMPARE(lee(destino), QByteArray("[Aplicacion]\nEjecuciones=9\n"));
    }
}

QTEST_GUILESS_MAIN(TstIni)
#include "tst_ini.moc"
