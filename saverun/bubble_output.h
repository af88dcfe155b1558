// What the save-location run's bubble says, for whoever started the run
// from a terminal or a script.
#pragma once

// Writes the title and, indented by two spaces, each line of the text this
// run last gave its bubble to standard output as UTF-8. Writes nothing when
// there is no standard output or the run posted nothing.
void WriteBubbleToStandardOutput();
