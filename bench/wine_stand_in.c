/* What launcher_cost.py puts first on PATH as wine, wineserver and wineboot.
 * As wine it appends "start end cpu" (CLOCK_MONOTONIC ns, as Python's
 * time.monotonic, and its own CPU ns) to the file "log" beside it, after
 * sleeping the seconds that the file "control" beside it gives, and exits
 * with the code given there. Under any other name it does nothing. */
#include <errno.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static long long Nanoseconds(struct timespec t)
{
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return Nanoseconds(t);
}

int main(int argc, char** argv)
{
    long long started = Now();
    (void)argc;
    if (strcmp(basename(argv[0]), "wine") != 0)
        return 0;

    char folder[4096];
    ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length < 0)
        return 125;
    folder[length] = '\0';
    char* here = dirname(folder);

    char path[4200];
    int code = 0, seconds = 0;
    snprintf(path, sizeof path, "%s/control", here);
    FILE* control = fopen(path, "r");
    if (control == NULL || fscanf(control, "%d %d", &code, &seconds) != 2)
        return 125;
    fclose(control);

    struct timespec rest = {seconds, 0};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    long long cpu = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000000LL +
                    (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1000LL;
    snprintf(path, sizeof path, "%s/log", here);
    FILE* log = fopen(path, "a");
    if (log == NULL)
        return 125;
    fprintf(log, "%lld %lld %lld\n", started, Now(), cpu);
    fclose(log);
    return code;
}
