#!/bin/sh
# A compressor that takes its time: slow-compressor.sh READY GO ARCHIVE FILE...
# Writes a partial archive, says so on the pipe READY, and finishes only once a line
# arrives on the pipe GO.
ready=$1
go=$2
archive=$3
echo partial > "$archive"
echo ready > "$ready"
read line < "$go"
echo complete >> "$archive"
