// Host help library stand-in: opens a help file at a topic. There is no help
// viewer on Linux, so the request is handed to the help viewer seam; by
// default the user is told which file and topic would open.
#pragma once
#include <windows.h>

// Opens the help file (a file name the host resolves) at the topic; answers
// TRUE when the request was taken. `data` is the caller's extra word (0).
BOOL _DoHtmlHelp(LPCWSTR help_file, LPCWSTR topic, DWORD data);

// The help viewer seam: a viewer that receives every request (and answers
// whether it took it); null restores the default, an information box
// (through MessageBoxW) that names the file and the topic.
typedef BOOL (*ZR_HelpViewer)(void* context, LPCWSTR help_file, LPCWSTR topic, DWORD data);
void ZR_SetHelpViewer(ZR_HelpViewer viewer, void* context);
