#!/usr/bin/env python3
"""A small HTTP server for the window tests, on 127.0.0.1 and a free port.

Writes its port to the file named by the first argument and stops by
itself after the number of seconds given as the second.

  /page/<anything>      an HTML page whose body is the query string ?html=
  /file/<name>?body=B   B as an attachment named <name>
  /broken/<name>        announces 100000 bytes, sends 1000, closes
  /stall/<name>         announces 400000 bytes, sends 100000, then waits for
                        /release before the rest
  /sign-in/<anything>   asks for a user name and password (HTTP Basic)
"""
import http.server
import os
import sys
import threading
import urllib.parse

release = threading.Event()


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
            release.wait(60)
            try:
                self.wfile.write(b"y" * 300000)
            except OSError:
                pass
        elif kind == "sign-in":
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="Orvane staff"')
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif kind == "release":
            release.set()
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    with open(sys.argv[1] + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    threading.Timer(float(sys.argv[2]), lambda: os._exit(0)).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
