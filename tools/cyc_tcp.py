#!/usr/bin/env python3
"""Client for the game window's local control server: sends request lines, matches the replies
by id and prints one reply line per request. Standard library only; talks to 127.0.0.1 alone.

  cyc_tcp.py --port 4370 ping 'read_ram addr=0 len=16' '{"cmd":"state"}'

A request is either a JSON object or a command name followed by key=value arguments (numbers,
true/false and everything else as strings)."""
import argparse
import json
import socket
import sys
import time


def request_line(text, ident):
    """One request line with the id set, from JSON text or 'cmd key=value ...'."""
    text = text.strip()
    if text.startswith("{"):
        obj = json.loads(text)
    else:
        parts = text.split()
        obj = {"cmd": parts[0]}
        for arg in parts[1:]:
            key, _, value = arg.partition("=")
            if value in ("true", "false"):
                obj[key] = value == "true"
            else:
                try:
                    obj[key] = int(value, 0)
                except ValueError:
                    obj[key] = value
    obj["id"] = ident
    return json.dumps(obj, separators=(",", ":"))


class Client:
    def __init__(self, port, timeout=10.0, connect_wait=10.0):
        deadline = time.monotonic() + connect_wait
        while True:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.05)
        self.buf = b""
        self.replies = {}
        self.next_id = 1

    def send(self, text):
        ident = self.next_id
        self.next_id += 1
        self.sock.sendall((request_line(text, ident) + "\n").encode())
        return ident

    def _read_line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("the server closed the connection")
            self.buf += data
        line, self.buf = self.buf.split(b"\n", 1)
        return line.decode()

    def reply(self, ident):
        """The reply line of request ident (replies of other ids are kept for later)."""
        while ident not in self.replies:
            line = self._read_line()
            self.replies[json.loads(line).get("id")] = line
        return self.replies.pop(ident)

    def call(self, text):
        return json.loads(self.reply(self.send(text)))

    def close(self):
        self.sock.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=4370)
    ap.add_argument("--timeout", type=float, default=10.0)
    ap.add_argument("requests", nargs="+")
    args = ap.parse_args()
    try:
        client = Client(args.port, args.timeout)
        ids = [client.send(r) for r in args.requests]
        failed = False
        for ident in ids:
            line = client.reply(ident)
            failed = failed or not json.loads(line).get("ok")
            print(line, flush=True)
        client.close()
    except (OSError, ValueError, ConnectionError) as e:
        print("cyc_tcp: %s" % e, file=sys.stderr)
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
