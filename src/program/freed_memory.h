#pragma once

namespace zachet::program {

// Keeps the memory the process frees for its next allocations: large
// blocks come from the heap and are not unmapped, and the heap's top is not
// given back. A load on every core takes and frees blocks of a megabyte and
// more by the hundred, and unmapping one from a process of many threads
// stops every core it ran on; what was freed goes back to the system at
// the end of a command, or is taken again by the dialogue's next search.
void keep_freed_memory();

}  // namespace zachet::program
