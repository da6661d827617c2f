/*
 * Runs the backup dialog. One page copies the open company to a chosen folder; the other restores
 * a backup folder over a company's data. Each page pairs a drive combo with a folder tree that has
 * its own QFileSystemModel. Picking a drive roots the tree. The tree's current folder then sets
 * LDestino on the backup page, or m_origen and the restore details on the restore page. The copia
 * functions do the actual work. This file checks the destination, asks for confirmation, closes
 * the open tables, shows progress through ProgresoCopia and remembers the last folders used.
 */
#include "tools/UnidadCopiaSeguridad.h"

#include "core/EstadoAplicacion.h"
#include "core/Ini.h"
#include "core/Mensajes.h"
#include "core/Regional.h"
#include "data/Formatos.h"
#include "data/UnidadDatos.h"
#include "platform/Plataforma.h"
#include "registro/Registro.h"
#include "servidor/Conexion.h"
#include "servidor/EsquemaServidor.h"
#include "tools/UnidadHerramientas.h"
#include "ui/ManejoErrores.h"
#include "ui/UnidadI.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Titles for the message boxes; TituloCopia is also the window's title.
const QString TituloCopia = QStringLiteral("Copia de seguridad...");
const QString TituloHacer = QStringLiteral("Hacer copia de seguridad...");
const QString TituloRestaurar = QStringLiteral("Restaurar copia de seguridad...");

// Returns the folder with native separators and exactly one trailing separator, for display; for
// example, "C:/copias" becomes "C:\copias\" on Windows.
QString nativa(const QString& carpeta)
{
    QString c = QDir::fromNativeSeparators(carpeta);
    if (!c.endsWith(QLatin1Char('/')))
        c += QLatin1Char('/');
    return QDir::toNativeSeparators(c);
}

// In server mode, where the company's data is, as the confirmations name it
// ("emp0007 del servidor «host»"); empty in folder mode.
QString enServidor(int codigo)
{
    // Uses the open session's server string. With no data module, no session or an empty string,
    // the result is empty, and callers treat that as folder mode.
    const QString c = Datos() && Datos()->Session1 ? Datos()->Session1->server() : QString();
    return c.isEmpty() ? QString()
                       : QStringLiteral("%1 del servidor «%2»").arg(servidor::esquemaEmpresa(codigo), servidor::Conexion::servidorDe(c));
}

// A bold value label whose text can be selected with the mouse, parented when it is created.
QLabel* valor(QWidget* padre, const char* nombre)
{
    auto* l = new QLabel(padre);
    l->setObjectName(QString::fromLatin1(nombre));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The tree lists directories only, without the dot entries and read-only, and hides every column
// after the name.
QTreeView* arbolCarpetas(QWidget* padre, QFileSystemModel* modelo, const char* nombre)
{
    modelo->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    modelo->setReadOnly(true);
    auto* t = new QTreeView(padre);
    t->setObjectName(QString::fromLatin1(nombre));
    t->setModel(modelo);
    for (int c = 1; c < modelo->columnCount(); ++c)
        t->hideColumn(c);
    t->setHeaderHidden(true);
    t->setMinimumHeight(150);
    return t;
}

// The last folders used, kept in the program's settings so that both pages
// start where the user last worked.
const QString ClaveUltimoDestino = QStringLiteral("Ultimo Destino");
const QString ClaveUltimoOrigen = QStringLiteral("Ultimo Origen");

// Returns the stored folder as an absolute path only while it still exists as a directory; a
// folder that has since been removed comes back empty.
QString carpetaRecordada(const QString& clave)
{
    const QString c = ArchivoIni(rutaIniPrograma()).leeCadena(ini::CopiaSeguridad, clave, QString());
    return !c.isEmpty() && QFileInfo(c).isDir() ? QDir(c).absolutePath() : QString();
}

// Any std::exception thrown while writing the settings file is swallowed, so a failure here never
// turns a finished backup or restore into an error.
void recordarCarpeta(const QString& clave, const QString& carpeta)
{
    try {
        ArchivoIni f(rutaIniPrograma());
        f.escribeCadena(ini::CopiaSeguridad, clave, QDir(carpeta).absolutePath());
        f.guardar();
    } catch (const std::exception&) {
        // Only a convenience: the backup or restore itself went well.
    }
}

// Makes a folder the tree's current one, its parents opened and in view.
void mostrarCarpeta(QTreeView* t, QFileSystemModel* m, const QString& ruta)
{
    // A path the model does not know gives an invalid index, and then nothing changes; otherwise
    // every ancestor is expanded so the folder can be seen.
    const QModelIndex i = m->index(ruta);
    if (!i.isValid())
        return;
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        t->expand(p);
    t->setCurrentIndex(i);
    t->scrollTo(i);
}

} // namespace

// Builds the actions, both pages and the menus, then loads the drives and the remembered folders.
// That last step has to come last, because elegirDestino and elegirOrigen need the combos filled
// and the trees rooted.
TFormCopiaSeguridad::TFormCopiaSeguridad(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formcopiaseguridad"));
    setWindowTitle(TituloCopia);
    setAttribute(Qt::WA_DeleteOnClose);
    using herramientas::accion;
    ActBuscarCarpeta = accion(this, "ActBuscarCarpeta", QStringLiteral("Buscar carpeta"),
                              QStringLiteral("Muestra una ventana con las unidades y carpetas del sistema"));
    ActConectar = accion(this, "ActConectar", QStringLiteral("Conectar a una unidad de red"),
                         QStringLiteral("Ventana de conexión a una unidad de red local"));
    ActHacerCopia = accion(this, "ActHacerCopia", QStringLiteral("Realizar copia"),
                           QStringLiteral("Realiza la copia de seguridad de la empresa abierta en la ruta especificada"));
    ActRestaurar = accion(this, "ActRestaurar", QStringLiteral("Restaurar copia"),
                          QStringLiteral("Restaura la copia de seguridad"));
    ActCerrar = accion(this, "ActCerrar", QStringLiteral("Cerrar"),
                       QStringLiteral("Cierra esta ventana (y NO guarda las modificaciones)"),
                       QKeySequence(Qt::CTRL | Qt::Key_R));
    // These folder actions have no toolbar button; they are reached only from the tree's context
    // menu.
    ActNuevaCarpeta = new QAction(QStringLiteral("Nueva carpeta"), this);
    ActNuevaCarpeta->setObjectName(QStringLiteral("ActNuevaCarpeta"));
    ActEliminarCarpeta = new QAction(QStringLiteral("Eliminar carpeta"), this);
    ActEliminarCarpeta->setObjectName(QStringLiteral("ActEliminarCarpeta"));
    ActBuscarCarpeta->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ActConectar->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    ActHacerCopia->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ActRestaurar->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ActCerrar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    herramientas::alEjecutar(ActBuscarCarpeta, [this] { ActBuscarCarpetaExecute(); });
    herramientas::alEjecutar(ActConectar, [this] { ActConectarExecute(); });
    herramientas::alEjecutar(ActHacerCopia, [this] { ActHacerCopiaExecute(); });
    herramientas::alEjecutar(ActRestaurar, [this] { ActRestaurarExecute(); });
    herramientas::alEjecutar(ActNuevaCarpeta, [this] { NuevaCarpetaClick(); });
    herramientas::alEjecutar(ActEliminarCarpeta, [this] { EliminarCarpetaClick(); });
    connect(ActCerrar, &QAction::triggered, this, &QDialog::reject);

    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 6);
    raiz->addWidget(herramientas::barraBotones(
        this, {ActBuscarCarpeta, ActConectar, nullptr, ActHacerCopia, ActRestaurar, nullptr, ActCerrar}));
    Tab = new QTabWidget(this);
    Tab->setObjectName(QStringLiteral("Tab"));
    raiz->addWidget(Tab);

    // Backup page.
    TabCopia = new QWidget;
    TabCopia->setObjectName(QStringLiteral("TabCopia"));
    Tab->addTab(TabCopia, QStringLiteral("   Hacer Copia de Seguridad   "));
    auto* g = new QGridLayout(TabCopia);
    g->addWidget(new QLabel(QStringLiteral("Empresa a copiar:")), 0, 0);
    L = new QLabel;
    L->setObjectName(QStringLiteral("L"));
    // The company stands out as a selection does, in the palette's colours.
    L->setAutoFillBackground(true);
    L->setBackgroundRole(QPalette::Highlight);
    L->setForegroundRole(QPalette::HighlightedText);
    L->setContentsMargins(6, 2, 6, 2);
    QFont negrita = L->font();
    negrita.setBold(true);
    L->setFont(negrita);
    g->addWidget(L, 0, 1, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Seleccione Destino:")), 1, 0);
    Unidad = new QComboBox;
    Unidad->setObjectName(QStringLiteral("Unidad"));
    g->addWidget(Unidad, 2, 0);
    // Each page has its own model, so the two trees can stand on different drives at the same
    // time.
    m_modelo = new QFileSystemModel(this);
    Carpeta = arbolCarpetas(TabCopia, m_modelo, "Carpeta");
    g->addWidget(Carpeta, 3, 0, 4, 1);
    auto* espacio = new QGroupBox;
    auto* ge = new QGridLayout(espacio);
    LTamano = valor(espacio, "LTamano");
    LLibre = valor(espacio, "LLibre");
    LOcupado = valor(espacio, "LOcupado");
    ge->addWidget(new QLabel(QStringLiteral("Espacio Total:")), 0, 0);
    ge->addWidget(LTamano, 0, 1, Qt::AlignRight);
    ge->addWidget(new QLabel(QStringLiteral("Espacio Libre:")), 1, 0);
    ge->addWidget(LLibre, 1, 1, Qt::AlignRight);
    ge->addWidget(new QLabel(QStringLiteral("Espacio Ocupado:")), 2, 0);
    ge->addWidget(LOcupado, 2, 1, Qt::AlignRight);
    g->addWidget(espacio, 2, 1, 2, 2);
    g->addWidget(new QLabel(QStringLiteral("Destino de la copia de seguridad:")), 4, 1, 1, 2);
    LDestino = valor(TabCopia, "LDestino");
    LDestino->setWordWrap(true);
    g->addWidget(LDestino, 5, 1, 1, 2, Qt::AlignTop);
    // The page buttons copy their action's icon, text and tooltip and trigger that action, so the
    // buttons and the actions run the same handler.
    BCopia = new QPushButton(ActHacerCopia->icon(), ActHacerCopia->text());
    BCopia->setObjectName(QStringLiteral("BCopia"));
    BCopia->setToolTip(ActHacerCopia->toolTip());
    connect(BCopia, &QPushButton::clicked, ActHacerCopia, &QAction::trigger);
    g->addWidget(BCopia, 6, 2, Qt::AlignRight | Qt::AlignBottom);
    auto* instrucciones = new QLabel(
        QStringLiteral("Seleccione la unidad y la carpeta destino y a continuación pulse el botón \"Realizar copia\". "
                       "Si el destino es una unidad de red pulse el botón \"Buscar carpeta\". La copia se realizará "
                       "en la ruta indicada."));
    instrucciones->setObjectName(QStringLiteral("LInstrucciones"));
    instrucciones->setWordWrap(true);
    g->addWidget(instrucciones, 7, 0, 1, 3);
    g->setColumnStretch(0, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    // Restore page.
    TabRestaurar = new QWidget;
    TabRestaurar->setObjectName(QStringLiteral("TabRestaurar"));
    Tab->addTab(TabRestaurar, QStringLiteral("   Restaurar Copia de Seguridad"));
    auto* r = new QGridLayout(TabRestaurar);
    r->addWidget(new QLabel(QStringLiteral("Seleccione origen de la copia:")), 0, 0, 1, 2);
    Unidad2 = new QComboBox;
    Unidad2->setObjectName(QStringLiteral("Unidad2"));
    r->addWidget(Unidad2, 1, 0);
    m_modelo2 = new QFileSystemModel(this);
    Carpeta2 = arbolCarpetas(TabRestaurar, m_modelo2, "Carpeta2");
    r->addWidget(Carpeta2, 2, 0, 6, 1);
    Ficheros2 = new QListWidget;
    Ficheros2->setObjectName(QStringLiteral("Ficheros2"));
    r->addWidget(Ficheros2, 1, 1, 3, 1);
    NFicheros2 = new QLabel;
    NFicheros2->setObjectName(QStringLiteral("NFicheros2"));
    r->addWidget(NFicheros2, 4, 1);
    auto* datos = new QGroupBox;
    auto* gd = new QGridLayout(datos);
    L2 = valor(datos, "L2");
    LRuta = valor(datos, "LRuta");
    LFecha = valor(datos, "LFecha");
    LHora = valor(datos, "LHora");
    LUsuario = valor(datos, "LUsuario");
    // The restore details, each a caption paired with its value label, laid out one per row from
    // the top.
    const std::pair<const char*, QLabel*> filas[] = {{"Empresa a restaurar:", L2}, {"Ruta a restaurar:", LRuta},
                                                     {"Fecha copia:", LFecha}, {"Hora copia:", LHora},
                                                     {"Usuario:", LUsuario}};
    int fila = 0;
    for (const auto& [texto, etiqueta] : filas) {
        gd->addWidget(new QLabel(QString::fromUtf8(texto)), fila, 0);
        gd->addWidget(etiqueta, fila++, 1);
    }
    gd->setColumnStretch(1, 1);
    r->addWidget(datos, 5, 1);
    BRestaurar = new QPushButton(ActRestaurar->icon(), ActRestaurar->text());
    BRestaurar->setObjectName(QStringLiteral("BRestaurar"));
    BRestaurar->setToolTip(ActRestaurar->toolTip());
    connect(BRestaurar, &QPushButton::clicked, ActRestaurar, &QAction::trigger);
    r->addWidget(BRestaurar, 7, 1, Qt::AlignRight | Qt::AlignBottom);
    r->setColumnStretch(0, 1);
    r->setColumnStretch(1, 1);

    // Context menus.
    MenuCarpeta = new QMenu(this);
    MenuCarpeta->addActions({ActNuevaCarpeta, ActEliminarCarpeta});
    MenuCarpeta->addSeparator();
    auto* hacer = MenuCarpeta->addAction(QStringLiteral("Hacer copia de seguridad"));
    connect(hacer, &QAction::triggered, ActHacerCopia, &QAction::trigger);
    Carpeta->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Carpeta, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MenuCarpeta->popup(Carpeta->viewport()->mapToGlobal(p)); });
    MenuCopia = new QMenu(this);
    MenuCopia->addActions({ActBuscarCarpeta, ActConectar, ActHacerCopia});
    MenuCopia->addSeparator();
    MenuCopia->addAction(ActCerrar);
    TabCopia->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabCopia, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MenuCopia->popup(TabCopia->mapToGlobal(p)); });
    MenuRestaurar = new QMenu(this);
    MenuRestaurar->addAction(ActRestaurar);
    MenuRestaurar->addSeparator();
    MenuRestaurar->addAction(ActCerrar);
    TabRestaurar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TabRestaurar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { MenuRestaurar->popup(TabRestaurar->mapToGlobal(p)); });

    // Showing the window.
    L->setText(QStringLiteral("%1 - %2").arg(Estado().CodigoEmpresa).arg(Estado().NombreEmpresa));
    // The combos are filled before their change signals are connected, so filling them runs no
    // handler; each handler is then run once by hand.
    cargarUnidades(Unidad);
    cargarUnidades(Unidad2);
    // Drive changes run inside ejecutarProtegido, while the tree's folder changes call their
    // handlers directly.
    connect(Unidad, &QComboBox::currentIndexChanged, this, [this] { ejecutarProtegido([this] { UnidadChange(); }); });
    connect(Unidad2, &QComboBox::currentIndexChanged, this, [this] { ejecutarProtegido([this] { Unidad2Change(); }); });
    connect(Carpeta->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CarpetaChange(); });
    connect(Carpeta2->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { Carpeta2Change(); });
    UnidadChange();
    Unidad2Change();
    // The folders load in the background: once a level is read, the current
    // folder is brought into view again.
    connect(m_modelo, &QFileSystemModel::directoryLoaded, Carpeta, [this] { Carpeta->scrollTo(Carpeta->currentIndex()); });
    connect(m_modelo2, &QFileSystemModel::directoryLoaded, Carpeta2,
            [this] { Carpeta2->scrollTo(Carpeta2->currentIndex()); });
    // Each page starts at the last folder it used, or the user's home. Only
    // a folder used before is a ready destination; the home is just where
    // the list stands.
    const QString destino = carpetaRecordada(ClaveUltimoDestino);
    // A remembered destination is fully selected. Otherwise the home folder is only shown and
    // LDestino is cleared, so Realizar copia asks the user to choose a folder.
    if (!destino.isEmpty()) {
        elegirDestino(destino);
    } else if (QFileInfo(QDir::homePath()).isDir()) {
        elegirDestino(QDir::homePath());
        LDestino->clear();
    }
    // The restore origin falls back first to the remembered destination, where copies were last
    // written, and then to the home folder.
    QString origen = carpetaRecordada(ClaveUltimoOrigen);
    if (origen.isEmpty())
        origen = !destino.isEmpty() ? destino : QDir::homePath();
    if (QFileInfo(origen).isDir())
        elegirOrigen(origen);
    resize(800, 480);
}

// The master folder is carpetaBase(); both the restore target and the protected folders are worked
// out from it.
QString TFormCopiaSeguridad::carpetaMaestra() const
{
    return carpetaBase();
}

// Adds each volume as "name (root)" and stores the root as item data. It preselects the longest
// root that prefixes the home folder plus "/". For example, with roots "/" and "/home" and a home
// of "/home/u", "/home" is picked.
void TFormCopiaSeguridad::cargarUnidades(QComboBox* c)
{
    c->clear();
    const QString casa = QDir::homePath();
    // elegida stays at 0 when no root matches, so the first volume is selected.
    int elegida = 0, largo = -1;
    for (const plataforma::Volumen& v : plataforma::volumenes()) {
        c->addItem(QStringLiteral("%1 (%2)").arg(v.nombre, QDir::toNativeSeparators(v.raiz)), v.raiz);
        if ((casa + QLatin1Char('/')).startsWith(v.raiz) && v.raiz.size() > largo) {
            largo = int(v.raiz.size());
            elegida = c->count() - 1;
        }
    }
    c->setCurrentIndex(elegida);
}

void TFormCopiaSeguridad::UnidadChange()
{
    // The root comes from the item data; an empty combo gives an empty string, and then nothing
    // happens.
    const QString raiz = Unidad->currentData().toString();
    if (raiz.isEmpty())
        return;
    m_modelo->setRootPath(raiz);
    Carpeta->setRootIndex(m_modelo->index(raiz));
    const plataforma::Volumen v = plataforma::volumenDe(raiz);
    // A negative total marks a drive that could not be read.
    if (v.total < 0)
        return; // a drive that cannot be read leaves the sizes as they were
    LTamano->setText(copia::textoTamano(v.total));
    LLibre->setText(copia::textoTamano(v.libre));
    // Used space is the total minus the free space.
    LOcupado->setText(copia::textoTamano(v.total - v.libre));
}

void TFormCopiaSeguridad::Unidad2Change()
{
    const QString raiz = Unidad2->currentData().toString();
    if (raiz.isEmpty())
        return;
    m_modelo2->setRootPath(raiz);
    Carpeta2->setRootIndex(m_modelo2->index(raiz));
}

// The destination follows the tree's current folder; an invalid index gives an empty path, which
// clears the label.
void TFormCopiaSeguridad::CarpetaChange()
{
    const QString ruta = m_modelo->filePath(Carpeta->currentIndex());
    LDestino->setText(ruta.isEmpty() ? QString() : QDir::toNativeSeparators(ruta));
}

// Selects the drive that holds the folder, shows the folder in the tree, and sets LDestino even
// when the tree cannot find the folder.
void TFormCopiaSeguridad::elegirDestino(const QString& carpeta)
{
    const QString ruta = QDir(carpeta).absolutePath();
    // Finding any matching root starts a scan of every item for the longest matching root, and the
    // outer loop then stops. With no match at all, the drive is left as it was.
    for (int i = Unidad->count() - 1; i >= 0; --i) {
        // The drive holding the folder: the longest mount point before it.
        const QString raiz = Unidad->itemData(i).toString();
        if ((ruta + QLatin1Char('/')).startsWith(raiz)) {
            int mejor = i;
            for (int j = 0; j < Unidad->count(); ++j) {
                const QString r = Unidad->itemData(j).toString();
                if ((ruta + QLatin1Char('/')).startsWith(r) && r.size() > Unidad->itemData(mejor).toString().size())
                    mejor = j;
            }
            Unidad->setCurrentIndex(mejor);
            break;
        }
    }
    mostrarCarpeta(Carpeta, m_modelo, ruta);
    LDestino->setText(QDir::toNativeSeparators(ruta));
}

// An invalid index gives an empty path, which keeps the previous origin and file list.
void TFormCopiaSeguridad::Carpeta2Change()
{
    const QString ruta = m_modelo2->filePath(Carpeta2->currentIndex());
    if (ruta.isEmpty())
        return;
    // m_origen is the folder that ActRestaurarExecute restores from.
    m_origen = ruta;
    Ficheros2->clear();
    // The mask is matched without regard to case ("Comercial.DB").
    QStringList todos;
    // Lists only files ending in ".db" or ".log", matched without regard to case, and sorted by
    // name without regard to case.
    for (const QString& n : QDir(ruta).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) || n.endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
            todos << n;
    Ficheros2->addItems(todos);
    NFicheros2->setText(QStringLiteral("Nº de ficheros: %1").arg(todos.size()));
    for (QLabel* l : {L2, LRuta, LFecha, LHora, LUsuario})
        l->clear();
    // The details were cleared above. A folder without a valid record leaves L2 empty, and
    // ActRestaurarExecute reads that as no backup chosen.
    const copia::RegistroCopia reg = copia::leerRegistro(ruta);
    if (!reg.valido())
        return;
    // The company is the manifest's: the record may have been edited.
    int id = reg.id;
    QString nombre = reg.nombre;
    // If the manifest cannot be read here, it is ignored and the record's company is shown.
    try {
        const copia::Manifiesto m = copia::leerManifiesto(ruta);
        if (m.existe) {
            id = m.empresa;
            nombre = m.nombre;
        }
    } catch (const copia::ErrorRestauracion&) {
        // Said when the restore is asked for.
    }
    L2->setText(QStringLiteral("%1 - %2").arg(id).arg(nombre));
    // Where the restore would go: that company's folder under the master folder.
    LRuta->setText(QDir::toNativeSeparators(copia::carpetaDestino(carpetaMaestra(), id)));
    LFecha->setText(formatos::fechaCorta(reg.fecha));
    LHora->setText(regional::hora(reg.hora));
    LUsuario->setText(reg.usuario);
}

// Picks the longest root that prefixes the folder plus "/"; if no root matches, the current drive
// is kept.
void TFormCopiaSeguridad::elegirOrigen(const QString& carpeta)
{
    const QString ruta = QDir(carpeta).absolutePath();
    int mejor = -1;
    for (int j = 0; j < Unidad2->count(); ++j) {
        const QString r = Unidad2->itemData(j).toString();
        if ((ruta + QLatin1Char('/')).startsWith(r)
            && (mejor < 0 || r.size() > Unidad2->itemData(mejor).toString().size()))
            mejor = j;
    }
    if (mejor >= 0)
        Unidad2->setCurrentIndex(mejor);
    const QModelIndex i = m_modelo2->index(ruta);
    // When the tree already stands on this folder, or does not know it, no currentChanged signal
    // fires, so Carpeta2Change is called directly to refresh the list and details.
    if (i.isValid() && Carpeta2->currentIndex() != i)
        mostrarCarpeta(Carpeta2, m_modelo2, ruta);
    else
        Carpeta2Change();
}

void TFormCopiaSeguridad::ActBuscarCarpetaExecute()
{
    // Each page's chooser sets that page's folder, starting from it.
    if (Tab->currentWidget() == TabRestaurar) {
        // The restore chooser starts from the current origin when it still exists, and otherwise
        // from the home folder.
        QString desde = m_origen;
        if (desde.isEmpty() || !QFileInfo(desde).isDir())
            desde = QDir::homePath();
        const QString c = elegirCarpeta(QStringLiteral("Seleccione la carpeta donde está la copia de seguridad que "
                                                       "desea restaurar."),
                                        desde);
        if (!c.isEmpty())
            elegirOrigen(c);
        return;
    }
    // The backup chooser starts from LDestino, then the tree's folder, then the home folder, each
    // used only if it is an existing directory.
    QString desde = QDir::fromNativeSeparators(LDestino->text());
    if (desde.isEmpty() || !QFileInfo(desde).isDir())
        desde = m_modelo->filePath(Carpeta->currentIndex());
    if (desde.isEmpty() || !QFileInfo(desde).isDir())
        desde = QDir::homePath();
    const QString c = elegirCarpeta(QStringLiteral("Seleccione la ruta de destino de la copia de seguridad."), desde);
    if (!c.isEmpty())
        elegirDestino(c);
}

// A hook for tests: when it is set, it replaces the system folder dialog; it is empty by default.
std::function<QString(QWidget*, const QString&, const QString&)>& TFormCopiaSeguridad::elegirCarpeta()
{
    static std::function<QString(QWidget*, const QString&, const QString&)> f;
    return f;
}

// An empty return means the user cancelled, and callers then change nothing.
QString TFormCopiaSeguridad::elegirCarpeta(const QString& titulo, const QString& desde)
{
    if (elegirCarpeta())
        return elegirCarpeta()(this, titulo, desde);
    return QFileDialog::getExistingDirectory(this, titulo, desde);
}

void TFormCopiaSeguridad::ActConectarExecute()
{
    // When the platform finds no window for connecting network drives, this explains how to mount
    // one by hand. The drives are reloaded in either case, so a newly mounted one appears.
    if (!plataforma::abrirConexionRed())
        msInfo(QStringLiteral("No se ha encontrado en este equipo una ventana para conectar unidades de red.\n\n"
                              "Para usar una carpeta de red, móntela primero (por ejemplo desde el gestor de "
                              "archivos, «Otras ubicaciones» > «Conectar al servidor», o con la orden mount) y "
                              "después elíjala con el botón \"Buscar carpeta\"."),
               QStringLiteral("Conectar a una unidad de red..."));
    cargarUnidades(Unidad);
    UnidadChange();
}

void TFormCopiaSeguridad::NuevaCarpetaClick()
{
    const QDate hoy = QDate::currentDate();
    // The proposed name is the fiscal year's end year (this year if no valid end date is set),
    // then today's day, month and year without zero padding: year Y with day d, month m and year y
    // gives "Y_d-m-y".
    const int anio = Estado().FechaFinEjercicio.isValid() ? Estado().FechaFinEjercicio.year() : hoy.year();
    const QString propuesta = QStringLiteral("%1_%2-%3-%4").arg(anio).arg(hoy.day()).arg(hoy.month()).arg(hoy.year());
    // The folder is created inside the tree's current folder, or at the drive's root when nothing
    // is selected.
    QString dentro = m_modelo->filePath(Carpeta->currentIndex());
    if (dentro.isEmpty())
        dentro = Unidad->currentData().toString();
    bool ok = false;
    const QString nombre = QInputDialog::getText(this, QStringLiteral("Nueva carpeta..."),
                                                 QStringLiteral("Introduzca el nombre de la carpeta."),
                                                 QLineEdit::Normal, propuesta, &ok);
    if (!ok)
        return;
    const QString nueva = QDir(dentro).filePath(nombre.trimmed());
    // A blank name, an entry that already exists and a failed mkdir all give the same error box.
    if (nombre.trimmed().isEmpty() || QFileInfo::exists(nueva) || !QDir().mkdir(nueva)) {
        msError(QStringLiteral("No se ha podido añadir la nueva carpeta. Compruebe que no exista otra con el mismo "
                               "nombre y que tenga permisos sobre la unidad."),
                QStringLiteral("Crear nueva carpeta..."));
        return;
    }
    // The new folder becomes the backup destination.
    elegirDestino(nueva);
}

void TFormCopiaSeguridad::EliminarCarpetaClick()
{
    // Removes only an empty folder, because rmdir refuses any other; a failure throws EInOutError.
    const QModelIndex i = Carpeta->currentIndex();
    const QString ruta = m_modelo->filePath(i);
    if (ruta.isEmpty())
        return;
    // The row above is taken before the delete so the selection can move to it afterwards; with no
    // row above, the destination is cleared.
    const QModelIndex arriba = Carpeta->indexAbove(i);
    if (!QDir().rmdir(ruta))
        throw EInOutError(QStringLiteral("No se puede eliminar la carpeta '%1'.").arg(QDir::toNativeSeparators(ruta)));
    if (arriba.isValid())
        Carpeta->setCurrentIndex(arriba);
    else
        LDestino->clear();
}

namespace {
// The shared progress window over one step of a backup or a restore, closed however the
// step ends (a refusal shown after it, or an exception on its way out).
class ProgresoCopia {
public:
    // Uses the shared progress window only when Estado().MostrarProgreso is set, creating it if
    // none exists yet; otherwise every call does nothing.
    explicit ProgresoCopia(const QString& texto)
        : m_fi(Estado().MostrarProgreso ? (FormI() ? FormI() : crearFormI()) : nullptr)
    {
        if (m_fi)
            m_fi->empezar(texto, true);
    }
    // The destructor ends the window, so an exception leaving a step still closes it.
    ~ProgresoCopia() { terminar(); }
    void paso(const QString& texto)
    {
        if (m_fi)
            m_fi->paso(texto);
    }
    // Calling this again does nothing, because m_fi is cleared after the first call.
    void terminar()
    {
        if (m_fi)
            m_fi->terminar();
        m_fi = nullptr;
    }
private:
    TFormI* m_fi;
};
} // namespace

void TFormCopiaSeguridad::ActHacerCopiaExecute()
{
    Tab->setCurrentWidget(TabCopia);
    // An empty LDestino means no destination has been chosen.
    if (LDestino->text().isEmpty()) {
        msInfo(QStringLiteral("Seleccione la unidad y carpeta de destino de la copia de seguridad."), TituloHacer);
        Unidad->setFocus();
        return;
    }
    const QString destino = QDir::fromNativeSeparators(LDestino->text());
    // S is the company's folder. Only folder mode requires it to exist; in server mode the data
    // lives in the server's schema.
    const QString S = carpetaEmpresa(Estado().CodigoEmpresa);
    const QString donde = enServidor(Estado().CodigoEmpresa);
    // A code of zero or below means no company is open.
    if (Estado().CodigoEmpresa <= 0 || (donde.isEmpty() && !QFileInfo(S).isDir())) {
        msError(QStringLiteral("No hay ninguna empresa abierta de la que hacer la copia de seguridad."), TituloHacer);
        return;
    }
    const QString D = nativa(destino);
    // Folders the copy must not go into: the company's, the program's and the master folder, plus
    // the session's network and private folders when a session is open.
    copia::CarpetasProtegidas protegidas{S, plataforma::carpetaPrograma(), carpetaMaestra(), {}, {}};
    if (Datos() && Datos()->Session1) {
        protegidas.red = Datos()->Session1->netDir();
        protegidas.temporal = Datos()->Session1->privateDir();
    }
    const QString motivo = copia::motivoDestinoRechazado(destino, protegidas);
    if (!motivo.isEmpty()) {
        msAtencion(QStringLiteral("No se puede realizar la copia de seguridad en la ruta especificada: \n\n") + D
                       + QStringLiteral("\n\n") + motivo
                       + QStringLiteral("\n\nSeleccione otra carpeta/unidad donde hacer la copia de seguridad."),
                   TituloCopia);
        return;
    }
    // A folder that holds the live data (the master folder's parent, say)
    // is no place for a copy of it: one slip away from mixing the two.
    auto contiene = [&destino](const QString& c) {
        const QString d = QDir::cleanPath(QDir(destino).absolutePath()) + QLatin1Char('/');
        return !c.isEmpty() && (QDir::cleanPath(QDir(c).absolutePath()) + QLatin1Char('/')).startsWith(d, Qt::CaseInsensitive);
    };
    if (contiene(S) || contiene(carpetaMaestra()) || contiene(plataforma::carpetaPrograma())) {
        msAtencion(QStringLiteral("No se puede realizar la copia de seguridad en la ruta especificada: \n\n") + D
                       + QStringLiteral("\n\nLa carpeta %1 contiene los datos del programa.")
                             .arg(QDir::toNativeSeparators(QDir::cleanPath(destino)))
                       + QStringLiteral("\n\nSeleccione otra carpeta/unidad donde hacer la copia de seguridad."),
                   TituloCopia);
        return;
    }
    // What is replaced is exactly what instalarCopia() removes: the record,
    // the manifest, the company's table and settings files; nothing else.
    if (!msCancelar(QStringLiteral("Se va a realizar una copia de seguridad de la empresa: \n\n") + Estado().NombreEmpresa
                        + (donde.isEmpty() ? QStringLiteral(" [Ruta: ") + nativa(S) : QStringLiteral(" [") + donde)
                        + QStringLiteral("]\n\nEn la ruta:\n\n") + D
                        + QStringLiteral("\n\n\nATENCIÓN: si en la carpeta ") + D
                        + QStringLiteral(" hay otra copia de seguridad, se sustituirán sus ficheros: las tablas de la "
                                         "empresa (.db), CS.ini, ") + registro::ArchivoAjustes + QStringLiteral(" y ") + copia::ArchivoManifiesto
                        + QStringLiteral(". Los demás ficheros de la carpeta no se modifican."),
                    TituloCopia))
        return;
    // The progress window opens only after the user has confirmed.
    ProgresoCopia p(QStringLiteral("Realizando copia de seguridad, espere por favor..."));
    copia::ResultadoCopia r;
    try {
        // Pending events are processed before the tables close and the copy starts.
        QApplication::processEvents();
        // Every table is closed before its files are copied.
        if (Datos())
            Datos()->cerrarTodo();
        copia::DatosCopia datos{carpetaMaestra(), Estado().CodigoEmpresa, Estado().NombreEmpresa, Estado().TipoUsuario};
        // Each copied file is reported to the progress window. copiarFichero does the copying, and
        // the session is passed when one is open.
        r = copia::hacerCopia(
            S, destino, datos,
            [&p](const QString& n) { p.paso(QStringLiteral("Copiando fichero ") + n); }, copiarFichero,
            Datos() ? Datos()->Session1 : nullptr);
    } catch (const copia::ErrorCopia& e) {
        // The progress window is closed first so that it does not sit over the error box.
        p.terminar();
        msError(QStringLiteral("La copia de seguridad no se ha realizado. ") + e.mensaje()
                    + QStringLiteral("\n\nLa copia anterior que hubiera en %1 no se ha modificado. Compruebe el "
                                     "espacio libre y los permisos del destino y repita la copia.")
                          .arg(D),
                TituloCopia);
        return;
    }
    p.terminar();
    // The destination is remembered only after a copy succeeds.
    recordarCarpeta(ClaveUltimoDestino, destino);
    msInfo(QStringLiteral("La copia de seguridad se ha realizado con éxito."), TituloCopia);
    accept();
}

void TFormCopiaSeguridad::ActRestaurarExecute()
{
    Tab->setCurrentWidget(TabRestaurar);
    // An empty L2 means the chosen folder holds no valid backup record.
    if (L2->text().isEmpty()) {
        msInfo(QStringLiteral("Seleccione la unidad y carpeta donde se encuentre la empresa a restaurar."),
               TituloRestaurar);
        Unidad2->setFocus();
        return;
    }
    // The tables are closed before anything is checked or replaced.
    if (Datos())
        Datos()->cerrarTodo();
    const QString B = m_origen;
    // The record supplies the date and time shown in the final confirmation.
    const copia::RegistroCopia reg = copia::leerRegistro(B);
    const QString maestra = carpetaMaestra();
    motor::Session* sesion = Datos() ? Datos()->Session1 : nullptr;
    // The backup is checked before anything is asked or touched.
    copia::CopiaVerificada cv;
    {
        // This block has its own scope, so its progress window closes before the questions below.
        ProgresoCopia p(QStringLiteral("Comprobando la copia de seguridad, espere por favor..."));
        try {
            copia::recuperarDestino(B);
            cv = copia::verificarCopia(B, sesion);
        } catch (const copia::ErrorRestauracion& e) {
            p.terminar();
            msError(e.mensaje(), TituloRestaurar);
            return;
        }
    }
    // The target comes from the verified company, which may differ from the company in the record.
    const QString T = copia::carpetaDestino(maestra, cv.empresa);
    // Refused before any question while another seat works on the company.
    try {
        copia::exigirEmpresaLibre(T, cv.empresa, cv.nombre, sesion);
    } catch (const copia::ErrorRestauracion& e) {
        msError(e.mensaje(), TituloRestaurar);
        return;
    }
    if (copia::empresaEnUso(T, sesion)) {
        msError(QStringLiteral("No se puede restaurar la copia de seguridad mientras otro usuario tenga abierta la "
                               "empresa %1 - %2.\n\nPida a los demás usuarios que cierren la empresa e inténtelo de "
                               "nuevo.\n\nLa empresa no se ha modificado.")
                    .arg(cv.empresa)
                    .arg(cv.nombre),
                TituloRestaurar);
        return;
    }
    // A backup without a manifest needs one more yes from the user.
    if (!cv.conManifiesto && !msCancelar(copia::textoSinManifiesto(cv), TituloRestaurar))
        return;
    const QString actual = copia::nombreEmpresa(maestra, cv.empresa, sesion);
    // otra is true when the company code already holds a company with a different name, compared
    // without regard to case; an empty current name never counts.
    const bool otra = !actual.isEmpty() && actual.compare(cv.nombre, Qt::CaseInsensitive) != 0;
    if (otra && !msCancelar(copia::textoOtraEmpresa(cv, actual), TituloRestaurar))
        return;
    const QString donde = enServidor(cv.empresa);
    if (!msCancelar(QStringLiteral("Se va a restaurar una copia de seguridad de la empresa: \n\n") + cv.nombre
                        + (donde.isEmpty() ? QStringLiteral("\n\nEn la ruta:\n\n") + nativa(T)
                                              : QStringLiteral("\n\nEn:\n\n") + donde)
                        + QStringLiteral("\n\nFecha realización: ")
                        + formatos::fechaCorta(reg.fecha) + QStringLiteral("\n  Hora realización: ")
                        + regional::hora(reg.hora)
                        + QStringLiteral("\n\n\nATENCIÓN: recuerde que serán eliminados los datos actuales de esta "
                                         "empresa y reemplazados por la copia de seguridad."),
                    TituloRestaurar))
        return;
    // The last warning appears in server mode or when the target folder exists. Declining it also
    // pops every override cursor that may have been stacked.
    if ((!donde.isEmpty() || QFileInfo(T).isDir())
        && !msCancelar((donde.isEmpty() ? QStringLiteral("ATENCIÓN: se van a eliminar los datos de la carpeta:\n\n") + nativa(T)
                                           : QStringLiteral("ATENCIÓN: se van a eliminar los datos de la empresa en ") + donde
                                                 + QLatin1Char('.'))
                           + QStringLiteral("\n\n\n Continúe sólo si está seguro."),
                       TituloRestaurar)) {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    ProgresoCopia p(QStringLiteral("Restaurando copia de seguridad, espere por favor..."));
    try {
        // The questions were asked above.
        copia::PreguntasRestauracion preguntas;
        // The answers were gathered above, so restaurar gets callbacks that repeat them: go ahead
        // without a manifest, and give the other-company answer as it was given.
        preguntas.sinManifiesto = [](const copia::CopiaVerificada&) { return true; };
        preguntas.otraEmpresa = [otra](const copia::CopiaVerificada&, const QString&) { return otra; };
        copia::restaurar(
            B, maestra, sesion,
            [&p](const QString& n) { p.paso(QStringLiteral("Copiando fichero ") + n); }, copiarFichero, preguntas);
    } catch (const copia::ErrorRestauracion& e) {
        p.terminar();
        msError(e.mensaje(), TituloRestaurar);
        return;
    }
    // Only now, with the data in place, is a missing company given its record.
    if (copia::recrearEmpresa(B, maestra, sesion, cv.empresa) && Datos() && Datos()->TEmpresa->isOpen())
        Datos()->TEmpresa->refresh();
    // The origin is remembered only after a restore succeeds.
    recordarCarpeta(ClaveUltimoOrigen, B);
    // The restore page then moves to the restored company's folder.
    elegirOrigen(T);
    p.terminar();
    msInfo(QStringLiteral("La copia de seguridad se ha restaurado con éxito."), TituloCopia);
    accept();
}
