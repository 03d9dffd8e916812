#!/usr/bin/python3
"""A mail server for tests on 127.0.0.1 (aiosmtpd).

Prints "PORT <n>" once it listens (port chosen by the system) and keeps every message it
accepts in the output folder: <n>.eml (the message as received) and <n>.json (envelope
sender, recipients, whether the session was encrypted, who signed in). Every sign-in
attempt is appended to auth.log as "<mechanism> <login> ok|refused".

Options:
  --dir DIR              output folder (required)
  --port N               listen on this port (default: one the system chooses)
  --starttls CERT KEY    offer STARTTLS with this certificate
  --smtps CERT KEY       encrypted from the first byte (implicit TLS)
  --auth LOGIN PASSWORD  offer AUTH (also on a plain connection) and accept only these
  --refuse-rcpt DOMAIN   answer 550 to recipients in this domain
  --stall-data           never answer the end of the message
  --silent               accept connections and never say anything
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def tls_context(cert, key):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return ctx


class Handler:
    def __init__(self, args):
        self.args = args
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.args.refuse_rcpt and address.lower().endswith("@" + self.args.refuse_rcpt.lower()):
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.args.stall_data:
            await asyncio.sleep(3600)
        self.count += 1
        base = os.path.join(self.args.dir, str(self.count))
        login = None
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            login = session.auth_data.login.decode("utf-8", "replace")
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "tls": session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None,
            "login": login,
        }
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".json.part", "w") as f:
            json.dump(info, f)
        os.rename(base + ".json.part", base + ".json")
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--starttls", nargs=2)
    p.add_argument("--smtps", nargs=2)
    p.add_argument("--auth", nargs=2)
    p.add_argument("--refuse-rcpt")
    p.add_argument("--stall-data", action="store_true")
    p.add_argument("--silent", action="store_true")
    args = p.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode("utf-8", "replace") == args.auth[0]
              and auth_data.password.decode("utf-8", "replace") == args.auth[1])
        login = auth_data.login.decode("utf-8", "replace") if isinstance(auth_data, LoginPassword) else "?"
        with open(os.path.join(args.dir, "auth.log"), "a") as f:
            f.write("%s %s %s\n" % (mechanism, login, "ok" if ok else "refused"))
        return AuthResult(success=ok, auth_data=auth_data if ok else None)

    handler = Handler(args)
    kwargs = {"hostname": "mail.test", "decode_data": False}
    if args.starttls:
        kwargs["tls_context"] = tls_context(*args.starttls)
    if args.auth:
        kwargs["authenticator"] = authenticator
        kwargs["auth_require_tls"] = False
    ssl_ctx = tls_context(*args.smtps) if args.smtps else None

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    if args.silent:
        async def hold(reader, writer):
            await asyncio.sleep(3600)
        server = loop.run_until_complete(asyncio.start_server(hold, "127.0.0.1", args.port))
    else:
        server = loop.run_until_complete(
            loop.create_server(lambda: SMTP(handler, loop=loop, **kwargs), "127.0.0.1", args.port, ssl=ssl_ctx))
    port = server.sockets[0].getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    try:
        loop.run_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
