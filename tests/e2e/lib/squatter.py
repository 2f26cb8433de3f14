#!/usr/bin/python3
"""Plays another local account: listens on each socket path given, open to everyone (0777), and
reports every connection it gets on its standard output, then hangs up."""
import os
import selectors
import socket
import sys

selector = selectors.DefaultSelector()
for path in sys.argv[1:]:
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    os.chmod(path, 0o777)
    server.listen()
    selector.register(server, selectors.EVENT_READ, path)
print("ready", flush=True)
while True:
    for key, _ in selector.select():
        peer, _ = key.fileobj.accept()
        print(f"connection {key.data}", flush=True)
        peer.close()
