#!/usr/bin/env python3
"""A TCP proxy a test can break: cut_proxy.py TARGET_PORT PORT_FILE

Relays every connection to 127.0.0.1:TARGET_PORT and writes its own port to
PORT_FILE. SIGUSR1 cuts every open connection, both ways, as a dropped phone
link would; SIGUSR2 does the same and turns away (accepts and closes) every
connection until the next SIGUSR2. SIGHUP black-holes every open connection:
what either end sends is swallowed and nothing is closed, not even when one end
gives up (a phone that moved to another network); new connections relay as ever.
"""
import os
import selectors
import signal
import socket
import sys

target = ("127.0.0.1", int(sys.argv[1]))
listener = socket.create_server(("127.0.0.1", 0))
listener.setblocking(False)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(listener.getsockname()[1]))
os.replace(sys.argv[2] + ".tmp", sys.argv[2])

sel = selectors.DefaultSelector()
sel.register(listener, selectors.EVENT_READ)
peers = {}  # socket -> the socket at the other end
cut_requested = False
down = False
hole_requested = False
holed = set()  # sockets whose bytes go nowhere


def on_usr1(*_):
    global cut_requested
    cut_requested = True


def on_usr2(*_):
    global cut_requested, down
    down = not down
    cut_requested = down


def on_hup(*_):
    global hole_requested
    hole_requested = True


signal.signal(signal.SIGHUP, on_hup)
signal.signal(signal.SIGUSR1, on_usr1)
signal.signal(signal.SIGUSR2, on_usr2)


def close_pair(s):
    other = peers.pop(s, None)
    for x in (s, other):
        if x is None:
            continue
        peers.pop(x, None)
        try:
            sel.unregister(x)
        except (KeyError, ValueError):
            pass
        x.close()


while True:
    if cut_requested:
        cut_requested = False
        for s in list(peers):
            close_pair(s)
        print("cut", flush=True)
    if hole_requested:
        hole_requested = False
        holed.update(peers)
        print("hole", len(peers), flush=True)
    for key, _ in sel.select(timeout=0.05):
        s = key.fileobj
        if s is listener:
            try:
                client, _ = listener.accept()
            except BlockingIOError:
                continue
            if down:
                client.close()
                continue
            try:
                server = socket.create_connection(target)
            except OSError:
                client.close()
                continue
            for x in (client, server):
                x.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                sel.register(x, selectors.EVENT_READ)
            peers[client], peers[server] = server, client
            continue
        if s not in peers:
            continue
        try:
            data = s.recv(65536)
        except OSError:
            data = b""
        if s in holed:
            if not data:
                # The other end never hears of it.
                holed.discard(s)
                peers.pop(s, None)
                sel.unregister(s)
                s.close()
            continue
        if not data:
            close_pair(s)
            continue
        try:
            peers[s].sendall(data)
        except OSError:
            close_pair(s)
