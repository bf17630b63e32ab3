"""Loopback tracking endpoint for the install tracker tests.

Usage: tracking_server.py RECORD_DIR

Listens on 127.0.0.1 on a free port and prints that port on one line. A POST to "/status/<code>" (with any
query) is answered with that status, any other path with 200. Before answering, request number n (from 1) is
recorded in RECORD_DIR as:
  n.body     the raw body bytes
  n.request  the request line's method and path, then one "Name: value" line per header
  n.decoded  the body parsed as a JSON object: one line per member in order, "name<TAB>value", where
             strings are written as the hex of their UTF-8 bytes and numbers as "int:<value>";
             or a single line "invalid: <reason>" when the body is not a JSON object
"""

import json
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

RECORD_DIR = sys.argv[1]
COUNTER_LOCK = threading.Lock()
COUNTER = [0]


def describe_json(body):
    try:
        value = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        return "invalid: %s\n" % error
    if not isinstance(value, dict):
        return "invalid: not an object\n"
    lines = []
    for name, member in value.items():
        if isinstance(member, bool) or not isinstance(member, (str, int)):
            return "invalid: member %s is neither a string nor an integer\n" % name
        if isinstance(member, str):
            text = member.encode("utf-8", "surrogatepass").hex()
        else:
            text = "int:%d" % member
        lines.append("%s\t%s\n" % (name, text))
    return "".join(lines)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with COUNTER_LOCK:
            COUNTER[0] += 1
            number = COUNTER[0]
        base = os.path.join(RECORD_DIR, str(number))
        with open(base + ".request", "w", encoding="utf-8") as out:
            out.write("%s %s\n" % (self.command, self.path))
            for name, value in self.headers.items():
                out.write("%s: %s\n" % (name, value))
        with open(base + ".decoded", "w", encoding="utf-8") as out:
            out.write(describe_json(body))
        # Written last: the test counts requests by their body files.
        with open(base + ".body", "wb") as out:
            out.write(body)

        status = 200
        path = self.path.split("?", 1)[0]
        if path.startswith("/status/"):
            status = int(path[len("/status/"):])
        answer = b'{"ok":true}'
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, format, *args):  # keep the test output clean
        pass


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
