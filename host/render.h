// zplot render and zplot plot: a sheet built as a CAD host builds it, through
// the renderer and the device's drawing actions (sheet_command.h), then
// written as a PNG preview of how it will print (render_command.cpp) or
// printed as a job (plot_command.cpp).
#pragma once

// argv: the arguments after "render". Returns the process's exit code.
int render_command(int argc, char** argv);
// zplot plot: the same sheet printed: begin_picture, the drawing, end_picture,
// the job sent to a file, standard output, a printer's raw port or a queue.
int plot_command(int argc, char** argv);
// The command's usage lines.
extern const char kRenderUsage[];
extern const char kPlotUsage[];
