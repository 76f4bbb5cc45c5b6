// Hosts a precompiled header shared by the test binaries: the header is
// made with this executable's flags, which are theirs. It holds no tests of
// its own (the shared test main comes with corvala_testmain).
