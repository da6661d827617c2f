/*
 * Builds one dialog with two faces, chosen once in the constructor. In the about face it shows
 * only the program's icon, name, version, description and web link. In the information face it
 * shows five tabs instead: a tree of machine, user, system and application data; the table files
 * of two aliased folders with their field definitions; an identity-number letter calculator; a
 * picture viewer; and the program's INI and log text. Each page builder creates member widgets
 * (Indices, ListBox1, TxtINI, TxtLog and others) that the constructor then fills, so the pages
 * must be built before that filling. Row i of ListBox1 always stands for entry i of m_alias.
 */
#include "tools/UnidadAcercaDe.h"

#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "core/Utilidades.h"
#include "data/Esquema.h"
#include "data/Formatos.h"
#include "data/UnidadDatos.h"
#include "engine/Motor.h"
#include "platform/Plataforma.h"
#include "ui/ManejoErrores.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Separator between a caption and its value in the tree's lines. construirArbol also looks for
// "Unidad" followed by it to tell drive nodes apart, so changing it changes which nodes start
// collapsed.
const QString Flecha = QStringLiteral(" -> ");

// Returns an empty string when the file cannot be opened, so callers show an empty text rather
// than an error.
QString leerFichero(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The whole file is read at once and decoded as UTF-8 first. A lone byte above 0x7F is not
    // valid UTF-8 and decodes to U+FFFD, which sends the same bytes through Latin-1 instead.
    const QByteArray b = f.readAll();
    const QString t = QString::fromUtf8(b);
    // A legacy 8-bit file still reads, as Latin-1.
    return t.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(b) : t;
}

// Negative byte counts (a value the platform could not read) give an empty string. The division is
// integer before the conversion to double, so 1536 bytes shows as 1 KB and 1023 bytes as 0 KB.
QString kb(qint64 bytes)
{
    return bytes < 0 ? QString() : formatos::unidades(double(bytes / 1024)) + QStringLiteral(" KB");
}

// "%20.0n" followed by " Kb": a right-aligned whole number, 20 wide.
QString kb20(qint64 bytes)
{
    // rightJustified pads on the left to 20 characters and does not cut longer text, so very large
    // values only lose the alignment. It has no negative check; it is only called for volumes
    // whose total is not negative.
    return formatos::unidades(double(bytes / 1024)).rightJustified(20) + QStringLiteral(" Kb");
}

// Spanish label for a drive type. Desconocida and any value outside the enumerators reach the text
// after the switch.
QString textoTipoUnidad(plataforma::TipoUnidad t)
{
    switch (t) {
    case plataforma::TipoUnidad::Removible: return QStringLiteral("Removible");
    case plataforma::TipoUnidad::Fija: return QStringLiteral("Fija (Disco duro)");
    case plataforma::TipoUnidad::Red: return QStringLiteral("Remota (red)");
    case plataforma::TipoUnidad::Optica: return QStringLiteral("Lector CD-ROM");
    case plataforma::TipoUnidad::Ram: return QStringLiteral("Disco RAM");
    case plataforma::TipoUnidad::Desconocida: break;
    }
    return QStringLiteral("Desconocida");
}

// Spanish label for a field type, used in the field listing of InfoBtnClick. A value outside the
// listed types falls through to "Desconocido".
QString nombreTipo(motor::FieldType t)
{
    switch (t) {
    case motor::FieldType::String: return QStringLiteral("Texto");
    case motor::FieldType::Integer: return QStringLiteral("Entero");
    case motor::FieldType::AutoInc: return QStringLiteral("Autonumérico");
    case motor::FieldType::Float: return QStringLiteral("Número real");
    case motor::FieldType::Currency: return QStringLiteral("Moneda");
    case motor::FieldType::Date: return QStringLiteral("Fecha");
    case motor::FieldType::Boolean: return QStringLiteral("Lógico");
    case motor::FieldType::Memo: return QStringLiteral("Texto largo");
    case motor::FieldType::Graphic: return QStringLiteral("Imagen");
    }
    return QStringLiteral("Desconocido");
}

// Table files of a folder: name -> file, for the files the engine reads.
QList<QPair<QString, QString>> tablasDe(const QString& carpeta)
{
    // Pairs are (base name, full path), in name order ignoring case, because entryList is sorted
    // that way.
    QList<QPair<QString, QString>> r;
    const QDir dir(carpeta);
    for (const QString& f : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        // Only files ending in ".db", in any letter case, are considered.
        if (!f.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            continue;
        // fieldDefs is used as a probe: a .db file whose definitions the engine cannot read throws
        // and is left out. For "Clientes.db" the pair is ("Clientes", folder/Clientes.db);
        // completeBaseName keeps inner dots, so "a.b.db" lists as "a.b".
        try {
            motor::Database::fieldDefs(dir.filePath(f));
            r << qMakePair(QFileInfo(f).completeBaseName(), dir.filePath(f));
        } catch (const Excepcion&) {
        }
    }
    return r;
}

// The new item is owned by its parent, so clearing the tree deletes it.
QTreeWidgetItem* nodo(QTreeWidgetItem* padre, const QString& texto)
{
    auto* i = new QTreeWidgetItem(padre, {texto});
    return i;
}

// One tree line "caption -> value". An empty value still gives a line that ends in the arrow.
QTreeWidgetItem* linea(QTreeWidgetItem* padre, const QString& caption, const QString& valor)
{
    return nodo(padre, caption + Flecha + valor);
}

} // namespace

// The address the about box shows as its link; the click opens it through plataforma::abrirUrl.
QString TFormAcercaDe::direccionWeb()
{
    return QStringLiteral("https://provenda.example/");
}

// Any mode other than Informacion is taken as AcercaDe. The dialog deletes itself when closed.
TFormAcercaDe::TFormAcercaDe(int modo, QWidget* parent)
    : QDialog(parent), m_modo(modo == Informacion ? Informacion : AcercaDe)
{
    setObjectName(QStringLiteral("formacercade"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(m_modo == Informacion ? QStringLiteral("Información general...") : QStringLiteral("Acerca de..."));
    auto* raiz = new QVBoxLayout(this);
    Panel = new QWidget;
    Panel->setObjectName(QStringLiteral("Panel"));
    // The about panel is always built, and the tab widget is always created, so both members exist
    // in either mode; only visibility differs.
    construirAcercaDe(Panel);
    raiz->addWidget(Panel);
    Tab = new QTabWidget;
    Tab->setObjectName(QStringLiteral("Tab"));
    raiz->addWidget(Tab);
    if (m_modo == Informacion) {
        Panel->hide();
        Tab->addTab(paginaDatosGenerales(), QStringLiteral("   Datos generales   "));
        Tab->addTab(paginaBasesDatos(), QStringLiteral("   Bases de datos   "));
        Tab->addTab(paginaDni(), QStringLiteral("   Calcular Letra DNI"));
        Tab->addTab(paginaVisualizador(), QStringLiteral("   Visualizador   "));
        Tab->addTab(paginaIniLog(), QStringLiteral("   INI y log   "));
        // The page builders above created TxtINI, TxtLog and ListBox1, so these fills must follow
        // them.
        TxtINI->setPlainText(leerFichero(rutaIniPrograma()));
        TxtLog->setPlainText(leerFichero(plataforma::rutaConExtension(QStringLiteral(".LOG"))));
        const QString maestra = carpetaBase();
        // The alias of the open company is listed only when a company is open, meaning a code
        // above 0 and a name. Otherwise only the master alias remains, at row 0.
        if (Estado().CodigoEmpresa > 0 && !Estado().NombreEmpresa.isEmpty())
            m_alias << qMakePair(QStringLiteral("Provenda"), carpetaEmpresa(Estado().CodigoEmpresa));
        m_alias << qMakePair(QStringLiteral("ProvendaMaestra"), maestra);
        // Rows are added in m_alias order, which keeps the row number usable as an index into
        // m_alias in ListBox1Click and InfoBtnClick.
        for (const auto& a : m_alias)
            ListBox1->addItem(a.first);
        // Built last, after the alias list, because it reads the master folder's companies table.
        construirArbol();
    } else {
        Tab->hide();
    }
    // The five page names need more room than the about box.
    resize(m_modo == Informacion ? QSize(700, 440) : QSize(616, 410));
}

void TFormAcercaDe::construirAcercaDe(QWidget* panel)
{
    auto* g = new QGridLayout(panel);
    auto* icono = new QLabel;
    icono->setObjectName(QStringLiteral("ProgramIcon"));
    // The application's window icon is used when one is set. Otherwise a 64×64 picture is drawn: a
    // filled rounded square with a bold white letter on a transparent background.
    QPixmap dibujo(64, 64);
    if (!QApplication::windowIcon().isNull()) {
        dibujo = QApplication::windowIcon().pixmap(64, 64);
    } else {
        dibujo.fill(Qt::transparent);
        QPainter p(&dibujo);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1E, 0x5A, 0xA8));
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        QFont fi = p.font();
        fi.setBold(true);
        fi.setPixelSize(38);
        p.setFont(fi);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("P"));
    }
    icono->setPixmap(dibujo);
    // The stretching rows 0 and 5 above and below the labels keep the block vertically centred.
    // The icon spans the three text rows 1 to 3.
    g->setRowStretch(0, 1);
    g->addWidget(icono, 1, 0, 3, 1, Qt::AlignTop);
    // Falls back to the built-in title and version constants when the application state has none.
    Nombre = new QLabel(Estado().NombreAplicacion.isEmpty() ? app::Titulo : Estado().NombreAplicacion);
    Nombre->setObjectName(QStringLiteral("Nombre"));
    QFont f = Nombre->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    Nombre->setFont(f);
    Version = new QLabel(QStringLiteral("Versión: ")
                         + (Estado().VersionAplicacion.isEmpty() ? app::Version : Estado().VersionAplicacion));
    Version->setObjectName(QStringLiteral("Version"));
    Comments = new QLabel(QStringLiteral("Programa para llevar los comerciales de una empresa: sus clientes, las ventas "
                                         "de aparatos, las comisiones, los cobros y los gastos."));
    Comments->setObjectName(QStringLiteral("Comments"));
    Comments->setWordWrap(true);
    LWEB = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(direccionWeb()));
    LWEB->setObjectName(QStringLiteral("LWEB"));
    // TextBrowserInteraction makes the link clickable, and linkActivated passes the address to the
    // platform opener.
    LWEB->setTextInteractionFlags(Qt::TextBrowserInteraction);
    connect(LWEB, &QLabel::linkActivated, this, [](const QString& url) { plataforma::abrirUrl(url); });
    OKButton = new QPushButton(QStringLiteral("&Cerrar"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setToolTip(QStringLiteral("Cierra esta ventana"));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    g->addWidget(Nombre, 1, 1);
    g->addWidget(Version, 2, 1);
    g->addWidget(Comments, 3, 1);
    g->addWidget(LWEB, 4, 1);
    g->setRowStretch(5, 1);
    g->addWidget(OKButton, 6, 1, Qt::AlignRight);
    g->setHorizontalSpacing(16);
    g->setContentsMargins(24, 12, 12, 6);
    g->setColumnStretch(1, 1);
}

// Every tab page gets its own close button made here, each of which accepts the dialog.
QPushButton* TFormAcercaDe::botonCerrar()
{
    auto* b = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Cerrar"));
    b->setToolTip(QStringLiteral("Cierra esta ventana"));
    // Without auto-default, a focused close button does not take Enter. On the DNI page, Enter
    // then goes to Calcular, which is made default once the user types.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, &QDialog::accept);
    return b;
}

// ---------------------------------------------------------------------------
// General data

QWidget* TFormAcercaDe::paginaDatosGenerales()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    Indices = new QTreeWidget;
    Indices->setObjectName(QStringLiteral("Indices"));
    Indices->setHeaderHidden(true);
    Indices->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), font().pointSize()));
    l->addWidget(Indices);
    auto* b = new QHBoxLayout;
    Guardar = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Guardar"));
    Guardar->setObjectName(QStringLiteral("Guardar"));
    Guardar->setToolTip(QStringLiteral("Guarda la información general actual"));
    Recuperar = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QStringLiteral("&Recuperar"));
    Recuperar->setObjectName(QStringLiteral("Recuperar"));
    Recuperar->setToolTip(QStringLiteral("Recupera información guardada"));
    b->addWidget(Guardar);
    b->addWidget(Recuperar);
    b->addStretch();
    b->addWidget(botonCerrar());
    l->addLayout(b);
    // The depth is counted by walking up the parents, so top-level items are level 0. ponerIconos
    // needs the depth to decide whether a level-2 item keeps its icon.
    connect(Indices, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
        int n = 0;
        for (QTreeWidgetItem* p = i->parent(); p; p = p->parent())
            ++n;
        ponerIconos(i, n);
    });
    connect(Indices, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) {
        int n = 0;
        for (QTreeWidgetItem* p = i->parent(); p; p = p->parent())
            ++n;
        ponerIconos(i, n);
    });
    // Runs inside ejecutarProtegido, so the EInOutError thrown below is handled there.
    connect(Guardar, &QPushButton::clicked, this, [this] {
        ejecutarProtegido([this] {
            const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar información general..."),
                                                           QDir::homePath() + QStringLiteral("/Información general.txt"),
                                                           QStringLiteral("Información general (*.txt);;Todos los ficheros (*)"));
            // Cancelling the dialog writes nothing.
            if (f.isEmpty())
                return;
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed write leaves any earlier file as it was.
            QSaveFile s(f);
            if (!s.open(QIODevice::WriteOnly | QIODevice::Text) || s.write(arbolComoTexto().toUtf8()) < 0 || !s.commit())
                throw EInOutError(QStringLiteral("No se puede escribir el fichero '%1'.").arg(QDir::toNativeSeparators(f)));
        });
    });
    connect(Recuperar, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir archivo de información general..."),
                                                       QDir::homePath(),
                                                       QStringLiteral("Información general (*.txt);;Todos los ficheros (*)"));
        // An unreadable or empty file reads as an empty string, and arbolDesdeTexto then leaves
        // the tree empty.
        if (!f.isEmpty())
            arbolDesdeTexto(leerFichero(f));
    });
    return w;
}

void TFormAcercaDe::ponerIconos(QTreeWidgetItem* item, int nivel)
{
    // Open and closed folders by level; the lines of a group keep a page.
    if (item->childCount() == 0) {
        item->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        return;
    }
    // A level-2 group that already has an icon keeps it, so expanding or collapsing it does not
    // switch it to a folder icon.
    if (nivel == 2 && !item->icon(0).isNull())
        return;
    // All other groups show an open or closed folder, following their current expansion state.
    item->setIcon(0, style()->standardIcon(item->isExpanded() ? QStyle::SP_DirOpenIcon : QStyle::SP_DirClosedIcon));
}

void TFormAcercaDe::construirArbol()
{
    // The tree is rebuilt from scratch, so a tree loaded earlier through Recuperar is lost.
    Indices->clear();
    const EstadoAplicacion& e = Estado();

    auto* pc = new QTreeWidgetItem(Indices, {QStringLiteral("Ordenador (PC)")});
    auto* mem = nodo(pc, QStringLiteral("Memoria"));
    const plataforma::Memoria m = plataforma::memoria();
    // The load is taken as a percentage of total memory. For example, total 8000000 and free
    // 2000000 give 100 - 25 = 75 busy and 25 free. An unknown total (0 or negative) gives 0 busy,
    // which shows as 100 % free.
    const int carga = m.total > 0 ? int(100 - (m.libre * 100) / m.total) : 0;
    linea(mem, QStringLiteral("RAM Total (KB)"), kb(m.total));
    linea(mem, QStringLiteral("RAM Libre (%)"), QStringLiteral("%1 %").arg(100 - carga));
    linea(mem, QStringLiteral("RAM Libre (KB)"), kb(m.libre));
    linea(mem, QStringLiteral("RAM Ocupada (%)"), QStringLiteral("%1 %").arg(carga));
    // Used memory is computed only when the total is known; otherwise the value stays empty.
    linea(mem, QStringLiteral("RAM Ocupada (KB)"), m.total >= 0 ? kb(m.total - m.libre) : QString());
    linea(mem, QStringLiteral("Virtual total"), kb(m.virtualTotal));
    linea(mem, QStringLiteral("Virtual libre"), kb(m.virtualLibre));

    auto* gra = nodo(pc, QStringLiteral("Gráficos"));
    QScreen* pantalla = QGuiApplication::primaryScreen();
    // The manufacturer and model are shown when the screen reports a model; otherwise its system
    // name. With no primary screen, the name and resolution are empty.
    const QString monitor = pantalla ? (pantalla->model().isEmpty() ? pantalla->name() : pantalla->manufacturer()
                                                                                        + QLatin1Char(' ') + pantalla->model())
                                     : QString();
    linea(gra, QStringLiteral("Nombre Monitor"), monitor.trimmed());
    linea(gra, QStringLiteral("Resolución"),
          pantalla ? QStringLiteral("%1x%2").arg(pantalla->size().width()).arg(pantalla->size().height()) : QString());
    linea(gra, QStringLiteral("Nº Monitores"), QString::number(QGuiApplication::screens().size()));

    auto* imp = nodo(pc, QStringLiteral("Impresión"));
    const QStringList impresoras = QPrinterInfo::availablePrinterNames();
    for (int i = 0; i < impresoras.size(); ++i)
        linea(imp, QStringLiteral("Impresora %1").arg(i, 4, 10, QLatin1Char('0')), impresoras.at(i));

    auto* cpu = nodo(pc, QStringLiteral("Procesador"));
    const plataforma::Procesador p = plataforma::procesador();
    linea(cpu, QStringLiteral("Fabricante"), p.fabricante);
    linea(cpu, QStringLiteral("Nombre"), p.nombre);

    auto* uds = nodo(pc, QStringLiteral("Unidades de almacenamiento"));
    for (const plataforma::Volumen& v : plataforma::volumenes()) {
        // The drive node's text starts with "Unidad" plus Flecha, which the expansion pass below
        // relies on to start drives collapsed.
        auto* u = linea(uds, QStringLiteral("Unidad"), QDir::toNativeSeparators(v.raiz));
        linea(u, QStringLiteral("Tipo"), textoTipoUnidad(v.tipo));
        // A negative total marks a volume whose details could not be read. Such a volume gets only
        // its type, with no label, serial or sizes.
        if (v.total >= 0) {
            linea(u, QStringLiteral("Etiqueta"), v.nombre);
            linea(u, QStringLiteral("Nº Serie"), v.dispositivo);
            linea(u, QStringLiteral("Tamaño total"), kb20(v.total));
            linea(u, QStringLiteral("Espacio libre"), kb20(v.libre));
        }
    }

    auto* red = new QTreeWidgetItem(Indices, {QStringLiteral("Usuario/Red")});
    auto* usu = nodo(red, QStringLiteral("Usuario"));
    linea(usu, QStringLiteral("Nombre Organización"), plataforma::organizacion());
    linea(usu, QStringLiteral("Nombre Usuario"), plataforma::nombreUsuario());
    auto* r = nodo(red, QStringLiteral("Red"));
    linea(r, QStringLiteral("Nombre Equipo"), plataforma::nombreEquipo());
    linea(r, QStringLiteral("DNS (TCP/IP)"), plataforma::servidoresNombres().join(QStringLiteral(", ")));

    auto* so = new QTreeWidgetItem(Indices, {QStringLiteral("Sistema Operativo")});
    const plataforma::SistemaOperativo s = plataforma::sistemaOperativo();
    auto* dso = nodo(so, QStringLiteral("Datos"));
    linea(dso, QStringLiteral("Nombre"), s.nombre);
    linea(dso, QStringLiteral("Versión"), s.version);
    linea(dso, QStringLiteral("Versión nº"), s.numero);
    auto* rutas = nodo(so, QStringLiteral("Localización/Rutas"));
    linea(rutas, QStringLiteral("Programas"), QDir::toNativeSeparators(s.programas));
    linea(rutas, QStringLiteral("Bibliotecas del sistema"), QDir::toNativeSeparators(s.sistema));
    linea(rutas, QStringLiteral("Configuración"), QDir::toNativeSeparators(s.raiz));

    auto* ap = new QTreeWidgetItem(Indices, {QStringLiteral("Aplicación")});
    auto* dap = nodo(ap, QStringLiteral("Datos aplicación"));
    linea(dap, QStringLiteral("Nombre"), e.NombreAplicacion.isEmpty() ? app::Titulo : e.NombreAplicacion);
    linea(dap, QStringLiteral("Versión"), e.VersionAplicacion.isEmpty() ? app::Version : e.VersionAplicacion);
    linea(dap, QStringLiteral("Ruta"), QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    auto* abierta = nodo(ap, QStringLiteral("Empresa abierta"));
    linea(abierta, QStringLiteral("Código"), QString::number(e.CodigoEmpresa));
    linea(abierta, QStringLiteral("Nombre"), e.NombreEmpresa);
    linea(abierta, QStringLiteral("Fecha inicio"), formatos::fechaCorta(e.FechaInicioEjercicio));
    linea(abierta, QStringLiteral("Fecha fin"), formatos::fechaCorta(e.FechaFinEjercicio));
    linea(abierta, QStringLiteral("Moneda"), e.MonedaEmpresa);

    // The other companies, read from the master folder's companies table.
    const QString maestra = carpetaBase();
    // The companies table is opened only when its file exists in the master folder; otherwise the
    // "Demás empresas" group is missing.
    if (esquema::existeFichero(maestra, esquema::tabla(QStringLiteral("Empresa")))) {
        try {
            motor::Table t;
            // The table uses the data module's session when one exists, and stays without a
            // session otherwise.
            if (Datos())
                t.setSession(Datos()->Session1);
            t.setFolder(maestra);
            t.setTableName(esquema::tabla(QStringLiteral("Empresa")).fichero);
            t.open();
            // More than one record is needed, since one of them is normally the open company,
            // which the loop skips by code.
            if (t.recordCount() > 1) {
                auto* demas = nodo(ap, QStringLiteral("Demás empresas"));
                for (t.first(); !t.eof(); t.next()) {
                    if (t.fieldByName(QStringLiteral("Codigo"))->asInteger() == e.CodigoEmpresa)
                        continue;
                    auto* emp = linea(demas, QStringLiteral("Empresa"), t.fieldByName(QStringLiteral("Nombre"))->asString());
                    const std::pair<const char*, const char*> campos[] = {
                        {"Código", "Codigo"}, {"Ruta", "Ruta"}, {"Fecha inicio", "FechaAlta"},
                        {"Fecha fin", "FechaBaja"}, {"Moneda", "Moneda"}};
                    // Null fields are left out, so each company shows only the values it has.
                    for (const auto& [caption, campo] : campos) {
                        motor::Field* c = t.fieldByName(QString::fromLatin1(campo));
                        if (!c->isNull())
                            linea(emp, QString::fromUtf8(caption), c->asString());
                    }
                }
            }
        } catch (const Excepcion& ex) {
            informarExcepcion(ex);
        }
    }

    // Images by level; drives shown collapsed, the rest open.
    std::function<void(QTreeWidgetItem*, int)> recorrer = [&](QTreeWidgetItem* i, int nivel) {
        // Only drive nodes start collapsed; every other node starts expanded. Icons are set after
        // the expansion state because ponerIconos picks open or closed folders from it.
        const bool unidad = i->text(0).startsWith(QStringLiteral("Unidad") + Flecha);
        i->setExpanded(!unidad);
        ponerIconos(i, nivel);
        for (int c = 0; c < i->childCount(); ++c)
            recorrer(i->child(c), nivel + 1);
    };
    for (int i = 0; i < Indices->topLevelItemCount(); ++i)
        recorrer(Indices->topLevelItem(i), 0);
}

// One line per item, in tree order, indented by one tab per level. arbolDesdeTexto reads this
// format back.
QString TFormAcercaDe::arbolComoTexto() const
{
    QString r;
    std::function<void(const QTreeWidgetItem*, int)> escribir = [&](const QTreeWidgetItem* i, int nivel) {
        r += QString(nivel, QLatin1Char('\t')) + i->text(0) + QLatin1Char('\n');
        for (int c = 0; c < i->childCount(); ++c)
            escribir(i->child(c), nivel + 1);
    };
    for (int i = 0; i < Indices->topLevelItemCount(); ++i)
        escribir(Indices->topLevelItem(i), 0);
    return r;
}

void TFormAcercaDe::arbolDesdeTexto(const QString& texto)
{
    Indices->clear();
    QList<QTreeWidgetItem*> pila;
    // Blank lines and lines of only spaces are skipped.
    for (const QString& l : texto.split(QLatin1Char('\n'))) {
        if (l.trimmed().isEmpty())
            continue;
        int nivel = 0;
        // The depth is the number of leading tabs.
        while (nivel < l.size() && l.at(nivel) == QLatin1Char('\t'))
            ++nivel;
        // The depth is capped at the depth of the last line plus one, so an over-indented line
        // becomes a child of the previous line. For example, a line with 3 tabs after a top-level
        // line becomes its child at depth 1.
        nivel = qMin(nivel, int(pila.size()));
        // Cutting the stack to the depth leaves the parent on top. An empty stack makes the line a
        // new top-level item.
        pila = pila.mid(0, nivel);
        QTreeWidgetItem* i = pila.isEmpty() ? new QTreeWidgetItem(Indices, {l.mid(nivel)})
                                            : new QTreeWidgetItem(pila.last(), {l.mid(nivel)});
        pila << i;
    }
    // Unlike construirArbol, a loaded tree is shown fully expanded, drives included, because
    // loaded text does not say which nodes were drives.
    std::function<void(QTreeWidgetItem*, int)> iconos = [&](QTreeWidgetItem* i, int nivel) {
        i->setExpanded(true);
        ponerIconos(i, nivel);
        for (int c = 0; c < i->childCount(); ++c)
            iconos(i->child(c), nivel + 1);
    };
    for (int i = 0; i < Indices->topLevelItemCount(); ++i)
        iconos(Indices->topLevelItem(i), 0);
}

// ---------------------------------------------------------------------------
// Databases

QWidget* TFormAcercaDe::paginaBasesDatos()
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    g->addWidget(new QLabel(QStringLiteral("Alias")), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Tablas del alias seleccionado")), 0, 1);
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget;
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    // Several tables can be selected at once, and InfoBtnClick lists each of them.
    ListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->addWidget(ListBox1, 1, 0);
    g->addWidget(ListBox2, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Campos de las tablas seleccionadas:")), 2, 0, 1, 2);
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab stops are four space widths, so the tab that starts each field line indents by four
    // characters.
    Memo1->setTabStopDistance(Memo1->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    g->addWidget(Memo1, 3, 0, 1, 2);
    g->setRowStretch(1, 2);
    g->setRowStretch(3, 3);
    auto* b = new QHBoxLayout;
    InfoBtn = new QPushButton(QStringLiteral("&Campos"));
    InfoBtn->setObjectName(QStringLiteral("InfoBtn"));
    InfoBtn->setToolTip(QStringLiteral("Muestra los campos de la tabla seleccionada"));
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral("&Imprimir"));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("Imprime los campos mostrados actualmente"));
    BGuardarCampos = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Guardar"));
    BGuardarCampos->setObjectName(QStringLiteral("BGuardarCampos"));
    BGuardarCampos->setToolTip(QStringLiteral("Guarda la información general actual en disco"));
    for (QPushButton* p : {InfoBtn, BitBtn1, BGuardarCampos})
        b->addWidget(p);
    b->addStretch();
    b->addWidget(botonCerrar());
    g->addLayout(b, 4, 0, 1, 2);
    // Picking an alias refills the table list for it.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(InfoBtn, &QPushButton::clicked, this, [this] { ejecutarProtegido([this] { InfoBtnClick(); }); });
    // Double-clicking a table does the same as the Campos button.
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { ejecutarProtegido([this] { InfoBtnClick(); }); });
    connect(BGuardarCampos, &QPushButton::clicked, this, [this] {
        ejecutarProtegido([this] {
            guardarTexto(Memo1, QStringLiteral("Guardar campos de tablas..."), QStringLiteral("Campos tablas.txt"),
                         QStringLiteral("Campos de tablas (*.txt);;Todos los ficheros (*)"));
        });
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        ejecutarProtegido([this] {
            QPrinter impresora;
            // The printer named by the platform is used first, then the system's default printer.
            const QString elegida = plataforma::impresoraActual().isEmpty() ? QPrinterInfo::defaultPrinterName()
                                                                             : plataforma::impresoraActual();
            // When neither printer is available, the user names a PDF file instead. Cancelling
            // that dialog prints nothing.
            if (elegida.isEmpty()) {
                // No printer here: the text goes to a PDF file the user names.
                const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar campos en PDF..."),
                                                               QDir::homePath() + QStringLiteral("/Campos tablas.pdf"),
                                                               QStringLiteral("PDF (*.pdf)"));
                if (f.isEmpty())
                    return;
                impresora.setOutputFormat(QPrinter::PdfFormat);
                impresora.setOutputFileName(f);
            } else {
                impresora.setPrinterName(elegida);
            }
            // The text is printed in a fixed-width font so the bracketed columns stay aligned.
            QTextDocument doc;
            doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
            doc.setPlainText(Memo1->toPlainText());
            doc.print(&impresora);
        });
    });
    return w;
}

void TFormAcercaDe::ListBox1Click()
{
    // The table list is cleared first, so a row outside m_alias (−1 when the list has no current
    // row) leaves it empty.
    ListBox2->clear();
    const int i = ListBox1->currentRow();
    if (i < 0 || i >= m_alias.size())
        return;
    for (const auto& t : tablasDe(m_alias.at(i).second))
        ListBox2->addItem(t.first);
}

void TFormAcercaDe::InfoBtnClick()
{
    const int a = ListBox1->currentRow();
    if (a < 0 || a >= m_alias.size())
        return;
    const QString carpeta = m_alias.at(a).second;
    // The folder is scanned again on each click rather than reusing ListBox2's rows, so the
    // listing reflects the files present now.
    const auto tablas = tablasDe(carpeta);
    QStringList elegidas;
    for (QListWidgetItem* i : ListBox2->selectedItems())
        elegidas << i->text();
    // With nothing selected, the current item counts as the choice. With neither, nothing is
    // listed.
    if (elegidas.isEmpty() && ListBox2->currentItem())
        elegidas << ListBox2->currentItem()->text();
    // Tables are listed in folder order, not selection order, and matched by base name.
    for (const auto& t : tablas) {
        if (!elegidas.contains(t.first))
            continue;
        QStringList l;
        l << QStringLiteral("***** ALIAS: ") + m_alias.at(a).first + QStringLiteral(" *****");
        l << QStringLiteral("TABLA: ") + QFileInfo(t.second).fileName();
        l << QStringLiteral("Ruta: ") + QDir::toNativeSeparators(carpeta);
        l << QStringLiteral("Campos:");
        for (const motor::FieldDef& f : motor::Database::fieldDefs(t.second)) {
            // String fields without a size are shown as size 20. Other types with size 0 get no
            // size column. A typical line reads "[Nombre]  [Tipo: Texto]  [Tamaño: 40]  [Valor
            // Requerido]".
            const int tamano = f.type == motor::FieldType::String ? (f.size > 0 ? f.size : 20) : f.size;
            QString s = QStringLiteral("\t  [") + f.name + QStringLiteral("]  [Tipo: ") + nombreTipo(f.type)
                        + QLatin1Char(']');
            if (tamano != 0)
                s += QStringLiteral("  [Tamaño: %1]").arg(tamano);
            if (f.required)
                s += QStringLiteral("  [Valor Requerido]");
            l << s;
        }
        l << QStringLiteral(")");
        // Listings are appended, never cleared, so repeated clicks pile up in the memo. Save and
        // Print take the whole memo.
        Memo1->appendPlainText(l.join(QLatin1Char('\n')));
    }
}

// Saves a memo's whole text as UTF-8 under a name the user picks, starting in the home folder. It
// is shared by the field listing and the INI and log pages.
void TFormAcercaDe::guardarTexto(QPlainTextEdit* memo, const QString& titulo, const QString& nombre,
                                 const QString& filtro)
{
    const QString f = QFileDialog::getSaveFileName(this, titulo, QDir::homePath() + QLatin1Char('/') + nombre, filtro);
    // Cancelling the dialog is not an error and writes nothing.
    if (f.isEmpty())
        return;
    QSaveFile s(f);
    // Any failure to open, write or commit throws EInOutError naming the file in native
    // separators. The existing file stays as it was, because QSaveFile only replaces it on commit.
    if (!s.open(QIODevice::WriteOnly | QIODevice::Text) || s.write(memo->toPlainText().toUtf8()) < 0 || !s.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el fichero '%1'.").arg(QDir::toNativeSeparators(f)));
}

// ---------------------------------------------------------------------------
// Identity-number letter

QWidget* TFormAcercaDe::paginaDni()
{
    auto* w = new QWidget;
    auto* g = new QGridLayout(w);
    auto* e = new QLabel(QStringLiteral("&Introduzca el DNI:"));
    TxtDNI = new QLineEdit;
    TxtDNI->setObjectName(QStringLiteral("TxtDNI"));
    // Input is limited to 10 characters.
    TxtDNI->setMaxLength(10);
    e->setBuddy(TxtDNI);
    L = new QLabel;
    L->setObjectName(QStringLiteral("L"));
    QFont f = L->font();
    f.setPointSize(f.pointSize() + 10);
    f.setBold(true);
    L->setFont(f);
    L->setMinimumWidth(40);
    BCalcular = new QPushButton(QStringLiteral("Calcular"));
    BCalcular->setObjectName(QStringLiteral("BCalcular"));
    BCalcular->setToolTip(QStringLiteral("Calcula la letra correspondiente al DNI introducido"));
    g->addWidget(e, 0, 0);
    g->addWidget(TxtDNI, 0, 1);
    g->addWidget(BCalcular, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("La letra es:")), 1, 0);
    g->addWidget(L, 1, 1);
    g->setRowStretch(2, 1);
    g->setColumnStretch(3, 1);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(botonCerrar());
    g->addLayout(b, 3, 0, 1, 4);
    connect(BCalcular, &QPushButton::clicked, this, [this] { BCalcularClick(); });
    // Typing clears the previous letter and makes Calcular the default button, so Enter runs it.
    connect(TxtDNI, &QLineEdit::textEdited, this, [this] {
        L->clear();
        BCalcular->setDefault(true);
    });
    connect(TxtDNI, &QLineEdit::editingFinished, this, [this] {
        // The check is queued so that it runs after the focus move or click that ended editing has
        // been handled. It then calculates only if the dialog is still shown, the field has lost
        // focus and no letter is shown yet. A letter already set by Enter or Calcular therefore is
        // not calculated twice.
        QMetaObject::invokeMethod(this, [this] {
            if (isVisible() && !TxtDNI->hasFocus() && L->text().isEmpty())
                BCalcularClick();
        }, Qt::QueuedConnection);
    });
    return w;
}

void TFormAcercaDe::BCalcularClick()
{
    const QString dni = TxtDNI->text().trimmed();
    // An empty entry shows a single space rather than nothing, so the queued check in paginaDni
    // sees a non-empty label and does not retry. During an error message the label is left as it
    // is.
    if (dni.isEmpty() || m_calculando) {
        L->setText(dni.isEmpty() ? QStringLiteral(" ") : L->text());
        return;
    }
    // Both checks must pass: the trimmed text must parse as an unsigned integer and LetraNif must
    // not return a space. "12345678" can pass, while "1234567A" fails the number check.
    const QChar letra = LetraNif(dni);
    bool numero = false;
    dni.toUInt(&numero);
    if (!numero || letra == QLatin1Char(' ')) {
        // The flag is set while the modal message is shown. The message takes the focus and fires
        // editingFinished, and the queued call returns at the guard above instead of raising the
        // message again.
        m_calculando = true;
        msError(QStringLiteral("El DNI debe ser un número de hasta 8 cifras, sin letra."),
                QStringLiteral("Calcular letra DNI..."));
        L->clear();
        // Focus goes back to the field with its text selected, so the user can retype straight
        // away.
        TxtDNI->setFocus();
        TxtDNI->selectAll();
        m_calculando = false;
        return;
    }
    L->setText(QString(letra));
}

// ---------------------------------------------------------------------------
// Picture viewer

QWidget* TFormAcercaDe::paginaVisualizador()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    auto* bb = new QToolBar;
    bb->setObjectName(QStringLiteral("BBVisualizador"));
    // The lambda captures bb by reference; it is only called within this function, while bb
    // exists.
    auto accion = [&](const char* nombre, QStyle::StandardPixmap icono, const QString& hint) {
        QAction* a = bb->addAction(style()->standardIcon(icono), hint);
        a->setObjectName(QString::fromLatin1(nombre));
        a->setToolTip(hint);
        return a;
    };
    QAction* abrir = accion("ActAbrirImagen", QStyle::SP_DialogOpenButton, QStringLiteral("Abrir imagen..."));
    QAction* copiar = accion("ActCopiarImagen", QStyle::SP_FileDialogContentsView, QStringLiteral("Copiar al portapapeles"));
    QAction* centrar = accion("ActCentrar", QStyle::SP_ToolBarHorizontalExtensionButton, QStringLiteral("Centrar"));
    QAction* ajustar = accion("ActAjustar", QStyle::SP_TitleBarMaxButton, QStringLiteral("Ajustar al tamaño de la ventana"));
    QAction* cerrar = accion("ActCerrarVisualizador", QStyle::SP_DialogCloseButton, QStringLiteral("Cerrar ventana"));
    // Centrar starts from the stored m_centrar. Ajustar starts unchecked.
    centrar->setCheckable(true);
    centrar->setChecked(m_centrar);
    ajustar->setCheckable(true);
    l->addWidget(bb);
    Marco = new QScrollArea;
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Marco->setWidget(Image1);
    Marco->setAlignment(Qt::AlignCenter);
    Marco->setWidgetResizable(false);
    l->addWidget(Marco);
    connect(abrir, &QAction::triggered, this, [this] {
        QStringList patrones;
        for (const QByteArray& f : QImageReader::supportedImageFormats())
            patrones << QStringLiteral("*.") + QString::fromLatin1(f);
        // The stored path may be the last image file rather than a folder, so a file's folder is
        // used. When that folder no longer exists, the dialog starts in the home folder.
        const QString inicio = leCadINI(ini::Visualizador, ini::Ruta, QDir::homePath());
        const QString carpeta = QFileInfo(inicio).isDir() ? inicio : QFileInfo(inicio).absolutePath();
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("Abrir nueva imagen..."), QFileInfo(carpeta).isDir() ? carpeta : QDir::homePath(),
            QStringLiteral("Todas las imágenes (%1);;Todos los ficheros (*)").arg(patrones.join(QLatin1Char(' '))));
        // A picture that fails to load gives an error, and the previous picture stays shown,
        // because cargarImagen changes nothing on failure.
        if (!f.isEmpty() && !cargarImagen(f))
            msError(QStringLiteral("No se puede abrir la imagen %1.").arg(QDir::toNativeSeparators(f)),
                    QStringLiteral("Abrir nueva imagen..."));
    });
    connect(copiar, &QAction::triggered, this, [this] {
        // Nothing is copied while no picture is loaded.
        if (!m_pixmap.isNull())
            QApplication::clipboard()->setPixmap(m_pixmap);
    });
    connect(centrar, &QAction::toggled, this, [this](bool si) {
        m_centrar = si;
        ajustarImagen();
    });
    connect(ajustar, &QAction::toggled, this, [this](bool si) {
        m_ajustar = si;
        ajustarImagen();
    });
    connect(cerrar, &QAction::triggered, this, [this] {
        ejecutarProtegido([this] {
            // The last picture's path is stored only through this close action. The other close
            // buttons do not store it.
            if (!m_imagen.isEmpty())
                esCadINI(ini::Visualizador, ini::Ruta, m_imagen);
            accept();
        });
    });
    return w;
}

bool TFormAcercaDe::cargarImagen(const QString& fichero)
{
    QImageReader r(fichero);
    // Auto-transform applies orientation metadata, such as EXIF rotation, when reading.
    r.setAutoTransform(true);
    const QImage img = r.read();
    if (img.isNull())
        return false;
    // The full-size pixmap is kept apart from the label's copy, so each refit scales from the
    // original rather than from an earlier scaled copy.
    m_pixmap = QPixmap::fromImage(img);
    m_imagen = fichero;
    ajustarImagen();
    return true;
}

void TFormAcercaDe::ajustarImagen()
{
    // With no picture loaded, the toggles only change the flags, which apply once a picture is
    // loaded.
    if (m_pixmap.isNull())
        return;
    Marco->setAlignment(m_centrar ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    if (m_ajustar) {
        // The picture is fitted to the scroll area's current visible size, keeping its aspect
        // ratio.
        const QSize s = Marco->viewport()->size();
        Image1->setPixmap(m_pixmap.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        Image1->setPixmap(m_pixmap);
    }
    // The scroll area does not resize its widget, so the label is sized to its pixmap here; that
    // size is what the scroll bars follow.
    Image1->adjustSize();
}

// ---------------------------------------------------------------------------
// Settings file and log

QWidget* TFormAcercaDe::paginaIniLog()
{
    auto* w = new QWidget;
    auto* l = new QVBoxLayout(w);
    auto* sp = new QSplitter(Qt::Horizontal);
    // memo is a reference to the member pointer, so each call sets TxtINI or TxtLog, which the
    // constructor fills afterwards.
    auto lado = [&](QPlainTextEdit*& memo, const char* nombre, const QString& titulo, const QString& fichero,
                    const QString& filtro) {
        auto* c = new QWidget;
        auto* v = new QVBoxLayout(c);
        v->setContentsMargins(0, 0, 0, 0);
        memo = new QPlainTextEdit;
        memo->setObjectName(QString::fromLatin1(nombre));
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), font().pointSize()));
        v->addWidget(memo);
        auto* b = new QHBoxLayout;
        auto* g = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("&Guardar"));
        // Drops the first three letters of the memo's name: "TxtINI" gives "GuardarINI" and
        // "TxtLog" gives "GuardarLog".
        g->setObjectName(QStringLiteral("Guardar") + QString::fromLatin1(nombre).mid(3));
        g->setToolTip(QStringLiteral("Guarda la información general actual"));
        QPlainTextEdit* m = memo;
        // The strings are captured by value because lado's parameters end with the call. The inner
        // lambda may capture by reference because ejecutarProtegido runs it at once. The memos are
        // editable, so what is saved is the text as shown, edits included.
        connect(g, &QPushButton::clicked, this,
                [this, m, titulo, fichero, filtro] { ejecutarProtegido([&] { guardarTexto(m, titulo, fichero, filtro); }); });
        b->addWidget(g);
        b->addStretch();
        b->addWidget(botonCerrar());
        v->addLayout(b);
        sp->addWidget(c);
    };
    lado(TxtINI, "TxtINI", QStringLiteral("Guardar INI..."), QStringLiteral("provenda.INI"),
         QStringLiteral("Ficheros de configuración (*.ini);;Todos los ficheros (*)"));
    lado(TxtLog, "TxtLog", QStringLiteral("Guardar LOG..."), QStringLiteral("provenda.LOG"),
         QStringLiteral("Ficheros de errores (*.log);;Todos los ficheros (*)"));
    l->addWidget(sp);
    return w;
}
