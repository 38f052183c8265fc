#!/usr/bin/env python3
"""A small HTTP server for the window tests, on 127.0.0.1 and a free port.

Writes its port to the file named by the first argument and stops by
itself after the number of seconds given as the second. With
ORVANE_E2E_TLS_CERT and ORVANE_E2E_TLS_KEY set, it answers the same over
HTTPS on a second port, written to the file ORVANE_E2E_TLS_PORT_FILE names.

  /page/<anything>      an HTML page whose body is the query string ?html=
  /file/<name>?body=B   B as an attachment named <name>
  /broken/<name>        announces 100000 bytes, sends 1000, closes
  /stall/<name>?group=G announces 400000 bytes, sends 100000, then waits for
                        /release?group=G before the rest (the group "" unless
                        given)
  /auth/<realm>/<name>  answers 401 asking for Basic sign-in to <realm> until
                        the request signs in as user "ann", password "pw";
                        then a 1x1 GIF. /auth-count?realm=R gives how many
                        requests of R came, and how many of them signed in.
  /sign-in/<anything>   asks for a user name and password (HTTP Basic)
"""
import base64
import http.server
import os
import ssl
import sys
import threading
import urllib.parse

releases = {}
releases_lock = threading.Lock()
auth_counts = {}
SIGNED_IN = "Basic " + base64.b64encode(b"ann:pw").decode()
GIF = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")


def release_of(group):
    with releases_lock:
        return releases.setdefault(group, threading.Event())


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def attachment_headers(self, name, length):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
        self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        parts = url.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        name = urllib.parse.unquote(parts[2]) if len(parts) > 2 else ""
        if kind == "page":
            body = query.get("html", [""])[0].encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif kind == "file":
            body = query.get("body", ["content of " + name])[0].encode()
            self.attachment_headers(name, len(body))
            self.wfile.write(body)
        elif kind == "broken":
            self.attachment_headers(name, 100000)
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
        elif kind == "stall":
            self.attachment_headers(name, 400000)
            self.wfile.write(b"y" * 100000)
            self.wfile.flush()
            release_of(query.get("group", [""])[0]).wait(60)
            try:
                self.wfile.write(b"y" * 300000)
            except OSError:
                pass
        elif kind == "sign-in":
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Orvane staff"')
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "auth":
            realm = name.split("/", 1)[0]
            signed_in = self.headers.get("Authorization") == SIGNED_IN
            with releases_lock:
                counts = auth_counts.setdefault(realm, [0, 0])
                counts[0] += 1
                counts[1] += 1 if signed_in else 0
            if signed_in:
                self.send_response(200)
                self.send_header("Content-Type", "image/gif")
                self.send_header("Content-Length", str(len(GIF)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(GIF)
            else:
                self.send_response(401)
                self.send_header("WWW-Authenticate", 'Basic realm="%s"' % realm)
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif kind == "auth-count":
            with releases_lock:
                counts = auth_counts.get(query.get("realm", [""])[0], [0, 0])
            body = ("%d %d" % (counts[0], counts[1])).encode()
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Access-Control-Allow-Origin", "*")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif kind == "release":
            release_of(query.get("group", [""])[0]).set()
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def write_port(path, server):
    with open(path + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(path + ".tmp", path)


def serve_tls():
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.environ["ORVANE_E2E_TLS_CERT"], os.environ["ORVANE_E2E_TLS_KEY"])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    write_port(os.environ["ORVANE_E2E_TLS_PORT_FILE"], server)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if os.environ.get("ORVANE_E2E_TLS_CERT"):
        serve_tls()
    write_port(sys.argv[1], server)
    threading.Timer(float(sys.argv[2]), lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
