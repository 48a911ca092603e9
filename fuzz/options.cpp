// Sanitizer defaults for every fuzz target; ASAN_OPTIONS still overrides.
//
// The default 256 MB quarantine keeps handing out fresh pages: a run of
// small allocations then costs a page fault each, which made the archive
// target three times slower. 8 MB still holds every block freed during
// one run and several runs after it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
