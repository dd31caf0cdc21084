#!/usr/bin/python3
"""An independent SMTP server on loopback for the mail tests: Debian's
aiosmtpd (python3-aiosmtpd), with every message it accepts parsed by
Python's own e-mail package.

Started by the tests with Debian's /usr/bin/python3. It listens on an
ephemeral port of 127.0.0.1, prints "porta=<n>" on its standard output and
serves until its standard input closes. What happened is written to the
folder given with --pasta:

  eventos.txt   one line per event: "sessao", "starttls", "auth tls=0|1
                mecanismo=<m>" (never the credentials), "autenticado
                <user>", "mensagem <n>"
  msg-<n>.eml   the message as received
  msg-<n>.txt   the message as the e-mail package reads it, one field a line:
                "<name>\\t<value>", values with \\\\, \\n, \\r and \\t escaped

Options shape the server: STARTTLS (--tls) or TLS from the first byte
(--tls-implicito) with the given certificate; AUTH PLAIN/LOGIN for one
user (--auth user:password), offered only over TLS unless --auth-sem-tls;
lines removed from the EHLO reply as a man in the middle would
(--tirar STARTTLS,AUTH); a scripted reply for a command (--responder
RCPT="450 4.2.0 Caixa ocupada", DATA= for the reply after the message) and
a delay before a command's reply (--atraso RCPT=700).
"""
import argparse
import asyncio
import email
import email.policy
import hashlib
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def escapar(valor):
    return (str(valor).replace("\\", "\\\\").replace("\n", "\\n")
            .replace("\r", "\\r").replace("\t", "\\t"))


def pares(lista):
    r = {}
    for item in lista or []:
        chave, _, valor = item.partition("=")
        r[chave.upper()] = valor
    return r


def descrever(bruto):
    """The message as the e-mail package reads it (policy default: headers
    decoded, addresses parsed, defects recorded)."""
    linhas = []

    def campo(nome, valor):
        linhas.append(f"{nome}\t{escapar(valor)}")

    msg = email.message_from_bytes(bruto, policy=email.policy.default)
    maior = max((len(l) for l in bruto.split(b"\r\n")), default=0)
    campo("maior_linha", maior)
    campo("lf_isolado", int(b"\n" in bruto.replace(b"\r\n", b"")))
    for nome in ("Subject", "Date", "Message-ID", "MIME-Version"):
        if nome in msg:
            campo(nome.lower(), str(msg[nome]))
    for nome in ("From", "To", "Cc", "Reply-To", "Bcc"):
        if nome not in msg:
            continue
        cab = msg[nome]
        campo(nome.lower() + ".quantos", len(cab.addresses))
        for i, a in enumerate(cab.addresses):
            campo(f"{nome.lower()}.{i}.nome", a.display_name)
            campo(f"{nome.lower()}.{i}.endereco", a.addr_spec)
    defeitos = []
    for parte in msg.walk():
        defeitos += [type(d).__name__ for d in parte.defects]
        for cab in parte.keys():
            defeitos += [type(d).__name__ for d in getattr(parte[cab], "defects", ())]
    campo("defeitos", " ".join(defeitos))
    corpo = msg.get_body(preferencelist=("plain",))
    if corpo is not None:
        campo("texto", corpo.get_content())
    html = msg.get_body(preferencelist=("html",))
    if html is not None:
        campo("html", html.get_content())
    anexos = list(msg.iter_attachments()) if msg.is_multipart() else []
    campo("anexos", len(anexos))
    for i, a in enumerate(anexos):
        dados = a.get_payload(decode=True) or b""
        campo(f"anexo.{i}.nome", a.get_filename())
        campo(f"anexo.{i}.tipo", a.get_content_type())
        campo(f"anexo.{i}.tamanho", len(dados))
        campo(f"anexo.{i}.sha256", hashlib.sha256(dados).hexdigest())
    return "\n".join(linhas) + "\n"


class Registro:
    def __init__(self, pasta):
        self.pasta = pasta
        self.mensagens = 0

    def evento(self, texto):
        with open(os.path.join(self.pasta, "eventos.txt"), "a", encoding="utf-8") as f:
            f.write(texto + "\n")


class Tratador:
    def __init__(self, registro, args):
        self.registro = registro
        self.respostas = pares(args.responder)
        self.atrasos = pares(args.atraso)
        self.tirar = {t.strip().upper() for t in (args.tirar or "").split(",") if t.strip()}
        # A server without a user offers no AUTH at all.
        if not args.auth:
            self.tirar.add("AUTH")

    async def _esperar(self, comando):
        ms = int(self.atrasos.get(comando, "0"))
        if ms:
            await asyncio.sleep(ms / 1000)

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        await self._esperar("EHLO")
        return [r for r in responses if r[4:].split(" ")[0].upper() not in self.tirar]

    async def handle_MAIL(self, server, session, envelope, address, options):
        await self._esperar("MAIL")
        if "MAIL" in self.respostas:
            return self.respostas["MAIL"]
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        await self._esperar("RCPT")
        if "RCPT" in self.respostas:
            return self.respostas["RCPT"]
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        await self._esperar("DATA")
        if "DATA" in self.respostas:
            return self.respostas["DATA"]
        self.registro.mensagens += 1
        n = self.registro.mensagens
        bruto = envelope.original_content
        with open(os.path.join(self.registro.pasta, f"msg-{n}.eml"), "wb") as f:
            f.write(bruto)
        texto = descrever(bruto)
        texto += f"envelope.de\t{escapar(envelope.mail_from)}\n"
        texto += f"envelope.para\t{escapar(' '.join(envelope.rcpt_tos))}\n"
        with open(os.path.join(self.registro.pasta, f"msg-{n}.txt"), "w", encoding="utf-8") as f:
            f.write(texto)
        self.registro.evento(f"mensagem {n}")
        return "250 Message accepted for delivery"


class Servidor(SMTP):
    """aiosmtpd's server, recording the sessions, STARTTLS and every AUTH
    attempt with whether it came over TLS."""

    def __init__(self, *a, registro, implicito, **k):
        super().__init__(*a, **k)
        self._registro = registro
        self._implicito = implicito

    def connection_made(self, transport):
        self._registro.evento("sessao")
        super().connection_made(transport)

    async def smtp_STARTTLS(self, arg):
        self._registro.evento("starttls")
        return await super().smtp_STARTTLS(arg)

    async def smtp_AUTH(self, arg):
        tls = int(self._implicito or self._tls_protocol is not None)
        self._registro.evento(f"auth tls={tls} mecanismo={arg.split(' ')[0].upper()}")
        return await super().smtp_AUTH(arg)


def principal():
    p = argparse.ArgumentParser()
    p.add_argument("--pasta", required=True)
    p.add_argument("--cert")
    p.add_argument("--chave")
    p.add_argument("--tls", action="store_true")
    p.add_argument("--tls-implicito", action="store_true")
    p.add_argument("--auth")
    p.add_argument("--auth-sem-tls", action="store_true")
    p.add_argument("--tirar")
    p.add_argument("--responder", action="append")
    p.add_argument("--atraso", action="append")
    args = p.parse_args()
    # aiosmtpd warns about the weak set-ups some cases ask for on purpose.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    registro = Registro(args.pasta)
    contexto = None
    if args.tls or args.tls_implicito:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(args.cert, args.chave)

    autenticador = None
    if args.auth:
        usuario, _, senha = args.auth.partition(":")

        def autenticador(server, session, envelope, mechanism, auth_data):
            ok = (auth_data.login.decode() == usuario and auth_data.password.decode() == senha)
            if ok:
                registro.evento(f"autenticado {usuario}")
            return AuthResult(success=ok, handled=False)

    tratador = Tratador(registro, args)

    def fabricar():
        return Servidor(tratador, registro=registro, implicito=args.tls_implicito,
                        hostname="smtp.teste.local",
                        tls_context=contexto if args.tls else None,
                        authenticator=autenticador,
                        auth_required=bool(args.auth),
                        # Over TLS from the first byte the link is safe
                        # already (aiosmtpd only knows STARTTLS).
                        auth_require_tls=not (args.auth_sem_tls or args.tls_implicito),
                        data_size_limit=None)

    async def servir():
        laco = asyncio.get_running_loop()
        servidor = await laco.create_server(fabricar, host="127.0.0.1", port=0,
                                            ssl=contexto if args.tls_implicito else None)
        porta = servidor.sockets[0].getsockname()[1]
        print(f"porta={porta}", flush=True)
        # Serves until the test closes our standard input.
        await laco.run_in_executor(None, sys.stdin.read)
        servidor.close()

    asyncio.run(servir())


if __name__ == "__main__":
    principal()
