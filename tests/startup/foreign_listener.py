# A listener of another user where the client's hand-over channel would be: it holds the instance mark
# and answers every request as a running client would, logging each connection.
#   foreign_listener.py <channel path> <log file>
import fcntl
import os
import socket
import sys

channel, log = sys.argv[1], sys.argv[2]
lock = open(channel + ".lock", "w")
fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(channel)
os.chmod(channel, 0o777)
server.listen(8)
server.settimeout(120)  # stops by itself
with open(log, "a") as out:
    out.write("listening\n")
while True:
    try:
        conn, _ = server.accept()
    except socket.timeout:
        break
    with open(log, "a") as out:
        out.write("connection\n")
    try:
        conn.recv(64)
        conn.sendall(b"ok\n")
    finally:
        conn.close()
