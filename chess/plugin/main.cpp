/*
 * Passes the command line on and returns the game's exit code.
 */
#include "entry.h"

int main(int argc, char** argv)
{
    return chess::RunChess(argc, argv);
}
