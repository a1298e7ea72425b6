// Defaults of the sanitizer build's programs, linked into each of them.
//
// The leak checker's own record of the thread-local blocks that
// __tls_get_addr hands out goes wrong once libraries with thread-local data
// are loaded at run time (the GL driver among them), and its check at exit
// then crashes reading a block that is not there. Those blocks are heap
// memory that the threads' own records point to, so the check still reads
// them without that record.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
