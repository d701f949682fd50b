# An HTTP proxy on 127.0.0.1 that writes the address of every request it is asked for to a log, one line
# each ("GET http://p.invalid:8411/..."), and passes it on to the same port on 127.0.0.1, whatever host the
# request names, so that nothing leaves the machine and no name is looked up. Stops by itself after its time
# limit.
#   logging_proxy.py PORT_FILE LOG_FILE [SECONDS]
# The port it listens on is written to PORT_FILE once it listens.
import http.client
import http.server
import sys
import threading
import urllib.parse

import loopback

port_file, log_file = sys.argv[1], sys.argv[2]
limit = float(sys.argv[3]) if len(sys.argv) > 3 else 170
log_lock = threading.Lock()
# Headers that belong to one connection, not to the message.
HOP_BY_HOP = {"connection", "proxy-connection", "keep-alive", "te", "trailer", "transfer-encoding", "upgrade",
              "proxy-authorization", "proxy-authenticate"}


def log(line):
    with log_lock, open(log_file, "a") as out:
        out.write(line + "\n")


class Proxy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def refuse(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def do_CONNECT(self):
        log("CONNECT " + self.path)
        self.refuse(405)

    def do_GET(self):
        log("GET " + self.path)
        target = urllib.parse.urlsplit(self.path)
        if target.scheme != "http" or not target.hostname:
            self.refuse(400)
            return
        headers = {k: v for k, v in self.headers.items() if k.lower() not in HOP_BY_HOP}
        path = target.path + ("?" + target.query if target.query else "")
        upstream = http.client.HTTPConnection("127.0.0.1", target.port or 80, timeout=30)
        try:
            upstream.request("GET", path or "/", headers=headers)
            answer = upstream.getresponse()
        except OSError:
            self.refuse(502)
            return
        self.send_response(answer.status, answer.reason)
        length = answer.getheader("Content-Length")
        for name, value in answer.getheaders():
            if name.lower() not in HOP_BY_HOP:
                self.send_header(name, value)
        if length is None:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            while True:
                chunk = answer.read(64 * 1024)
                if not chunk:
                    break
                self.wfile.write(chunk)
        except OSError:
            self.close_connection = True
        upstream.close()


loopback.serve(Proxy, port_file, limit)
