# What the test servers here share: listen on 127.0.0.1 on a free port, write that port to PORT_FILE once
# listening (whole, through a rename), and stop by themselves after their time limit.
import http.server
import os
import threading


def serve(handler, port_file, limit):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    threading.Timer(limit, server.shutdown).start()
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()
