#!/usr/bin/env python3
"""An X display far away: listens on the loopback address at the port of a
free display number and forwards each connection to a local X server's
socket, holding every byte back for a while in each direction (a link of
that latency each way, with no limit on its bandwidth).

    slow_display_proxy.py SERVER_NUMBER DELAY_SECONDS LIFETIME_SECONDS [EARLY_DELAY EARLY_SECONDS]

With EARLY_DELAY and EARLY_SECONDS, what a connection carries in its first
EARLY_SECONDS is held back EARLY_DELAY instead (a link slow to begin with).

Prints the display number it listens on once it does; ends by itself after
LIFETIME_SECONDS (or when killed).
"""
import asyncio
import sys
import time

server_number, delay, lifetime = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
early_delay, early_seconds = (float(sys.argv[4]), float(sys.argv[5])) if len(sys.argv) > 5 else (delay, 0.0)


def held_back(began):
    """How long what is read now is held back on a connection begun at `began`."""
    return early_delay if time.monotonic() - began < early_seconds else delay


async def carry(reader, writer, began):
    """Carries one direction: each chunk is written its delay after it was
    read, in order; the end of the stream goes on the same way."""
    queue = asyncio.Queue()

    async def read():
        while True:
            data = await reader.read(65536)
            queue.put_nowait((time.monotonic() + held_back(began), data))
            if not data:
                return

    async def write():
        while True:
            due, data = await queue.get()
            await asyncio.sleep(max(0.0, due - time.monotonic()))
            if not data:
                break
            writer.write(data)
            await writer.drain()
        writer.close()

    try:
        await asyncio.gather(read(), write())
    except (ConnectionError, OSError):
        writer.close()


async def connection(client_reader, client_writer):
    began = time.monotonic()
    try:
        server_reader, server_writer = await asyncio.open_unix_connection(f"/tmp/.X11-unix/X{server_number}")
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(carry(client_reader, server_writer, began), carry(server_reader, client_writer, began),
                         return_exceptions=True)


async def main():
    for number in range(700, 1000):
        try:
            listener = await asyncio.start_server(connection, "127.0.0.1", 6000 + number)
            break
        except OSError:
            continue
    else:
        sys.exit("no free display number")
    print(number, flush=True)
    async with listener:
        await asyncio.sleep(lifetime)


asyncio.run(main())
