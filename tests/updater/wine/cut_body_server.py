# A server on 127.0.0.1 whose answers break off: every GET is answered 200 with the Content-Length of FILE
# and only the first half of its bytes, then the connection is closed. Stops by itself after its time limit.
#   cut_body_server.py PORT_FILE FILE [SECONDS]
# The port it listens on is written to PORT_FILE once it listens.
import http.server
import sys

import loopback

port_file, body_file = sys.argv[1], sys.argv[2]
limit = float(sys.argv[3]) if len(sys.argv) > 3 else 170


class CutBody(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(body_file, "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.close_connection = True


loopback.serve(CutBody, port_file, limit)
