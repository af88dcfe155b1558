// Under Wine a process keeps its starter's Unix standard error (Wine's
// debug channel) whatever its standard handles say. The host outlives its
// starter, and must not keep a pipe that the starter's caller reads to its
// end, so it lets go of the descriptors itself.
#pragma once

namespace kivlode::shell {

// Points descriptors 0, 1 and 2 at /dev/null when running under Wine on
// x86-64 Linux; does nothing anywhere else.
void ReleaseStartersDescriptors();

}  // namespace kivlode::shell
