// What the save-location run's bubble says, for whoever started the run
// from a terminal or a script.
#pragma once

// Writes the bubble's title and, indented by two spaces, each line of its
// text to standard output as UTF-8, as the shell holds the bubble now.
// Writes nothing when there is no standard output or no such bubble.
void WriteBubbleToStandardOutput();
