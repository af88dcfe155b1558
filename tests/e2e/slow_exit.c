/* Preloaded into a Wine process: its Unix exit takes a second longer, as
   on a machine too loaded to run the exit's handlers at once. */
#include <unistd.h>

__attribute__((destructor)) static void exit_slowly(void)
{
    sleep(1);
}
