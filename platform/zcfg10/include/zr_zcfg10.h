// Stand-in specifics of the plotter-configuration library: the sinks that the
// plotter I/O writes a job's bytes to (the host brings its own destinations;
// memory for tests and benchmarks) and the test seam of the containers' part
// setters. Not part of the host platform's interface.
#pragma once
#include <zarnel10.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Plotter I/O sinks. The host chooses a sink per job through the job holder
// of the definition's shoebox; without one, the process default; without
// that, the plotter I/O cannot be opened.
class ZR_Plotter_Sink {
public:
    virtual ~ZR_Plotter_Sink();
    // The name of the document the job was begun for, told before open (a
    // spooler's job title).
    virtual void document_name(const ZT_String& name) { (void)name; }
    virtual bool open() = 0;
    virtual int write(const void* data, int length) = 0;  // bytes taken
    virtual void close() = 0;
};

// Collects the bytes; switches make the open fail or the writes come short.
class ZR_Memory_Plotter_Sink : public ZR_Plotter_Sink {
public:
    bool open() override;
    int write(const void* data, int length) override;
    void close() override;
    std::vector<uint8_t> data;
    bool fail_open = false;
    long accept_limit = -1;  // total bytes accepted before writes come short; -1 none
    int opens = 0, closes = 0, writes = 0;
};

// The sink of every plotter I/O object opened from now on (not owned); null
// removes it.
void ZR_SetPlotterSink(ZR_Plotter_Sink* sink);

// ---------------------------------------------------------------------------
// Test seam of the containers' part setters: the hook runs first in every
// setter of the standard capabilities and configuration, with the setter's
// name, and may raise a host exception as a failing setter would. Null
// removes it.
typedef void (*ZR_Part_Setter_Hook)(void* context, const WCHAR* setter);
void ZR_SetPartSetterHook(ZR_Part_Setter_Hook hook, void* context);
