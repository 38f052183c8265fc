"""A small panel server for the window's recovery tests, on 127.0.0.1 only.

Serves a stand-in for the panel and a few test pages, logs one line per
request ("<path> cache-control=<value>") and per accepted connection
("connect") to --log, and ends by itself after --lifetime seconds.
"""
import argparse
import base64
import time
import http.server
import socketserver
import ssl
import sys
import threading

PANEL = """<!doctype html><html><head><meta charset="utf-8"><title>panel</title><script>
const n = Number(sessionStorage.getItem('loads') || 0) + 1;
sessionStorage.setItem('loads', String(n));
window.__panelLoads = n;
// The window takes its keys before the page: a page that swallows every
// key must not stop them.
window.__keysSeen = [];
addEventListener('keydown', e => {
  if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) window.__keysSeen.push(e.key);
  e.preventDefault(); e.stopPropagation();
}, true);
addEventListener('load', () => fetch('/loaded?n=' + n));
</script></head><body style="height:3000px"><h1 id="panel">panel</h1>
<a id="next" href="/page2">next</a></body></html>"""

PAGE2 = """<!doctype html><html><head><title>page2</title></head><body><h1 id="page2">page 2</h1></body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    flaky_left = {}

    def log_message(self, *args):
        pass

    def record(self):
        with self.server.log_lock:
            self.server.log.write("%s cache-control=%s\n" % (self.path, self.headers.get("Cache-Control", "")))
            self.server.log.flush()

    def send(self, status, body, extra=()):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "max-age=3600")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def fail_then_panel(self, path, times, body, extra=()):
        """Answers `path` 503 with `body` the first `times` times, then the panel."""
        left = Handler.flaky_left.setdefault(path, times)
        if left > 0:
            Handler.flaky_left[path] = left - 1
            self.send(503, body, extra)
        else:
            self.send(200, PANEL)

    def do_GET(self):
        self.record()
        path = self.path.split("?")[0]
        if path == "/app/qaltis":
            self.send(200, PANEL)
        elif path == "/page2":
            self.send(200, PAGE2)
        elif path == "/loaded":
            self.send(204, "")
        elif path == "/auth":
            expected = "Basic " + base64.b64encode(b"ada:s3cret").decode()
            if self.headers.get("Authorization") == expected:
                self.send(200, "<!doctype html><title>in</title><p id=in>signed in</p>")
            else:
                self.send(401, "no", [("WWW-Authenticate", 'Basic realm="Orvane staff"')])
        elif path.startswith("/bare/"):
            # 503 with nothing to show, as many times as the path says.
            self.fail_then_panel(path, int(path.split("/")[2]), "")
        elif path.startswith("/big/"):
            # A long maintenance page (its length sent ahead), once.
            self.fail_then_panel(path, 1, "<!doctype html><p id=big>long notice</p>" + "<p>line</p>" * 20000,
                                 [("Retry-After", "5")])
        elif path.startswith("/maintenance/"):
            # A maintenance page that asks to be tried again in as many
            # seconds as the path says, once.
            self.fail_then_panel(path, 1, "<!doctype html><title>maintenance</title><p id=notice>back soon</p>",
                                 [("Retry-After", path.split("/")[2])])
        elif path.startswith("/stalled/"):
            # 503 whose page never ends (its length sent ahead, then a
            # little, then nothing), once.
            if Handler.flaky_left.setdefault(path, 1) > 0:
                Handler.flaky_left[path] = 0
                self.send_response(503)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", "100000")
                self.end_headers()
                self.wfile.write(b"<!doctype html><p>down for" + b" " * 8192)
                self.wfile.flush()
                time.sleep(60)
            else:
                self.send(200, PANEL)
        elif path.startswith("/flaky/"):
            # 503 with a page, as many times as the path says.
            self.fail_then_panel(path, int(path.split("/")[2]),
                                 "<!doctype html><script>window.__served = 1</script><p>upstream down</p>")
        else:
            self.send(404, "not here")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that drop a connection (a refused certificate, a killed
        # process) are part of the tests.
        pass

    def get_request(self):
        sock, address = super().get_request()
        with self.log_lock:
            self.log.write("connect\n")
            self.log.flush()
        return sock, address


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--lifetime", type=float, default=240)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    server.log = open(args.log, "a")
    server.log_lock = threading.Lock()
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # The handshake happens on the handler's thread, so a client that
        # refuses the certificate only ends its own connection.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Timer(args.lifetime, server.shutdown).start()
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
