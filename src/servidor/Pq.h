/*
 * Routes every libpq call in code that includes this header through a table of pointers filled at
 * run time. One list, PROVENDA_PQ_FUNCIONES, is expanded by redefining PROVENDA_PQ each time: as
 * the table's fields here and as dlsym lookups in Pq.cpp. The renaming macros at the end are
 * written out by hand to match that list. A libpq function the program uses must be in both, or
 * calls to it still bind to the linked library. <libpq-fe.h> stays included for libpq's types and
 * for each function's declared signature.
 */
#pragma once
// libpq, loaded the first time a server is used rather than when a program
// starts: it brings a dozen libraries with it (TLS, LDAP, SASL, Kerberos),
// each one symbols to bind before the first window shows, and the folder
// mode never needs any of them. Code that talks to the server includes this
// header instead of <libpq-fe.h>; the calls read as libpq's own.
#include <libpq-fe.h>

// Each entry must be libpq's exact exported name: it is both a field of Biblioteca and the string
// passed to dlsym. Any name that is not found makes the whole library unusable, not just that one
// call.
#define PROVENDA_PQ_FUNCIONES \
    PROVENDA_PQ(PQconnectdbParams) \
    PROVENDA_PQ(PQconnectionNeedsPassword) \
    PROVENDA_PQ(PQconninfoParse) \
    PROVENDA_PQ(PQconninfoFree) \
    PROVENDA_PQ(PQstatus) \
    PROVENDA_PQ(PQtransactionStatus) \
    PROVENDA_PQ(PQerrorMessage) \
    PROVENDA_PQ(PQfinish) \
    PROVENDA_PQ(PQhost) \
    PROVENDA_PQ(PQport) \
    PROVENDA_PQ(PQdb) \
    PROVENDA_PQ(PQuser) \
    PROVENDA_PQ(PQbackendPID) \
    PROVENDA_PQ(PQserverVersion) \
    PROVENDA_PQ(PQparameterStatus) \
    PROVENDA_PQ(PQsocket) \
    PROVENDA_PQ(PQsetClientEncoding) \
    PROVENDA_PQ(PQsetNoticeProcessor) \
    PROVENDA_PQ(PQconsumeInput) \
    PROVENDA_PQ(PQisBusy) \
    PROVENDA_PQ(PQflush) \
    PROVENDA_PQ(PQreset) \
    PROVENDA_PQ(PQexec) \
    PROVENDA_PQ(PQexecParams) \
    PROVENDA_PQ(PQprepare) \
    PROVENDA_PQ(PQexecPrepared) \
    PROVENDA_PQ(PQsendQuery) \
    PROVENDA_PQ(PQsendQueryParams) \
    PROVENDA_PQ(PQsetSingleRowMode) \
    PROVENDA_PQ(PQgetResult) \
    PROVENDA_PQ(PQresultStatus) \
    PROVENDA_PQ(PQresultErrorMessage) \
    PROVENDA_PQ(PQresultErrorField) \
    PROVENDA_PQ(PQclear) \
    PROVENDA_PQ(PQntuples) \
    PROVENDA_PQ(PQnfields) \
    PROVENDA_PQ(PQfname) \
    PROVENDA_PQ(PQftable) \
    PROVENDA_PQ(PQfnumber) \
    PROVENDA_PQ(PQftype) \
    PROVENDA_PQ(PQfmod) \
    PROVENDA_PQ(PQgetvalue) \
    PROVENDA_PQ(PQgetisnull) \
    PROVENDA_PQ(PQgetlength) \
    PROVENDA_PQ(PQcmdTuples) \
    PROVENDA_PQ(PQbinaryTuples) \
    PROVENDA_PQ(PQputCopyData) \
    PROVENDA_PQ(PQputCopyEnd) \
    PROVENDA_PQ(PQgetCopyData) \
    PROVENDA_PQ(PQescapeIdentifier) \
    PROVENDA_PQ(PQescapeLiteral) \
    PROVENDA_PQ(PQunescapeBytea) \
    PROVENDA_PQ(PQfreemem) \
    PROVENDA_PQ(PQgetCancel) \
    PROVENDA_PQ(PQfreeCancel) \
    PROVENDA_PQ(PQcancel)

namespace servidor::pq {

// Every field starts null and, once loaded, holds libpq's function under its own name with the
// type of its declaration, so a call through it takes the same arguments as the direct call.
struct Biblioteca {
// Redefined here to declare one field per entry, and undefined right after so that Pq.cpp can give
// the same macro its own meaning.
#define PROVENDA_PQ(f) decltype(&::f) f = nullptr;
    PROVENDA_PQ_FUNCIONES
#undef PROVENDA_PQ
};

// libpq's functions. Throws ErrorServidor, with what to install, when the
// library cannot be loaded; the first call is a connection string's parse or
// a connection, so nothing is ever half-done for want of it.
const Biblioteca& api();

} // namespace servidor::pq

#ifndef PROVENDA_PQ_PROPIO
// Each call site becomes api() followed by a member access, so it can throw ErrorServidor and
// checks the load state on every call. The parentheses let PQexec(conn, sql) call the pointer with
// its arguments. These macros are skipped in Pq.cpp, where they would replace the libpq names that
// its lookups rely on.
#define PQconnectdbParams (::servidor::pq::api().PQconnectdbParams)
#define PQconnectionNeedsPassword (::servidor::pq::api().PQconnectionNeedsPassword)
#define PQconninfoParse (::servidor::pq::api().PQconninfoParse)
#define PQconninfoFree (::servidor::pq::api().PQconninfoFree)
#define PQstatus (::servidor::pq::api().PQstatus)
#define PQtransactionStatus (::servidor::pq::api().PQtransactionStatus)
#define PQerrorMessage (::servidor::pq::api().PQerrorMessage)
#define PQfinish (::servidor::pq::api().PQfinish)
#define PQhost (::servidor::pq::api().PQhost)
#define PQport (::servidor::pq::api().PQport)
#define PQdb (::servidor::pq::api().PQdb)
#define PQuser (::servidor::pq::api().PQuser)
#define PQbackendPID (::servidor::pq::api().PQbackendPID)
#define PQserverVersion (::servidor::pq::api().PQserverVersion)
#define PQparameterStatus (::servidor::pq::api().PQparameterStatus)
#define PQsocket (::servidor::pq::api().PQsocket)
#define PQsetClientEncoding (::servidor::pq::api().PQsetClientEncoding)
#define PQsetNoticeProcessor (::servidor::pq::api().PQsetNoticeProcessor)
#define PQconsumeInput (::servidor::pq::api().PQconsumeInput)
#define PQisBusy (::servidor::pq::api().PQisBusy)
#define PQflush (::servidor::pq::api().PQflush)
#define PQreset (::servidor::pq::api().PQreset)
#define PQexec (::servidor::pq::api().PQexec)
#define PQexecParams (::servidor::pq::api().PQexecParams)
#define PQprepare (::servidor::pq::api().PQprepare)
#define PQexecPrepared (::servidor::pq::api().PQexecPrepared)
#define PQsendQuery (::servidor::pq::api().PQsendQuery)
#define PQsendQueryParams (::servidor::pq::api().PQsendQueryParams)
#define PQsetSingleRowMode (::servidor::pq::api().PQsetSingleRowMode)
#define PQgetResult (::servidor::pq::api().PQgetResult)
#define PQresultStatus (::servidor::pq::api().PQresultStatus)
#define PQresultErrorMessage (::servidor::pq::api().PQresultErrorMessage)
#define PQresultErrorField (::servidor::pq::api().PQresultErrorField)
#define PQclear (::servidor::pq::api().PQclear)
#define PQntuples (::servidor::pq::api().PQntuples)
#define PQnfields (::servidor::pq::api().PQnfields)
#define PQfname (::servidor::pq::api().PQfname)
#define PQftable (::servidor::pq::api().PQftable)
#define PQfnumber (::servidor::pq::api().PQfnumber)
#define PQftype (::servidor::pq::api().PQftype)
#define PQfmod (::servidor::pq::api().PQfmod)
#define PQgetvalue (::servidor::pq::api().PQgetvalue)
#define PQgetisnull (::servidor::pq::api().PQgetisnull)
#define PQgetlength (::servidor::pq::api().PQgetlength)
#define PQcmdTuples (::servidor::pq::api().PQcmdTuples)
#define PQbinaryTuples (::servidor::pq::api().PQbinaryTuples)
#define PQputCopyData (::servidor::pq::api().PQputCopyData)
#define PQputCopyEnd (::servidor::pq::api().PQputCopyEnd)
#define PQgetCopyData (::servidor::pq::api().PQgetCopyData)
#define PQescapeIdentifier (::servidor::pq::api().PQescapeIdentifier)
#define PQescapeLiteral (::servidor::pq::api().PQescapeLiteral)
#define PQunescapeBytea (::servidor::pq::api().PQunescapeBytea)
#define PQfreemem (::servidor::pq::api().PQfreemem)
#define PQgetCancel (::servidor::pq::api().PQgetCancel)
#define PQfreeCancel (::servidor::pq::api().PQfreeCancel)
#define PQcancel (::servidor::pq::api().PQcancel)
#endif
