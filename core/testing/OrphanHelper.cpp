// Stands in for a program killed while its compressor is suspended: starts a compressor
// that writes its pid to the FIFO argv[1], suspends it when told on standard input, says
// "suspended" and waits to be killed.
#include <unistd.h>

#include <cstdio>

#include "kit/kernel/OS.h"

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const char* args[] = {"/bin/sh", "-c", "echo $$ > \"$1\"; exec sleep 60", "sh", argv[1],
		nullptr};
	thread_id compressor = load_image(5, args, nullptr);
	if (compressor < 0 || resume_thread(compressor) != B_OK)
		return 1;
	char command;
	if (read(STDIN_FILENO, &command, 1) != 1 || suspend_thread(compressor) != B_OK)
		return 1;
	printf("suspended\n");
	fflush(stdout);
	while (read(STDIN_FILENO, &command, 1) > 0) {
	}
	return 0;
}
