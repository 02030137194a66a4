#!/usr/bin/env python3
"""Posts what the online scripts look at to a running quivra-server, as the game would:
two identities, their best endless scores and one counted duel that the first wins
with a shot. The server must lift its endless bound (the scores come at once).

    seed.py TCP_PORT    prints "UID NICKNAME" of the first identity (the player)
"""
import json
import socket
import sys
import time


class Line:
    def __init__(self, port):
        self.s = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""

    def send(self, **msg):
        self.s.sendall((json.dumps(msg, ensure_ascii=False) + "\n").encode())

    def until(self, msg_id):
        while True:
            while b"\n" not in self.buf:
                chunk = self.s.recv(65536)
                if not chunk:
                    raise SystemExit("server closed the connection")
                self.buf += chunk
            line, self.buf = self.buf.split(b"\n", 1)
            msg = json.loads(line)
            if msg.get("msgId") == msg_id:
                return msg

    def login(self):
        self.send(msgId=1)
        uid = self.until(1)["UID"]
        self.send(msgId=2, UID=uid)
        reply = self.until(2)
        self.uid, self.nickname = reply["UID"], reply["nickname"]


def main():
    port = int(sys.argv[1])
    a, b = Line(port), Line(port)
    a.login()
    b.login()
    fighter = dict(heroId=2, weapon=3, lx=-12.0, ly=1.0, rx=12.0, ry=-1.0)
    a.send(msgId=3, UID=a.uid, **fighter)
    a.send(msgId=2, UID=a.uid)  # a queued first stands on the left
    a.until(2)
    b.send(msgId=3, UID=b.uid, **fighter)
    battle = a.until(3)["battleId"]
    b.until(3)
    for c in (a, b):
        c.send(msgId=4, UID=c.uid, battleId=battle)
    for c in (a, b):
        c.until(5)  # a's round
    # A win counts only with a shot of the winner's relayed.
    a.send(msgId=7, UID=a.uid, battleId=battle, aimingRate=0.8, aimingAngle=30.0)
    b.until(7)
    a.send(msgId=11, UID=a.uid, pk=1)
    a.until(11)
    b.send(msgId=11, UID=b.uid, pk=2)
    b.until(11)
    for c, score in ((a, 300), (b, 900)):
        c.send(msgId=9, UID=c.uid, score=score)
        c.until(9)
    time.sleep(0.5)  # the duel is counted by the game service in its own time
    print(a.uid, a.nickname)


if __name__ == "__main__":
    main()
