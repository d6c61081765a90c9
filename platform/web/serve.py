#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Serves a folder on a loopback port and prints its address: the web page, as built.

usage: serve.py FOLDER [PORT]   (a busy PORT gives the next free one)
"""
import functools
import http.server
import sys

folder = sys.argv[1]
port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=folder)
for candidate in [port] + list(range(port + 1, port + 20)) + [0]:
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", candidate), handler)
        break
    except OSError:
        continue
print(f"qx-ends in a web page: open http://127.0.0.1:{server.server_address[1]}/ "
      "(Ctrl+C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
