#!/usr/bin/python3
"""A stand-in session bus that lets one client in, as the bus does
(authentication, the answer to its Hello), and then never stops sending it
signals: the word that notifications were closed, as fast as the socket
takes them, for SECONDS or until the client goes. It answers no call.

   flooding_bus.py SOCKET SECONDS

It says "ready" on standard output once it listens on SOCKET."""
import os
import socket
import struct
import sys
import time

path, seconds = sys.argv[1], float(sys.argv[2])


def padded(data, boundary):
    return data + b"\0" * (-len(data) % boundary)


def field(code, type_, value):
    """One header field (a struct, which starts on 8)."""
    if type_ == "g":
        encoded = bytes([len(value)]) + value.encode() + b"\0"
    elif type_ == "u":
        encoded = struct.pack("<I", value)
    else:
        encoded = struct.pack("<I", len(value)) + value.encode() + b"\0"
    return bytes([code, 1]) + type_.encode() + b"\0" + encoded


def message(kind, serial, fields, body):
    """A little-endian message of `kind` that wants no reply."""
    header = b""
    for f in fields:
        header = padded(header, 8) + field(*f)
    fixed = struct.pack("<cBBBIII", b"l", kind, 1, 1, len(body), serial,
                        len(header))
    return padded(fixed + header, 8) + body


def hello_reply(serial):
    return message(2, 1, [(5, "u", serial), (6, "s", ":1.1"),
                          (7, "s", "org.freedesktop.DBus"), (8, "g", "s")],
                   struct.pack("<I", 4) + b":1.1\0")


def closed_signal(serial):
    """org.freedesktop.Notifications.NotificationClosed(id, reason)."""
    return message(4, serial, [(1, "o", "/org/freedesktop/Notifications"),
                               (2, "s", "org.freedesktop.Notifications"),
                               (3, "s", "NotificationClosed"),
                               (6, "s", ":1.1"), (7, "s", ":1.2"),
                               (8, "g", "uu")],
                   struct.pack("<II", serial, 2))


def authenticate(client):
    """The authentication's lines, answered until BEGIN; the serial of
    the Hello call that follows it."""
    received = b""
    while True:
        while b"\r\n" not in received:
            chunk = client.recv(4096)
            if not chunk:
                sys.exit(0)
            received += chunk
        line, received = received.split(b"\r\n", 1)
        line = line.lstrip(b"\0")
        if line.startswith(b"AUTH"):
            answer = b"DATA" if line.strip() == b"AUTH EXTERNAL" else b"OK " + b"0" * 32
            client.sendall(answer + b"\r\n")
        elif line.startswith(b"DATA"):
            client.sendall(b"OK " + b"0" * 32 + b"\r\n")
        elif line.startswith(b"NEGOTIATE_UNIX_FD"):
            client.sendall(b"AGREE_UNIX_FD\r\n")
        elif line.startswith(b"BEGIN"):
            break
    while len(received) < 16:
        chunk = client.recv(4096)
        if not chunk:
            sys.exit(0)
        received += chunk
    order = "<" if received[0:1] == b"l" else ">"
    return struct.unpack(order + "I", received[8:12])[0]


server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
print("ready", flush=True)
client, _ = server.accept()
client.sendall(hello_reply(authenticate(client)))
# As much queued as the system lets it (the client never finds nothing
# to read), and written as soon as there is any room: a blocking write
# would wait until the client had read most of it.
client.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 23)
client.setblocking(False)
flood = memoryview(b"".join(closed_signal(serial) for serial in range(2, 2002)))
end = time.monotonic() + seconds
at = 0
try:
    while time.monotonic() < end:
        try:
            at = (at + client.send(flood[at:])) % len(flood)
        except BlockingIOError:
            pass
except OSError:
    pass  # the client went
os.unlink(path)
