#!/bin/sh
# tar's compressor in the progress tests: the tar stream passes the rate-limited reader,
# then xz, so that the job is a pipeline of four programs of which only tar reads files.
"$QUINDRAL_TEST_RATE_COMPRESSOR" --filter | xz -1 -T1
