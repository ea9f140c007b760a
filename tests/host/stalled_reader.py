"""Readers that stop reading, for the cancel tests, in the current folder:
  pipe FIFO   opens the FIFO for reading and reads nothing until the file
              "go" is there
  pty         opens a pseudo-terminal in raw mode, writes the name of its
              terminal to pty.txt and reads nothing from it until the file
              "go" is there
Each makes the file "full" once what waits for it has stopped growing (the
writer is held), and after "go" reads everything to taken.bin, until the
writer's end. Bounded: each gives up after 120 s."""
import fcntl
import os
import sys
import termios
import time
import tty

mode = sys.argv[1]
if mode == "pipe":
    reader = os.open(sys.argv[2], os.O_RDONLY | os.O_NONBLOCK)
    keep = None
else:
    reader, keep = os.openpty()
    tty.setraw(keep)
    open("pty.txt", "w").write(os.ttyname(keep))


def waiting():
    return int.from_bytes(fcntl.ioctl(reader, termios.FIONREAD, b"\0\0\0\0"), "little")


last, since = -1, time.monotonic()
deadline = time.monotonic() + 120
while not os.path.exists("go") and time.monotonic() < deadline:
    now = waiting()
    if now != last:
        last, since = now, time.monotonic()
    elif now > 0 and time.monotonic() - since > 0.5 and not os.path.exists("full"):
        open("full", "w").close()
    time.sleep(0.02)

os.set_blocking(reader, False)
with open("taken.bin", "wb") as out:
    quiet = time.monotonic()
    while time.monotonic() < deadline:
        try:
            b = os.read(reader, 65536)
        except BlockingIOError:
            b = None
        except OSError:  # a terminal whose other side has closed
            break
        if b:
            out.write(b)
            quiet = time.monotonic()
        elif b == b"" or time.monotonic() - quiet > 0.5:
            break
        else:
            time.sleep(0.01)
