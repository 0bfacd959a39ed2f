/*
 * Passes the command line to RunHubdesk and returns its exit code.
 */
#include "app/entry.h"

int main(int argc, char** argv)
{
    return hubdesk::RunHubdesk(argc, argv);
}
