/* Preloaded into Wine processes: their Unix exit takes a second longer, as
   on a machine too loaded to run the exit's handlers at once. With
   SLOW_EXIT_OF set, only a process whose command line holds it; with
   SLOW_EXIT_ONCE set to a path, only the first such process, which makes
   the file. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int named(const char* name)
{
    char command[4096];
    int file = open("/proc/self/cmdline", O_RDONLY);
    if (file < 0)
        return 0;
    ssize_t size = read(file, command, sizeof command - 1);
    close(file);
    if (size <= 0)
        return 0;
    for (ssize_t i = 0; i < size; i++)
        if (command[i] == 0)
            command[i] = ' ';
    command[size] = 0;
    return strstr(command, name) != NULL;
}

__attribute__((destructor)) static void exit_slowly(void)
{
    const char* name = getenv("SLOW_EXIT_OF");
    const char* once = getenv("SLOW_EXIT_ONCE");
    if (name != NULL && !named(name))
        return;
    if (once != NULL) {
        int mark = open(once, O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (mark < 0)
            return;
        close(mark);
    }
    sleep(1);
}
