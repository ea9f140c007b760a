// Packet-file builder: wraps the finished command stream into the job envelope.
#pragma once
#include "qmtxlib.h"

// Writes the packet file at `packetPath`: the job header built from `attr`,
// the command stream at `streamPath` cut into data packets, and the job
// trailer. `attr` must belong to an open job session, which is closed on
// return. Returns 0 when the packet file is complete and closed; otherwise
// writes one "ERROR!: " line to standard error and returns the library's code
// or 1 (the packet file may then be left partly written).
int MakePacketFile(const QMTXLib_Attr* attr, const char* streamPath, const char* packetPath);
