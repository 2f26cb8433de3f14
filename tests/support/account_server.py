#!/usr/bin/python3
"""A scripted HTTPS account server for tests.

Answers each path with what the script file (JSON, read again for every request) says:
  {"/api/v1/app-configs": {"status": 200, "body": "...", "truncate": false, "redirect": null}}
or, per Authorization header, {"by_auth": {"Bearer x": {...}}}; "delay" (seconds) holds the answer back;
"endless": true sends a body that never ends, until the caller hangs up.
and appends every request it saw to the log file as one JSON line: method, path, headers in
the order they arrived, and the body.
"""
import argparse
import json
import os
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def watch_stop_file(path, patience_seconds=900):
    # A caller that died never writes the file: end after a while anyway.
    deadline = time.monotonic() + patience_seconds
    while not os.path.exists(path) and time.monotonic() < deadline:
        time.sleep(0.05)
    # Taking the file away tells the caller we are going.
    try:
        os.remove(path)
    except OSError:
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--stop-file", help="end when this file appears (for callers that cannot signal us)")
    args = parser.parse_args()
    if args.stop_file:
        threading.Thread(target=watch_stop_file, args=(args.stop_file,), daemon=True).start()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *_):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({
                    "method": self.command,
                    "path": self.path,
                    "headers": [[k, v] for k, v in self.headers.items()],
                    "body": body.decode("utf-8", "replace"),
                }) + "\n")
            with open(args.script, encoding="utf-8") as f:
                script = json.load(f)
            answer = script.get(self.path, {"status": 404, "body": "no such path"})
            # An answer may depend on the token the request carries, and may keep the caller waiting.
            if "by_auth" in answer:
                answer = answer["by_auth"].get(self.headers.get("Authorization", ""), {"status": 401, "body": ""})
            if answer.get("delay"):
                time.sleep(answer["delay"])
            if answer.get("redirect"):
                self.send_response(answer.get("status", 302))
                self.send_header("Location", answer["redirect"])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if answer.get("endless"):
                self.send_response(answer.get("status", 200))
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                chunk = b"[" * 65536
                try:
                    while True:
                        self.wfile.write(chunk)
                except (BrokenPipeError, ConnectionResetError, OSError):
                    return
            data = bytes.fromhex(answer["body_hex"]) if "body_hex" in answer else answer.get("body", "").encode("utf-8")
            self.send_response(answer["status"])
            self.send_header("Content-Type", answer.get("content_type", "application/json"))
            if answer.get("truncate"):
                # Promise more than is sent, then hang up: the body cannot be read.
                self.send_header("Content-Length", str(len(data) + 100))
                self.end_headers()
                self.wfile.write(data)
                self.wfile.flush()
                self.close_connection = True
                return
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            try:
                self.wfile.write(data)
            except OSError:
                pass  # the caller hung up first, as it may with an answer too large

        do_GET = handle_any
        do_POST = handle_any

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(server.server_address[1]))
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
