// zplot plot with the driver's print-status window on the display.
#pragma once

// Plots as plot_command does. Where a display exists (and "--no-window" is not
// among the arguments) the print-status window the driver makes while the
// job runs shows as a real window, kept up to date as the rows and the
// sending go on; message boxes still go to standard error, so that nothing
// waits for a person. Without a display its bars show on the terminal.
int plot_with_status_window(int argc, char** argv);
