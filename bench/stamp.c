// A compressor stand-in for timing hand-overs: stamp DIR NAME writes the wall clock
// (CLOCK_REALTIME, ns) at its start into DIR/NAME.stamp and ends; NAME may be a path, of
// which its leaf is taken.
#include <stdio.h>
#include <string.h>
#include <time.h>

int main(int argc, char** argv)
{
	struct timespec ts;
	clock_gettime(CLOCK_REALTIME, &ts);
	if (argc < 3)
		return 2;
	char path[4096];
	const char* slash = strrchr(argv[2], '/');
	snprintf(path, sizeof path, "%s/%s.stamp", argv[1], slash ? slash + 1 : argv[2]);
	FILE* f = fopen(path, "w");
	if (f == NULL)
		return 1;
	fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
	return fclose(f) == 0 ? 0 : 1;
}
