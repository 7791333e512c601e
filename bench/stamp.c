// A compressor stand-in for timing hand-overs: stamp DIR NAME writes the wall clock
// (CLOCK_REALTIME, ns) at its start into DIR/LEAF.stamp, LEAF being NAME's last component
// (the program names the archive inside a working folder of its own), then writes NAME
// (one byte: the program takes no empty file for an archive) so that the job ends as a
// compressor's would.
#include <stdio.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv)
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	if (argc < 3)
		return 2;
	const char* leaf = strrchr(argv[2], '/');
	leaf = leaf != NULL ? leaf + 1 : argv[2];
	char path[4096];
	snprintf(path, sizeof path, "%s/%s.stamp", argv[1], leaf);
	FILE* f = fopen(path, "w");
	if (f == NULL)
		return 1;
	fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
	if (fclose(f) != 0)
		return 1;
	FILE* archive = fopen(argv[2], "w");
	return archive != NULL && fputc('\n', archive) != EOF && fclose(archive) == 0 ? 0 : 1;
}
