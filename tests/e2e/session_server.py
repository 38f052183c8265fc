#!/usr/bin/env python3
"""A panel stand-in over plain HTTP for the session tests.

usage: session_server.py ADDRESS PORT LOG READY

GET /panel sets two cookies by response header (one with Max-Age, one for
the session); its script sets two more the same way and reports, with
GET /report, what local storage held before it wrote there. Every request
is logged as one JSON line with its path and Cookie header. The server
writes READY once it listens and stops by itself after two minutes.
"""
import http.server
import json
import sys
import threading

PAGE = b"""<!doctype html><html><head><title>panel</title><script>
const before = localStorage.getItem("kept");
localStorage.setItem("kept", "yes");
document.cookie = "script_kept=1; Max-Age=2592000; path=/";
document.cookie = "script_session=1; path=/";
fetch("/report?storage=" + encodeURIComponent(String(before)));
</script></head><body>panel</body></html>"""


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(self.server.log, "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "cookie": self.headers.get("Cookie", "")}) + "\n")
        self.send_response(200)
        if self.path == "/panel":
            self.send_header("Set-Cookie", "header_kept=1; Max-Age=2592000; HttpOnly; Path=/")
            self.send_header("Set-Cookie", "header_session=1; HttpOnly; Path=/")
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
    timer = threading.Timer(120, server.shutdown)
    timer.daemon = True
    timer.start()
    with open(ready, "w") as f:
        f.write("listening\n")
    server.serve_forever()


if __name__ == "__main__":
    main()
