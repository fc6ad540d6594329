#pragma once
// The process's heap. A game that loads a song's stems for every question frees and
// allocates tens of megabytes again and again; left alone, the C library keeps much of
// what was freed in its heap, and the process grows question after question.
namespace plat::Memory {
// Large allocations (decoded clips, frame buffers) get mappings of their own, so freeing
// one returns it to the system at once. Call early in main, before threads start.
void preferMappedLargeBuffers();
// Hands pages freed in the heap back to the system. Costs a few milliseconds; call at a
// point where a frame may take them (between questions, after a scene change).
void releaseFreed();
}  // namespace plat::Memory
