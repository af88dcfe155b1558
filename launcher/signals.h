#pragma once
// The signals that end a run (INT, QUIT, TERM, HUP) and SIGCHLD are read
// from one descriptor, so that every wait of the launcher also hears them.
namespace kivlode::launcher {

// Blocks them and opens the descriptor; first thing in main.
void TakeOverSignals();

// The descriptor to poll, readable when one has come.
int SignalDescriptor();

// Reads the signals that have come; returns the last ending one, or 0 for
// none (SIGCHLD only). An ending signal is also remembered.
int ReadSignals();

// The ending signal that has come, 0 while none has.
int EndingSignal();

// For a child: every signal as it is by default.
void ResetSignalsForChild(void* spawn_attributes);

}  // namespace kivlode::launcher
