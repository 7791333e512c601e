#!/bin/sh
# A stand-in compressor for the job tests. Its first word picks what it does; the rest
# is the command line the job built (the archive's name, then the selected names).
#   record   writes the working folder, its nice value and every argument, one a line,
#            to ./args.txt, and makes the archive (the word after the mode)
#   slow     makes a partial archive, tells $QUINDRAL_TEST_FIFO its pid and sleeps
#   late     like slow, but writes the archive a moment after SIGTERM, as a compressor
#            that renames its work into place at its end
#   fail     writes the partial archive, two lines of standard error and, after them, a
#            line of standard output, exits 3
#   unreadable  reports the first selected name as unreadable, as zip does: the warning
#            among its report on standard output, a bare reason on standard error, exits 18
#   counted  says why on standard output and ends with a count, exits 12
#   silent   exits 4 without a word
#   killed   dies by SIGKILL
mode=$1
shift
case $mode in
record)
	{
		pwd
		echo "nice $(cut -d' ' -f19 /proc/$$/stat)"
		for word in "$@"; do printf '%s\n' "$word"; done
	} > args.txt
	echo archive > "$1"
	;;
slow)
	echo partial > "$1"
	echo $$ > "$QUINDRAL_TEST_FIFO"
	exec sleep 60
	;;
late)
	echo partial > "$1"
	# One process, no child a signal could miss, and its pid told once its handler is set.
	exec perl -e '
		$SIG{TERM} = sub { select(undef, undef, undef, 0.2); open(my $f, ">", $ARGV[0]);
			print $f "complete\n"; exit 0 };
		open(my $fifo, ">", $ENV{QUINDRAL_TEST_FIFO}); print $fifo "$$\n"; close($fifo);
		sleep 60;' "$1"
	;;
fail)
	echo partial > "$1"
	echo "warning: something odd" >&2
	echo "compressor broke: disk on fire" >&2
	echo "" >&2
	echo "stopped early"
	exit 3
	;;
unreadable)
	printf '  adding: %s\n\tzip warning: could not open for reading: %s\n' "$2" "$2"
	echo "zip warning: Permission denied" >&2
	printf '\nzip warning: Not all files were readable\n'
	printf '  files/entries read:  0 (0 bytes)  skipped:  1 (3 bytes)\n'
	exit 18
	;;
counted)
	echo "zip error: Nothing to do!"
	echo "  files/entries read:  0 (0 bytes)  skipped:  1 (3 bytes)"
	exit 12
	;;
silent)
	exit 4
	;;
killed)
	echo partial > "$1"
	kill -KILL $$
	;;
esac
