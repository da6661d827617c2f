#!/usr/bin/env python3
"""A stand-in for the agency's record submission service, on 127.0.0.1 only.

HTTPS with a client certificate required (the test CA), it takes the SOAP
request, validates the RegFactuSistemaFacturacion document against the XSD
fixtures with xmllint, recomputes every record's hash and checks its link to
a record it has seen, and answers as the agency does. What it answers for
each request comes from a script (JSON list, one entry per request; the last
one repeats; the file is read again for every request):
  {"accion": "aceptar"}                      every new record accepted
  {"accion": "errores", "codigo": 2004}      accepted with errors
  {"accion": "rechazar", "num": ["F1"], "codigo": 1100, "texto": "..."}
                                             those invoice numbers rejected
  {"accion": "cortar"}                       records stored, connection dropped unanswered
                                             ("guardar": "AceptadaConErrores" stores them so)
  {"accion": "fallo"}                        the whole submission refused (SOAP fault)
  "espera": N in any entry                   TiempoEsperaEnvio of the answer (default 0)
A record already stored is answered "already registered" (3000) with its
stored state, whatever the entry. Every request is logged as one JSON line.

  servicio_simulado.py certificados DIR CLAVE   make CA, server and client (client.p12 with CLAVE)
  servicio_simulado.py servir DIR XSD GUION DIARIO   serve; prints "PUERTO n" once listening
"""
import hashlib
import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

LR = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroLR.xsd"
SF = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/SuministroInformacion.xsd"
RESP = "https://www2.agenciatributaria.gob.es/static_files/common/internet/dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd"
SOAP = "http://schemas.xmlsoap.org/soap/envelope/"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def certificados(carpeta, clave):
    os.makedirs(carpeta, exist_ok=True)
    p = lambda n: os.path.join(carpeta, n)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
            "-days", "2", "-subj", "/CN=CA de pruebas del registro")
    ext = p("servidor.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    for nombre, sujeto, extension in (("servidor", "/CN=127.0.0.1", ext),
                                      ("cliente", "/CN=EMPRESA DE PRUEBAS/serialNumber=B00000034", None)):
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", p(nombre + ".key"), "-out", p(nombre + ".csr"),
                "-subj", sujeto)
        args = ["x509", "-req", "-in", p(nombre + ".csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
                "-CAcreateserial", "-out", p(nombre + ".pem"), "-days", "2"]
        if extension:
            args += ["-extfile", extension]
        openssl(*args)
    openssl("pkcs12", "-export", "-inkey", p("cliente.key"), "-in", p("cliente.pem"), "-certfile", p("ca.pem"),
            "-out", p("cliente.p12"), "-passout", "pass:" + clave)


def q(tag, ns=SF):
    return "{%s}%s" % (ns, tag)


def texto(e, ruta):
    x = e.find(ruta)
    return x.text if x is not None and x.text is not None else ""


def huella(r):
    """The agency's hash text of a record element, recomputed."""
    anterior = texto(r, "%s/%s/%s" % (q("Encadenamiento"), q("RegistroAnterior"), q("Huella")))
    if r.tag == q("RegistroAlta"):
        idf = r.find(q("IDFactura"))
        campos = [("IDEmisorFactura", texto(idf, q("IDEmisorFactura"))),
                  ("NumSerieFactura", texto(idf, q("NumSerieFactura"))),
                  ("FechaExpedicionFactura", texto(idf, q("FechaExpedicionFactura"))),
                  ("TipoFactura", texto(r, q("TipoFactura"))),
                  ("CuotaTotal", texto(r, q("CuotaTotal"))),
                  ("ImporteTotal", texto(r, q("ImporteTotal")))]
    else:
        idf = r.find(q("IDFactura"))
        campos = [("IDEmisorFacturaAnulada", texto(idf, q("IDEmisorFacturaAnulada"))),
                  ("NumSerieFacturaAnulada", texto(idf, q("NumSerieFacturaAnulada"))),
                  ("FechaExpedicionFacturaAnulada", texto(idf, q("FechaExpedicionFacturaAnulada")))]
    campos += [("Huella", anterior), ("FechaHoraHusoGenRegistro", texto(r, q("FechaHoraHusoGenRegistro")))]
    t = "&".join("%s=%s" % (k, v.strip()) for k, v in campos)
    return hashlib.sha256(t.encode("utf-8")).hexdigest().upper()


def servir(carpeta, xsd, guion_fichero, diario):
    estado = {"peticion": 0, "guardados": {}, "rechazados": set(), "huellas": {}}

    class Manejador(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_POST(self):
            n = estado["peticion"]
            estado["peticion"] += 1
            with open(guion_fichero) as f:  # read each time: a test may change it between runs
                guion = json.load(f) or [{"accion": "aceptar"}]
            paso = guion[min(n, len(guion) - 1)]
            cuerpo = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            apunte = {"n": n, "hora": time.time(), "accion": paso.get("accion", "aceptar"), "registros": [],
                      "errores": [], "esquema": "ok",
                      "certificado": (self.connection.getpeercert() or {}).get("subject", [])}
            try:
                sobre = ET.fromstring(cuerpo)
                doc = sobre.find("%s/%s" % (q("Body", SOAP), q("RegFactuSistemaFacturacion", LR)))
                if doc is None:
                    raise ValueError("sin RegFactuSistemaFacturacion en el cuerpo SOAP")
                with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as t:
                    t.write(ET.tostring(doc, encoding="utf-8"))
                v = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(xsd, "SuministroLR.xsd"), t.name],
                                   capture_output=True, text=True)
                os.unlink(t.name)
                if v.returncode != 0:
                    raise ValueError(v.stderr.strip())
            except Exception as e:  # the whole submission refused, as the agency's 4102
                apunte["esquema"] = str(e)
                self.anota(diario, apunte)
                return self.falta("Codigo[4102].El XML no cumple el esquema. " + str(e)[:300])
            if paso.get("accion") == "fallo":
                self.anota(diario, apunte)
                return self.falta("Codigo[4104].Error en la cabecera: el valor del campo NIF del bloque "
                                  "ObligadoEmision no está identificado.")
            obligado = texto(doc, "%s/%s/%s" % (q("Cabecera", LR), q("ObligadoEmision"), q("NIF")))
            lineas = []
            for rf in doc.findall(q("RegistroFactura", LR)):
                r = rf[0]
                alta = r.tag == q("RegistroAlta")
                idf = r.find(q("IDFactura"))
                sufijo = "" if alta else "Anulada"
                clave = (texto(idf, q("IDEmisorFactura" + sufijo)), texto(idf, q("NumSerieFactura" + sufijo)),
                         texto(idf, q("FechaExpedicionFactura" + sufijo)), "Alta" if alta else "Anulacion")
                subs = texto(r, q("Subsanacion"))
                previo = texto(r, q("RechazoPrevio"))
                apunte["registros"].append({"num": clave[1], "tipo": clave[3], "subsanacion": subs,
                                            "rechazoPrevio": previo})
                if clave[0] != obligado:
                    apunte["errores"].append("%s: el emisor no es el obligado de la cabecera" % clave[1])
                propia = texto(r, q("Huella"))
                if huella(r) != propia:
                    apunte["errores"].append("%s: huella incorrecta" % clave[1])
                vistas = estado["huellas"].setdefault(clave[0], set())
                anterior = texto(r, "%s/%s/%s" % (q("Encadenamiento"), q("RegistroAnterior"), q("Huella")))
                if anterior and anterior not in vistas:
                    apunte["errores"].append("%s: encadenado a una huella desconocida" % clave[1])
                if not anterior and vistas and propia not in vistas:
                    apunte["errores"].append("%s: segundo primer registro del emisor" % clave[1])
                vistas.add(propia)
                if clave in estado["rechazados"] and not estado["guardados"].get(clave):
                    ok = (subs == "S" and previo == "X") if alta else previo == "S"
                    if not ok:
                        apunte["errores"].append("%s: reenvío de un rechazado sin marcar como subsanación" % clave[1])
                linea = {"clave": clave}
                if clave in estado["guardados"]:
                    linea.update(estado="Incorrecto", codigo="3000", texto="Registro de facturación duplicado.",
                                 duplicado=estado["guardados"][clave])
                elif paso.get("accion") == "rechazar" and clave[1] in paso.get("num", []):
                    estado["rechazados"].add(clave)
                    linea.update(estado="Incorrecto", codigo=str(paso.get("codigo", 1100)),
                                 texto=paso.get("texto", "Valor o tipo incorrecto del campo."))
                elif paso.get("accion") == "errores":
                    estado["guardados"][clave] = "AceptadaConErrores"
                    linea.update(estado="AceptadoConErrores", codigo=str(paso.get("codigo", 2004)),
                                 texto=paso.get("texto", "El valor del campo FechaHoraHusoGenRegistro debe ser la fecha actual del sistema de la AEAT, admitiéndose un margen de error de: 240 segundos."))
                else:
                    estado["guardados"][clave] = paso.get("guardar", "Correcta")
                    linea.update(estado="Correcto")
                lineas.append(linea)
            self.anota(diario, apunte)
            if paso.get("accion") == "cortar":
                self.close_connection = True
                self.connection.close()
                return
            self.responde(obligado, lineas, int(paso.get("espera", 0)), n)

        def anota(self, diario, apunte):
            with open(diario, "a") as f:
                f.write(json.dumps(apunte, ensure_ascii=False) + "\n")

        def envia(self, codigo, xml):
            datos = xml.encode("utf-8")
            self.send_response(codigo)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(datos)))
            self.end_headers()
            self.wfile.write(datos)

        def falta(self, texto_fallo):
            self.envia(500, '<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s"><env:Body>'
                            '<env:Fault><faultcode>env:Client</faultcode><faultstring>%s</faultstring></env:Fault>'
                            '</env:Body></env:Envelope>' % (SOAP, esc(texto_fallo)))

        def responde(self, obligado, lineas, espera, n):
            correctas = sum(1 for l in lineas if l["estado"] != "Incorrecto")
            envio = "Correcto" if correctas == len(lineas) else ("Incorrecto" if correctas == 0 else "ParcialmenteCorrecto")
            x = ['<?xml version="1.0" encoding="UTF-8"?><env:Envelope xmlns:env="%s"><env:Header/><env:Body>'
                 '<tikR:RespuestaRegFactuSistemaFacturacion xmlns:tikR="%s" xmlns:tik="%s">' % (SOAP, RESP, SF)]
            if correctas:
                x.append("<tikR:CSV>A-SIMULADO%04d</tikR:CSV>" % n)
            x.append("<tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>X</tik:NombreRazon><tik:NIF>%s</tik:NIF>"
                     "</tik:ObligadoEmision></tikR:Cabecera>" % esc(obligado))
            x.append("<tikR:TiempoEsperaEnvio>%d</tikR:TiempoEsperaEnvio><tikR:EstadoEnvio>%s</tikR:EstadoEnvio>"
                     % (espera, envio))
            for l in lineas:
                nif, num, fecha, tipo = l["clave"]
                x.append("<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%s</tik:IDEmisorFactura>"
                         "<tik:NumSerieFactura>%s</tik:NumSerieFactura><tik:FechaExpedicionFactura>%s"
                         "</tik:FechaExpedicionFactura></tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%s"
                         "</tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>%s</tikR:EstadoRegistro>"
                         % (esc(nif), esc(num), esc(fecha), tipo, l["estado"]))
                if "codigo" in l:
                    x.append("<tikR:CodigoErrorRegistro>%s</tikR:CodigoErrorRegistro>"
                             "<tikR:DescripcionErrorRegistro>%s</tikR:DescripcionErrorRegistro>"
                             % (l["codigo"], esc(l["texto"])))
                if "duplicado" in l:
                    x.append("<tikR:RegistroDuplicado><tik:IdPeticionRegistroDuplicado>SIM0001"
                             "</tik:IdPeticionRegistroDuplicado><tik:EstadoRegistroDuplicado>%s"
                             "</tik:EstadoRegistroDuplicado></tikR:RegistroDuplicado>" % l["duplicado"])
                x.append("</tikR:RespuestaLinea>")
            x.append("</tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>")
            self.envia(200, "".join(x))

    servidor = http.server.HTTPServer(("127.0.0.1", 0), Manejador)
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(os.path.join(carpeta, "servidor.pem"), os.path.join(carpeta, "servidor.key"))
    contexto.load_verify_locations(os.path.join(carpeta, "ca.pem"))
    contexto.verify_mode = ssl.CERT_REQUIRED
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
    servidor.timeout = 1
    print("PUERTO %d" % servidor.server_address[1], flush=True)
    limite = time.time() + 600  # never outlives a forgotten test
    while time.time() < limite:
        servidor.handle_request()


def esc(t):
    return str(t).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "certificados":
        certificados(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "servir":
        servir(*sys.argv[2:])
    else:
        sys.exit(__doc__)
