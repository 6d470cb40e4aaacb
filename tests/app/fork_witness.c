/* Loaded into a program under test (LD_PRELOAD): appends a line to the file
 * that VELTRANE_FORK_LOG names each time the program forks, that is starts
 * another program, whoever in it calls fork (its libraries included). */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void witness_fork(void)
{
    const char* log = getenv("VELTRANE_FORK_LOG");
    if (log == NULL)
        return;
    const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    char line[64];
    const int length = snprintf(line, sizeof line, "process %d forked\n", (int) getpid());
    if (length > 0)
        (void) !write(fd, line, (size_t) length);
    close(fd);
}

__attribute__((constructor)) static void watch_forks(void)
{
    pthread_atfork(witness_fork, NULL, NULL);
}
