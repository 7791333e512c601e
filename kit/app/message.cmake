# BMessage: sources, tests and fuzzer
