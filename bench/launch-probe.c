// Starts a command and reports, in milliseconds from just before the start, when the
// first top-level window was mapped on $DISPLAY and when the command ended, with its exit
// status and peak resident size. Woken by the X server's events and the process's pidfd,
// so the times are not rounded to a poll interval.
//
//   launch-probe [-s FILE] [-x] [-k] -- COMMAND ARGS...
//     -s FILE  write the wall clock (CLOCK_REALTIME, ns) taken just before the start
//     -x       do not connect to X (no window time)
//     -k       end the command (SIGTERM) once its window is mapped, for programs that
//              stay open; the peak resident size is then what it took to show it
// Prints: map_ms=<ms or -1> exit_ms=<ms> status=<code> maxrss_kb=<kB>
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

static double Now(void)
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv)
{
	const char* stampFile = NULL;
	int useX = 1;
	int endWhenMapped = 0;
	int i = 1;
	for (; i < argc; i++) {
		if (strcmp(argv[i], "-s") == 0 && i + 1 < argc)
			stampFile = argv[++i];
		else if (strcmp(argv[i], "-x") == 0)
			useX = 0;
		else if (strcmp(argv[i], "-k") == 0)
			endWhenMapped = 1;
		else if (strcmp(argv[i], "--") == 0) {
			i++;
			break;
		} else
			break;
	}
	if (i >= argc) {
		fprintf(stderr, "usage: launch-probe [-s FILE] [-x] [-k] -- COMMAND ARGS...\n");
		return 2;
	}

	xcb_connection_t* c = NULL;
	if (useX) {
		c = xcb_connect(NULL, NULL);
		if (xcb_connection_has_error(c)) {
			fprintf(stderr, "launch-probe: no X display\n");
			return 2;
		}
		xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
		uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
		xcb_void_cookie_t ck = xcb_change_window_attributes_checked(c, screen->root,
			XCB_CW_EVENT_MASK, &mask);
		free(xcb_request_check(c, ck));
	}

	if (stampFile != NULL) {
		struct timespec ts;
		clock_gettime(CLOCK_REALTIME, &ts);
		FILE* f = fopen(stampFile, "w");
		if (f) {
			fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
			fclose(f);
		}
	}
	double start = Now();
	// The command's output (a compressor's listing) would mix with ours.
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	int err = posix_spawnp(&pid, argv[i], &actions, NULL, argv + i, environ);
	posix_spawn_file_actions_destroy(&actions);
	if (err != 0) {
		fprintf(stderr, "launch-probe: cannot start %s: %s\n", argv[i], strerror(err));
		return 2;
	}
	int pidfd = (int)syscall(SYS_pidfd_open, pid, 0);

	double mapped = -1;
	for (;;) {
		struct pollfd fds[2] = {{pidfd, POLLIN, 0}, {c ? xcb_get_file_descriptor(c) : -1, POLLIN, 0}};
		if (poll(fds, c ? 2 : 1, -1) < 0 && errno != EINTR)
			break;
		if (c) {
			xcb_generic_event_t* e;
			while ((e = xcb_poll_for_event(c)) != NULL) {
				if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && mapped < 0) {
					mapped = Now() - start;
					if (endWhenMapped)
						kill(pid, SIGTERM);
				}
				free(e);
			}
		}
		if (fds[0].revents & POLLIN)
			break;
	}
	int status = 0;
	struct rusage usage;
	wait4(pid, &status, 0, &usage);
	double ended = Now() - start;
	int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	printf("map_ms=%.1f exit_ms=%.1f status=%d maxrss_kb=%ld\n", mapped, ended, code,
		usage.ru_maxrss);
	if (c)
		xcb_disconnect(c);
	return 0;
}
