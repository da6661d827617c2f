#pragma once
// TFormCopiaSeguridad: backup of the open company's folder to a folder the
// user chooses, and restore of a backup into its company folder.
#include "tools/CopiaSeguridad.h"

#include <QDialog>
#include <functional>

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;
class QTreeView;

class TFormCopiaSeguridad : public QDialog {
    Q_OBJECT
public:
    explicit TFormCopiaSeguridad(QWidget* parent = nullptr);

    QAction* ActCerrar = nullptr;
    QAction* ActConectar = nullptr;
    QAction* ActBuscarCarpeta = nullptr;
    QAction* ActHacerCopia = nullptr;
    QAction* ActRestaurar = nullptr;
    QAction* ActNuevaCarpeta = nullptr;
    QAction* ActEliminarCarpeta = nullptr;

    QTabWidget* Tab = nullptr;
    QWidget* TabCopia = nullptr;
    QWidget* TabRestaurar = nullptr;
    QLabel* L = nullptr;
    QComboBox* Unidad = nullptr;
    QTreeView* Carpeta = nullptr;
    QLabel* LTamano = nullptr;
    QLabel* LLibre = nullptr;
    QLabel* LOcupado = nullptr;
    QLabel* LDestino = nullptr;
    QPushButton* BCopia = nullptr;
    QComboBox* Unidad2 = nullptr;
    QTreeView* Carpeta2 = nullptr;
    QListWidget* Ficheros2 = nullptr;
    QLabel* NFicheros2 = nullptr;
    QLabel* L2 = nullptr;
    QLabel* LRuta = nullptr;
    QLabel* LFecha = nullptr;
    QLabel* LHora = nullptr;
    QLabel* LUsuario = nullptr;
    QPushButton* BRestaurar = nullptr;
    QMenu* MenuCarpeta = nullptr;
    QMenu* MenuCopia = nullptr;
    QMenu* MenuRestaurar = nullptr;

    // How each file is copied (the engine's copy when empty); tests replace it
    // to make a copy fail.
    copia::CopiaFichero copiarFichero;

    // The folder lists moved to a folder, as a click in them does.
    void elegirDestino(const QString& carpeta);
    void elegirOrigen(const QString& carpeta);

    void ActHacerCopiaExecute();
    void ActRestaurarExecute();
    // "Buscar carpeta": on the restore page it chooses the backup to restore,
    // on the backup page the destination.
    void ActBuscarCarpetaExecute();
    // How "Buscar carpeta" asks for a folder (QFileDialog when empty); tests
    // replace it. Answers "" when nothing was chosen.
    static std::function<QString(QWidget*, const QString& titulo, const QString& desde)>& elegirCarpeta();
    void ActConectarExecute();
    void NuevaCarpetaClick();
    void EliminarCarpetaClick();

private:
    QString elegirCarpeta(const QString& titulo, const QString& desde);
    void cargarUnidades(QComboBox* c);
    void UnidadChange();
    void Unidad2Change();
    void CarpetaChange();
    void Carpeta2Change();
    QString carpetaMaestra() const;
    QFileSystemModel* m_modelo = nullptr;
    QFileSystemModel* m_modelo2 = nullptr;
    QString m_origen;
};
