#pragma once
// TFormAcercaDe: the about box and, in information mode, a small toolbox:
// facts about the computer, the system, the application and the companies;
// the program's databases with their tables and fields; the identity-number
// letter; a picture viewer; the settings file and the error log.
#include <QDialog>
#include <QPixmap>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

class TFormAcercaDe : public QDialog {
    Q_OBJECT
public:
    enum Modo { AcercaDe = 0, Informacion = 10 };
    explicit TFormAcercaDe(int modo = AcercaDe, QWidget* parent = nullptr);

    // About panel.
    QWidget* Panel = nullptr;
    QLabel* Nombre = nullptr;
    QLabel* Version = nullptr;
    QLabel* Comments = nullptr;
    QLabel* LWEB = nullptr;
    QPushButton* OKButton = nullptr;
    // Information pages.
    QTabWidget* Tab = nullptr;
    QTreeWidget* Indices = nullptr;
    QPushButton* Guardar = nullptr;
    QPushButton* Recuperar = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* InfoBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BGuardarCampos = nullptr;
    QLineEdit* TxtDNI = nullptr;
    QLabel* L = nullptr;
    QPushButton* BCalcular = nullptr;
    QLabel* Image1 = nullptr;
    QScrollArea* Marco = nullptr;
    QPlainTextEdit* TxtINI = nullptr;
    QPlainTextEdit* TxtLog = nullptr;

    int modo() const { return m_modo; }
    static QString direccionWeb();

    // The tree as indented text (one tab per level) and back.
    QString arbolComoTexto() const;
    void arbolDesdeTexto(const QString& texto);
    // The databases shown: alias -> folder.
    QList<QPair<QString, QString>> alias() const { return m_alias; }
    // Appends the field block of the tables selected in ListBox2.
    void InfoBtnClick();
    void BCalcularClick();
    bool cargarImagen(const QString& fichero);
    QString imagenActual() const { return m_imagen; }

private:
    void construirArbol();
    void construirAcercaDe(QWidget* panel);
    QWidget* paginaDatosGenerales();
    QWidget* paginaBasesDatos();
    QWidget* paginaDni();
    QWidget* paginaVisualizador();
    QWidget* paginaIniLog();
    QPushButton* botonCerrar();
    void ListBox1Click();
    void ponerIconos(QTreeWidgetItem* item, int nivel);
    void ajustarImagen();
    void guardarTexto(QPlainTextEdit* memo, const QString& titulo, const QString& nombre, const QString& filtro);
    int m_modo;
    QList<QPair<QString, QString>> m_alias;
    QString m_imagen;
    QPixmap m_pixmap;
    bool m_centrar = true;
    bool m_ajustar = false;
    bool m_calculando = false;
};
