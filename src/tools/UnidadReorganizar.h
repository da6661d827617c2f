#pragma once
// TFormReorganizar: compacts and reindexes every table of the open company.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QProgressBar;
class QPushButton;

class TFormReorganizar : public QDialog {
    Q_OBJECT
public:
    explicit TFormReorganizar(QWidget* parent = nullptr);

    QCheckBox* OpCompactar = nullptr;
    QCheckBox* OpReindexar = nullptr;
    QProgressBar* PCompactar = nullptr;
    QProgressBar* PReindexar = nullptr;
    QPushButton* BAceptar = nullptr;
    QPushButton* BCancelar = nullptr;

    // The nine company tables in the order they are processed.
    static QStringList tablas();

    void BAceptarClick();
};
