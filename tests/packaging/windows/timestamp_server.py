#!/usr/bin/env python3
"""An RFC 3161 timestamp server on 127.0.0.1 for the signing tests: answers each POSTed query with
`openssl ts -reply`, signed by KEY_DIR/tsa.pem (key tsa.key, chain ca.pem, settings tsa.cnf), and stops by
itself after SECONDS.

  timestamp_server.py KEY_DIR PORT SECONDS
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading


def main():
    keys, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])

    class TimestampHandler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with tempfile.TemporaryDirectory() as scratch:
                query_file = os.path.join(scratch, "query.tsq")
                reply_file = os.path.join(scratch, "reply.tsr")
                with open(query_file, "wb") as out:
                    out.write(query)
                result = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", os.path.join(keys, "tsa.cnf"), "-queryfile", query_file,
                     "-signer", os.path.join(keys, "tsa.pem"), "-inkey", os.path.join(keys, "tsa.key"),
                     "-chain", os.path.join(keys, "ca.pem"), "-out", reply_file],
                    capture_output=True)
                if result.returncode != 0:
                    sys.stderr.write(result.stderr.decode(errors="replace"))
                    self.send_error(500, "no timestamp")
                    return
                with open(reply_file, "rb") as reply:
                    data = reply.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def log_message(self, format, *args):
            sys.stderr.write("timestamp server: " + format % args + "\n")

    server = http.server.HTTPServer(("127.0.0.1", port), TimestampHandler)
    threading.Timer(seconds, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
