#pragma once

// Sets the C library's allocator for a search of a million files, once, before any thread starts.
void TuneAllocation();
