"""A printer's raw port on the loopback address, for the shell tests: prints
its port number, serves one connection, and does with the job what its mode
says:
  keep FILE          keeps every byte in FILE
  hold FILE BYTES    keeps every byte in FILE; once BYTES have come, makes the
                     file "sending" and takes no more until a file "go" is
                     there
  reset BYTES        resets the connection once BYTES have come
  term BYTES         sends SIGTERM to the process named in the file zplot.pid
                     once BYTES have come, and takes the rest
  stop               makes the file "sending" once the job begins to arrive,
                     then takes nothing more
  linger FILE BYTES  as hold, and once the whole job has come, makes the file
                     "received" and keeps the connection until a file "close"
                     is there
  endint FILE        keeps every byte in FILE and, at zplot's end of the
                     connection, sends SIGINT to the process named in the
                     file zplot.pid just before it ends its own
Every mode but stop writes how many bytes it took to got.txt, also when
zplot resets the connection. Every mode but
keep asks for a small receive buffer, so that zplot waits on it as on a
printer that prints as it takes."""
import os
import signal
import socket
import sys
import time

mode, args = sys.argv[1], sys.argv[2:]
s = socket.socket()
if mode != "keep":
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8192)
s.bind(("127.0.0.1", 0))
s.listen(1)
print(s.getsockname()[1], flush=True)
s.settimeout(300)
c, _ = s.accept()
c.settimeout(300)

if mode == "stop":
    c.settimeout(0.1)
    for i in range(1200):
        try:
            if c.recv(1, socket.MSG_PEEK):
                break
        except socket.timeout:
            pass
    open("sending", "w").close()
    time.sleep(60)
    sys.exit(0)

out = open(args[0], "wb") if mode in ("keep", "hold", "endint", "linger") else None
at = int(args[-1]) if mode in ("hold", "reset", "term", "linger") else None
got = 0
while True:
    try:
        b = c.recv(65536)
    except ConnectionResetError:  # zplot gave the job up
        break
    if not b:
        break
    got += len(b)
    if out:
        out.write(b)
    if at is None or got < at:
        continue
    if mode == "reset":
        c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")
        break
    if mode in ("hold", "linger") and not os.path.exists("sending"):
        open("sending", "w").close()
        for i in range(1200):
            if os.path.exists("go"):
                break
            time.sleep(0.1)
    if mode == "term" and os.path.exists("zplot.pid"):
        os.kill(int(open("zplot.pid").read()), signal.SIGTERM)
        os.remove("zplot.pid")
if out:
    out.close()
if mode == "endint" and os.path.exists("zplot.pid"):
    os.kill(int(open("zplot.pid").read()), signal.SIGINT)
open("got.txt", "w").write(str(got))
if mode == "linger":
    open("received", "w").close()
    for i in range(1200):
        if os.path.exists("close"):
            break
        time.sleep(0.1)
c.close()
