/* The Windows image the joining tests put behind a DOS program. */
#include <stdio.h>

int main(void)
{
    puts("hello from the windows image");
    return 3;
}
