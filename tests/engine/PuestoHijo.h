#pragma once
// A seat in another process, for tests and benchmarks that need a real
// second process (killed, frozen, reaching the folder by another path).
// The same executable runs as the child with "--hijo NET CARPETA NOMBRE" and
// answers one line per command read from its standard input:
//   editar K   locate representative K and edit it   -> "ok" | "error <code>"
//   nombre V   set its name                           -> "ok"
//   grabar     post                                   -> "ok" | "error <code>"
//   ventas     insert sales from max(Codigo) + 1 on, forever, one line
//              "hecho <codigo>" after each post has returned
//   lista      close the table, keep the folder open with a list query
//   cerrar     close the folder (and every data set on it)
//   congelar P the next post stops this process (SIGSTOP) at point P of
//              interno::ponPausaGrabacion               -> "ok"
//   doble      one transaction over Comercial and Venta, killed (SIGKILL)
//              at its commit point
//   fin        exit
#include "engine/Interno.h"
#include "engine/Motor.h"

#include <QCoreApplication>
#include <QProcess>
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace hijo {

// SQLite's integrity check of a file: "ok" or its first complaint. Opened
// read-write, as every reader of the program opens it: a hot journal left by
// a killed writer is rolled back first (a read-only connection cannot).
inline QString integridad(const QString& fichero)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(fichero.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    QString r = QStringLiteral("no abre");
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return r;
}

inline int ejecutar(int argc, char** argv)
{
    using namespace motor;
    if (argc < 5)
        return 2;
    QCoreApplication app(argc, argv);
    Session s(QString::fromLocal8Bit(argv[4]));
    s.setNetDir(QString::fromLocal8Bit(argv[2]));
    s.setUserName(QString::fromLocal8Bit(argv[4]));
    s.open();
    Database db(&s, QStringLiteral("Provenda"));
    db.setPath(QString::fromLocal8Bit(argv[3]));
    Table c;
    c.setDatabase(&db);
    c.setTableName(QStringLiteral("Comercial.DB"));
    c.open();
    std::unique_ptr<Query> lista;
    auto responde = [](const std::string& linea) {
        std::fputs((linea + "\n").c_str(), stdout);
        std::fflush(stdout);
    };
    std::string linea;
    while (std::getline(std::cin, linea)) {
        const QString l = QString::fromStdString(linea);
        const QString orden = l.section(QLatin1Char(' '), 0, 0);
        const QString arg = l.section(QLatin1Char(' '), 1);
        try {
            if (orden == QLatin1String("editar")) {
                c.refresh();
                c.locate(QStringLiteral("Codigo"), arg);
                c.edit();
            } else if (orden == QLatin1String("nombre")) {
                c.fieldByName(QStringLiteral("Nombre"))->setValue(arg);
            } else if (orden == QLatin1String("grabar")) {
                c.post();
            } else if (orden == QLatin1String("ventas")) {
                Table v;
                v.setDatabase(&db);
                v.setTableName(QStringLiteral("Venta.db"));
                v.open();
                v.last();
                int n = v.isEmpty() ? 1 : v.fieldByName(QStringLiteral("Codigo"))->asInteger() + 1;
                for (;; ++n) {
                    v.insert();
                    v.fieldByName(QStringLiteral("Codigo"))->setValue(n);
                    v.fieldByName(QStringLiteral("Importe"))->setValue(n * 1.25);
                    v.fieldByName(QStringLiteral("Foto"))->setValue(QByteArray(1500, char(n)));
                    v.post();
                    responde("hecho " + std::to_string(n));
                    // "ventas N": a pause of N ms between posts, the pace of a
                    // person typing; without it the posts are back to back.
                    if (const int pausa = arg.toInt(); pausa > 0)
                        QThread::msleep(pausa);
                }
            } else if (orden == QLatin1String("lista")) {
                c.close();
                lista = std::make_unique<Query>();
                lista->setDatabase(&db);
                lista->setSql({QStringLiteral("SELECT * FROM Comercial")});
                lista->open();
            } else if (orden == QLatin1String("cerrar")) {
                db.close();
            } else if (orden == QLatin1String("congelar")) {
                const int punto = arg.toInt();
                interno::ponPausaGrabacion([punto](int p) {
                    if (p == punto) {
                        interno::ponPausaGrabacion({});
                        std::raise(SIGSTOP);
                    }
                });
            } else if (orden == QLatin1String("doble")) {
                interno::ponPausaSuperDiario([] { std::raise(SIGKILL); });
                interno::adjuntaPara(db, QStringLiteral("Comercial Venta"));
                interno::ejecuta(interno::conexion(db),
                                 QStringLiteral("BEGIN IMMEDIATE; UPDATE Comercial SET Nombre = 'Nuevo';"
                                                " INSERT INTO Venta (Codigo) VALUES (99); COMMIT"));
            } else if (orden == QLatin1String("fin")) {
                return 0;
            }
            responde("ok");
        } catch (const EDBEngineError& e) {
            responde("error " + std::to_string(e.codigo()));
        } catch (const Excepcion& e) {
            responde("error 0 " + e.mensaje().toStdString());
        }
    }
    return 0;
}

// The parent's side: starts the child and exchanges lines with it.
class Puesto {
public:
    Puesto(const QString& net, const QString& carpeta, const QString& nombre)
    {
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--hijo"), net, carpeta, nombre});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        p.waitForStarted();
    }
    ~Puesto()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
    }
    QString orden(const QString& o)
    {
        p.write((o + QLatin1Char('\n')).toUtf8());
        p.waitForBytesWritten();
        return linea();
    }
    // Next line of the child; empty when it ended or took over 20 s.
    QString linea(int msMax = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (!p.canReadLine()) {
            if (p.state() == QProcess::NotRunning || t.elapsed() > msMax)
                return {};
            p.waitForReadyRead(50);
        }
        return QString::fromUtf8(p.readLine()).trimmed();
    }
    qint64 pid() const { return p.processId(); }
    void matar()
    {
        p.kill();   // SIGKILL on Unix
        p.waitForFinished();
    }
    QProcess p;
};

} // namespace hijo
