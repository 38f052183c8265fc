#!/usr/bin/env python3
"""A panel stand-in for the session tests.

usage: session_server.py ADDRESS PORT LOG READY [CERT KEY]

GET /panel sets two cookies by response header (one with Max-Age, one for
the session); its script sets two more the same way and reports, with
GET /report, what local storage held before it wrote there. A "tag" query
parameter is appended to every cookie name. With CERT and KEY the server
speaks HTTPS and the cookies are Secure. Every request is logged as one
JSON line with its path and Cookie header. PORT 0 takes a free port; the
port is written to READY once the server listens. It stops by itself after
two minutes.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import urllib.parse

PAGE = """<!doctype html><html><head><title>panel</title><script>
const tag = new URLSearchParams(location.search).get("tag") || "";
const secure = location.protocol === "https:" ? "; Secure" : "";
const before = localStorage.getItem("kept");
localStorage.setItem("kept", "yes");
document.cookie = "script_kept" + tag + "=1; Max-Age=2592000; path=/" + secure;
document.cookie = "script_session" + tag + "=1; path=/" + secure;
fetch("/report?storage=" + encodeURIComponent(String(before)));
</script></head><body>panel</body></html>""".encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(self.server.log, "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "cookie": self.headers.get("Cookie", "")}) + "\n")
        url = urllib.parse.urlsplit(self.path)
        tag = urllib.parse.parse_qs(url.query).get("tag", [""])[0]
        secure = "; Secure" if self.server.secure else ""
        self.send_response(200)
        if url.path == "/panel":
            self.send_header("Set-Cookie",
                             f"header_kept{tag}=1; Max-Age=2592000; HttpOnly; Path=/{secure}")
            self.send_header("Set-Cookie", f"header_session{tag}=1; HttpOnly; Path=/{secure}")
            body = PAGE
            self.send_header("Content-Type", "text/html")
        else:
            body = b"ok"
            self.send_header("Content-Type", "text/plain")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    address, port, log, ready = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    server = http.server.ThreadingHTTPServer((address, port), Handler)
    server.log = log
    server.secure = len(sys.argv) > 6
    if server.secure:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[5], sys.argv[6])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    timer = threading.Timer(120, server.shutdown)
    timer.daemon = True
    timer.start()
    with open(ready + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(ready + ".tmp", ready)
    server.serve_forever()


if __name__ == "__main__":
    main()
